// The rectangle primitive: shadow, background (colour or gradient),
// background image, border and outline of a box with rounded corners.
#include "draw/lv_draw_ctx.h"

#include <algorithm>

namespace zel::lv::draw {
namespace {

// Draws a styled box as layers that each go through paint on their own, so clip, masks and blend
// mode apply to every layer separately. lv_draw_rect checks its arguments and calls the layers
// from back to front. Background, border and outline build their shapes from rounded box paths;
// the latter two fill the ring between an outer and an inner box by the even-odd rule.
void boxPath(cairo_t* cr, const lv_area_t& a, double r) {
    roundedRect(cr, a.x1, a.y1, areaWidth(a), areaHeight(a), r);
}

void drawBg(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    if (!visible(dsc->bg_opa)) return;
    const lv_coord_t r = clampRadius(coords, dsc->radius);
    const lv_grad_dsc_t& grad = dsc->bg_grad;
    // A gradient needs a direction and at least two stops; otherwise the plain background colour
    // is used.
    const bool gradient = (grad.dir == LV_GRAD_DIR_VER || grad.dir == LV_GRAD_DIR_HOR) && grad.stops_count >= 2;
    paint(ctx, dsc->blend_mode, coords, [&](cairo_t* cr) {
        boxPath(cr, coords, r);
        if (!gradient) {
            setSource(cr, dsc->bg_color, dsc->bg_opa);
            cairo_fill(cr);
            return;
        }
        // The gradient spans the whole box, whatever part of it is drawn now.
        const bool ver = grad.dir == LV_GRAD_DIR_VER;
        cairo_pattern_t* pat = cairo_pattern_create_linear(coords.x1, coords.y1, ver ? coords.x1 : coords.x2 + 1.0,
                                                           ver ? coords.y2 + 1.0 : coords.y1);
        const int n = std::min<int>(grad.stops_count, LV_GRADIENT_MAX_STOPS);
        for (int i = 0; i < n; ++i) addStop(pat, grad.stops[i].frac / 255.0, grad.stops[i].color, dsc->bg_opa);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
    });
}

void drawBorder(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    const lv_coord_t bw = dsc->border_width;
    const unsigned side = dsc->border_side;
    if (bw <= 0 || !visible(dsc->border_opa) || (side & LV_BORDER_SIDE_FULL) == 0) return;
    const lv_coord_t r = clampRadius(coords, dsc->radius);
    // A missing side pushes the inner shape past the outer one, so the
    // border stops where that side would begin.
    const lv_coord_t away = r + bw + 1;
    // With box 0 to 99, radius 8, width 2 and only the bottom side, away is 11 and inner runs from
    // -11 to 110 across and from -11 to 97 down, which leaves rows 98 and 99 as the border.
    const lv_area_t inner{coords.x1 + ((side & LV_BORDER_SIDE_LEFT) ? bw : -away),
                          coords.y1 + ((side & LV_BORDER_SIDE_TOP) ? bw : -away),
                          coords.x2 - ((side & LV_BORDER_SIDE_RIGHT) ? bw : -away),
                          coords.y2 - ((side & LV_BORDER_SIDE_BOTTOM) ? bw : -away)};
    const bool full = (side & LV_BORDER_SIDE_FULL) == LV_BORDER_SIDE_FULL;
    paint(ctx, dsc->blend_mode, coords, [&](cairo_t* cr) {
        // The pushed-out inner box reaches beyond the outer one, and even-odd would fill that
        // excess too. This clip also protects the rounded corners, which paint's rectangular clip
        // does not.
        if (!full) {
            boxPath(cr, coords, r);
            cairo_clip(cr);
        }
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        boxPath(cr, coords, r);
        // If the border is wide enough to leave no inner box, the whole shape is filled. The inner
        // radius shrinks by the width so that both curves share a centre.
        if (inner.x1 <= inner.x2 && inner.y1 <= inner.y2) boxPath(cr, inner, std::max<lv_coord_t>(0, r - bw));
        setSource(cr, dsc->border_color, dsc->border_opa);
        cairo_fill(cr);
    });
}

void drawOutline(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    const lv_coord_t ow = dsc->outline_width;
    if (ow <= 0 || !visible(dsc->outline_opa)) return;
    const lv_coord_t pad = dsc->outline_pad;
    const lv_area_t inner = areaGrow(coords, pad);
    const lv_area_t outer = areaGrow(coords, pad + ow);
    const lv_coord_t r = clampRadius(coords, dsc->radius);
    // Square boxes keep square outlines; otherwise the radius grows with the distance. Radius 8,
    // pad 2 and width 3 give 10 inside and 13 outside, if the boxes are large enough.
    const lv_coord_t ri = r > 0 ? clampRadius(inner, r + pad) : 0;
    const lv_coord_t ro = r > 0 ? clampRadius(outer, ri + ow) : 0;
    paint(ctx, dsc->blend_mode, outer, [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        boxPath(cr, outer, ro);
        // Negative padding can shrink the inner box to nothing, and the outer one is then filled
        // solid.
        if (inner.x1 <= inner.x2 && inner.y1 <= inner.y2) boxPath(cr, inner, ri);
        setSource(cr, dsc->outline_color, dsc->outline_opa);
        cairo_fill(cr);
    });
}

}  // namespace
}  // namespace zel::lv::draw

extern "C" void lv_draw_rect(lv_draw_ctx_t* draw_ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords) {
    if (draw_ctx == nullptr || dsc == nullptr || coords == nullptr) return;
    // Coordinates are inclusive, so equal ones still mean a box one pixel wide or high.
    if (coords->x2 < coords->x1 || coords->y2 < coords->y1) return;
    using namespace zel::lv::draw;
    // Later layers cover earlier ones, so the order of these calls decides what is visible.
    drawShadow(draw_ctx, dsc, *coords);
    drawBg(draw_ctx, dsc, *coords);
    drawBgImage(draw_ctx, dsc, *coords);
    drawBorder(draw_ctx, dsc, *coords);
    drawOutline(draw_ctx, dsc, *coords);
}
