#pragma once
// Base class of the protocol drivers that reach their field devices over
// TCP. It is the serial driver base with the port replaced by a connection:
// the same settings, device list, write queue, port thread and plug-in
// contract, but openPort() connects a socket to "addr"/"port" and
// reconnect() replaces a lost connection. `handle` holds the socket (0 or
// less: none).
//
// A plug-in overrides threadRun() and calls reconnect() from it when the
// connection fails; the core never reconnects by itself.
//
// Teardown: the driver closes the socket it connected last. A plug-in that
// hands the socket to a protocol library releases that library's context
// without closing the socket.
#include <atomic>
#include <cstdint>
#include <string>

#include "dvc/UARTDriverBase.h"

namespace zel {

class IDevice;
class IDeviceManager;

class NetComDriverBase : public UARTDriverBase {
public:
    NetComDriverBase(IDeviceManager* manager, std::string settings);
    // Leaves the port thread first (no pass uses the socket any more), then
    // closes the socket this driver connected.
    ~NetComDriverBase() override;

    // Appends a device (not owned).
    void add(IDevice* device) override;
    // Closes the current socket, connects again with openPort() and stores
    // the result in `handle`; logs both steps. 1 when connected, else 0.
    int reconnect() override;
    // Connects to "addr" and "port" from the settings, each overridable by
    // the variable "<first device id>_addr" / "_port" (an empty variable is
    // filled from the settings). "port" counts only as a plain decimal
    // number; anything else is port 0 and no attempt. Devices still in state
    // 2 go to 0 once the connection was tried. The socket, or -1. Blocks the
    // calling thread while the connection is tried (about 5 s at most).
    int64_t openPort() override;

private:
    // The socket openPort() connected last and nobody closed yet.
    std::atomic<int64_t> connected_{0};
};

}  // namespace zel
