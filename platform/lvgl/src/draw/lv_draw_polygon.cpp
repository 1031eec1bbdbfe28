// The polygon primitive: filled with the background colour or gradient
// (over the polygon's bounding box) by the non-zero winding rule.
#include "draw/lv_draw_ctx.h"

#include <algorithm>

namespace zel::lv::draw {

// Fills a polygon through paint, in one colour or with a linear gradient. The points' bounding box
// is computed first, because it serves both as the drawing bounds and as the span of the gradient.
// Fewer than three points or an invisible background draw nothing.
void drawPolygon(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_point_t* points, uint32_t n) {
    if (ctx == nullptr || dsc == nullptr || points == nullptr || n < 3 || !visible(dsc->bg_opa)) return;
    lv_area_t b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (uint32_t i = 1; i < n; ++i) {
        b.x1 = std::min(b.x1, points[i].x);
        b.y1 = std::min(b.y1, points[i].y);
        b.x2 = std::max(b.x2, points[i].x);
        b.y2 = std::max(b.y2, points[i].y);
    }
    const lv_grad_dsc_t& grad = dsc->bg_grad;
    const bool gradient = (grad.dir == LV_GRAD_DIR_VER || grad.dir == LV_GRAD_DIR_HOR) && grad.stops_count >= 2;
    // One extra pixel on each side leaves room for antialiased edges.
    paint(ctx, dsc->blend_mode, areaGrow(b, 1), [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        for (uint32_t i = 0; i < n; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
        cairo_close_path(cr);
        if (!gradient) {
            setSource(cr, dsc->bg_color, dsc->bg_opa);
            cairo_fill(cr);
            return;
        }
        const bool ver = grad.dir == LV_GRAD_DIR_VER;
        // The box's end coordinates are inclusive, so 1 is added to reach its outer edge; a box
        // from 0 to 99 spans 100 pixels.
        cairo_pattern_t* pat =
            cairo_pattern_create_linear(b.x1, b.y1, ver ? b.x1 : b.x2 + 1.0, ver ? b.y2 + 1.0 : b.y1);
        // Limits the count to LV_GRADIENT_MAX_STOPS, whatever the descriptor claims.
        const int k = std::min<int>(grad.stops_count, LV_GRADIENT_MAX_STOPS);
        for (int i = 0; i < k; ++i) addStop(pat, grad.stops[i].frac / 255.0, grad.stops[i].color, dsc->bg_opa);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
    });
}

}  // namespace zel::lv::draw
