/*
 * Draws a text as a QR code on an LVGL canvas whose one-bit buffer the widget resizes itself. The
 * constructor makes no object; the first setMainArg creates it and encodes its text. Both update
 * overloads store the text before encoding, so setSize can encode it again once the buffer has
 * been replaced.
 */
#include "widgets/ZELQRCode.h"

#include <cstddef>
#include <cstring>

#include "base/IVariable.h"
#include "util/Debug.h"

namespace zel {

ZELQRCode::ZELQRCode(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    setType(WidgetType::QRCode);
}

ZELQRCode::~ZELQRCode() {
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
}

void ZELQRCode::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    update(variable->toStr(0));
}

void ZELQRCode::setMainArg(int x, int y, int w, int h, int lightColor, int darkColor, const char* text) {
    if (getObj()) {
        setSize(w, h);
        return;
    }
    // The code is square and takes the longer side: 120 x 80 gives 120 pixels.
    int size = w > h ? w : h;
    if (size <= 0) size = 100;
    ZELWidget* parent = getParentWidget();
    lv_color_t dark;
    lv_color_t light;
    // Setting the top byte makes the colour opaque whatever the caller passed there: 0x0000FF
    // becomes 0xFF0000FF.
    dark.full = static_cast<uint32_t>(darkColor) | 0xFF000000u;
    light.full = static_cast<uint32_t>(lightColor) | 0xFF000000u;
    lv_obj_t* o = lv_qrcode_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act(),
                                   static_cast<lv_coord_t>(size), dark, light);
    if (!o) {
        ZLOG(2, "QR code [%s]: no code of %d pixels", getId().c_str(), size);
        return;
    }
    setObj(o);
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    // A text kept by an earlier update does not carry over: the new code starts with the text
    // given here.
    text_.clear();
    setPos(x, y);
    if (!text) text = "";
    update(text, static_cast<int>(std::strlen(text)));
}

lv_res_t ZELQRCode::update(const void* data, int length) {
    if (length < 0 || (!data && length > 0)) {
        ZLOG(2, "QR code [%s]: %d bytes refused", getId().c_str(), length);
        return LV_RES_INV;
    }
    const char* bytes = static_cast<const char*>(data);
    // The search for the zero stops at `length`, so unterminated data is not read past its end.
    // For the five bytes "ab", zero, "cd" the kept text is "ab", and that is what a later setSize
    // encodes.
    text_.assign(bytes ? bytes : "", bytes ? strnlen(bytes, static_cast<size_t>(length)) : 0);
    if (!getObj()) return LV_RES_INV;
    return lv_qrcode_update(getObj(), data, static_cast<uint32_t>(length));
}

lv_res_t ZELQRCode::update(const std::string& text) {
    // setSize passes text_ itself, which needs no copy.
    if (&text != &text_) text_ = text;
    if (!getObj()) return LV_RES_INV;
    return lv_qrcode_update(getObj(), text_.data(), static_cast<uint32_t>(text_.size()));
}

ZELQRCode* ZELQRCode::setSize(int w, int h) {
    ZELWidget::setSize(w, h);
    lv_obj_t* o = getObj();
    if (!o) return this;
    // LVGL's image header holds width and height in 11 bits each, so 2047 is the largest side.
    if (w <= 0 || h <= 0 || w > 2047 || h > 2047) {
        ZLOG(2, "QR code [%s]: size %d x %d refused", getId().c_str(), w, h);
        return this;
    }
    lv_img_dsc_t* img = lv_canvas_get_img(o);
    if (!img) return this;
    // One bit a pixel plus the two palette words.
    const size_t bytes = static_cast<size_t>(h) * static_cast<size_t>(w / 8 + 1) + 8;
    // The result goes into a local first: when memory runs out the old block is still valid and
    // the canvas goes on using it.
    void* buf = lv_mem_realloc(const_cast<uint8_t*>(img->data), bytes);
    if (!buf) {
        ZLOG(2, "QR code [%s]: out of memory for %d x %d", getId().c_str(), w, h);
        return this;
    }
    // The block may have moved, so the old address must not be used after this point.
    img->data = static_cast<const uint8_t*>(buf);
    lv_canvas_set_buffer(o, buf, static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h), LV_IMG_CF_INDEXED_1BIT);
    // The old rows do not fit the new stride: the encoding clears the whole
    // buffer first, also when the text does not fit the new size.
    update(text_);
    return this;
}

ZELQRCode* ZELQRCode::setWidth(int /*w*/) { return this; }
ZELQRCode* ZELQRCode::setHeight(int /*h*/) { return this; }

}  // namespace zel
