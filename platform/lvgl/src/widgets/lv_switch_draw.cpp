// The switch: its box from the base class, the INDICATOR part over the whole
// track (inside the box's paddings) in every state, so its default and
// CHECKED looks are the track off and on, and the KNOB part, a square as
// high as the switch grown by the knob's paddings, at the left end while
// unchecked and at the right end while checked.
#include "widgets/lv_value_internal.h"

#include <algorithm>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {

void switchDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    if (ctx == nullptr) return;
    const lv_area_t& c = obj->coords;
    lv_area_t track{c.x1 + getStyle(obj, LV_PART_MAIN, PROP_PAD_LEFT).num,
                    c.y1 + getStyle(obj, LV_PART_MAIN, PROP_PAD_TOP).num,
                    c.x2 - getStyle(obj, LV_PART_MAIN, PROP_PAD_RIGHT).num,
                    c.y2 - getStyle(obj, LV_PART_MAIN, PROP_PAD_BOTTOM).num};
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_INDICATOR, &d);
    lv_draw_rect(ctx, &d, &track);

    const lv_coord_t size = std::min(areaHeight(c), areaWidth(c));
    if (size <= 0) return;
    const bool on = (obj->state & LV_STATE_CHECKED) != 0;
    const lv_coord_t x1 = on ? c.x2 - size + 1 : c.x1;
    lv_area_t knob{static_cast<lv_coord_t>(x1 - getStyle(obj, LV_PART_KNOB, PROP_PAD_LEFT).num),
                   static_cast<lv_coord_t>(c.y1 - getStyle(obj, LV_PART_KNOB, PROP_PAD_TOP).num),
                   static_cast<lv_coord_t>(x1 + size - 1 + getStyle(obj, LV_PART_KNOB, PROP_PAD_RIGHT).num),
                   static_cast<lv_coord_t>(c.y1 + size - 1 + getStyle(obj, LV_PART_KNOB, PROP_PAD_BOTTOM).num)};
    lv_obj_init_draw_rect_dsc(obj, LV_PART_KNOB, &d);
    lv_draw_rect(ctx, &d, &knob);
}

lv_coord_t switchExtDrawSize(lv_obj_t* obj) {
    lv_coord_t pad = 0;
    for (uint16_t p : {PROP_PAD_LEFT, PROP_PAD_RIGHT, PROP_PAD_TOP, PROP_PAD_BOTTOM})
        pad = std::max(pad, getStyle(obj, LV_PART_KNOB, p).num);
    return pad + partRectReach(obj, LV_PART_KNOB);
}

}  // namespace zel::lv
