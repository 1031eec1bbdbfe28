// The plain object's reaction to input events, and hit testing.
#include "indev/lv_indev_internal.h"

namespace {

bool pointOn(const lv_area_t& a, const lv_point_t& p) { return p.x >= a.x1 && p.x <= a.x2 && p.y >= a.y1 && p.y <= a.y2; }

bool hitTest(const lv_obj_t* obj, const lv_point_t& p) {
    if (!(obj->flags & LV_OBJ_FLAG_CLICKABLE)) return false;
    lv_area_t a = obj->coords;
    a.x1 -= obj->ext_click_pad;
    a.y1 -= obj->ext_click_pad;
    a.x2 += obj->ext_click_pad;
    a.y2 += obj->ext_click_pad;
    return pointOn(a, p);
}

}  // namespace

namespace zel::lv {

lv_obj_t* indevSearchIn(lv_obj_t* obj, const lv_point_t& point) {
    if (obj == nullptr || (obj->flags & LV_OBJ_FLAG_HIDDEN) || obj->being_deleted) return nullptr;
    // A zoomed or turned object is hit where it is drawn: the point goes
    // back into its own frame for it and its children.
    lv_point_t p = point;
    objUntransformPoint(obj, &p);
    // Children only where they show: inside this object's area, top-most first.
    if (pointOn(obj->coords, p)) {
        for (size_t k = obj->children.size(); k-- > 0;) {
            lv_obj_t* found = indevSearchIn(obj->children[k], p);
            if (found != nullptr) return found;
        }
    }
    return hitTest(obj, p) ? obj : nullptr;
}

lv_obj_t* indevSearchObj(lv_disp_t* disp, const lv_point_t& point) {
    if (disp == nullptr) return nullptr;
    lv_obj_t* layers[] = {disp->sys_layer, disp->top_layer, disp->act_scr};
    for (lv_obj_t* layer : layers) {
        if (layer == nullptr) continue;
        settleFor(layer);
        lv_obj_t* found = indevSearchIn(layer, point);
        if (found != nullptr) return found;
    }
    return nullptr;
}

void objEventBase(const lv_obj_class_t* /*class_p*/, lv_event_t* e) {
    lv_obj_t* obj = e->current_target;
    switch (e->code) {
    case LV_EVENT_PRESSED:
        lv_obj_add_state(obj, LV_STATE_PRESSED);
        break;
    case LV_EVENT_PRESS_LOST:
        lv_obj_clear_state(obj, LV_STATE_PRESSED);
        break;
    case LV_EVENT_RELEASED: {
        lv_obj_clear_state(obj, LV_STATE_PRESSED);
        // A release that ends a scroll is no click; a release sent from code
        // carries no device and counts as a click.
        lv_indev_t* indev = indevIsKnown(e->param) ? static_cast<lv_indev_t*>(e->param) : nullptr;
        if ((obj->flags & LV_OBJ_FLAG_CHECKABLE) && (indev == nullptr || indevScrollObj(indev) == nullptr)) {
            if (obj->state & LV_STATE_CHECKED)
                lv_obj_clear_state(obj, LV_STATE_CHECKED);
            else
                lv_obj_add_state(obj, LV_STATE_CHECKED);
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        }
        break;
    }
    case LV_EVENT_FOCUSED: {
        lv_state_t st = LV_STATE_FOCUSED;
        const lv_indev_type_t t = lv_indev_get_type(lv_indev_get_act());
        if (t == LV_INDEV_TYPE_KEYPAD || t == LV_INDEV_TYPE_ENCODER) st |= LV_STATE_FOCUS_KEY;
        lv_group_t* g = lv_obj_get_group(obj);
        if (g != nullptr && lv_group_get_editing(g)) {
            lv_obj_add_state(obj, static_cast<lv_state_t>(st | LV_STATE_EDITED));
        } else {
            lv_obj_add_state(obj, st);
            lv_obj_clear_state(obj, LV_STATE_EDITED);
        }
        if (obj->flags & LV_OBJ_FLAG_SCROLL_ON_FOCUS) lv_obj_scroll_to_view_recursive(obj, LV_ANIM_ON);
        break;
    }
    case LV_EVENT_SCROLL_BEGIN:
        lv_obj_add_state(obj, LV_STATE_SCROLLED);
        break;
    case LV_EVENT_SCROLL_END:
        lv_obj_clear_state(obj, LV_STATE_SCROLLED);
        break;
    case LV_EVENT_DEFOCUSED:
        lv_obj_clear_state(obj, LV_STATE_FOCUSED | LV_STATE_EDITED | LV_STATE_FOCUS_KEY);
        break;
    case LV_EVENT_REFR_EXT_DRAW_SIZE:
    case LV_EVENT_COVER_CHECK:
    case LV_EVENT_DRAW_MAIN:
    case LV_EVENT_DRAW_POST:
        objDrawEvent(e);
        break;
    default:
        break;
    }
}

}  // namespace zel::lv
