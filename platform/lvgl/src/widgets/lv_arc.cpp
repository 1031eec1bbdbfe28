// The arc: a value shown as an angle on a background arc; a pointer turns
// it (at most `change_rate` degrees a second), arrow keys step it.
#include "widgets/lv_value_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cmath>

namespace zel::lv {
namespace {

ObjExt* makeArcExt() { return new ArcExt; }

// Takes off at most one turn, so an input has to be 720 or less to land in 0 to 360. 361 becomes
// 1, while 360 stays 360: a background from 0 to 360 is a full circle, where 0 to 0 would be
// empty.
uint16_t reduce(uint32_t angle) { return static_cast<uint16_t>(angle > 360 ? angle - 360 : angle); }

// The background end as a number above its start (crossing 0 adds 360).
int32_t bgEndAbove(const ArcExt* a) { return a->bg_end < a->bg_start ? a->bg_end + 360 : a->bg_end; }

// Linear map of v in [inMin, inMax] to [outMin, outMax], clamped; an empty
// or inverted input range gives outMin.
int32_t mapRange(int32_t v, int32_t inMin, int32_t inMax, int32_t outMin, int32_t outMax) {
    if (inMax <= inMin || v <= inMin) return outMin;
    if (v >= inMax) return outMax;
    // The product is formed in 64 bits and the division cuts toward zero. The output range may run
    // downwards: 25 in 0 to 100 mapped to 405 down to 135 gives 405 - 67 = 338.
    return static_cast<int32_t>(outMin + (static_cast<int64_t>(v) - inMin) * (outMax - outMin) / (inMax - inMin));
}

// The indicator follows the value and the mode.
void valueUpdate(lv_obj_t* obj, ArcExt* a) {
    // With the end unwrapped, the maps below can run straight across 0: a background of 135 to 45
    // is treated as 135 to 405.
    const int32_t start = a->bg_start, end = bgEndAbove(a);
    int32_t angle;
    switch (a->mode) {
    case LV_ARC_MODE_SYMMETRICAL: {
        // The indicator grows from the middle to either side. For 135 to 405 and values 0 to 100
        // the middles are 270 and 50, so value 25 gives an indicator of 202 to 270 and value 75
        // one of 270 to 337.
        const int32_t midAngle = (start + end) / 2;
        const int32_t midValue = (static_cast<int32_t>(a->min_value) + a->max_value) / 2;
        if (a->value < midValue) {
            angle = mapRange(a->value, a->min_value, midValue, start, midAngle);
            a->indic_start = reduce(static_cast<uint32_t>(angle));
            a->indic_end = reduce(static_cast<uint32_t>(midAngle));
        } else {
            angle = mapRange(a->value, midValue, a->max_value, midAngle, end);
            a->indic_start = reduce(static_cast<uint32_t>(midAngle));
            a->indic_end = reduce(static_cast<uint32_t>(angle));
        }
        break;
    }
    case LV_ARC_MODE_REVERSE:
        // From the background's end backwards.
        angle = mapRange(a->value, a->min_value, a->max_value, end, start);
        a->indic_start = reduce(static_cast<uint32_t>(angle));
        a->indic_end = a->bg_end;
        break;
    default:
        angle = mapRange(a->value, a->min_value, a->max_value, start, end);
        a->indic_start = a->bg_start;
        a->indic_end = reduce(static_cast<uint32_t>(angle));
        break;
    }
    // Kept unreduced, between start and the unwrapped end, because pressing subtracts the
    // background start from it to get degrees along the arc.
    a->last_angle = angle;
    lv_obj_invalidate(obj);
}

void arcConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    // Without the chain flags a drag on the arc is not handed on as a scroll of its parents.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER);
    ArcExt* a = arcExt(obj);
    if (a != nullptr) valueUpdate(obj, a);
}

// Sets the value; true when it changed.
bool setValue(lv_obj_t* obj, ArcExt* a, int32_t v) {
    // The clamp comes before the narrowing, so a key step past 32767 stops at the maximum instead
    // of wrapping.
    const auto nv = static_cast<int16_t>(clampRange(v, a->min_value, a->max_value));
    if (nv == a->value) return false;
    a->value = nv;
    valueUpdate(obj, a);
    return true;
}

// Turns the pointer's position into degrees along the background, limits how far that may move
// from the last angle, and picks the value for the result. Called for each PRESSING event;
// dragging, min_close, last_angle and last_tick carry the state from one event to the next.
void pressing(lv_obj_t* obj, ArcExt* a, lv_indev_t* indev) {
    lv_point_t p;
    lv_indev_get_point(indev, &p);
    const lv_coord_t pl = styleNum(obj, PROP_PAD_LEFT), pr = styleNum(obj, PROP_PAD_RIGHT);
    const lv_coord_t pt = styleNum(obj, PROP_PAD_TOP), pb = styleNum(obj, PROP_PAD_BOTTOM);
    // Radius and centre are worked out as arcRing does for drawing; change both together, or
    // presses stop matching the visible ring.
    const lv_coord_t r = std::min(areaWidth(obj->coords) - pl - pr, areaHeight(obj->coords) - pt - pb) / 2;
    const int64_t dx = p.x - (obj->coords.x1 + pl + r);
    const int64_t dy = p.y - (obj->coords.y1 + pt + r);
    if (!a->dragging) {
        // A press near the centre does not turn it: only one on the ring.
        const lv_coord_t indic = getStyle(obj, LV_PART_INDICATOR, PROP_ARC_WIDTH).num;
        // The tolerance inside the ring is a quarter of the radius or one more arc width,
        // whichever is larger: radius 100 and width 10 leave 65, so a press within 65 of the
        // centre is ignored. Once dragging is set the test is skipped, and the pointer may cross
        // the middle.
        lv_coord_t inner = r - indic - std::max<lv_coord_t>(r / 4, indic);
        if (inner < 1) inner = 1;
        if (dx * dx + dy * dy <= static_cast<int64_t>(inner) * inner) return;
        a->dragging = true;
        a->last_tick = lv_tick_get();
    }
    // The exact centre has no direction, and atan2 would report angle 0 for it.
    if (dx == 0 && dy == 0) return;
    const int32_t start = a->bg_start, end = bgEndAbove(a), span = end - start;
    int32_t angle = static_cast<int32_t>(std::lround(std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / M_PI));
    angle -= a->rotation;
    angle -= start;
    // The remainder of a negative number is negative in C++, hence the second step. A pointer
    // straight above the centre is -90; with start 135 and no rotation that is -225, which becomes
    // 135, halfway along a span of 270.
    angle = ((angle % 360) + 360) % 360;
    // Outside the background: the nearer end, and no jumping across the gap.
    if (angle > span) {
        // With a span of 270, 300 is 30 past the end and 60 before the start, so it becomes 270;
        // 330 becomes 0. A tie goes to the end.
        const int32_t toEnd = angle - span, toStart = 360 - angle;
        angle = toStart < toEnd ? 0 : span;
    }
    const int32_t lastRel = a->last_angle - start;
    // A leap this large means the pointer crossed the gap or the seam, so the arc stays at the end
    // it was near. On a full circle, going from 350 to 5 gives 360. min_close still holds the
    // previous event's side here, so it must be updated after this test.
    if (std::abs(angle - lastRel) > 280) angle = a->min_close ? 0 : span;
    a->min_close = angle < span / 2;
    // At most chg_rate degrees a second.
    const uint32_t dt = lv_tick_elaps(a->last_tick);
    // Whole degrees: 720 a second over 20 ms allows 14. last_tick is not restarted while the value
    // stands still between the ends, so steps too small to count add up over later events.
    const int64_t maxStep = static_cast<int64_t>(a->chg_rate) * dt / 1000;
    int64_t delta = angle - lastRel;
    delta = std::max<int64_t>(-maxStep, std::min<int64_t>(delta, maxStep));
    const int32_t target = lastRel + static_cast<int32_t>(delta);
    // The value whose angle is nearest.
    const int64_t range = static_cast<int64_t>(a->max_value) - a->min_value;
    int32_t v = a->min_value;
    // Adding half the divisor rounds to nearest, which relies on target not being negative; it
    // lies between two angles within 0 to span. For span 270 and range 100, 137 degrees is 50.7
    // and gives 51. An empty span or range keeps the minimum and avoids dividing by zero.
    if (span > 0 && range > 0) v = static_cast<int32_t>(a->min_value + (target * range * 2 + span) / (2 * span));
    v = clampRange(v, a->min_value, a->max_value);
    if (v != a->value) {
        a->last_tick = lv_tick_get();
        // The handler may delete the object, and a new one could take its address. The serial
        // tells them apart, and a must not be read after a mismatch.
        uint64_t serial = obj->serial;
        if (setValue(obj, a, v)) {
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            if (!isLive(obj) || obj->serial != serial) return;
        }
    }
    // Resting on an end does not build up time for a later jump.
    if (a->value == a->min_value || a->value == a->max_value) a->last_tick = lv_tick_get();
}

void arcEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    // The base handling runs first and can end with the object deleted, so this check must precede
    // any use of it.
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    ArcExt* a = arcExt(obj);
    if (a == nullptr) return;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN:
        arcDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param));
        break;
    case LV_EVENT_REFR_EXT_DRAW_SIZE:
        // The parameter is a running maximum, so it is raised and not overwritten.
        if (auto* s = static_cast<lv_coord_t*>(e->param)) *s = std::max(*s, arcExtDrawSize(obj));
        break;
    case LV_EVENT_PRESSING:
        if (lv_indev_t* indev = pointerOf(e)) pressing(obj, a, indev);
        break;
    case LV_EVENT_RELEASED:
    case LV_EVENT_PRESS_LOST: {
        // The next press has to land on the ring again before it can turn the arc.
        a->dragging = false;
        lv_group_t* g = lv_obj_get_group(obj);
        if (g != nullptr && lv_group_get_editing(g) && lv_indev_get_type(lv_indev_get_act()) == LV_INDEV_TYPE_ENCODER)
            lv_group_set_editing(g, false);
        break;
    }
    case LV_EVENT_KEY: {
        const uint32_t key = e->param ? *static_cast<const uint32_t*>(e->param) : 0;
        int32_t step = 0;
        if (key == LV_KEY_RIGHT || key == LV_KEY_UP) step = 1;
        if (key == LV_KEY_LEFT || key == LV_KEY_DOWN) step = -1;
        // At the end of the range setValue reports no change, so no event is sent.
        if (step != 0 && setValue(obj, a, a->value + step)) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        break;
    }
    default: break;
    }
}

ArcExt* arcOrWarn(const lv_obj_t* obj, const char* func) {
    ArcExt* a = arcExt(obj);
    if (a == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not an arc");
    return a;
}

}  // namespace

// The class check is what makes the cast valid; null and objects of other classes give null.
ArcExt* arcExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_arc_class)) return nullptr;
    return static_cast<ArcExt*>(obj->ext.get());
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_arc_class = {
    &lv_obj_class, arcConstructor, nullptr, arcEvent, 0, 0, ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_arc", makeArcExt,
};

lv_obj_t* lv_arc_create(lv_obj_t* parent) { return objCreate(&lv_arc_class, parent); }

// Changes the drawn indicator and leaves the value alone; the next valueUpdate, from a value,
// range, mode or background change, replaces the angle.
void lv_arc_set_start_angle(lv_obj_t* obj, uint16_t start) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->indic_start = reduce(start);
        lv_obj_invalidate(obj);
    }
}

void lv_arc_set_end_angle(lv_obj_t* obj, uint16_t end) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->indic_end = reduce(end);
        lv_obj_invalidate(obj);
    }
}

void lv_arc_set_angles(lv_obj_t* obj, uint16_t start, uint16_t end) {
    lv_arc_set_end_angle(obj, end);
    lv_arc_set_start_angle(obj, start);
}

void lv_arc_set_bg_start_angle(lv_obj_t* obj, uint16_t start) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->bg_start = reduce(start);
        valueUpdate(obj, a);
    }
}

void lv_arc_set_bg_end_angle(lv_obj_t* obj, uint16_t end) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->bg_end = reduce(end);
        valueUpdate(obj, a);
    }
}

// Both ends are stored before the single update, so the indicator is not computed from a
// half-changed background.
void lv_arc_set_bg_angles(lv_obj_t* obj, uint16_t start, uint16_t end) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->bg_start = reduce(start);
        a->bg_end = reduce(end);
        valueUpdate(obj, a);
    }
}

void lv_arc_set_rotation(lv_obj_t* obj, uint16_t rotation) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        // Stored apart from the other angles: drawing adds it and pressing subtracts it, so the
        // indicator needs no recalculation.
        a->rotation = rotation;
        lv_obj_invalidate(obj);
    }
}

void lv_arc_set_mode(lv_obj_t* obj, lv_arc_mode_t type) {
    ArcExt* a = arcOrWarn(obj, __func__);
    if (a == nullptr) return;
    if (type > LV_ARC_MODE_REVERSE) {
        ZEL_LV_LOG_WARN("unknown arc mode %u", static_cast<unsigned>(type));
        return;
    }
    a->mode = type;
    valueUpdate(obj, a);
}

// Sends no VALUE_CHANGED. It recomputes the angles even for an equal value, which also undoes
// angles set directly.
void lv_arc_set_value(lv_obj_t* obj, int16_t value) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->value = static_cast<int16_t>(clampRange(value, a->min_value, a->max_value));
        valueUpdate(obj, a);
    }
}

void lv_arc_set_range(lv_obj_t* obj, int16_t min, int16_t max) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) {
        a->min_value = min;
        a->max_value = max;
        // The old value is pulled into the new range without an event: 50 becomes 10 when the
        // range turns into 0 to 10.
        a->value = static_cast<int16_t>(clampRange(a->value, min, max));
        valueUpdate(obj, a);
    }
}

// Takes effect at the next PRESSING event. A rate of 0 allows no movement by pointer, while keys
// and setters still work.
void lv_arc_set_change_rate(lv_obj_t* obj, uint16_t rate) {
    if (ArcExt* a = arcOrWarn(obj, __func__)) a->chg_rate = rate;
}

uint16_t lv_arc_get_angle_start(lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->indic_start : 0;
}

uint16_t lv_arc_get_angle_end(lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->indic_end : 0;
}

uint16_t lv_arc_get_bg_angle_start(lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->bg_start : 0;
}

uint16_t lv_arc_get_bg_angle_end(lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->bg_end : 0;
}

// The 0 returned for an object that is not an arc looks like a real value; the logged warning is
// what sets them apart.
int16_t lv_arc_get_value(const lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->value : 0;
}

int16_t lv_arc_get_min_value(const lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->min_value : 0;
}

int16_t lv_arc_get_max_value(const lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->max_value : 0;
}

lv_arc_mode_t lv_arc_get_mode(const lv_obj_t* obj) {
    ArcExt* a = arcOrWarn(obj, __func__);
    return a ? a->mode : static_cast<lv_arc_mode_t>(LV_ARC_MODE_NORMAL);
}

}  // extern "C"
