// Timers, run by lv_timer_handler against the tick.
#include "lv_internal.h"

#include <algorithm>

namespace {

std::vector<lv_timer_t*> g_timers;  // null slots: deleted while the handler ran
bool g_inHandler = false;

constexpr uint32_t kNoTimerReady = 0xFFFFFFFFu;

std::vector<lv_timer_t*>::iterator find(lv_timer_t* t) { return std::find(g_timers.begin(), g_timers.end(), t); }

bool known(lv_timer_t* t, const char* func) {
    if (t != nullptr && find(t) != g_timers.end()) return true;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", t ? "not a live timer" : "timer is NULL");
    return false;
}

void destroy(std::vector<lv_timer_t*>::iterator it) {
    lv_timer_t* t = *it;
    // The handler walks the list by index: leave a hole it can skip.
    if (g_inHandler)
        *it = nullptr;
    else
        g_timers.erase(it);
    delete t;
}

}  // namespace

namespace zel::lv {

size_t timerCount() {
    return static_cast<size_t>(std::count_if(g_timers.begin(), g_timers.end(), [](lv_timer_t* t) { return t != nullptr; }));
}

void timersDeleteAll() {
    for (lv_timer_t* t : g_timers) delete t;
    g_timers.clear();
}

}  // namespace zel::lv

extern "C" {

lv_timer_t* lv_timer_create(lv_timer_cb_t timer_xcb, uint32_t period, void* user_data) {
    ZEL_LV_ASSERT_UI_THREAD();
    auto* t = new lv_timer_t{};
    t->period = period;
    t->last_run = lv_tick_get();
    t->timer_cb = timer_xcb;
    t->user_data = user_data;
    t->repeat_count = -1;
    g_timers.push_back(t);
    return t;
}

void lv_timer_del(lv_timer_t* timer) {
    ZEL_LV_ASSERT_UI_THREAD();
    if (!known(timer, __func__)) return;
    destroy(find(timer));
}

void zel_lv_timer_del_by_user_data(const void* user_data, lv_timer_cb_t keep) {
    ZEL_LV_ASSERT_UI_THREAD();
    // By index: a deletion inside the handler leaves a hole, outside it
    // shortens the list.
    for (size_t i = 0; i < g_timers.size();) {
        lv_timer_t* t = g_timers[i];
        if (t && t->user_data == user_data && (keep == nullptr || t->timer_cb != keep)) {
            const size_t before = g_timers.size();
            destroy(g_timers.begin() + static_cast<std::ptrdiff_t>(i));
            if (g_timers.size() < before) continue;
        }
        ++i;
    }
}

void lv_timer_pause(lv_timer_t* timer) {
    if (known(timer, __func__)) timer->paused = 1;
}

// A resumed timer counts its period from the resume, so time spent paused
// does not make it fire at once.
void lv_timer_resume(lv_timer_t* timer) {
    if (!known(timer, __func__)) return;
    if (timer->paused) timer->last_run = lv_tick_get();
    timer->paused = 0;
}

void lv_timer_reset(lv_timer_t* timer) {
    if (known(timer, __func__)) timer->last_run = lv_tick_get();
}

void lv_timer_ready(lv_timer_t* timer) {
    if (known(timer, __func__)) timer->last_run = lv_tick_get() - timer->period - 1;
}

void lv_timer_set_period(lv_timer_t* timer, uint32_t period) {
    if (known(timer, __func__)) timer->period = period;
}

void lv_timer_set_repeat_count(lv_timer_t* timer, int32_t repeat_count) {
    if (known(timer, __func__)) timer->repeat_count = repeat_count;
}

uint32_t lv_timer_handler(void) {
    if (g_inHandler) return 1;  // called from a timer callback: the outer call goes on
    ZEL_LV_ASSERT_UI_THREAD();
    g_inHandler = true;
    zel::lv::settleAll();
    // Timers created by callbacks land past `n` and wait for the next call.
    const size_t n = g_timers.size();
    for (size_t i = 0; i < n; ++i) {
        lv_timer_t* t = g_timers[i];
        if (t == nullptr || t->paused) continue;
        if (t->repeat_count == 0) {
            destroy(g_timers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (lv_tick_elaps(t->last_run) < t->period) continue;
        t->last_run = lv_tick_get();
        if (t->timer_cb) t->timer_cb(t);
        if (g_timers[i] != t) continue;  // deleted by its own callback
        if (t->repeat_count > 0 && --t->repeat_count == 0) destroy(g_timers.begin() + static_cast<std::ptrdiff_t>(i));
    }
    g_timers.erase(std::remove(g_timers.begin(), g_timers.end(), nullptr), g_timers.end());
    zel::lv::settleAll();
    uint32_t next = kNoTimerReady;
    for (lv_timer_t* t : g_timers) {
        if (t->paused) continue;
        uint32_t el = lv_tick_elaps(t->last_run);
        next = std::min(next, el >= t->period ? 0u : t->period - el);
    }
    g_inHandler = false;
    return next;
}

}  // extern "C"
