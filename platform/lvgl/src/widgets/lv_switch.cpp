// The switch: a checkable object; the base handler toggles CHECKED on a
// click and sends the one VALUE_CHANGED.
#include "widgets/lv_value_internal.h"

#include <algorithm>

namespace {

void switchConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

void switchEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    zel::lv::classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    if (e->code == LV_EVENT_DRAW_MAIN) {
        zel::lv::switchDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param));
    } else if (e->code == LV_EVENT_REFR_EXT_DRAW_SIZE) {
        if (auto* s = static_cast<lv_coord_t*>(e->param)) *s = std::max(*s, zel::lv::switchExtDrawSize(obj));
    }
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_switch_class = {
    &lv_obj_class, switchConstructor, nullptr, switchEvent, 52, 30, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_switch", nullptr,
};

lv_obj_t* lv_switch_create(lv_obj_t* parent) { return zel::lv::objCreate(&lv_switch_class, parent); }

}  // extern "C"
