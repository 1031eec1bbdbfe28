#include "widgets/ZELTimer.h"

#include <algorithm>
#include <mutex>

#include "core/ZelHandlers.h"
#include "core/RTThreadVarOpHelper.h"
#include "type/TInt.h"
#include "util/CrontabUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELWidget.h"

namespace zel {

namespace {
enum : uint8_t {
    kRunning = 1u << 0,
    kBackground = 1u << 1,
    kLatch = 1u << 2,  // bits 2-3: the cron latch
    kLatchMask = 3u << 2,
    kModeShift = 4,
};
enum : uint8_t { kModeNone = 0, kPeriodic = 1, kPeriodicCount = 2, kCron = 3, kCronCount = 4 };

int64_t nowMs() { return util::Util::getCurrentTimerMS(nullptr); }

op::_RTThread_VarOpHelper& ticker() { return op::_RTThread_VarOpHelper::VarOpHelperThreadInstance(); }
}  // namespace

// The setters run on the caller's thread and the timing step on the ticker:
// both under `mtx`. Lock order: the ticker's list, then `mtx`.
struct ZELTimerPrivate {
    explicit ZELTimerPrivate(ZelObject* owner) : handler(owner) {}
    mutable std::mutex mtx;
    uint8_t flags = 0;
    uint16_t repeat = 0;
    uint16_t count = 0;
    int32_t period = 0;
    int64_t startTime = 0;
    data::TInt* trigger = nullptr;
    std::string cron;
    // The one handler (code 31); a receiver that is destroyed loses it.
    ZelHandlers handler;
    // The firing's time as the handler sees it; handler thread only.
    int64_t firedAt = 0;

    uint8_t mode() const { return static_cast<uint8_t>(flags >> kModeShift); }
    bool running() const { return (flags & kRunning) != 0; }
    void setRunning(bool on) { flags = static_cast<uint8_t>(on ? (flags | kRunning) : (flags & ~kRunning)); }
    void clearLatch() { flags = static_cast<uint8_t>(flags & ~kLatchMask); }
    // Derives the mode from period, cron and repeat; keeps the running and
    // background bits and clears the latch.
    void calc() {
        uint8_t m = kModeNone;
        if (period >= 1 && period <= 99)
            m = kModeNone;
        else if (!cron.empty())
            m = repeat == 0 ? kCron : kCronCount;
        else if (period > 0)
            m = repeat == 0 ? kPeriodic : kPeriodicCount;
        flags = static_cast<uint8_t>((flags & (kRunning | kBackground)) | (m << kModeShift));
    }
    // The trigger's change is queued to the constructing thread.
    void fire() {
        const int v = util::StringUtil::safeStoi(trigger->toStr(0));
        trigger->set(std::string(v != 0 ? "0" : "1"));
    }
};

ZELTimer::ZELTimer(IRuntime*, ZELWidget* parent, const std::string&, bool background)
    : ZelObject(parent), d_(new ZELTimerPrivate(this)) {
    d_->flags = background ? kBackground : 0;
    d_->startTime = nowMs();
    d_->trigger = new data::TInt("");
    // Captures the constructing thread's looper: the handler runs there even
    // when the object moves to the ticker below.
    d_->trigger->changed.connect(this, &ZELTimer::onTriHandler, CONNECT_QUEUED);
    ticker().put(this);
    if (background) moveToThread(&ticker());
}

ZELTimer::~ZELTimer() {
    {
        std::lock_guard<std::mutex> lk(d_->mtx);
        d_->setRunning(false);
    }
    // Not under mtx: removing waits for a pass that may be ticking us.
    ticker().remove(this);
    d_->trigger->changed.disconnect(this, &ZELTimer::onTriHandler);
    delete d_->trigger;
    delete d_;
    d_ = nullptr;
}

void ZELTimer::sendEvent(uint8_t, void*) {}

void ZELTimer::sendTick(uint64_t now) {
    std::lock_guard<std::mutex> lk(d_->mtx);
    const uint8_t mode = d_->mode();
    if (mode == kModeNone || !d_->running()) return;
    if (mode == kPeriodic || mode == kPeriodicCount) {
        if (mode == kPeriodicCount && d_->count >= d_->repeat) return;
        // Unsigned: a clock set back fires at once and starts over from there.
        const uint32_t elapsed = static_cast<uint32_t>(now - static_cast<uint64_t>(d_->startTime));
        if (elapsed < static_cast<uint32_t>(d_->period)) return;
        d_->fire();
        d_->startTime = static_cast<int64_t>(now);
        if (mode == kPeriodicCount) ++d_->count;
        return;
    }
    if (mode != kCron && mode != kCronCount) return;
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now - static_cast<uint64_t>(d_->startTime)));
    if (elapsed <= 699) {
        if (elapsed < 0) d_->startTime = static_cast<int64_t>(now);
        return;
    }
    d_->startTime = static_cast<int64_t>(now);
    if (mode == kCronCount && d_->count >= d_->repeat) return;
    const bool match = util::CrontabUtil::cronExpressParse(d_->cron) == 0;
    const bool latched = (d_->flags & kLatchMask) != 0;
    if (!match || latched) {
        // One matching second fires once; the check after it rearms.
        d_->clearLatch();
        return;
    }
    d_->fire();
    d_->flags = static_cast<uint8_t>(d_->flags | kLatch);
    if (mode == kCronCount) ++d_->count;
}

ZELTimer* ZELTimer::set(int period, int repeat, const std::string& cron) {
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lk(d_->mtx);
    d_->setRunning(false);
    d_->period = std::max(period, 100);
    d_->count = 0;
    d_->repeat = static_cast<uint16_t>(std::max(repeat, 0));
    d_->cron = cron;
    d_->startTime = now;
    return this;
}

bool ZELTimer::start() {
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lk(d_->mtx);
    if (d_->running()) return true;
    d_->calc();
    if (d_->mode() != kModeNone) {
        d_->count = 0;
        d_->startTime = now;
        d_->clearLatch();
        d_->setRunning(true);
    }
    return d_->running();
}

bool ZELTimer::pause() {
    std::lock_guard<std::mutex> lk(d_->mtx);
    if (!d_->running()) return false;
    d_->setRunning(false);
    return true;
}

bool ZELTimer::resume() {
    const int64_t now = nowMs();
    std::lock_guard<std::mutex> lk(d_->mtx);
    if (d_->running()) return false;
    d_->calc();
    if (d_->mode() != kModeNone && d_->startTime != 0) {
        d_->startTime = now;
        d_->setRunning(true);
    }
    return d_->running();
}

bool ZELTimer::stop() {
    std::lock_guard<std::mutex> lk(d_->mtx);
    if (!d_->running()) return false;
    d_->startTime = 0;
    d_->count = 0;
    d_->setRunning(false);
    d_->clearLatch();
    return true;
}

bool ZELTimer::status() const {
    std::lock_guard<std::mutex> lk(d_->mtx);
    return d_->running();
}

bool ZELTimer::isBackground() const {
    std::lock_guard<std::mutex> lk(d_->mtx);
    return (d_->flags & kBackground) != 0;
}

int ZELTimer::getPeriod() const {
    std::lock_guard<std::mutex> lk(d_->mtx);
    return d_->period;
}

void ZELTimer::onEventHandler(uint16_t code, ZelObject* receiver, LvEventHandler handler) {
    if (code != kSystemEvent) return;
    d_->handler.set(code, receiver, handler);
}

void ZELTimer::onTriHandler(ZelObject*, IVariable*) {
    if (d_->handler.empty()) return;
    {
        std::lock_guard<std::mutex> lk(d_->mtx);
        // A copy: the ticker keeps writing the record's own time.
        d_->firedAt = d_->startTime;
    }
    LvEvent ev;
    ev.code = kSystemEvent;
    ev.userData = &d_->firedAt;
    // The handler may delete this timer: nothing of it is touched afterwards.
    d_->handler.callAt(0, kSystemEvent, ev);
}

}  // namespace zel
