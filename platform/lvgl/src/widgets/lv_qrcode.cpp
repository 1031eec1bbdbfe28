// The QR-code object: a one-bit canvas whose modules libqrcodegen computes.
#include "widgets/lv_canvas_internal.h"

#include <qrcodegen.h>

#include <cstring>
#include <vector>

namespace zel::lv {
namespace {

// The widget may reallocate the buffer and set it again: what is freed is
// whatever the canvas holds at deletion.
void qrDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    CanvasExt* c = canvasExt(obj);
    if (c == nullptr) return;
    // Frees with lv_mem_free, so a buffer set on this object later must also come from
    // lv_mem_alloc.
    lv_mem_free(const_cast<uint8_t*>(c->dsc.data));
    c->dsc.data = nullptr;
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_qrcode_class = {
    &lv_canvas_class, nullptr, qrDestructor, nullptr, LV_SIZE_CONTENT, LV_SIZE_CONTENT, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_INHERIT, "lv_qrcode", nullptr,
};

lv_obj_t* lv_qrcode_create(lv_obj_t* parent, lv_coord_t size, lv_color_t dark_color, lv_color_t light_color) {
    // The limits are inclusive and are checked before any object exists, so a bad size returns
    // null and leaves nothing to delete.
    if (size <= 0 || size > 2047) {
        ZEL_LV_LOG_WARN("QR code size %d is out of range (1..2047)", static_cast<int>(size));
        return nullptr;
    }
    lv_obj_t* obj = objCreate(&lv_qrcode_class, parent);
    if (obj == nullptr) return nullptr;
    void* buf = lv_mem_alloc(canvasBufSize(size, size, LV_IMG_CF_INDEXED_1BIT));
    // The caller still gets an object here, but one without pixels; lv_qrcode_update refuses it
    // with LV_RES_INV.
    if (buf == nullptr) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: QR code without a buffer");
        return obj;
    }
    lv_canvas_set_buffer(obj, buf, size, size, LV_IMG_CF_INDEXED_1BIT);
    lv_canvas_set_palette(obj, 0, dark_color);
    lv_canvas_set_palette(obj, 1, light_color);
    lv_color_t light;
    // On an indexed canvas the fill takes a palette index instead of a colour: 1 is the light
    // entry set above.
    light.full = 1;
    lv_canvas_fill_bg(obj, light, LV_OPA_COVER);
    return obj;
}

lv_res_t lv_qrcode_update(lv_obj_t* qrcode, const void* data, uint32_t data_len) {
    CanvasExt* c = canvasExt(qrcode);
    // This is also a canvas, so its buffer may have been replaced through the canvas API; format
    // and size are therefore read from the image itself.
    if (c == nullptr || c->dsc.data == nullptr || c->dsc.header.cf != LV_IMG_CF_INDEXED_1BIT) {
        ZEL_LV_LOG_WARN("%s", "not a QR code with a buffer");
        return LV_RES_INV;
    }
    const int w = static_cast<int>(c->dsc.header.w), h = static_cast<int>(c->dsc.header.h);
    // The pixel rows start after the palette: two entries of 4 bytes.
    auto* rows = const_cast<uint8_t*>(c->dsc.data) + 8;
    // Rows are padded to whole bytes: 100 pixels take (100 + 7) / 8 = 13 bytes.
    const size_t stride = static_cast<size_t>(w + 7) / 8;
    // Light everywhere: a code that cannot be made shows none rather than
    // the previous one.
    std::memset(rows, 0xFF, stride * h);
    // Marked before the checks below, so the cleared picture is also shown when one of them
    // returns early.
    lv_obj_invalidate(qrcode);
    if (data == nullptr && data_len > 0) {
        ZEL_LV_LOG_WARN("%u bytes without data", static_cast<unsigned>(data_len));
        return LV_RES_INV;
    }
    // Keeps the copy below inside temp. Data that passes may still be too long to encode, which
    // the encoder reports itself.
    if (data_len > qrcodegen_BUFFER_LEN_MAX) {
        ZEL_LV_LOG_WARN("%u bytes do not fit a QR code", static_cast<unsigned>(data_len));
        return LV_RES_INV;
    }
    // The encoder uses its input buffer as scratch space, so it gets a copy and the caller's data
    // stays unchanged.
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX);
    std::vector<uint8_t> qr(qrcodegen_BUFFER_LEN_MAX);
    // Empty data may come with a null pointer, which memcpy must not be given even for zero bytes.
    if (data_len > 0) std::memcpy(temp.data(), data, data_len);
    if (!qrcodegen_encodeBinary(temp.data(), data_len, qr.data(), qrcodegen_Ecc_MEDIUM, qrcodegen_VERSION_MIN,
                                qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, false)) {
        ZEL_LV_LOG_WARN("%u bytes do not fit a QR code", static_cast<unsigned>(data_len));
        return LV_RES_INV;
    }
    const int modules = qrcodegen_getSize(qr.data());
    // Whole pixels per module keep the modules square and equal. For 21 modules on 100 x 100
    // pixels the scale is 4, the code is 84 pixels wide and both offsets are 8.
    const int scale = std::min(w, h) / modules;
    if (scale < 1) {
        ZEL_LV_LOG_WARN("a QR code of %d modules does not fit %d pixels", modules, std::min(w, h));
        return LV_RES_INV;
    }
    const int ofsX = (w - modules * scale) / 2;
    const int ofsY = (h - modules * scale) / 2;
    // The dark modules (palette index 0).
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            // Light modules need no work, as the memset has already set their bits to 1.
            if (!qrcodegen_getModule(qr.data(), mx, my)) continue;
            // The leftmost pixel is a byte's highest bit: x = 10 clears mask 0x20 in byte 1 of the
            // row.
            for (int y = ofsY + my * scale; y < ofsY + (my + 1) * scale; ++y)
                for (int x = ofsX + mx * scale; x < ofsX + (mx + 1) * scale; ++x)
                    rows[y * stride + x / 8] &= static_cast<uint8_t>(~(0x80u >> (x % 8)));
        }
    return LV_RES_OK;
}

}  // extern "C"
