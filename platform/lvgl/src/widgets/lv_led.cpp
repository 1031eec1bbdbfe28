// The LED: a coloured light whose brightness the renderer shows.
#include "lv_internal.h"

namespace zel::lv {
namespace {

struct LedExt : ObjExt {
    lv_color_t color{};
    uint8_t bright = LV_LED_BRIGHT_MAX;
};

ObjExt* makeLedExt() {
    auto* l = new LedExt;
    l->color.full = 0xFF2196F3u;  // the theme's accent
    return l;
}

LedExt* ledOrWarn(const lv_obj_t* obj, const char* func) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_led_class)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not an LED");
        return nullptr;
    }
    return static_cast<LedExt*>(obj->ext.get());
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_led_class = {
    &lv_obj_class, nullptr, nullptr, nullptr, 20, 20, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE,
    "lv_led", makeLedExt,
};

lv_obj_t* lv_led_create(lv_obj_t* parent) { return objCreate(&lv_led_class, parent); }

void lv_led_set_color(lv_obj_t* obj, lv_color_t color) {
    LedExt* l = ledOrWarn(obj, __func__);
    if (l == nullptr) return;
    l->color = color;
    lv_obj_invalidate(obj);
}

void lv_led_set_brightness(lv_obj_t* obj, uint8_t bright) {
    LedExt* l = ledOrWarn(obj, __func__);
    if (l == nullptr || l->bright == bright) return;
    l->bright = bright;
    lv_obj_invalidate(obj);
}

uint8_t lv_led_get_brightness(const lv_obj_t* obj) {
    LedExt* l = ledOrWarn(obj, __func__);
    return l ? l->bright : 0;
}

void lv_led_on(lv_obj_t* obj) { lv_led_set_brightness(obj, LV_LED_BRIGHT_MAX); }

void lv_led_off(lv_obj_t* obj) { lv_led_set_brightness(obj, LV_LED_BRIGHT_MIN); }

void lv_led_toggle(lv_obj_t* obj) {
    if (lv_led_get_brightness(obj) > (LV_LED_BRIGHT_MIN + LV_LED_BRIGHT_MAX) / 2)
        lv_led_off(obj);
    else
        lv_led_on(obj);
}

}  // extern "C"
