// Shadows: the rounded box grown by the spread and moved by the offsets,
// filled into an alpha surface, softened by the box blur and painted in
// the shadow colour outside the object's own box. The surface covers only
// the area being drawn plus the blur's reach.
#include "draw/lv_draw_ctx.h"

#include <algorithm>

namespace zel::lv::draw {
namespace {

size_t g_shadowPeak = 0;

// True when `a` lies where the rounded box `box` is surely opaque (its
// cross without the corners): the shadow would be hidden there.
bool withinOwnBox(const lv_area_t& a, const lv_area_t& box, lv_coord_t r) {
    const lv_area_t tall{box.x1 + r, box.y1, box.x2 - r, box.y2};
    const lv_area_t wide{box.x1, box.y1 + r, box.x2, box.y2 - r};
    return areaInside(a, tall) || areaInside(a, wide);
}

}  // namespace

size_t shadowScratchPeak() { return g_shadowPeak; }
void shadowScratchReset() { g_shadowPeak = 0; }

void drawShadow(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    const lv_coord_t sw = dsc->shadow_width;
    if (sw <= 0 || !visible(dsc->shadow_opa) || ctx == nullptr || ctx->cr == nullptr) return;
    const lv_coord_t spread = dsc->shadow_spread;
    const lv_area_t shape{coords.x1 - spread + dsc->shadow_ofs_x, coords.y1 - spread + dsc->shadow_ofs_y,
                          coords.x2 + spread + dsc->shadow_ofs_x, coords.y2 + spread + dsc->shadow_ofs_y};
    if (shape.x2 < shape.x1 || shape.y2 < shape.y1) return;
    const int k = (sw + 5) / 6;  // three passes of this radius reach width / 2
    const int reach = 3 * k;
    lv_area_t area;
    if (!areaIntersect(&area, ctx->clip, areaGrow(shape, reach)) || !areaIntersect(&area, area, ctx->buf_area)) return;
    const lv_coord_t ownR = clampRadius(coords, dsc->radius);
    if (withinOwnBox(area, coords, ownR)) return;
    // The blur reads `reach` pixels past what it writes.
    const lv_area_t scratchArea = areaGrow(area, reach);
    const int w = areaWidth(scratchArea), h = areaHeight(scratchArea);
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(alpha) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: a shadow is not drawn");
        cairo_surface_destroy(alpha);
        return;
    }
    g_shadowPeak = std::max(g_shadowPeak, static_cast<size_t>(w) * static_cast<size_t>(h));
    cairo_surface_set_device_offset(alpha, -scratchArea.x1, -scratchArea.y1);
    cairo_t* cr = cairo_create(alpha);
    roundedRect(cr, shape.x1, shape.y1, areaWidth(shape), areaHeight(shape), clampRadius(shape, dsc->radius));
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(alpha);
    uint8_t* data = cairo_image_surface_get_data(alpha);
    const int stride = cairo_image_surface_get_stride(alpha);
    for (int pass = 0; pass < 3; ++pass) boxBlur(data, w, h, stride, 1, k, true);
    for (int pass = 0; pass < 3; ++pass) boxBlur(data, w, h, stride, 1, k, false);
    cairo_surface_mark_dirty(alpha);
    paint(ctx, dsc->blend_mode, area, [&](cairo_t* c) {
        // Not under the object itself: a transparent object shows no shadow.
        cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(c, area.x1, area.y1, areaWidth(area), areaHeight(area));
        roundedRect(c, coords.x1, coords.y1, areaWidth(coords), areaHeight(coords), ownR);
        cairo_clip(c);
        setSource(c, dsc->shadow_color, dsc->shadow_opa);
        cairo_mask_surface(c, alpha, 0, 0);
    });
    cairo_surface_destroy(alpha);
}

}  // namespace zel::lv::draw
