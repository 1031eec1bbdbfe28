// The paint step every primitive goes through: the clip, the installed
// masks, the blend mode, and the subtraction cairo has no operator for.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zel::lv::draw {
namespace {

// Puts a primitive on the target under the clip, the masks and the blend mode, so that the
// primitives need only supply a drawing callback. paint narrows the bounds to the clip and the
// buffer and then picks one of two routes. Normally the callback draws straight onto the context
// with the blend operator set. If a mask may touch the area, or the mode is subtractive, it draws
// onto a scratch surface, whose pixels are scaled by applyMasks and then either composited or
// taken off the target by subtract. The path and colour helpers at the end are shared by the
// primitives' callbacks.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// Subtractive mode would fall through to plain OVER here; paint handles it with subtract before
// asking for an operator.
cairo_operator_t operatorOf(lv_blend_mode_t mode) {
    switch (mode) {
    case LV_BLEND_MODE_ADDITIVE: return CAIRO_OPERATOR_ADD;
    case LV_BLEND_MODE_MULTIPLY: return CAIRO_OPERATOR_MULTIPLY;
    default: return CAIRO_OPERATOR_OVER;
    }
}

// What `draw` paints, alone on a transparent scratch surface over `area`
// (screen coordinates); nullptr when memory is short.
cairo_surface_t* drawScratch(const lv_area_t& area, const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, areaWidth(area), areaHeight(area));
    if (cairo_surface_status(scratch) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: a shape is not drawn");
        cairo_surface_destroy(scratch);
        return nullptr;
    }
    // The callback keeps drawing in screen coordinates although the surface is only as large as
    // the area.
    cairo_surface_set_device_offset(scratch, -area.x1, -area.y1);
    cairo_t* cr = cairo_create(scratch);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(scratch);
    // The caller owns the surface and must destroy it.
    return scratch;
}

// Scales the scratch's premultiplied pixels by what the installed masks
// leave of each.
void applyMasks(cairo_surface_t* scratch, const lv_area_t& area) {
    const int w = areaWidth(area), h = areaHeight(area);
    const int covStride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
    // Starts at fully kept, because maskCoverage only multiplies into the buffer.
    std::vector<uint8_t> cov(static_cast<size_t>(covStride) * h, 255);
    maskCoverage(area, cov.data(), covStride);
    auto* px = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(scratch));
    const int stride = cairo_image_surface_get_stride(scratch) / 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned c = cov[static_cast<size_t>(y) * covStride + x];
            uint32_t& p = px[static_cast<size_t>(y) * stride + x];
            // Full coverage changes nothing, and a fully transparent pixel stays zero whatever the
            // mask says.
            if (c == 255 || p == 0) continue;
            uint32_t out = 0;
            // Alpha is scaled along with the colour bytes, which keeps the pixel validly
            // premultiplied: 0xFF804020 at coverage 128 becomes 0x80402010.
            for (int shift = 0; shift < 32; shift += 8)
                out |= ((((p >> shift) & 0xFFu) * c + 127) / 255) << shift;
            p = out;
        }
    // Tells cairo that the pixels were changed behind its back, before the scratch is used as a
    // source.
    cairo_surface_mark_dirty(scratch);
}

// Takes the scratch's premultiplied colour off the target: channels stop
// at 0, the target's alpha stays.
void subtract(lv_draw_ctx_t* ctx, const lv_area_t& area, cairo_surface_t* scratch) {
    const int w = areaWidth(area), h = areaHeight(area);
    // Earlier drawing on the target has to be in memory before its pixels are read and rewritten
    // by hand.
    cairo_surface_flush(ctx->surface);
    const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(scratch));
    const int srcStride = cairo_image_surface_get_stride(scratch) / 4;
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(ctx->surface));
    const int dstStride = cairo_image_surface_get_stride(ctx->surface) / 4;
    for (int y = 0; y < h; ++y) {
        const uint32_t* s = src + static_cast<size_t>(y) * srcStride;
        // Target rows count from the buffer's own origin: with buf_area.y1 at 100 and area.y1 at
        // 105, y = 2 is row 7. Nothing checks the bounds here, so the area must lie within
        // buf_area, as paint ensures.
        uint32_t* d = dst + static_cast<size_t>(area.y1 - ctx->buf_area.y1 + y) * dstStride + (area.x1 - ctx->buf_area.x1);
        for (int x = 0; x < w; ++x) {
            const uint32_t sp = s[x];
            if ((sp & 0x00FFFFFFu) == 0) continue;
            uint32_t out = d[x] & 0xFF000000u;
            // Covers the three colour bytes and leaves out alpha. As the source is premultiplied,
            // its opacity already limits the amount: 0x90 less 0x40 leaves 0x50, and 0x50 less
            // 0x80 stops at 0.
            for (int shift = 0; shift < 24; shift += 8) {
                const int dc = static_cast<int>((d[x] >> shift) & 0xFFu);
                const int sc = static_cast<int>((sp >> shift) & 0xFFu);
                out |= static_cast<uint32_t>(std::max(0, dc - sc)) << shift;
            }
            d[x] = out;
        }
    }
    cairo_surface_mark_dirty(ctx->surface);
}

}  // namespace

// Passes the colour unmultiplied, since cairo applies the alpha itself.
void setSource(cairo_t* cr, lv_color_t c, lv_opa_t opa) {
    cairo_set_source_rgba(cr, c.ch.red / 255.0, c.ch.green / 255.0, c.ch.blue / 255.0, alphaOf(opa));
}

void addStop(cairo_pattern_t* pat, double offset, lv_color_t c, lv_opa_t opa) {
    cairo_pattern_add_color_stop_rgba(pat, offset, c.ch.red / 255.0, c.ch.green / 255.0, c.ch.blue / 255.0,
                                      alphaOf(opa));
}

// Runs draw at most once and before returning, so the callback may capture locals by reference. It
// gets screen coordinates and should leave the operator alone: the target's blend operator is set
// on the direct route, cairo's default on the scratch.
void paint(lv_draw_ctx_t* ctx, lv_blend_mode_t mode, const lv_area_t& bounds,
           const std::function<void(cairo_t* cr)>& draw) {
    if (ctx == nullptr || ctx->cr == nullptr) return;
    lv_area_t area;
    // If nothing is left after clipping, the callback is not run at all.
    if (!areaIntersect(&area, ctx->clip, bounds) || !areaIntersect(&area, area, ctx->buf_area)) return;
    const bool masked = masksMeet(area);
    if (mode == LV_BLEND_MODE_SUBTRACTIVE || masked) {
        // Drawn alone first, so the masks and the subtraction see only
        // this primitive's pixels.
        cairo_surface_t* scratch = drawScratch(area, [&](cairo_t* cr) {
            cairo_rectangle(cr, area.x1, area.y1, areaWidth(area), areaHeight(area));
            cairo_clip(cr);
            draw(cr);
        });
        if (scratch == nullptr) return;
        // Masks come before the blend, so a subtraction takes off less where a mask hides part of
        // the primitive.
        if (masked) applyMasks(scratch, area);
        if (mode == LV_BLEND_MODE_SUBTRACTIVE) {
            subtract(ctx, area, scratch);
        } else {
            cairo_t* cr = ctx->cr;
            cairo_save(cr);
            cairo_rectangle(cr, area.x1, area.y1, areaWidth(area), areaHeight(area));
            cairo_clip(cr);
            cairo_set_operator(cr, operatorOf(mode));
            // The scratch carries its own device offset, so placing it at 0, 0 puts its pixels
            // back at their screen position.
            cairo_set_source_surface(cr, scratch, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        cairo_surface_destroy(scratch);
        return;
    }
    cairo_t* cr = ctx->cr;
    // Save and restore undo the clip, operator, fill rule and source that this step and the
    // callback set, so they do not leak into the next primitive.
    cairo_save(cr);
    cairo_rectangle(cr, area.x1, area.y1, areaWidth(area), areaHeight(area));
    cairo_clip(cr);
    cairo_set_operator(cr, operatorOf(mode));
    draw(cr);
    cairo_restore(cr);
}

lv_coord_t clampRadius(const lv_area_t& area, lv_coord_t radius) {
    // Whole-pixel half of the shorter side: a 101 x 40 box allows at most 20, so a requested 50
    // becomes 20, and a negative radius becomes 0.
    const lv_coord_t half = std::min(areaWidth(area), areaHeight(area)) / 2;
    return std::max<lv_coord_t>(0, std::min(radius, half));
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min({r, w / 2, h / 2});
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Starts a separate figure, so no line is drawn from an earlier box in the same path; borders
    // and outlines put two boxes in one path.
    cairo_new_sub_path(cr);
    // Four quarter arcs run clockwise from the top right corner, and cairo adds the straight edges
    // between them.
    cairo_arc(cr, x + w - r, y + r, r, -90 * kDeg, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, 90 * kDeg);
    cairo_arc(cr, x + r, y + h - r, r, 90 * kDeg, 180 * kDeg);
    cairo_arc(cr, x + r, y + r, r, 180 * kDeg, 270 * kDeg);
    cairo_close_path(cr);
}

}  // namespace zel::lv::draw
