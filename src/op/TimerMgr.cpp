#include "op/TimerMgr.h"

#include <atomic>
#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELTimer.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using util::StringUtil;

namespace {

constexpr int kMinPeriod = 100;
constexpr int kMaxPeriod = 86400000;
constexpr uint16_t kTimerEvent = 31;

std::atomic<TimerMgr*> g_timerMgr{nullptr};

void removeTimersAtShutdown(IRuntime*) {
    if (TimerMgr* m = g_timerMgr.load(std::memory_order_acquire)) m->removeAll();
}

// Installed while the library loads, next to the other managers' hooks.
const bool g_timerHookInstalled = [] {
    base::internal::ShutdownHooks hooks = Wiring::shutdownHooks();
    hooks.removeTimers = &removeTimersAtShutdown;
    Wiring::installShutdownHooks(hooks);
    return true;
}();

// A variable of the project (not the placeholder for unknown names).
bool declared(const std::string& name) {
    if (name.empty()) return false;
    IVariable* v = Wiring::varManager()->get(name);
    return v && v->type() != IVariable::kUntyped;
}

}  // namespace

TimerMgr* TimerMgr::getInstance() {
    (void)g_timerHookInstalled;
    TimerMgr* m = g_timerMgr.load(std::memory_order_acquire);
    if (!m) {
        m = new TimerMgr();
        g_timerMgr.store(m, std::memory_order_release);
    }
    return m;
}

// The registry belongs to the thread that first filled it; an empty one,
// with no call under way, goes to the next thread that uses it. A call from
// any other thread is refused: the timers live on their owner's thread and
// the registry has no lock for its contents.
bool TimerMgr::enter(const char* what) {
    const std::thread::id me = std::this_thread::get_id();
    std::lock_guard<std::mutex> lk(ownerMtx_);
    // busy_ first: while a call is under way its thread changes the map.
    if (busy_ == 0 && timers_.empty()) owner_ = me;
    if (owner_ != me) {
        ZLOG(2, "project timers: %s refused, called outside the thread that owns the timers", what);
        return false;
    }
    ++busy_;
    return true;
}

void TimerMgr::leave() {
    std::lock_guard<std::mutex> lk(ownerMtx_);
    --busy_;
}

int TimerMgr::add(const std::string& name, const std::string& settings, ZelObject* receiver, LvEventHandler handler) {
    if (!enter("add")) return kRefused;
    Leave done{this};
    if (timers_.count(name)) return kNameTaken;
    std::vector<KV_Str_Str> keys;
    for (const char* k : {"tmod", "triv", "tmcy", "udyn", "dynv", "inbg"}) keys.push_back(KV_Str_Str{k, ""});
    util::Util::getValsFromJsonc(settings, keys);
    const std::string& triv = keys[1].value;
    const std::string& dynv = keys[4].value;
    if (!handler || !receiver) return kRefused;
    // Compared as unsigned: negative values are refused too.
    const unsigned mode = static_cast<unsigned>(StringUtil::safeStoi(keys[0].value));
    if (mode > 1) return kRefused;
    const int period = StringUtil::safeStoi(keys[2].value);
    const unsigned udyn = static_cast<unsigned>(StringUtil::safeStoi(keys[3].value));
    if (udyn > 1) return kRefused;

    if (mode == 0) {
        const bool background = StringUtil::safeStoi(keys[5].value) == 1;
        if (dynv.empty() && (period < kMinPeriod || period > kMaxPeriod)) return kRefused;
        // The timer does not use the runtime, and asking for it would build
        // one where none exists yet.
        auto* timer = new ZELTimer(nullptr, nullptr, name, background);
        timer->set(period, 0, dynv);
        timer->onEventHandler(kTimerEvent, receiver, handler);
        timers_[name] = timer;
        timer->start();
        return kAdded;
    }

    // Trigger mode: the settings are checked; no timer runs.
    if (!declared(triv)) return kRefused;
    const unsigned code = static_cast<unsigned>(period);
    if (code > 8) return kRefused;
    if (code <= 6) {
        if (dynv.empty()) return kRefused;
        if (udyn == 1 && !declared(dynv)) return kRefused;
    }
    ZLOG(1, "timer [%s]: trigger mode accepted; it runs nothing", name.c_str());
    return kAdded;
}

ZELTimer* TimerMgr::get(const std::string& name) {
    if (!enter("get")) return nullptr;
    Leave done{this};
    auto it = timers_.find(name);
    return it == timers_.end() ? nullptr : it->second;
}

int TimerMgr::remove(const std::string& name) {
    if (!enter("remove")) return 1;
    Leave done{this};
    auto it = timers_.find(name);
    if (it == timers_.end()) return 1;
    ZELTimer* timer = it->second;
    timers_.erase(it);
    delete timer;
    return 0;
}

void TimerMgr::removeAll() {
    if (!enter("removeAll")) return;
    Leave done{this};
    while (!timers_.empty()) {
        auto last = std::prev(timers_.end());
        ZELTimer* timer = last->second;
        timers_.erase(last);
        delete timer;
    }
}

}  // namespace op
}  // namespace zel
