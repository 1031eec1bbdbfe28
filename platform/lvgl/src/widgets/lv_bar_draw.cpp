// The bar's indicator (sliders draw theirs through it): the part of the
// box its drawn value covers, horizontal from the left when the bar is at
// least as wide as high, vertical from the bottom otherwise, clipped to the
// background's rounded box.
#include "widgets/lv_value_internal.h"

#include <algorithm>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Draw-part type of the bar's indicator.
constexpr uint32_t kBarPartIndicator = 0;

}  // namespace

bool barIndicatorSpan(lv_obj_t* obj, lv_area_t* out, bool* horizontal) {
    const BarExt* b = barExt(obj);
    if (b == nullptr) return false;
    const lv_area_t box = objDrawBox(obj);
    const lv_area_t in{box.x1 + getStyle(obj, LV_PART_MAIN, PROP_PAD_LEFT).num,
                       box.y1 + getStyle(obj, LV_PART_MAIN, PROP_PAD_TOP).num,
                       box.x2 - getStyle(obj, LV_PART_MAIN, PROP_PAD_RIGHT).num,
                       box.y2 - getStyle(obj, LV_PART_MAIN, PROP_PAD_BOTTOM).num};
    if (in.x2 < in.x1 || in.y2 < in.y1) return false;
    // An empty range (minimum at or above the maximum) puts both ends at the
    // start and divides by nothing.
    const int64_t range = std::max<int64_t>(int64_t(b->max_value) - b->min_value, 0);
    auto clampV = [&](int64_t v) { return range == 0 ? b->min_value : std::clamp<int64_t>(v, b->min_value, b->max_value); };
    int64_t lo = b->min_value, hi = clampV(b->drawn_value);
    if (b->mode == LV_BAR_MODE_SYMMETRICAL) lo = clampV(0);
    else if (b->mode == LV_BAR_MODE_RANGE) lo = clampV(b->drawn_start);
    if (lo > hi) std::swap(lo, hi);
    auto along = [&](int64_t v, int64_t len) { return range == 0 ? 0 : (v - b->min_value) * len / range; };
    const bool hor = areaWidth(box) >= areaHeight(box);
    if (horizontal != nullptr) *horizontal = hor;
    if (hor) {
        const int64_t w = areaWidth(in);
        *out = {static_cast<lv_coord_t>(in.x1 + along(lo, w)), in.y1,
                static_cast<lv_coord_t>(in.x1 + along(hi, w) - 1), in.y2};
    } else {
        const int64_t h = areaHeight(in);
        *out = {in.x1, static_cast<lv_coord_t>(in.y2 - along(hi, h) + 1), in.x2,
                static_cast<lv_coord_t>(in.y2 - along(lo, h))};
    }
    return true;
}

bool barIndicatorArea(lv_obj_t* obj, lv_area_t* out) {
    const BarExt* b = barExt(obj);
    // An empty range shows no indicator.
    if (b == nullptr || b->max_value <= b->min_value) return false;
    if (!barIndicatorSpan(obj, out, nullptr)) return false;
    return out->x2 >= out->x1 && out->y2 >= out->y1;
}

void barDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    lv_area_t indic;
    if (ctx == nullptr || !barIndicatorArea(obj, &indic)) return;
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_INDICATOR, &d);
    const lv_area_t box = objDrawBox(obj);
    const lv_coord_t bgR = draw::clampRadius(box, getStyle(obj, LV_PART_MAIN, PROP_RADIUS).num);
    lv_obj_draw_part_dsc_t part;
    drawPartInit(&part, ctx, &lv_bar_class, kBarPartIndicator, LV_PART_INDICATOR);
    part.rect_dsc = &d;
    part.draw_area = &indic;
    drawPart(obj, &part, [&] {
        cairo_save(ctx->cr);
        draw::roundedRect(ctx->cr, box.x1, box.y1, areaWidth(box), areaHeight(box), bgR);
        cairo_clip(ctx->cr);
        lv_draw_rect(ctx, &d, &indic);
        cairo_restore(ctx->cr);
    });
}

}  // namespace zel::lv
