// The bar: a value in a range, in normal, symmetrical or range mode.
#include "widgets/lv_value_internal.h"

namespace zel::lv {
namespace {

// Keeps a bar's logical values (cur_value, start_value) apart from the drawn ones (drawn_value,
// drawn_start), which the painting reads. A setter clamps its argument, stores the logical value
// at once and passes the drawn copy to follow(), which either snaps it or starts an animation that
// writes it back step by step through animValue or animStart. Changing the range drops both
// animations and snaps the drawn pair.
ObjExt* makeBarExt() { return new BarExt; }

void barConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_SCROLLABLE);
}

// e->deleted is tested after the base handler and before current_target is used, so an object
// deleted during the event is not drawn.
void barEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted || e->code != LV_EVENT_DRAW_MAIN) return;
    barDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param));
}

// Also the key of its animation: lv_anim_del and lv_anim_start match on object plus callback.
// animStart is a separate function so that both ends can move at the same time.
void animValue(void* var, int32_t v) {
    BarExt* b = barExt(static_cast<lv_obj_t*>(var));
    if (b == nullptr) return;
    b->drawn_value = v;
    lv_obj_invalidate(static_cast<lv_obj_t*>(var));
}

void animStart(void* var, int32_t v) {
    BarExt* b = barExt(static_cast<lv_obj_t*>(var));
    if (b == nullptr) return;
    b->drawn_start = v;
    lv_obj_invalidate(static_cast<lv_obj_t*>(var));
}

// The drawn value follows `target`: animated over the main part's
// anim_time when asked and that is above 0.
void follow(lv_obj_t* obj, int32_t* drawn, int32_t target, lv_anim_enable_t anim, lv_anim_exec_xcb_t exec) {
    const auto time = static_cast<uint32_t>(styleNum(obj, PROP_ANIM_TIME));
    // An equal drawn value still deletes the animation. If the bar is at 30 on its way to 80 and
    // is set back to 30, the old run would otherwise carry on to 80.
    if (anim == LV_ANIM_OFF || time == 0 || *drawn == target) {
        lv_anim_del(obj, exec);
        *drawn = target;
        lv_obj_invalidate(obj);
        return;
    }
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_exec_cb(&a, exec);
    // Starts from what is on screen, so a new target midway causes no jump: drawn 40 heading for
    // 80, then set to 20, runs from 40 to 20.
    lv_anim_set_values(&a, *drawn, target);
    lv_anim_set_time(&a, time);
    lv_anim_start(&a);  // replaces a running one of the same kind
}

}  // namespace

BarExt* barExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_bar_class)) return nullptr;
    return static_cast<BarExt*>(obj->ext.get());
}

}  // namespace zel::lv

using namespace zel::lv;

namespace {

BarExt* barOrWarn(const lv_obj_t* obj, const char* func) {
    BarExt* b = barExt(obj);
    if (b == nullptr) zel::lv::logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a bar");
    return b;
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_bar_class = {
    &lv_obj_class, barConstructor, nullptr, barEvent, 260, 13, ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT,
    "lv_bar", makeBarExt,
};

lv_obj_t* lv_bar_create(lv_obj_t* parent) { return objCreate(&lv_bar_class, parent); }

void lv_bar_set_value(lv_obj_t* obj, int32_t value, lv_anim_enable_t anim) {
    BarExt* b = barOrWarn(obj, __func__);
    if (b == nullptr) return;
    value = clampRange(value, b->min_value, b->max_value);
    // In range mode the value stops at the start: with start 30, a value of 10 is stored as 30.
    if (b->mode == LV_BAR_MODE_RANGE && value < b->start_value) value = b->start_value;
    // Returning before follow() leaves an animation already heading for this value running.
    if (value == b->cur_value) return;
    b->cur_value = value;
    follow(obj, &b->drawn_value, value, anim, animValue);
}

void lv_bar_set_start_value(lv_obj_t* obj, int32_t start_value, lv_anim_enable_t anim) {
    BarExt* b = barOrWarn(obj, __func__);
    if (b == nullptr) return;
    start_value = clampRange(start_value, b->min_value, b->max_value);
    if (start_value > b->cur_value) start_value = b->cur_value;
    if (start_value == b->start_value) return;
    b->start_value = start_value;
    follow(obj, &b->drawn_start, start_value, anim, animStart);
}

void lv_bar_set_range(lv_obj_t* obj, int32_t min, int32_t max) {
    BarExt* b = barOrWarn(obj, __func__);
    if (b == nullptr) return;
    if (b->min_value == min && b->max_value == max) return;
    b->min_value = min;
    b->max_value = max;
    if (b->mode != LV_BAR_MODE_RANGE) b->start_value = min;
    // The value is clamped first because it is the upper bound for the start. In range mode with
    // start 60 and value 80, a new range of 0 to 50 gives 50 for both.
    b->cur_value = clampRange(b->cur_value, min, max);
    b->start_value = clampRange(b->start_value, min, std::max(min, b->cur_value));
    // A running animation would overwrite the snapped drawn values at its next step.
    lv_anim_del(obj, animValue);
    lv_anim_del(obj, animStart);
    b->drawn_value = b->cur_value;
    b->drawn_start = b->start_value;
    lv_obj_invalidate(obj);
}

void lv_bar_set_mode(lv_obj_t* obj, lv_bar_mode_t mode) {
    BarExt* b = barOrWarn(obj, __func__);
    if (b == nullptr) return;
    if (mode > LV_BAR_MODE_RANGE) {
        ZEL_LV_LOG_WARN("unknown bar mode %u", static_cast<unsigned>(mode));
        return;
    }
    b->mode = mode;
    if (mode != LV_BAR_MODE_RANGE) b->start_value = b->min_value;
    b->drawn_start = b->start_value;
    lv_obj_invalidate(obj);
}

int32_t lv_bar_get_value(const lv_obj_t* obj) {
    BarExt* b = barOrWarn(obj, __func__);
    return b ? b->cur_value : 0;
}

int32_t lv_bar_get_start_value(const lv_obj_t* obj) {
    BarExt* b = barOrWarn(obj, __func__);
    if (b == nullptr) return 0;
    // Outside range mode the minimum is reported, even if lv_bar_set_start_value stored something
    // else.
    return b->mode == LV_BAR_MODE_RANGE ? b->start_value : b->min_value;
}

int32_t lv_bar_get_min_value(const lv_obj_t* obj) {
    BarExt* b = barOrWarn(obj, __func__);
    return b ? b->min_value : 0;
}

int32_t lv_bar_get_max_value(const lv_obj_t* obj) {
    BarExt* b = barOrWarn(obj, __func__);
    return b ? b->max_value : 0;
}

lv_bar_mode_t lv_bar_get_mode(lv_obj_t* obj) {
    BarExt* b = barOrWarn(obj, __func__);
    return b ? b->mode : static_cast<lv_bar_mode_t>(LV_BAR_MODE_NORMAL);
}

}  // extern "C"
