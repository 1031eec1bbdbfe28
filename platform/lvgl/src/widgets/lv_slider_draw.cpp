// The slider's knobs: squares as thick as the slider, centred on the ends
// of the bar's indicator (the value's end, and the start too in RANGE mode),
// grown by the knob's paddings and transform. A knob that grows while
// pressed draws past the slider's box, so its reach is in the extra draw
// size.
#include "widgets/lv_value_internal.h"

#include <algorithm>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Draw-part types of the slider.
constexpr uint32_t kSliderPartKnob = 0;
constexpr uint32_t kSliderPartKnobLeft = 1;

// The knob centred at `at` along the slider (x when horizontal, y else).
lv_area_t sliderKnobArea(const lv_obj_t* obj, bool hor, lv_coord_t at) {
    const lv_area_t& c = obj->coords;
    const lv_coord_t size = hor ? areaHeight(c) : areaWidth(c);
    lv_area_t a = hor ? lv_area_t{static_cast<lv_coord_t>(at - size / 2), c.y1,
                                  static_cast<lv_coord_t>(at - size / 2 + size - 1), c.y2}
                      : lv_area_t{c.x1, static_cast<lv_coord_t>(at - size / 2), c.x2,
                                  static_cast<lv_coord_t>(at - size / 2 + size - 1)};
    const lv_coord_t tw = getStyle(obj, LV_PART_KNOB, PROP_TRANSFORM_WIDTH).num;
    const lv_coord_t th = getStyle(obj, LV_PART_KNOB, PROP_TRANSFORM_HEIGHT).num;
    a.x1 -= getStyle(obj, LV_PART_KNOB, PROP_PAD_LEFT).num + tw;
    a.x2 += getStyle(obj, LV_PART_KNOB, PROP_PAD_RIGHT).num + tw;
    a.y1 -= getStyle(obj, LV_PART_KNOB, PROP_PAD_TOP).num + th;
    a.y2 += getStyle(obj, LV_PART_KNOB, PROP_PAD_BOTTOM).num + th;
    return a;
}

// One knob between DRAW_PART_BEGIN and END; false when a handler deleted
// the slider.
bool sliderDrawKnob(lv_obj_t* obj, lv_draw_ctx_t* ctx, uint32_t type, lv_area_t area) {
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_KNOB, &d);
    lv_obj_draw_part_dsc_t part;
    drawPartInit(&part, ctx, &lv_slider_class, type, LV_PART_KNOB);
    part.id = type;
    part.rect_dsc = &d;
    part.draw_area = &area;
    return drawPart(obj, &part, [&] { lv_draw_rect(ctx, &d, &area); });
}

}  // namespace

void sliderDrawKnobs(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const BarExt* b = barExt(obj);
    lv_area_t span;
    bool hor = true;
    if (b == nullptr || ctx == nullptr || !barIndicatorSpan(obj, &span, &hor)) return;
    // In SYMMETRICAL mode a value below zero ends the indicator at its
    // start (left, or bottom).
    const bool belowZero = b->mode == LV_BAR_MODE_SYMMETRICAL && b->drawn_value < 0 && b->min_value < 0 &&
                           b->max_value > 0;
    const lv_coord_t valueEnd = hor ? (belowZero ? span.x1 : span.x2) : (belowZero ? span.y2 : span.y1);
    if (!sliderDrawKnob(obj, ctx, kSliderPartKnob, sliderKnobArea(obj, hor, valueEnd))) return;
    if (b->mode != LV_BAR_MODE_RANGE) return;
    sliderDrawKnob(obj, ctx, kSliderPartKnobLeft, sliderKnobArea(obj, hor, hor ? span.x1 : span.y2));
}

lv_coord_t sliderExtDrawSize(lv_obj_t* obj) {
    // The knob's paddings and transform in its current state and while
    // pressed, so pressing it needs no new extent.
    lv_coord_t grow = 0;
    for (lv_state_t st : {obj->state, static_cast<lv_state_t>(obj->state | LV_STATE_PRESSED)}) {
        const lv_coord_t t = std::max(getStyleInState(obj, LV_PART_KNOB, st, PROP_TRANSFORM_WIDTH).num,
                                      getStyleInState(obj, LV_PART_KNOB, st, PROP_TRANSFORM_HEIGHT).num);
        lv_coord_t pad = 0;
        for (uint16_t p : {PROP_PAD_LEFT, PROP_PAD_RIGHT, PROP_PAD_TOP, PROP_PAD_BOTTOM})
            pad = std::max(pad, getStyleInState(obj, LV_PART_KNOB, st, p).num);
        grow = std::max<lv_coord_t>(grow, t + pad);
    }
    // Half the knob overhangs the track's ends; 2 for rounding.
    const lv_coord_t half = std::min(areaWidth(obj->coords), areaHeight(obj->coords)) / 2;
    return half + grow + 2 + partRectReach(obj, LV_PART_KNOB);
}

}  // namespace zel::lv
