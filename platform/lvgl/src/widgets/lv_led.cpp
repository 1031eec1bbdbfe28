// The LED: a coloured light whose brightness the renderer shows.
#include <algorithm>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Paints a filled rectangle whose colour and glow follow a stored brightness. The setters only
// write LedExt and invalidate the object; the drawing happens when a DRAW_MAIN event reaches
// ledEvent, which passes it to ledDrawMain in place of the base class. On, off and toggle go
// through lv_led_set_brightness, so they share its check and its redraw. A null object or one of
// another class is logged and left alone.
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

// Draw-part type of the LED's rectangle.
constexpr uint32_t kLedPartRectangle = 0;

// The LED colour darkened by the brightness (kept within 80-255 whatever
// was stored), and a glow in the LED colour from none at 80 to the style's
// full shadow at 255.
void ledDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const auto* l = static_cast<const LedExt*>(obj->ext.get());
    if (l == nullptr || ctx == nullptr) return;
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &d);
    const int bright = std::clamp<int>(l->bright, LV_LED_BRIGHT_MIN, LV_LED_BRIGHT_MAX);
    auto dim = [bright](lv_color_t c) {
        // Scales one channel by bright/255; the 127 rounds to nearest. At brightness 80 a channel
        // of 243 becomes (19440 + 127) / 255 = 76.
        auto ch = [bright](uint32_t v) { return static_cast<uint32_t>((v * static_cast<uint32_t>(bright) + 127) / 255); };
        return lv_color_hex((ch(c.ch.red) << 16) | (ch(c.ch.green) << 8) | ch(c.ch.blue));
    };
    d.bg_color = dim(l->color);
    d.bg_grad.stops[0].color = d.bg_color;
    // The far gradient stop keeps the style's colour and is only dimmed, while the near stop takes
    // the LED colour.
    d.bg_grad.stops[1].color = dim(d.bg_grad.stops[1].color);
    d.shadow_color = l->color;
    const int span = LV_LED_BRIGHT_MAX - LV_LED_BRIGHT_MIN;
    // Multiplying before dividing keeps the integer result from collapsing to 0: at brightness 167
    // a 10-pixel shadow gives 87 * 10 / 175 = 4.
    d.shadow_width = static_cast<lv_coord_t>((bright - LV_LED_BRIGHT_MIN) * d.shadow_width / span);
    d.shadow_spread = static_cast<lv_coord_t>((bright - LV_LED_BRIGHT_MIN) * d.shadow_spread / span);
    lv_area_t box = objDrawBox(obj);
    lv_obj_draw_part_dsc_t part;
    drawPartInit(&part, ctx, &lv_led_class, kLedPartRectangle, LV_PART_MAIN);
    part.rect_dsc = &d;
    part.draw_area = &box;
    // `d` and `box` are captured by reference, so edits made through `part` before the callback
    // runs reach the rectangle.
    drawPart(obj, &part, [&] { lv_draw_rect(ctx, &d, &box); });
}

void ledEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The LED draws its own rectangle in place of the base one.
    if (e->code == LV_EVENT_DRAW_MAIN) {
        ledDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param));
        return;
    }
    classEventBase(class_p, e);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_led_class = {
    &lv_obj_class, nullptr, nullptr, ledEvent, 20, 20, ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE,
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
    // The value is stored unclamped, so the getter can return 10 while the LED is drawn as if at
    // 80. An equal value skips the redraw.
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
    // The midpoint is (80 + 255) / 2 = 167, so a LED at 167 is turned on and one at 168 is turned
    // off.
    if (lv_led_get_brightness(obj) > (LV_LED_BRIGHT_MIN + LV_LED_BRIGHT_MAX) / 2)
        lv_led_off(obj);
    else
        lv_led_on(obj);
}

}  // extern "C"
