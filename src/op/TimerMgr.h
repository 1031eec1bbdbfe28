#pragma once
// Named project timers. A project makes a timer from a settings text and a
// handler; the registry builds the page timer, starts it and owns it until
// the name is removed. The runtime's destructor removes every timer.
//
//   TimerMgr::getInstance()->add("pump", R"({"tmod":0,"tmcy":1000})", page,
//                                (LvEventHandler)&MyPage::pump_cb);
//
// Settings (JSON object): "tmod" 0 periodic or cron, 1 trigger mode (its
// settings are checked and nothing runs); "tmcy" the period in milliseconds
// (100 to 86400000 unless "dynv" is set) or, in trigger mode, a code 0 to 8;
// "dynv" a cron expression (second minute hour day month weekday) or, in
// trigger mode, a value or variable name; "udyn" 0 or 1 (1: "dynv" names a
// variable); "triv" the trigger variable; "inbg" 1 ticks the timer on the
// ticker thread. The handler gets event code 31.
//
// User-interface thread only: the registry belongs to the thread that
// filled it, and a call from any other thread is refused (one WARN line and
// the call's error answer: kRefused, null, 1; removeAll does nothing).
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "core/LvEvent.h"

namespace zel {

class ZelObject;
class ZELTimer;

namespace op {

class TimerMgr {
public:
    enum AddResult { kAdded = 0, kRefused = 1, kNameTaken = 2 };

    static TimerMgr* getInstance();

    // kAdded (a started timer, or accepted trigger-mode settings, which make
    // no timer), kRefused (settings, or no receiver or handler), kNameTaken
    // (the existing timer is left alone).
    int add(const std::string& name, const std::string& settings, ZelObject* receiver, LvEventHandler handler);
    // The timer of that name, or null.
    ZELTimer* get(const std::string& name);
    // 0 after deleting the timer, 1 when no timer has the name.
    int remove(const std::string& name);
    // Deletes every timer, from the last name to the first.
    void removeAll();

private:
    TimerMgr() = default;
    // False, with one WARN line, when called outside the owning thread.
    bool enter(const char* what);
    void leave();
    struct Leave {
        TimerMgr* m;
        ~Leave() { m->leave(); }
    };

    std::map<std::string, ZELTimer*> timers_;
    // Guards owner_ and busy_, and the emptiness test that hands the
    // registry to another thread.
    std::mutex ownerMtx_;
    std::thread::id owner_;
    int busy_ = 0;
};

}  // namespace op
}  // namespace zel
