#include "widgets/LVTimer.h"

#include <algorithm>

#include "base/internal/PageInUse.h"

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

LVTimer::~LVTimer() {
    *alive_ = false;
    del();
}

void LVTimer::onTimerHandler(ZelObject* receiver, LvEventHandler handler) {
    handlers_.push_back(EHandlerEntry{0, receiver, handler});
}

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
    // Its page was closed: the timer stops until the page is deleted.
    if (!ZelObject::mayRun(self)) {
        if (self->timer_ == timer) lv_timer_pause(timer);
        return;
    }
    // The last of a counted run: the layer deletes the timer after this call.
    if (timer->repeat_count == 1 && self->timer_ == timer) self->timer_ = nullptr;
    const std::shared_ptr<bool> alive = self->alive_;
    const size_t n = self->handlers_.size();
    for (size_t i = 0; i < n; ++i) {
        const EHandlerEntry e = self->handlers_[i];
        base::internal::PageInUse::call(self, e.receiver, e.handler, 0, LvEvent{});
        if (!*alive) return;
    }
}

}  // namespace zel
