#pragma once
// The serial byte port, and the base of the network and print-spooler ports.
//
// While open, the port is ticked by the "varop" ticker: every tick sends one
// queued block, reads what has arrived, cuts it into frames and announces new
// frames by setting `statusVar` to 11. `wr`, `rd`, `clean`, `pause` and
// `resume` may be called from any thread; `set`, `open` and `close` from the
// owner's thread.
//
// Status: -1 not configured, 0 configured and closed, 1 running, 2 paused,
// 3 transfer failure (left only through close and open), 10 a block was sent
// (network port), 11 frames were received. 10 and 11 count as running; the
// next tick turns them back into 1.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "base/IMISCDevice.h"
#include "base/FrameFormat.h"
#include "core/IVarOperate.h"
#include "core/ZelObject.h"
#include "type/TInt.h"

namespace zel {

namespace op {
class _RTThread_VarOpHelper;
}

class UARTBase : public ZelObject, public IMISCDevice, public IVarOperate {
public:
    static constexpr int kQueueLimit = 256;      // blocks waiting, frames waiting
    static constexpr int kDefaultBufferSize = 16384;
    static constexpr int kChunkSize = 256;

    // What `set` stored. Read with settings().
    struct Settings {
        std::string path;  // the device path (serial), address or printer name
        int baud = 0;      // baud rate, or the TCP port
        int dataBits = 0;
        int parity = 0;
        int stopBits = 0;
        int gapMs = 1000;
        int readWindowMs = 50;  // mode 0 and the network read window
        int bufferSize = 0;     // 0: the default size
        bool flagC = false;
        bool sendEnable = false;
        base::FrameFormat format;
    };

    UARTBase();
    // Closes the port if it is open, so it has left its ticker first.
    ~UARTBase() override;

    int set(const std::string& json) override;
    int open() override;
    int close() override;
    int pause() override;
    int resume() override;
    // 0 while not configured. 0: drops the received frames and the bytes not
    // yet parsed; any other value: drops the blocks waiting to be sent. 1.
    virtual int clean(int which);
    int status() override;
    int wr(const std::vector<uint8_t>& block) override;
    int rd(std::vector<uint8_t>& frame) override;
    // The serial line, on the calling thread: writes `block` at once, as
    // far as the line takes it without waiting, and queues the rest for the
    // next ticks. The bytes the line took (the block's size when its output
    // queue is full for now and the whole block waits), or what a tick's
    // write would have found: -10 when the port is not running, -1 when the
    // line refused the write (a transfer failure: status 3). A block that
    // would overtake one still waiting or being written is queued behind
    // it: its queue position then, as wr() answers.
    int writeNow(const std::vector<uint8_t>& block);

    void sendEvent(uint8_t event, void* param) override;
    void sendTick(uint64_t nowMs) override;
    int type() override { return 96; }
    int event() override { return 96; }

    // Ticks the port with `ticker` instead of "varop" from the next open().
    // Tests use private tickers.
    void setTicker(op::_RTThread_VarOpHelper* ticker);

    Settings settings() const;
    int blocksWaiting();
    int framesWaiting();

    // The port status; subscribers of its change signal learn of received
    // frames (11). The tick's return from 10 or 11 to 1 is not announced by
    // the serial port.
    data::TInt statusVar{""};

protected:
    // Cuts frames from the receive buffer, hands them to procData, moves the
    // rest to the front (or discards a buffer that is more than three
    // quarters full and yields nothing) and announces frames with 11.
    // Returns the bytes consumed.
    virtual int parseData();
    // Called with the receive lock held: queues a copy of the frame while the
    // port runs, dropping the oldest when 256 are waiting.
    virtual void procData(const uint8_t* data, uint16_t length);
    virtual void readFromDevice();
    virtual void writeToDevice();
    // The first step of every tick unless the status is 3. Serial: 10 and 11
    // become 1 without notification; a pause stays.
    virtual int reconnect();
    virtual void statusChange(int s);
    // The port handle, or 0 or less when it cannot be opened.
    virtual int64_t openPort();
    virtual void closePort();

    // Closes the port if it is open. Every derived destructor calls it first,
    // so no tick reaches a half-destroyed port and its own closePort runs.
    void shutDown();
    // Stores 1 without notification when the status is 10 or 11.
    void rearmQuietly();
    // Sets `s` unless the port is paused or failed (2, 3): the status after a
    // successful transfer.
    void statusAfterSuccess(int s);
    bool running() const;
    // Appends `n` bytes to the receive buffer; the count after it.
    int appendReceived(const uint8_t* bytes, int n);
    // Free room in the receive buffer, at most one chunk.
    int readRoom();
    int receiveCount();
    int bufferSize() const { return bufSize_; }
    // Takes the oldest waiting block; false when none waits.
    bool takeBlock(std::vector<uint8_t>& block);
    // Puts a block taken but not sent back in front of the queue.
    void returnBlock(std::vector<uint8_t>&& block);

    // Settings and the handle belong to the owner's thread while closed and
    // to the ticker while open.
    Settings cfg_;
    std::atomic<int64_t> handle_{0};
    std::vector<uint8_t> chunk_;
    std::mutex writeMtx_;  // the write queue
    std::mutex lineWriteMtx_;  // a write to the serial line in progress
    std::recursive_mutex statusMtx_;  // status transitions

private:
    int parseHead(const std::string& text, bool recogniseLength, bool required);

    std::deque<std::vector<uint8_t>> writeQueue_;
    // The receive lock: frames, the receive buffer and its count.
    std::mutex rxMtx_;
    std::deque<std::vector<uint8_t>> frames_;
    std::vector<uint8_t> buf_;
    int bufSize_ = 0;
    int count_ = 0;
    op::_RTThread_VarOpHelper* ticker_ = nullptr;
    bool registered_ = false;
    // The ticker of the last open(); the destructor waits on it for a pass
    // that may still be inside this port.
    op::_RTThread_VarOpHelper* tickedBy_ = nullptr;

    friend class NetComBase;
    friend class USBPrinterBase;
};

}  // namespace zel
