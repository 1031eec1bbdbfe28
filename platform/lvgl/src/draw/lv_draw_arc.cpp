// The arc primitive: the outer edge at the radius, the width growing
// inwards (a width up to the radius fills the sector), round caps when
// asked, a picture instead of the colour when the descriptor has one.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>

namespace zel::lv::draw {
namespace {
constexpr double kArcDeg = 3.14159265358979323846 / 180.0;
}  // namespace

void drawArc(lv_draw_ctx_t* ctx, const lv_draw_arc_dsc_t* dsc, lv_point_t center, lv_coord_t radius, uint16_t start,
             uint16_t end) {
    if (ctx == nullptr || dsc == nullptr || radius <= 0 || dsc->width <= 0 || !visible(dsc->opa)) return;
    if (start == end) return;
    double a0 = start % 360, a1 = end % 360;
    // A span of a whole turn (0 to 360, 90 to 450 ...) is a full ring.
    const bool full = (end >= start ? end - start : start - end) % 360 == 0;
    if (full) a1 = a0 + 360;
    else if (a1 <= a0) a1 += 360;
    const double w = std::min<double>(dsc->width, radius);
    const double cx = center.x + 0.5, cy = center.y + 0.5;
    const lv_area_t bounds = areaGrow({center.x, center.y, center.x, center.y}, radius + 1);
    std::shared_ptr<void> hold;
    cairo_surface_t* picture = dsc->img_src != nullptr ? pictureSource(dsc->img_src, &hold) : nullptr;
    const bool sector = w >= radius;
    auto shape = [&](cairo_t* cr) {
        cairo_new_path(cr);
        if (sector) {
            if (!full) cairo_move_to(cr, cx, cy);
            cairo_arc(cr, cx, cy, radius, a0 * kArcDeg, a1 * kArcDeg);
            cairo_close_path(cr);
            cairo_fill(cr);
            return;
        }
        cairo_arc(cr, cx, cy, radius - w / 2, a0 * kArcDeg, a1 * kArcDeg);
        cairo_set_line_width(cr, w);
        cairo_set_line_cap(cr, dsc->rounded && !full ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_stroke(cr);
    };
    paint(ctx, static_cast<lv_blend_mode_t>(dsc->blend_mode), bounds, [&](cairo_t* cr) {
        if (picture == nullptr) {
            setSource(cr, dsc->color, dsc->opa);
            shape(cr);
            return;
        }
        // The picture laid over the arc's bounding box, shown through the
        // ring.
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        shape(cr);
        cairo_pattern_t* ring = cairo_pop_group(cr);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(picture);
        cairo_matrix_t m;
        const double pw = cairo_image_surface_get_width(picture), ph = cairo_image_surface_get_height(picture);
        cairo_matrix_init_scale(&m, pw / (2.0 * radius + 1), ph / (2.0 * radius + 1));
        cairo_matrix_translate(&m, -(center.x - radius), -(center.y - radius));
        cairo_pattern_set_matrix(pat, &m);
        cairo_push_group(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, pat);
        cairo_paint_with_alpha(cr, alphaOf(dsc->opa));
        cairo_pop_group_to_source(cr);
        cairo_mask(cr, ring);
        cairo_pattern_destroy(pat);
        cairo_pattern_destroy(ring);
    });
}

}  // namespace zel::lv::draw
