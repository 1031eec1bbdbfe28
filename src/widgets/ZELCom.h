#pragma once
// A serial port owned by a page: settings, open and close, writing, a
// blocking read with a time-out, and one page handler called (with event
// code 31) for every change of the port's status, the event's code field
// holding the status of that change: 1 opened or resumed, 2 paused, 3 a
// write failed, 11 frames received, and so on. Frames beyond the first of a
// change are fetched with readData. Not a widget: a child object of the page
// or widget given, deleted with it. Lives on the thread that built it
// (normally the user-interface thread); the port ticks on "varop".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/LvEvent.h"
#include "core/ZelHandlers.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;
class UARTBase;

struct ZELComPrivate {
    explicit ZELComPrivate(ZelObject* owner) : handler(owner) {}
    // The one handler, under the code given at registration (it gets 31); a
    // receiver that is destroyed loses it.
    ZelHandlers handler;
    int32_t flag = 0;  // stored, not used
    UARTBase* port = nullptr;  // owned
};

class ZELCom : public ZelObject {
public:
    // The runtime and id are not used.
    ZELCom(IRuntime* runtime, ZelObject* parent, const std::string& id, bool flag);
    ~ZELCom() override;

    // The port's own operations and results.
    int set(const std::string& settings);
    int open();
    int close();
    int pause();
    int resume();
    // Drops received data not yet read; the argument is not used.
    int clean(int unused);
    bool writeData(const std::vector<uint8_t>& bytes);
    // The bytes written to the line at once, as far as it takes them
    // (UARTBase::writeNow): true when the line took them, false when the
    // port is closed or the line refused the write.
    bool writeNow(const std::vector<uint8_t>& bytes);
    // One received frame into `out`, waiting up to `timeoutMs` while the
    // calling thread's looper keeps running. False when nothing came, at once
    // for a port that is not open and a time-out of 0 or less, and when a
    // task run meanwhile deleted this part.
    bool readData(std::vector<uint8_t>& out, int timeoutMs);
    // Replaces the handler; any code is accepted, the handler gets 31.
    void onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);
    // The handler with the status the variable holds now.
    void onDataReceiveHandler(ZelObject* sender, IVariable* status);

    UARTBase* port() const { return d_->port; }

private:
    // Runs on the emitting thread: takes the status of this change and
    // hands it to the part's looper.
    void onStatusAnnounced(ZelObject* sender, IVariable* status);
    void deliverStatus(int status);

    ZELComPrivate* d_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zel
