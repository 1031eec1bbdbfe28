// The switch: a checkable object; the base handler toggles CHECKED on a
// click and sends the one VALUE_CHANGED.
#include "lv_internal.h"

namespace {

void switchConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_add_flag(obj, LV_OBJ_FLAG_CHECKABLE | LV_OBJ_FLAG_CLICKABLE);
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

}  // namespace

extern "C" {

const lv_obj_class_t lv_switch_class = {
    &lv_obj_class, switchConstructor, nullptr, nullptr, 52, 30, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_TRUE,
    "lv_switch", nullptr,
};

lv_obj_t* lv_switch_create(lv_obj_t* parent) { return zel::lv::objCreate(&lv_switch_class, parent); }

}  // extern "C"
