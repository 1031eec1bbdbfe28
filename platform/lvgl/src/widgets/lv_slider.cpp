// The slider: a bar whose knob follows a pointer and moves with arrow keys.
#include "widgets/lv_value_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstdlib>

namespace zel::lv {
namespace {

ObjExt* makeSliderExt() { return new SliderExt; }

void sliderConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // Dragging the knob never scrolls what the slider sits on.
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER | LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

SliderExt* sliderExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_slider_class)) return nullptr;
    return static_cast<SliderExt*>(obj->ext.get());
}

bool horizontal(const lv_obj_t* obj) { return areaWidth(obj->coords) >= areaHeight(obj->coords); }

// The value under point `p` along the track (the content box's long axis;
// for a vertical slider the top is the maximum).
int32_t valueAt(const lv_obj_t* obj, const SliderExt* s, lv_point_t p) {
    const lv_area_t& c = obj->coords;
    const int64_t range = static_cast<int64_t>(s->max_value) - s->min_value;
    int64_t pos, len;
    if (horizontal(obj)) {
        const lv_coord_t left = styleNum(obj, PROP_PAD_LEFT), right = styleNum(obj, PROP_PAD_RIGHT);
        len = areaWidth(c) - left - right;
        pos = p.x - (c.x1 + left);
    } else {
        const lv_coord_t top = styleNum(obj, PROP_PAD_TOP), bottom = styleNum(obj, PROP_PAD_BOTTOM);
        len = areaHeight(c) - top - bottom;
        pos = (c.y2 - bottom) - p.y;
    }
    if (len <= 0) return s->min_value;
    return static_cast<int32_t>(s->min_value + pos * range / len);
}

// Position of value `v` along the track, for choosing the nearer knob.
int64_t posOf(const lv_obj_t* obj, const SliderExt* s, int32_t v) {
    const int64_t range = static_cast<int64_t>(s->max_value) - s->min_value;
    const int64_t len = horizontal(obj) ? areaWidth(obj->coords) : areaHeight(obj->coords);
    if (range <= 0) return 0;
    return (static_cast<int64_t>(v) - s->min_value) * len / range;
}

// Moves the knob being dragged (or keyed) to v; true when the value changed.
bool moveKnob(lv_obj_t* obj, SliderExt* s, int32_t v) {
    if (s->mode == LV_BAR_MODE_RANGE && s->left_knob_focus) {
        v = clampRange(v, s->min_value, s->cur_value);
        if (v == s->start_value) return false;
        lv_bar_set_start_value(obj, v, LV_ANIM_OFF);
        return true;
    }
    const int32_t low = s->mode == LV_BAR_MODE_RANGE ? s->start_value : s->min_value;
    v = clampRange(v, low, s->max_value);
    if (v == s->cur_value) return false;
    lv_bar_set_value(obj, v, LV_ANIM_OFF);
    return true;
}

void sliderEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    SliderExt* s = sliderExt(obj);
    if (s == nullptr) return;
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN:
        sliderDrawKnobs(obj, static_cast<lv_draw_ctx_t*>(e->param));
        break;
    case LV_EVENT_REFR_EXT_DRAW_SIZE:
        if (auto* size = static_cast<lv_coord_t*>(e->param)) *size = std::max(*size, sliderExtDrawSize(obj));
        break;
    case LV_EVENT_PRESSED: {
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr) break;
        s->dragging = true;
        s->left_knob_focus = false;
        if (s->mode == LV_BAR_MODE_RANGE) {
            // The knob nearer the press point moves.
            lv_point_t p;
            lv_indev_get_point(indev, &p);
            const int64_t at = horizontal(obj) ? p.x - obj->coords.x1 : obj->coords.y2 - p.y;
            const int64_t dStart = std::llabs(at - posOf(obj, s, s->start_value));
            const int64_t dEnd = std::llabs(at - posOf(obj, s, s->cur_value));
            s->left_knob_focus = dStart < dEnd || (dStart == dEnd && at < posOf(obj, s, s->start_value));
        }
        break;
    }
    case LV_EVENT_PRESSING: {
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr || !s->dragging) break;
        lv_point_t p;
        lv_indev_get_point(indev, &p);
        if (moveKnob(obj, s, valueAt(obj, s, p))) lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        break;
    }
    case LV_EVENT_RELEASED:
    case LV_EVENT_PRESS_LOST: {
        const bool wasDragged = s->dragging;
        s->dragging = false;
        lv_obj_invalidate(obj);
        // The last word of a drag, before the RELEASED callbacks run.
        if (wasDragged && e->code == LV_EVENT_RELEASED) {
            uint64_t serial = obj->serial;
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            if (!isLive(obj) || obj->serial != serial) return;
        }
        // An encoder leaves edit mode on release.
        lv_group_t* g = lv_obj_get_group(obj);
        if (g != nullptr && lv_group_get_editing(g) && lv_indev_get_type(lv_indev_get_act()) == LV_INDEV_TYPE_ENCODER) {
            if (s->mode == LV_BAR_MODE_RANGE && !s->left_knob_focus)
                s->left_knob_focus = true;
            else
                lv_group_set_editing(g, false);
        }
        break;
    }
    case LV_EVENT_FOCUSED: {
        // Keys start on the end knob; a press's focus keeps the knob it took.
        const lv_indev_type_t t = lv_indev_get_type(lv_indev_get_act());
        if (t == LV_INDEV_TYPE_KEYPAD || t == LV_INDEV_TYPE_ENCODER) s->left_knob_focus = false;
        break;
    }
    case LV_EVENT_KEY: {
        const uint32_t key = e->param ? *static_cast<const uint32_t*>(e->param) : 0;
        int32_t cur = (s->mode == LV_BAR_MODE_RANGE && s->left_knob_focus) ? s->start_value : s->cur_value;
        if (key == LV_KEY_RIGHT || key == LV_KEY_UP)
            moveKnob(obj, s, cur + 1);
        else if (key == LV_KEY_LEFT || key == LV_KEY_DOWN)
            moveKnob(obj, s, cur - 1);
        else
            break;
        lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        break;
    }
    default: break;
    }
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_slider_class = {
    &lv_bar_class, sliderConstructor, nullptr, sliderEvent, 260, 13, ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_slider", makeSliderExt,
};

lv_obj_t* lv_slider_create(lv_obj_t* parent) { return objCreate(&lv_slider_class, parent); }

bool lv_slider_is_dragged(const lv_obj_t* obj) {
    SliderExt* s = sliderExt(obj);
    return s != nullptr && s->dragging;
}

}  // extern "C"
