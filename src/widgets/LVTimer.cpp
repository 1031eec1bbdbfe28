#include "widgets/LVTimer.h"

#include <algorithm>

namespace zel {

namespace {
constexpr uint32_t kMinPeriod = 50;
}

LVTimer::LVTimer(ZelObject* parent, uint32_t period, int /*repeat*/) : ZelObject(parent) {
    timer_ = lv_timer_create(&LVTimer::lvTimerHandler, std::max(period, kMinPeriod), this);
    if (!timer_) return;
    lv_timer_set_repeat_count(timer_, -1);
    lv_timer_pause(timer_);
}

LVTimer::~LVTimer() { del(); }

void LVTimer::onTimerHandler(ZelObject* receiver, LvEventHandler handler) { handlers_.add(0, receiver, handler); }

void LVTimer::setPeriod(uint32_t period) {
    if (timer_) lv_timer_set_period(timer_, std::max(period, kMinPeriod));
}

void LVTimer::setRepeat(int count) {
    if (!timer_) return;
    // The layer deletes a timer with no runs left on its own: forget it now
    // rather than hold a timer that is gone.
    if (count == 0) {
        del();
        return;
    }
    lv_timer_set_repeat_count(timer_, count);
}

void LVTimer::start() {
    if (timer_) lv_timer_resume(timer_);
}

void LVTimer::pause() {
    if (timer_) lv_timer_pause(timer_);
}

void LVTimer::reset() {
    if (timer_) lv_timer_reset(timer_);
}

void LVTimer::del() {
    if (!timer_) return;
    lv_timer_t* t = timer_;
    timer_ = nullptr;
    lv_timer_del(t);
}

void LVTimer::lvTimerHandler(lv_timer_t* timer) {
    auto* self = timer ? static_cast<LVTimer*>(timer->user_data) : nullptr;
    if (!self) return;
    // The last of a counted run: the layer deletes the timer after this call.
    if (timer->repeat_count == 1 && self->timer_ == timer) self->timer_ = nullptr;
    // A timer of a retired page ticks on without calling anyone until the
    // page is freed; one that runs again (a resident page back from a
    // closed host) calls its handlers again, started as it was.
    self->handlers_.callAll(0, LvEvent{});
}

}  // namespace zel
