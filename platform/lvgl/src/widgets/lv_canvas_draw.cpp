// Drawing into a canvas's buffer with the renderer's own primitives, so the
// descriptors mean what they mean on the screen and installed masks apply.
// Coordinates are relative to the buffer's top-left and clipped to it.
// Format 4 is drawn in place (its alpha byte is not read); format 5 goes
// through the pixel boundary to premultiplied pixels and back, so its alpha
// composes (opaque over transparent gives 255); format 7 (indexed) cannot
// be drawn on.
#include "widgets/lv_canvas_internal.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Each public drawing call checks its arguments, swaps a missing descriptor for an initialised
// default and passes a lambda to canvasDraw. That helper looks up the canvas, opens a draw context
// over its pixels, runs the lambda at once and invalidates the object, so capturing locals by
// reference holds. The blur calls share canvasBlur, which works on the buffer's bytes without a
// context. The transform call first makes its own copy of the picture and then draws it through
// canvasDraw like the rest.
uint32_t* canvasPixels(CanvasExt* c) { return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(c->dsc.data)); }

// The canvas to draw on, or nullptr (with a WARN where the caller erred).
CanvasExt* drawableCanvas(lv_obj_t* canvas, const char* func) {
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a canvas");
        return nullptr;
    }
    // A canvas that has not been given a buffer yet is an ordinary state, so the call ends quietly
    // instead of logging.
    if (c->dsc.data == nullptr) return nullptr;
    if (c->dsc.header.cf == LV_IMG_CF_INDEXED_1BIT) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "an indexed (format 7) canvas cannot be drawn on");
        return nullptr;
    }
    return c;
}

// Runs `draw` with a draw context over the canvas's pixels, then asks for
// the canvas to be redrawn.
void canvasDraw(lv_obj_t* canvas, const char* func, const std::function<void(lv_draw_ctx_t*)>& draw) {
    CanvasExt* c = drawableCanvas(canvas, func);
    if (c == nullptr) return;
    const lv_img_header_t& h = c->dsc.header;
    // Areas include both ends: a 100 x 50 buffer gives 0,0 to 99,49.
    const lv_area_t area{0, 0, static_cast<lv_coord_t>(h.w - 1), static_cast<lv_coord_t>(h.h - 1)};
    uint32_t* px = canvasPixels(c);
    if (h.cf == LV_IMG_CF_TRUE_COLOR) {
        draw::Canvas cv(px, area, CAIRO_FORMAT_RGB24);
        if (cv.ok()) draw(cv.ctx());
    } else {
        const size_t n = static_cast<size_t>(h.w) * h.h;
        std::vector<uint32_t> pre(n);
        // Cairo blends premultiplied pixels, where half-transparent full red is stored as about
        // 0x80 red, while the canvas keeps straight alpha. The whole buffer is converted on each
        // call, however small the shape, so many small draws on a large format 5 canvas cost far
        // more than on a format 4 one.
        draw::premultiply(px, pre.data(), n);
        {
            // The inner block ends the life of cv before the pixels are read back below, so its
            // drawing is finished by then.
            draw::Canvas cv(pre.data(), area);
            if (cv.ok()) draw(cv.ctx());
        }
        draw::unpremultiply(pre.data(), px, n);
    }
    lv_obj_invalidate(canvas);
}

// The part of `area` (NULL: all) inside the buffer; false when none.
bool canvasArea(const CanvasExt* c, const lv_area_t* area, lv_area_t* out) {
    const lv_area_t all{0, 0, static_cast<lv_coord_t>(c->dsc.header.w - 1), static_cast<lv_coord_t>(c->dsc.header.h - 1)};
    if (area == nullptr) {
        *out = all;
        return true;
    }
    // An area partly outside is cut down to the buffer, so callers may use the result as an index
    // without further checks.
    return areaIntersect(out, *area, all);
}

void canvasBlur(lv_obj_t* canvas, const lv_area_t* area, uint16_t r, bool hor, const char* func) {
    CanvasExt* c = drawableCanvas(canvas, func);
    lv_area_t a;
    // The order matters: canvasArea reads the header through c, and a is only filled in once
    // canvasArea has returned true. A radius of 0 would change nothing.
    if (c == nullptr || r == 0 || !canvasArea(c, area, &a)) return;
    const int stride = static_cast<int>(c->dsc.header.w) * 4;
    // Rows are packed with 4 bytes a pixel and no padding. In a canvas 100 wide the stride is 400,
    // so an area starting at x 2, y 3 begins at byte 3 * 400 + 2 * 4 = 1208.
    auto* base = const_cast<uint8_t*>(c->dsc.data) + static_cast<size_t>(a.y1) * stride + static_cast<size_t>(a.x1) * 4;
    draw::boxBlur(base, areaWidth(a), areaHeight(a), stride, 4, r, hor);
    lv_obj_invalidate(canvas);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_canvas_draw_rect(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h,
                         const lv_draw_rect_dsc_t* dsc) {
    lv_draw_rect_dsc_t def;
    if (dsc == nullptr) {
        lv_draw_rect_dsc_init(&def);
        dsc = &def;
    }
    // An empty size has to be refused here, because the inclusive corner below would end up before
    // the start.
    if (w <= 0 || h <= 0) return;
    const lv_area_t a{x, y, static_cast<lv_coord_t>(x + w - 1), static_cast<lv_coord_t>(y + h - 1)};
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) { lv_draw_rect(ctx, dsc, &a); });
}

void lv_canvas_draw_text(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_coord_t max_w, lv_draw_label_dsc_t* dsc,
                         const char* txt) {
    if (txt == nullptr || txt[0] == '\0') return;
    // Work on a copy, since the font and the flags are changed below and the caller's descriptor
    // must stay as it was.
    lv_draw_label_dsc_t d;
    if (dsc != nullptr)
        d = *dsc;
    else
        lv_draw_label_dsc_init(&d);
    if (d.font == nullptr) d.font = LV_FONT_DEFAULT;
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) {
        // The box runs down to the buffer's last row, as the caller gives a width but no height.
        lv_area_t a{x, y, static_cast<lv_coord_t>(x + max_w - 1), ctx->buf_area.y2};
        // No width: one line, unwrapped.
        if (max_w <= 0) {
            d.flag = static_cast<lv_text_flag_t>(d.flag | LV_TEXT_FLAG_EXPAND);
            a.x2 = static_cast<lv_coord_t>(std::max<lv_coord_t>(ctx->buf_area.x2, x));
        }
        draw::drawLabel(ctx, &d, a, txt);
    });
}

void lv_canvas_draw_img(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, const void* src, const lv_draw_img_dsc_t* dsc) {
    if (src == nullptr) return;
    lv_draw_img_dsc_t def;
    if (dsc == nullptr) {
        lv_draw_img_dsc_init(&def);
        dsc = &def;
    }
    // The area holds just the corner x,y; no picture size is worked out here.
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) { draw::drawImage(ctx, dsc, {x, y, x, y}, src); });
}

void lv_canvas_draw_line(lv_obj_t* canvas, const lv_point_t points[], uint32_t point_cnt,
                         const lv_draw_line_dsc_t* dsc) {
    if (points == nullptr || point_cnt < 2) return;
    lv_draw_line_dsc_t def;
    if (dsc == nullptr) {
        lv_draw_line_dsc_init(&def);
        dsc = &def;
    }
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) { draw::drawPolyline(ctx, dsc, points, point_cnt); });
}

void lv_canvas_draw_polygon(lv_obj_t* canvas, const lv_point_t points[], uint32_t point_cnt,
                            const lv_draw_rect_dsc_t* dsc) {
    if (points == nullptr || point_cnt < 3) return;
    lv_draw_rect_dsc_t def;
    if (dsc == nullptr) {
        lv_draw_rect_dsc_init(&def);
        dsc = &def;
    }
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) { draw::drawPolygon(ctx, dsc, points, point_cnt); });
}

void lv_canvas_draw_arc(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_coord_t r, int32_t start_angle,
                        int32_t end_angle, const lv_draw_arc_dsc_t* dsc) {
    if (r <= 0) return;
    lv_draw_arc_dsc_t def;
    if (dsc == nullptr) {
        lv_draw_arc_dsc_init(&def);
        dsc = &def;
    }
    // Brings any angle into 0 to 359. The second modulo is needed because C++ keeps the sign of
    // the remainder: -90 gives -90 + 360 = 270, and 450 gives 90.
    auto norm = [](int32_t a) { return static_cast<uint16_t>(((a % 360) + 360) % 360); };
    // A whole turn (0 to 360) stays one.
    const uint16_t s = norm(start_angle);
    // Normalising both ends would turn 0 to 360 into 0 to 0, an empty arc. A non-zero multiple of
    // 360 therefore ends at s + 360: 30 to 390 becomes s 30, e 390. Other spans may wrap past
    // zero, so 350 to 380 becomes s 350, e 20.
    const uint16_t e = (end_angle - start_angle) % 360 == 0 && end_angle != start_angle ? static_cast<uint16_t>(s + 360)
                                                                                       : norm(end_angle);
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) { draw::drawArc(ctx, dsc, {x, y}, r, s, e); });
}

void lv_canvas_transform(lv_obj_t* canvas, lv_img_dsc_t* img, int16_t angle, uint16_t zoom, lv_coord_t offset_x,
                         lv_coord_t offset_y, int32_t pivot_x, int32_t pivot_y, bool antialias) {
    CanvasExt* c = drawableCanvas(canvas, __func__);
    // A zoom of 0 would make the matrix below impossible to invert, which puts a Cairo context
    // into an error state.
    if (c == nullptr || img == nullptr || img->data == nullptr || zoom == 0) return;
    const lv_img_header_t& ih = img->header;
    if ((ih.cf != LV_IMG_CF_TRUE_COLOR && ih.cf != LV_IMG_CF_TRUE_COLOR_ALPHA) || ih.w == 0 || ih.h == 0) {
        ZEL_LV_LOG_WARN("%s", "only true-colour pictures can be transformed onto a canvas");
        return;
    }
    const size_t n = static_cast<size_t>(ih.w) * ih.h;
    // The copy below reads n * 4 bytes, so the size the header claims must be covered by the data.
    if (img->data_size < n * 4) {
        ZEL_LV_LOG_WARN("%s", "picture data shorter than its size");
        return;
    }
    // The source as premultiplied pixels of its own (a copy also when it is
    // the canvas's own buffer, which the drawing overwrites).
    std::vector<uint32_t> src(n);
    std::memcpy(src.data(), img->data, n * 4);
    // The top byte of format 4 carries no alpha, so it is set to opaque before premultiplying; a
    // zero there would wipe out the colour.
    if (ih.cf == LV_IMG_CF_TRUE_COLOR)
        for (uint32_t& p : src) p |= 0xFF000000u;
    draw::premultiply(src.data(), src.data(), n);
    // The surface borrows the memory of src and does not copy it, so src must stay alive and
    // unresized until the surface is destroyed at the end.
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(src.data()),
                                                             CAIRO_FORMAT_ARGB32, static_cast<int>(ih.w),
                                                             static_cast<int>(ih.h), static_cast<int>(ih.w) * 4);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return;
    }
    canvasDraw(canvas, __func__, [&](lv_draw_ctx_t* ctx) {
        cairo_t* cr = ctx->cr;
        cairo_save(cr);
        // Cairo applies these steps to a point in reverse order: the pivot moves to the origin,
        // the picture is scaled, then turned, then put at offset + pivot. The pivot thus stays
        // fixed whatever the angle or zoom. Angles are tenths of a degree (900 is a quarter turn)
        // and 256 is natural size, so 512 doubles it.
        cairo_translate(cr, offset_x + pivot_x, offset_y + pivot_y);
        cairo_rotate(cr, angle * M_PI / 1800.0);
        cairo_scale(cr, zoom / 256.0, zoom / 256.0);
        cairo_translate(cr, -pivot_x, -pivot_y);
        // Only the picture's footprint is replaced; the rest stays.
        cairo_rectangle(cr, 0, 0, ih.w, ih.h);
        cairo_clip(cr);
        cairo_set_source_surface(cr, s, 0, 0);
        // The filter belongs to the source pattern, so it can only be set once the surface has
        // become the source.
        cairo_pattern_set_filter(cairo_get_source(cr), antialias ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_set_antialias(cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // SOURCE copies alpha too, so transparent picture pixels clear the canvas instead of
        // letting it show through. Without the clip above, the paint would also clear everything
        // around the picture.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_restore(cr);
    });
    cairo_surface_destroy(s);
}

void lv_canvas_blur_hor(lv_obj_t* canvas, const lv_area_t* area, uint16_t r) {
    canvasBlur(canvas, area, r, true, __func__);
}

void lv_canvas_blur_ver(lv_obj_t* canvas, const lv_area_t* area, uint16_t r) {
    canvasBlur(canvas, area, r, false, __func__);
}

}  // extern "C"
