// The line primitive: a polyline stroked as one cairo path (joints are not
// blended twice at partial opacity), dashed through cairo's dashes, with
// round ends when both ends are rounded and a round dot at a single one.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zel::lv::draw {

void drawPolyline(lv_draw_ctx_t* ctx, const lv_draw_line_dsc_t* dsc, const lv_point_t* points, uint32_t n) {
    if (ctx == nullptr || dsc == nullptr || points == nullptr || n < 2 || dsc->width < 1 || !visible(dsc->opa)) return;
    lv_area_t bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (uint32_t i = 1; i < n; ++i) {
        bounds.x1 = std::min(bounds.x1, points[i].x);
        bounds.y1 = std::min(bounds.y1, points[i].y);
        bounds.x2 = std::max(bounds.x2, points[i].x);
        bounds.y2 = std::max(bounds.y2, points[i].y);
    }
    const double w = dsc->width;
    bounds = areaGrow(bounds, static_cast<lv_coord_t>(std::ceil(w / 2)) + 1);
    const bool roundBoth = dsc->round_start && dsc->round_end;
    // Through the pixel centres, so an odd width covers whole rows; a butt
    // end reaches half a pixel on, so the end points' pixels are whole.
    std::vector<std::pair<double, double>> path(n);
    for (uint32_t i = 0; i < n; ++i) path[i] = {points[i].x + 0.5, points[i].y + 0.5};
    auto stretch = [&](size_t end, size_t inner) {
        const double dx = path[end].first - path[inner].first, dy = path[end].second - path[inner].second;
        const double len = std::hypot(dx, dy);
        if (len > 0) path[end] = {path[end].first + 0.5 * dx / len, path[end].second + 0.5 * dy / len};
    };
    if (!dsc->round_start) stretch(0, 1);
    if (!dsc->round_end) stretch(n - 1, n - 2);
    paint(ctx, static_cast<lv_blend_mode_t>(dsc->blend_mode), bounds, [&](cairo_t* cr) {
        cairo_move_to(cr, path[0].first, path[0].second);
        for (uint32_t i = 1; i < n; ++i) cairo_line_to(cr, path[i].first, path[i].second);
        cairo_set_line_width(cr, w);
        cairo_set_line_cap(cr, roundBoth ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, roundBoth ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        if (dsc->dash_width > 0 && dsc->dash_gap > 0) {
            const double dashes[2] = {static_cast<double>(dsc->dash_width), static_cast<double>(dsc->dash_gap)};
            cairo_set_dash(cr, dashes, 2, 0);
        }
        // One rounded end: a dot of the width there, joined with the stroke
        // in one shape so nothing is painted twice.
        if (!roundBoth && (dsc->round_start || dsc->round_end)) {
            cairo_push_group(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_stroke(cr);
            const lv_point_t& e = dsc->round_start ? points[0] : points[n - 1];
            cairo_arc(cr, e.x + 0.5, e.y + 0.5, w / 2, 0, 2 * 3.14159265358979323846);
            cairo_fill(cr);
            cairo_pattern_t* shape = cairo_pop_group(cr);
            setSource(cr, dsc->color, dsc->opa);
            cairo_mask(cr, shape);
            cairo_pattern_destroy(shape);
            return;
        }
        setSource(cr, dsc->color, dsc->opa);
        cairo_stroke(cr);
    });
}

}  // namespace zel::lv::draw
