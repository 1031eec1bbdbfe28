// The canvas: an image showing a caller's pixel buffer through its own
// descriptor, with pixel access in formats 4, 5 and 7. Drawing into the
// buffer is the renderer's; the screen shows it through the image class.
#include "widgets/lv_canvas_internal.h"

#include <cstring>

namespace zel::lv {
namespace {

// Shows a caller's pixel buffer through an image descriptor kept in the canvas's own data, and
// edits the pixels in place. lv_canvas_set_buffer checks and records format, size and pointer, and
// the pixel, palette and fill calls work from that record. There are two layouts: four bytes a
// pixel, or one bit a pixel behind an 8-byte palette of two colours. The buffer is not copied, so
// it must stay valid while the canvas uses it.
ObjExt* makeCanvasExt() { return new CanvasExt; }

// A pixel of the buffer, or nullptr outside it or without one.
uint8_t* pixel(CanvasExt* c, lv_coord_t x, lv_coord_t y) {
    const lv_img_header_t& h = c->dsc.header;
    if (c->dsc.data == nullptr || x < 0 || y < 0 || x >= static_cast<lv_coord_t>(h.w) ||
        y >= static_cast<lv_coord_t>(h.h))
        return nullptr;
    auto* data = const_cast<uint8_t*>(c->dsc.data);
    // Rows start on whole bytes. At width 10 a row takes (10 + 7) / 8 = 2 bytes, so pixel (9, 3)
    // is in byte 8 + 3 * 2 + 1 = 15.
    if (h.cf == LV_IMG_CF_INDEXED_1BIT) return data + 8 + static_cast<size_t>(y) * ((h.w + 7) / 8) + x / 8;
    return data + (static_cast<size_t>(y) * h.w + x) * 4;
}

// memcpy, because the caller's buffer need not be aligned for 32-bit access.
uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

CanvasExt* canvasExt(lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_canvas_class)) return nullptr;
    return static_cast<CanvasExt*>(obj->ext.get());
}

// The bytes a caller's buffer must hold: 10 x 4 pixels take 8 + 4 * 2 = 16 in the 1-bit format and
// 160 in the others.
uint32_t canvasBufSize(lv_coord_t w, lv_coord_t h, lv_img_cf_t cf) {
    if (cf == LV_IMG_CF_INDEXED_1BIT) return 8 + static_cast<uint32_t>(h) * ((w + 7) / 8);
    return static_cast<uint32_t>(w) * h * 4;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_canvas_class = {
    &lv_img_class, nullptr, nullptr, nullptr, LV_SIZE_CONTENT, LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_INHERIT, "lv_canvas", makeCanvasExt,
};

lv_obj_t* lv_canvas_create(lv_obj_t* parent) { return objCreate(&lv_canvas_class, parent); }

void lv_canvas_set_buffer(lv_obj_t* canvas, void* buf, lv_coord_t w, lv_coord_t h, lv_img_cf_t cf) {
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr) {
        ZEL_LV_LOG_WARN("%s", "not a canvas");
        return;
    }
    // The rest of the code treats whatever is not 1-bit as four bytes a pixel, so a format of
    // another size must not get past here.
    if (cf != LV_IMG_CF_TRUE_COLOR && cf != LV_IMG_CF_TRUE_COLOR_ALPHA && cf != LV_IMG_CF_INDEXED_1BIT) {
        ZEL_LV_LOG_WARN("canvas colour format %u is not supported (4, 5 and 7 are)", static_cast<unsigned>(cf));
        return;
    }
    // Checked before any field is written, so a refused call leaves the previous buffer in place.
    if (buf == nullptr || w <= 0 || h <= 0 || w > 2047 || h > 2047) {
        ZEL_LV_LOG_WARN("canvas buffer refused: %s, %d x %d", buf ? "given" : "NULL", static_cast<int>(w),
                        static_cast<int>(h));
        return;
    }
    c->dsc.header.cf = cf;
    c->dsc.header.always_zero = 0;
    c->dsc.header.w = static_cast<uint32_t>(w);
    c->dsc.header.h = static_cast<uint32_t>(h);
    c->dsc.data = static_cast<const uint8_t*>(buf);
    c->dsc.data_size = canvasBufSize(w, h, cf);
    // The image takes the buffer's size (the object's own size) and centres
    // its pivot; it invalidates the object.
    imgSetSrc(canvas, c, &c->dsc);
}

void lv_canvas_set_px_color(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_color_t color) {
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr) return;
    uint8_t* p = pixel(c, x, y);
    if (p == nullptr) return;
    if (c->dsc.header.cf == LV_IMG_CF_INDEXED_1BIT) {
        // The leftmost pixel is the highest bit: x = 10 gives 10 % 8 = 2, so mask 0x20 in the
        // row's second byte. Only the lowest bit of the colour counts, as the palette index.
        const uint8_t bit = static_cast<uint8_t>(0x80u >> (x % 8));
        *p = (color.full & 1u) ? (*p | bit) : (*p & ~bit);
    } else {
        store32(p, color.full);
    }
    lv_obj_invalidate(canvas);
}

void lv_canvas_set_px_opa(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y, lv_opa_t opa) {
    CanvasExt* c = canvasExt(canvas);
    // Only the alpha format takes a per-pixel opacity; the call does nothing for the other two.
    if (c == nullptr || c->dsc.header.cf != LV_IMG_CF_TRUE_COLOR_ALPHA) return;
    uint8_t* p = pixel(c, x, y);
    if (p == nullptr) return;
    // Opacity is the top byte: 0xFF112233 with opa 0x80 becomes 0x80112233.
    store32(p, (load32(p) & 0x00FFFFFFu) | (static_cast<uint32_t>(opa) << 24));
    lv_obj_invalidate(canvas);
}

lv_color_t lv_canvas_get_px(lv_obj_t* canvas, lv_coord_t x, lv_coord_t y) {
    lv_color_t res;
    res.full = 0;
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr) return res;
    const uint8_t* p = pixel(c, x, y);
    if (p == nullptr) return res;
    if (c->dsc.header.cf == LV_IMG_CF_INDEXED_1BIT) {
        // Mirrors the mask used for writing: x = 10 shifts by 5, which is bit 0x20. The result is
        // the palette's colour, not the index that was written.
        const unsigned idx = (*p >> (7 - x % 8)) & 1u;
        res.full = load32(c->dsc.data + idx * 4);
    } else {
        // The colour comes back opaque; a stored opacity is not reported.
        res.full = load32(p) | 0xFF000000u;
    }
    return res;
}

void lv_canvas_set_palette(lv_obj_t* canvas, uint8_t id, lv_color_t color) {
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr || c->dsc.data == nullptr || c->dsc.header.cf != LV_IMG_CF_INDEXED_1BIT) return;
    if (id > 1) {
        ZEL_LV_LOG_WARN("palette entry %u does not exist (0 and 1 do)", static_cast<unsigned>(id));
        return;
    }
    // The entries fill bytes 0 to 3 and 4 to 7, ahead of the pixels. A change recolours the pixels
    // of that index without touching their bits.
    store32(const_cast<uint8_t*>(c->dsc.data) + id * 4, color.full);
    lv_obj_invalidate(canvas);
}

void lv_canvas_fill_bg(lv_obj_t* canvas, lv_color_t color, lv_opa_t opa) {
    CanvasExt* c = canvasExt(canvas);
    if (c == nullptr || c->dsc.data == nullptr) return;
    const lv_img_header_t& h = c->dsc.header;
    auto* data = const_cast<uint8_t*>(c->dsc.data);
    if (h.cf == LV_IMG_CF_INDEXED_1BIT) {
        // Starts behind the palette, so its colours stay, and fills the unused bits at the row
        // ends too. The opacity has no effect in this format.
        std::memset(data + 8, (color.full & 1u) ? 0xFF : 0x00, static_cast<size_t>(h.h) * ((h.w + 7) / 8));
    } else {
        const uint32_t px = (color.full & 0x00FFFFFFu) | (static_cast<uint32_t>(opa) << 24);
        const size_t n = static_cast<size_t>(h.w) * h.h;
        for (size_t k = 0; k < n; ++k) store32(data + k * 4, px);
    }
    lv_obj_invalidate(canvas);
}

// Returns the canvas's own descriptor, not a copy: it changes with the next lv_canvas_set_buffer
// and is valid only as long as the canvas.
lv_img_dsc_t* lv_canvas_get_img(lv_obj_t* canvas) {
    CanvasExt* c = canvasExt(canvas);
    return c ? &c->dsc : nullptr;
}

}  // extern "C"
