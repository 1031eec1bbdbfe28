#pragma once
// Byte ports with other transports than a serial line.
//
// NetComBase talks to a TCP server (a network printer in practice). Settings:
// "p" the dotted IPv4 address, "b" the TCP port, "e" "1" or true enables
// sending; the framing keys as for the serial port, except that the head is
// taken as written and "{LEN}" is not understood. The connection is kept
// across ticks; one the peer closed is made again on a later tick, at most
// once a second and with a short bound, so an unreachable peer never holds
// the ticker for long. Status 10 follows every block sent; a failed send
// gives 3.
//
// USBPrinterBase hands every queued block to the system print spooler as one
// raw job. "p" is the printer's name, "USB1" the default printer. Nothing is
// ever received: rd() gives 0.
#include <cstdint>

#include "base/UARTBase.h"

namespace zel {

class NetComBase : public UARTBase {
public:
    NetComBase() = default;
    ~NetComBase() override;

    int set(const std::string& json) override;

protected:
    void readFromDevice() override;
    void writeToDevice() override;
    int reconnect() override;
    int64_t openPort() override;
    void closePort() override;

private:
    // Closes the socket; a later reconnect() makes a new one.
    void dropConnection();
    uint64_t lastAttemptMs_ = 0;
    bool attempted_ = false;
};

class USBPrinterBase : public UARTBase {
public:
    USBPrinterBase() = default;
    ~USBPrinterBase() override;

    int set(const std::string& json) override;
    int rd(std::vector<uint8_t>& frame) override;

protected:
    void readFromDevice() override;
    void writeToDevice() override;
    int64_t openPort() override;
    void closePort() override;
};

}  // namespace zel
