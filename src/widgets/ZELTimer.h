#pragma once
// The page timer: runs a page handler every n milliseconds, or whenever a
// six-field cron expression (second, minute, hour, day of month, month, day
// of week) matches the local time, optionally a given number of times. No
// graphics object: the "varop" ticker ticks it every 20 ms; each firing
// toggles a private variable whose change reaches the handler, queued, on
// the thread that built the timer, with event code 31.
//
//   auto* t = new ZELTimer(rt, page, "wMTimer1", false);
//   t->onEventHandler(31, page, (LvEventHandler)&MyPage::wMTimer1_timer_cb);
//   t->set(1000, 0, "")->start();
//
// The setters may be called from any thread; the handler runs on the
// constructing thread.
#include <cstdint>
#include <string>

#include "core/IVarOperate.h"
#include "core/LvEvent.h"
#include "core/ZelObject.h"

namespace zel {

class IRuntime;
class IVariable;
class ZELWidget;
struct ZELTimerPrivate;

class ZELTimer : public ZelObject, public IVarOperate {
public:
    // A child of `parent`, registered on the "varop" ticker; `background`
    // moves the object to the ticker thread (the handler still runs on the
    // constructing thread). The runtime and id are not used.
    ZELTimer(IRuntime* runtime, ZELWidget* parent, const std::string& id, bool background);
    // No tick and no handler call reaches the timer after it returns.
    ~ZELTimer() override;

    void sendEvent(uint8_t event, void* param) override;
    // The timing step; called by the ticker with its list locked.
    void sendTick(uint64_t nowMs) override;
    int type() override { return 102; }
    int event() override { return 102; }

    // Stops the timer: period at least 100 ms, repeat count (0: no limit,
    // 16 bits kept) and cron expression (empty: periodic); count reset.
    ZELTimer* set(int period, int repeat, const std::string& cron);
    // True when running afterwards; false for a timer never set.
    bool start();
    // Keeps the count and the time; false when not running.
    bool pause();
    // After pause or set (not after stop); false when not running afterwards.
    bool resume();
    // False when not running.
    bool stop();
    bool status() const;
    bool isBackground() const;
    int getPeriod() const;
    // Code 31 only, replacing an earlier handler; other codes register
    // nothing. The handler gets code 31 and an event whose user data points
    // at the 64-bit millisecond time of the firing.
    void onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler);

    // Slot of the private variable's change.
    void onTriHandler(ZelObject* sender, IVariable* variable);

private:
    ZELTimerPrivate* d_;
};

}  // namespace zel
