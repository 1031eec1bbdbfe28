// The pixel boundary (straight ARGB in and out of cairo's premultiplied
// form) and the quarter turns between a display's screen and its panel.
#include "draw/lv_draw_ctx.h"

#include <algorithm>

namespace zel::lv {
namespace {

// Turns `pt` of a w x h frame by k quarter turns clockwise.
lv_point_t turnQuarters(lv_point_t pt, unsigned k, lv_coord_t w, lv_coord_t h) {
    // Here w and h are the frame's size before the turn, and the mask on k makes 4 quarter turns
    // the same as none. In a 4 x 3 frame one turn takes (0, 0) to (2, 0), from the top left corner
    // to the top right.
    switch (k & 3u) {
    case 1: return {h - 1 - pt.y, pt.x};
    case 2: return {w - 1 - pt.x, h - 1 - pt.y};
    case 3: return {pt.y, w - 1 - pt.x};
    default: return pt;
    }
}

}  // namespace

lv_point_t panelToScreen(const lv_disp_drv_t* drv, lv_point_t pt) {
    return turnQuarters(pt, drv->rotated, drv->hor_res, drv->ver_res);
}

lv_point_t screenToPanel(const lv_disp_drv_t* drv, lv_point_t pt) {
    // The point lies on the screen, whose sides are exchanged for odd turns. Going back takes the
    // remaining quarter turns: with a 320 x 240 panel and rotated at 1, screen (239, 0) returns to
    // panel (0, 0).
    const bool swap = drv->rotated & 1u;
    return turnQuarters(pt, 4u - drv->rotated, swap ? drv->ver_res : drv->hor_res, swap ? drv->hor_res : drv->ver_res);
}

namespace draw {

// Each pixel is read before it is written, so src and dst may be the same array.
void premultiply(const uint32_t* src, uint32_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = src[i];
        const uint32_t a = p >> 24;
        if (a == 255) {
            dst[i] = p;
            continue;
        }
        if (a == 0) {
            dst[i] = 0;
            continue;
        }
        // Rounds to the nearest value: 200 at alpha 128 becomes 100.
        const uint32_t r = (((p >> 16) & 0xFFu) * a + 127) / 255;
        const uint32_t g = (((p >> 8) & 0xFFu) * a + 127) / 255;
        const uint32_t b = ((p & 0xFFu) * a + 127) / 255;
        dst[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
}

void unpremultiply(const uint32_t* src, uint32_t* dst, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = src[i];
        const uint32_t a = p >> 24;
        if (a == 255) {
            dst[i] = p;
            continue;
        }
        // Catches zero alpha before the division below; the colour is lost already.
        if (a == 0) {
            dst[i] = 0;
            continue;
        }
        // Precision lost in premultiplying does not come back: 100 at alpha 128 gives 199, not the
        // original 200. The cap covers input whose colour exceeds its alpha.
        auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
        dst[i] = (a << 24) | (un((p >> 16) & 0xFFu) << 16) | (un((p >> 8) & 0xFFu) << 8) | un(p & 0xFFu);
    }
}

lv_area_t areaToPanel(const lv_disp_drv_t* drv, const lv_area_t& area) {
    const lv_point_t a = screenToPanel(drv, {area.x1, area.y1});
    const lv_point_t b = screenToPanel(drv, {area.x2, area.y2});
    // A turn changes which corner is top left, so the bounds are sorted again.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Both buffers are packed without row padding, src by the area's width and dst by the turned
// width. They must not overlap, as pixels change places.
void copyTurned(const lv_disp_drv_t* drv, const uint32_t* src, const lv_area_t& area, uint32_t* dst,
                lv_area_t* turned) {
    const lv_area_t t = areaToPanel(drv, area);
    const lv_coord_t aw = areaWidth(area), tw = areaWidth(t);
    for (lv_coord_t y = area.y1; y <= area.y2; ++y) {
        const uint32_t* row = src + static_cast<size_t>(y - area.y1) * aw;
        for (lv_coord_t x = area.x1; x <= area.x2; ++x) {
            const lv_point_t p = screenToPanel(drv, {x, y});
            dst[static_cast<size_t>(p.y - t.y1) * tw + (p.x - t.x1)] = row[x - area.x1];
        }
    }
    *turned = t;
}

}  // namespace draw
}  // namespace zel::lv
