// Animations: copies of the caller's records, advanced by one timer at the
// display refresh period. Each record keeps the tick of its last step, so
// its time counts from its own start whatever the timer did before.
//
// Callbacks (exec, ready, deleted) may start and delete animations: records
// are only flagged while anything walks the list or a callback runs, and
// freed once nothing does.
#include "lv_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kAnimPeriod = 30;  // ms, the display refresh period

struct Rec {
    lv_anim_t a;  // first: callers get &rec->a
    bool removed = false;
};

std::vector<Rec*> g_anims;
lv_timer_t* g_timer = nullptr;
int g_busy = 0;  // walks and callbacks in progress

struct Busy {
    Busy() { ++g_busy; }
    ~Busy() { --g_busy; }
};

bool checkAnim(const void* a, const char* func) {
    if (a != nullptr) return true;
    zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "animation is NULL");
    return false;
}

void compact() {
    if (g_busy != 0) return;
    auto dead = std::stable_partition(g_anims.begin(), g_anims.end(), [](Rec* r) { return !r->removed; });
    for (auto it = dead; it != g_anims.end(); ++it) delete *it;
    g_anims.erase(dead, g_anims.end());
    if (g_anims.empty() && g_timer != nullptr) lv_timer_pause(g_timer);
}

bool matches(const Rec* r, void* var, lv_anim_exec_xcb_t exec_cb) {
    return !r->removed && r->a.var == var && (exec_cb == nullptr || r->a.exec_cb == exec_cb);
}

// Flags the matches first, then tells each owner: a deleted_cb that starts a
// new animation of the same var keeps it.
bool deleteMatching(void* var, lv_anim_exec_xcb_t exec_cb) {
    std::vector<Rec*> hit;
    for (Rec* r : g_anims)
        if (matches(r, var, exec_cb)) {
            r->removed = true;
            hit.push_back(r);
        }
    {
        Busy busy;
        for (Rec* r : hit)
            if (r->a.deleted_cb) r->a.deleted_cb(&r->a);
    }
    compact();
    return !hit.empty();
}

void onObjDeleted(lv_obj_t* obj) {
    if (!g_anims.empty()) deleteMatching(obj, nullptr);
}

void setValue(Rec* r, int32_t v) {
    if (v == r->a.current_value) return;
    r->a.current_value = v;
    if (r->a.exec_cb) r->a.exec_cb(r->a.var, v);
}

// End of one direction: the playback, a repeat, or the end.
void directionDone(Rec* r) {
    lv_anim_t& a = r->a;
    if (!a.playback_now && a.repeat_cnt > 0 && a.repeat_cnt != LV_ANIM_REPEAT_INFINITE) --a.repeat_cnt;
    if (a.repeat_cnt == 0 && (a.playback_time == 0 || a.playback_now)) {
        r->removed = true;
        if (a.ready_cb) a.ready_cb(&a);
        if (a.deleted_cb) a.deleted_cb(&a);
        return;
    }
    a.act_time = -static_cast<int32_t>(a.repeat_delay);
    if (a.playback_time != 0) {
        if (!a.playback_now) a.act_time = -static_cast<int32_t>(a.playback_delay);
        a.playback_now = a.playback_now ? 0 : 1;
        std::swap(a.start_value, a.end_value);
        int32_t t = a.time;
        a.time = static_cast<int32_t>(a.playback_time);
        a.playback_time = static_cast<uint32_t>(t);
    }
}

void step(Rec* r, uint32_t now) {
    lv_anim_t& a = r->a;
    uint32_t elapsed = now - a.last_tick;
    a.last_tick = now;
    int64_t t = static_cast<int64_t>(a.act_time) + elapsed;
    a.act_time = static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX));
    if (a.act_time < 0) return;  // still in a delay
    if (a.act_time > a.time) a.act_time = a.time;
    lv_anim_path_cb_t path = a.path_cb ? a.path_cb : lv_anim_path_linear;
    setValue(r, path(&a));
    if (r->removed) return;  // its exec callback deleted it
    if (a.act_time >= a.time) directionDone(r);
}

void timerCb(lv_timer_t*) {
    uint32_t now = lv_tick_get();
    {
        Busy busy;
        // Animations started by callbacks wait for the next round.
        const size_t n = g_anims.size();
        for (size_t i = 0; i < n; ++i)
            if (!g_anims[i]->removed) step(g_anims[i], now);
    }
    compact();
}

// Progress of the current direction in [0, 1].
double progress(const lv_anim_t* a) {
    if (a->time <= 0 || a->act_time >= a->time) return 1.0;
    if (a->act_time <= 0) return 0.0;
    return static_cast<double>(a->act_time) / a->time;
}

// Endpoints exact whatever the curve's rounding.
int32_t mapCurve(const lv_anim_t* a, double t, double y) {
    if (t >= 1.0) return a->end_value;
    if (t <= 0.0) return a->start_value;
    double span = static_cast<double>(a->end_value) - a->start_value;
    return static_cast<int32_t>(a->start_value + std::trunc(span * y));
}

double bounceOut(double t) {
    // Four falling arcs: up to the end, then smaller and smaller bounces back.
    const double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

}  // namespace

namespace zel::lv {

void animDeinit() {
    // Deleted callbacks may start new ones; give them a bounded chance.
    for (int guard = 0; guard < 100 && !g_anims.empty(); ++guard) {
        std::vector<Rec*> live;
        for (Rec* r : g_anims)
            if (!r->removed) {
                r->removed = true;
                live.push_back(r);
            }
        {
            Busy busy;
            for (Rec* r : live)
                if (r->a.deleted_cb) r->a.deleted_cb(&r->a);
        }
        compact();
    }
    for (Rec* r : g_anims) delete r;
    g_anims.clear();
    if (g_timer != nullptr) lv_timer_del(g_timer);
    g_timer = nullptr;
}

}  // namespace zel::lv

extern "C" {

void lv_anim_init(lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return;
    std::memset(a, 0, sizeof *a);
    a->time = 500;
    a->end_value = 100;
    a->repeat_cnt = 1;
    a->path_cb = lv_anim_path_linear;
}

void lv_anim_set_var(lv_anim_t* a, void* var) {
    if (checkAnim(a, __func__)) a->var = var;
}
void lv_anim_set_exec_cb(lv_anim_t* a, lv_anim_exec_xcb_t exec_cb) {
    if (checkAnim(a, __func__)) a->exec_cb = exec_cb;
}
void lv_anim_set_values(lv_anim_t* a, int32_t start, int32_t end) {
    if (!checkAnim(a, __func__)) return;
    a->start_value = start;
    a->current_value = start;
    a->end_value = end;
}
void lv_anim_set_time(lv_anim_t* a, uint32_t duration) {
    if (checkAnim(a, __func__)) a->time = static_cast<int32_t>(std::min<uint32_t>(duration, INT32_MAX));
}
void lv_anim_set_delay(lv_anim_t* a, uint32_t delay) {
    if (checkAnim(a, __func__)) a->act_time = -static_cast<int32_t>(std::min<uint32_t>(delay, INT32_MAX));
}
void lv_anim_set_deleted_cb(lv_anim_t* a, lv_anim_deleted_cb_t deleted_cb) {
    if (checkAnim(a, __func__)) a->deleted_cb = deleted_cb;
}
void lv_anim_set_ready_cb(lv_anim_t* a, lv_anim_ready_cb_t ready_cb) {
    if (checkAnim(a, __func__)) a->ready_cb = ready_cb;
}
void lv_anim_set_repeat_count(lv_anim_t* a, uint16_t cnt) {
    if (checkAnim(a, __func__)) a->repeat_cnt = cnt;
}
void lv_anim_set_repeat_delay(lv_anim_t* a, uint32_t delay) {
    if (checkAnim(a, __func__)) a->repeat_delay = std::min<uint32_t>(delay, INT32_MAX);
}
void lv_anim_set_playback_delay(lv_anim_t* a, uint32_t delay) {
    if (checkAnim(a, __func__)) a->playback_delay = std::min<uint32_t>(delay, INT32_MAX);
}
void lv_anim_set_playback_time(lv_anim_t* a, uint32_t time) {
    if (checkAnim(a, __func__)) a->playback_time = std::min<uint32_t>(time, INT32_MAX);
}
void lv_anim_set_path_cb(lv_anim_t* a, lv_anim_path_cb_t path_cb) {
    if (checkAnim(a, __func__)) a->path_cb = path_cb;
}

lv_anim_t* lv_anim_start(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return nullptr;
    zel::lv::addDeleteHook(onObjDeleted);
    if (a->exec_cb != nullptr) deleteMatching(a->var, a->exec_cb);
    auto* r = new Rec{*a};
    r->a.playback_now = 0;
    r->a.last_tick = lv_tick_get();
    g_anims.push_back(r);
    if (g_timer == nullptr) {
        g_timer = lv_timer_create(timerCb, kAnimPeriod, nullptr);
    } else {
        lv_timer_resume(g_timer);
    }
    {
        Busy busy;
        // The start value shows at once, even while a delay runs.
        r->a.current_value = r->a.start_value;
        if (r->a.exec_cb) r->a.exec_cb(r->a.var, r->a.start_value);
    }
    lv_anim_t* res = r->removed ? nullptr : &r->a;
    compact();
    return res;
}

bool lv_anim_del(void* var, lv_anim_exec_xcb_t exec_cb) { return deleteMatching(var, exec_cb); }

lv_anim_t* lv_anim_get(void* var, lv_anim_exec_xcb_t exec_cb) {
    for (auto it = g_anims.rbegin(); it != g_anims.rend(); ++it)
        if (matches(*it, var, exec_cb)) return &(*it)->a;
    return nullptr;
}

int32_t lv_anim_path_linear(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    if (a->time <= 0 || a->act_time >= a->time) return a->end_value;
    if (a->act_time <= 0) return a->start_value;
    int64_t span = static_cast<int64_t>(a->end_value) - a->start_value;
    return static_cast<int32_t>(a->start_value + span * a->act_time / a->time);
}

int32_t lv_anim_path_ease_in(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    double t = progress(a);
    return mapCurve(a, t, t * t * t);
}

int32_t lv_anim_path_ease_out(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    double t = progress(a), u = 1.0 - t;
    return mapCurve(a, t, 1.0 - u * u * u);
}

int32_t lv_anim_path_ease_in_out(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    double t = progress(a);
    double y = t < 0.5 ? 4 * t * t * t : 1.0 - std::pow(-2 * t + 2, 3) / 2;
    return mapCurve(a, t, y);
}

int32_t lv_anim_path_overshoot(const lv_anim_t* a) {
    // Runs past the end by about a tenth and settles back on it.
    if (!checkAnim(a, __func__)) return 0;
    const double c1 = 1.70158, c3 = c1 + 1;
    double t = progress(a), u = t - 1.0;
    return mapCurve(a, t, 1.0 + c3 * u * u * u + c1 * u * u);
}

int32_t lv_anim_path_bounce(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    double t = progress(a);
    return mapCurve(a, t, bounceOut(t));
}

int32_t lv_anim_path_step(const lv_anim_t* a) {
    if (!checkAnim(a, __func__)) return 0;
    return progress(a) >= 1.0 ? a->end_value : a->start_value;
}

}  // extern "C"
