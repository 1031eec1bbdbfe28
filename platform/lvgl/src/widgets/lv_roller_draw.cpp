// The roller's drawing: the wheel's rows centred across the content box,
// the row under the wheel's offset in the middle; the SELECTED part's band
// across that middle row under them, and the rows' text inside the band
// drawn again in the band's text colour.
#include "widgets/lv_roller_internal.h"

#include <algorithm>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {

void rollerDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* r = static_cast<RollerExt*>(obj->ext.get());
    if (r == nullptr || ctx == nullptr) return;
    const lv_area_t cb = contentBox(obj);
    lv_draw_label_dsc_t text;
    initLabelDsc(obj, LV_PART_MAIN, &text);
    text.align = LV_TEXT_ALIGN_CENTER;
    const lv_coord_t rowH = std::max<lv_coord_t>(1, lv_font_get_line_height(text.font) + text.line_space);
    const lv_coord_t bandTop = static_cast<lv_coord_t>((cb.y1 + cb.y2 + 1) / 2 - rowH / 2);
    const lv_area_t band{obj->coords.x1, bandTop, obj->coords.x2, static_cast<lv_coord_t>(bandTop + rowH - 1)};
    lv_draw_rect_dsc_t sel;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_SELECTED, &sel);
    lv_draw_rect(ctx, &sel, &band);

    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, cb)) return;
    const lv_area_t saved = ctx->clip;
    const lv_coord_t top = static_cast<lv_coord_t>(bandTop - r->offset);
    const lv_area_t rows{cb.x1, top, cb.x2, LV_COORD_MAX};
    ctx->clip = clip;
    draw::drawLabel(ctx, &text, rows, r->shown.c_str());
    lv_area_t inBand;
    if (areaIntersect(&inBand, clip, band)) {
        lv_draw_label_dsc_t selText;
        initLabelDsc(obj, LV_PART_SELECTED, &selText);
        text.color = selText.color;
        text.opa = selText.opa;
        ctx->clip = inBand;
        draw::drawLabel(ctx, &text, rows, r->shown.c_str());
    }
    ctx->clip = saved;
}

}  // namespace zel::lv
