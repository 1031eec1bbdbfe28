// What the installed masks leave of a pixel: shapes (line sides, angles,
// rounded boxes, polygons) rasterised by cairo with antialiased edges, the
// fade and the opacity map by the project's loops. Coverages of several
// masks multiply.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel::lv::draw {
namespace {

// Works out, for a block of screen pixels, how much of each pixel the installed masks let through.
// maskCoverage walks the masks in slot order and hands each to the function for its type, which
// multiplies its own coverage into the shared cov buffer; the caller must therefore fill cov with
// 255 beforehand. Lines, angles, rounded boxes and polygons only describe a path and leave the
// rasterising to shapeMask, while fades and maps are computed pixel by pixel. masksMeet is the
// cheap test made earlier, so that drawing no mask touches can skip all this.
constexpr double kMaskDeg = 3.14159265358979323846 / 180.0;

// Multiplies dst by src (both A8 over the same block).
void multiplyInto(uint8_t* dst, const uint8_t* src, int w, int h, int dstStride, int srcStride) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t& d = dst[static_cast<size_t>(y) * dstStride + x];
            // Adding 127 before dividing by 255 rounds to the nearest value and keeps the ends
            // exact: 255 times s gives s, and 128 times 128 gives 64.
            d = static_cast<uint8_t>((d * unsigned(src[static_cast<size_t>(y) * srcStride + x]) + 127) / 255);
        }
}

// A shape mask: `shape` builds a path (screen coordinates) that cairo fills
// into an alpha surface over `area`; `invert` keeps the outside.
template <typename F>
void shapeMask(const lv_area_t& area, uint8_t* cov, int stride, bool invert, F&& shape) {
    const int w = areaWidth(area), h = areaHeight(area);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // Without a surface cov is left as it was, so this mask has no effect on the block.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    // Lets shape use screen coordinates: the point (area.x1, area.y1) lands on the surface's first
    // pixel.
    cairo_surface_set_device_offset(s, -area.x1, -area.y1);
    cairo_t* cr = cairo_create(s);
    shape(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    // A new image surface starts at zero, so a shape that adds no path leaves zero coverage: all
    // is hidden, or all is kept when inverted.
    cairo_fill(cr);
    cairo_destroy(cr);
    // Pending drawing must reach memory before the bytes are read directly.
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int ss = cairo_image_surface_get_stride(s);
    if (invert)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data[static_cast<size_t>(y) * ss + x] = 255 - data[static_cast<size_t>(y) * ss + x];
    // The two strides are passed separately because cairo chooses its own row padding, which need
    // not match the caller's.
    multiplyInto(cov, data, w, h, stride, ss);
    cairo_surface_destroy(s);
}

// Fills a four-cornered shape with one edge on the line and the opposite edge beyond the area, on
// the side that is kept.
void lineMask(const lv_draw_mask_line_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    // Through the pixel centres of the two points.
    const double x1 = p->cfg.p1.x + 0.5, y1 = p->cfg.p1.y + 0.5, x2 = p->cfg.p2.x + 0.5, y2 = p->cfg.p2.y + 0.5;
    // The line is cut two pixels outside the area, measured from its outer edges (y2 + 1 at the
    // bottom), so the cut ends do not show as antialiased edges inside it.
    const double top = area.y1 - 2.0, bottom = area.y2 + 3.0, left = area.x1 - 2.0, right = area.x2 + 3.0;
    const lv_draw_mask_line_side_t side = p->cfg.side;
    const bool horSide = side == LV_DRAW_MASK_LINE_SIDE_LEFT || side == LV_DRAW_MASK_LINE_SIDE_RIGHT;
    // A horizontal line has no left or right and a vertical one no top or bottom. Returning here
    // also keeps the divisions in xAt and yAt from dividing by zero.
    if (horSide ? y1 == y2 : x1 == x2) return;  // no such side: everything kept
    shapeMask(area, cov, stride, false, [&](cairo_t* cr) {
        if (horSide) {
            auto xAt = [&](double y) { return x1 + (x2 - x1) * (y - y1) / (y2 - y1); };
            // The far edge lies beyond both the area and the line's two ends, so the shape cannot
            // cross itself when the line runs outside the area. For a line from (0,0) to (10,10),
            // side left and an area of 0 to 9 both ways, xAt gives -2 and 12, and far becomes -3.
            const double far = side == LV_DRAW_MASK_LINE_SIDE_LEFT ? std::min(left, std::min(xAt(top), xAt(bottom))) - 1
                                                                   : std::max(right, std::max(xAt(top), xAt(bottom))) + 1;
            cairo_move_to(cr, xAt(top), top);
            cairo_line_to(cr, xAt(bottom), bottom);
            cairo_line_to(cr, far, bottom);
            cairo_line_to(cr, far, top);
        } else {
            // The same construction with the axes exchanged, for the sides above and below the
            // line.
            auto yAt = [&](double x) { return y1 + (y2 - y1) * (x - x1) / (x2 - x1); };
            const double far = side == LV_DRAW_MASK_LINE_SIDE_TOP ? std::min(top, std::min(yAt(left), yAt(right))) - 1
                                                                  : std::max(bottom, std::max(yAt(left), yAt(right))) + 1;
            cairo_move_to(cr, left, yAt(left));
            cairo_line_to(cr, right, yAt(right));
            cairo_line_to(cr, right, far);
            cairo_line_to(cr, left, far);
        }
        cairo_close_path(cr);
    });
}

void angleMask(const lv_draw_mask_angle_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    double start = p->cfg.start_angle, end = p->cfg.end_angle;
    // The inner fmod keeps the sign of its input, so 360 is added and the remainder taken again to
    // land in 0 up to 360: -90 becomes 270 and 450 becomes 90.
    start = std::fmod(std::fmod(start, 360.0) + 360.0, 360.0);
    end = std::fmod(std::fmod(end, 360.0) + 360.0, 360.0);
    // A range of 300 to 60 becomes 300 to 420, a sweep of 120 degrees. Equal angles, including 0
    // and 360, become a full turn, so everything is kept.
    if (end <= start) end += 360.0;  // runs on through 360
    const double vx = p->cfg.vertex_p.x + 0.5, vy = p->cfg.vertex_p.y + 0.5;
    // Far enough to pass every corner of the area.
    const double reach = std::hypot(std::max(std::abs(area.x1 - vx), std::abs(area.x2 + 1 - vx)),
                                    std::max(std::abs(area.y1 - vy), std::abs(area.y2 + 1 - vy))) + 4;
    shapeMask(area, cov, stride, false, [&](cairo_t* cr) {
        cairo_move_to(cr, vx, vy);
        // cairo joins the vertex to the start of the arc by itself, and closing the path adds the
        // other straight side of the wedge.
        cairo_arc(cr, vx, vy, reach, start * kMaskDeg, end * kMaskDeg);
        cairo_close_path(cr);
    });
}

void radiusMask(const lv_draw_mask_radius_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    const lv_area_t& r = p->cfg.rect;
    shapeMask(area, cov, stride, p->cfg.outer != 0, [&](cairo_t* cr) {
        // An empty rectangle adds no path, so a normal mask hides everything and an inverted one
        // keeps everything.
        if (r.x2 < r.x1 || r.y2 < r.y1) return;
        roundedRect(cr, r.x1, r.y1, areaWidth(r), areaHeight(r), std::max<lv_coord_t>(0, p->cfg.radius));
    });
}

void polygonMask(const lv_draw_mask_polygon_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    shapeMask(area, cov, stride, false, [&](cairo_t* cr) {
        // Fewer than three points enclose nothing, so the whole area is hidden.
        if (p->cfg.points == nullptr || p->cfg.point_cnt < 3) return;
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // With no current point yet, the first cairo_line_to acts as a move. The half pixel puts
        // the corners on pixel centres.
        for (uint16_t i = 0; i < p->cfg.point_cnt; ++i) cairo_line_to(cr, p->cfg.points[i].x + 0.5, p->cfg.points[i].y + 0.5);
        cairo_close_path(cr);
    });
}

void fadeMask(const lv_draw_mask_fade_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    const auto& c = p->cfg;
    const lv_coord_t x1 = std::max(area.x1, c.coords.x1), x2 = std::min(area.x2, c.coords.x2);
    // Just the columns of coords limit the fade; its rows are not consulted, and pixels to the
    // left and right keep their coverage.
    if (x1 > x2) return;
    for (lv_coord_t y = area.y1; y <= area.y2; ++y) {
        unsigned opa;
        // The interpolation is reached only when y lies strictly between y_top and y_bottom, so
        // its divisor is positive. Fading from 0 at row 10 to 255 at row 20, row 15 gets 255 * 5 /
        // 10 = 127.
        if (y <= c.y_top) opa = c.opa_top;
        else if (y >= c.y_bottom) opa = c.opa_bottom;
        else opa = static_cast<unsigned>(c.opa_top + (int(c.opa_bottom) - int(c.opa_top)) * (y - c.y_top) / (c.y_bottom - c.y_top));
        if (opa >= 255) continue;
        uint8_t* row = cov + static_cast<size_t>(y - area.y1) * stride;
        for (lv_coord_t x = x1; x <= x2; ++x) row[x - area.x1] = static_cast<uint8_t>((row[x - area.x1] * opa + 127) / 255);
    }
}

// Unlike a fade, a map hides everything outside its coords, and a null map hides the whole area.
void mapMask(const lv_draw_mask_map_param_t* p, const lv_area_t& area, uint8_t* cov, int stride) {
    const lv_area_t& m = p->cfg.coords;
    const int mw = areaWidth(m);
    for (lv_coord_t y = area.y1; y <= area.y2; ++y) {
        uint8_t* row = cov + static_cast<size_t>(y - area.y1) * stride;
        for (lv_coord_t x = area.x1; x <= area.x2; ++x) {
            // Exactly the area's width x height bytes are read.
            const bool in = p->cfg.map != nullptr && x >= m.x1 && x <= m.x2 && y >= m.y1 && y <= m.y2;
            // Rows of the map are as wide as its full coords, whatever part is being drawn: for a
            // map at x 10 to 13 and y from 20, pixel (12, 21) reads byte 1 * 4 + 2 = 6.
            const unsigned v = in ? p->cfg.map[static_cast<size_t>(y - m.y1) * mw + (x - m.x1)] : 0;
            row[x - area.x1] = static_cast<uint8_t>((row[x - area.x1] * v + 127) / 255);
        }
    }
}

// May answer true for an area the mask leaves alone, which merely costs time; a wrong false would
// make paint skip the mask. Any new shortcut here has to match what the type's coverage function
// does.
bool maskMeets(const void* param, const lv_area_t& a) {
    const auto* common = static_cast<const _lv_draw_mask_common_dsc_t*>(param);
    switch (common->type) {
    case LV_DRAW_MASK_TYPE_FADE: {
        const auto* p = static_cast<const lv_draw_mask_fade_param_t*>(param);
        // Tests columns only, as fadeMask does; with both ends opaque the fade changes nothing.
        return a.x2 >= p->cfg.coords.x1 && a.x1 <= p->cfg.coords.x2 && (p->cfg.opa_top < 255 || p->cfg.opa_bottom < 255);
    }
    case LV_DRAW_MASK_TYPE_RADIUS: {
        const auto* p = static_cast<const lv_draw_mask_radius_param_t*>(param);
        lv_area_t meet;
        // An inverted mask can take away pixels only within its rectangle, so any overlap counts,
        // even one in a corner the rounding spares.
        if (p->cfg.outer) return areaIntersect(&meet, a, p->cfg.rect);
        const lv_coord_t r = std::max<lv_coord_t>(0, p->cfg.radius) + 1;
        const lv_area_t& b = p->cfg.rect;
        // The mask changes nothing if the area fits in the full-height band between the corner
        // columns or the full-width band between the corner rows. For a box of 0 to 99 with radius
        // 10, r is 11 and the bands run from 11 to 88, so an area of x 20 to 40, y 0 to 5 is left
        // alone. The extra pixel in r is a margin for the antialiased curve.
        return !(areaInside(a, {b.x1 + r, b.y1, b.x2 - r, b.y2}) || areaInside(a, {b.x1, b.y1 + r, b.x2, b.y2 - r}));
    }
    // Lines, angles, polygons and maps are not examined and count as touching every area.
    default: return true;
    }
}

}  // namespace

bool masksMeet(const lv_area_t& area) {
    void* params[_LV_MASK_MAX_NUM];
    const int n = drawMasksInstalled(params);
    for (int i = 0; i < n; ++i)
        if (maskMeets(params[i], area)) return true;
    return false;
}

// Needs at least the area's width in each row of cov, with stride in bytes. Coverage can only fall
// here, since each mask multiplies what the earlier ones left.
void maskCoverage(const lv_area_t& area, uint8_t* cov, int stride) {
    void* params[_LV_MASK_MAX_NUM];
    const int n = drawMasksInstalled(params);
    for (int i = 0; i < n; ++i) {
        // The type is read through the common header, so every parameter block must begin with it.
        switch (static_cast<const _lv_draw_mask_common_dsc_t*>(params[i])->type) {
        case LV_DRAW_MASK_TYPE_LINE: lineMask(static_cast<lv_draw_mask_line_param_t*>(params[i]), area, cov, stride); break;
        case LV_DRAW_MASK_TYPE_ANGLE: angleMask(static_cast<lv_draw_mask_angle_param_t*>(params[i]), area, cov, stride); break;
        case LV_DRAW_MASK_TYPE_RADIUS: radiusMask(static_cast<lv_draw_mask_radius_param_t*>(params[i]), area, cov, stride); break;
        case LV_DRAW_MASK_TYPE_FADE: fadeMask(static_cast<lv_draw_mask_fade_param_t*>(params[i]), area, cov, stride); break;
        case LV_DRAW_MASK_TYPE_MAP: mapMask(static_cast<lv_draw_mask_map_param_t*>(params[i]), area, cov, stride); break;
        case LV_DRAW_MASK_TYPE_POLYGON: polygonMask(static_cast<lv_draw_mask_polygon_param_t*>(params[i]), area, cov, stride); break;
        default: break;
        }
    }
}

}  // namespace zel::lv::draw
