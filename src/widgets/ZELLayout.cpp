/*
 * Applies flex settings through LVGL to a target given as an untyped pointer, which objectOf()
 * first resolves to an lv_obj_t, and returns LVGL's layout ids.
 */
#include "widgets/ZELLayout.h"

#include "lvgl.h"
#include "widgets/ZELWidget.h"

namespace zel {

namespace {
// The void pointer carries no type to check, so the flag must match it. With 0 the pointer must
// have been a ZELWidget* when it was converted.
lv_obj_t* objectOf(void* target, int isObject) {
    if (!target) return nullptr;
    return isObject ? static_cast<lv_obj_t*>(target) : static_cast<ZELWidget*>(target)->getObj();
}
}  // namespace

void ZELLayout::setFlexFlow(void* widget, unsigned char flow) { setFlexFlow(widget, 0, flow); }

void ZELLayout::setFlexFlow(void* target, int isObject, unsigned char flow) {
    lv_obj_set_flex_flow(objectOf(target, isObject), static_cast<lv_flex_flow_t>(flow));
}

void ZELLayout::setFlexAlign(void* target, int isObject, int mainPlace, int crossPlace, int trackPlace) {
    lv_obj_set_flex_align(objectOf(target, isObject), static_cast<lv_flex_align_t>(mainPlace),
                          static_cast<lv_flex_align_t>(crossPlace), static_cast<lv_flex_align_t>(trackPlace));
}

void ZELLayout::setFlexGlow(void* target, int isObject, int grow) {
    // The mask wraps instead of clamping: 257 grows as 1, and 256 becomes 0, which turns growing
    // off.
    lv_obj_set_flex_grow(objectOf(target, isObject), static_cast<uint8_t>(grow & 0xFF));
}

uint16_t ZELLayout::FlexLayout() { return LV_LAYOUT_FLEX; }

uint16_t ZELLayout::GridLayout() { return LV_LAYOUT_GRID; }

}  // namespace zel
