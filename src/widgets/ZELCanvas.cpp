/*
 * Draws into an LVGL canvas object behind one gate: the drawing, pixel, fill and blur calls ask
 * hasBuffer first and do nothing until setBuffer or setMainArg has given the canvas pixels. cp_
 * holds the own pixel memory, the pen and the free-drawing switch from constructor to destructor.
 * The overloads taking coordinate pairs build point arrays and end in the point form, which passes
 * the work on through canvasDrawCalls(). Pointer input arrives in lvCanvasPressing and takes the
 * same drawLine path.
 */
#include "widgets/ZELCanvas.h"

#include <cstddef>
#include <vector>

#include "base/AppRuntime.h"
#include "util/Debug.h"
#include "widgets/internal/CanvasDraw.h"
#include "zel_lvgl_ext.h"

namespace zel {

using widgets::internal::canvasDrawCalls;

namespace {

// Replaces whatever alpha the caller gave: 0x00FF0000 and 0x80FF0000 both become 0xFFFF0000.
lv_color_t canvasOpaqueColour(uint32_t argb) {
    lv_color_t c;
    c.full = argb | 0xFF000000u;
    return c;
}

// Pairs x, y as points; none for a negative count or no array.
std::vector<lv_point_t> canvasPointsOfPairs(const int* xy, int count) {
    std::vector<lv_point_t> pts;
    if (xy == nullptr || count <= 0) return pts;
    pts.resize(static_cast<size_t>(count));
    // Point i takes elements 2i and 2i + 1, so xy must hold 2 * count integers: 1, 2, 3, 4 with
    // count 2 gives (1, 2) and (3, 4).
    for (int i = 0; i < count; ++i) {
        pts[static_cast<size_t>(i)].x = xy[2 * i];
        pts[static_cast<size_t>(i)].y = xy[2 * i + 1];
    }
    return pts;
}

}  // namespace

ZELCanvas::ZELCanvas(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), cp_(new ZELCanvasPrivate()) {
    setType(WidgetType::Canvas);
    // The init call fills the whole descriptor with LVGL's defaults, so the pen's colour and width
    // have to be set after it.
    lv_draw_line_dsc_init(&cp_->pen);
    cp_->pen.color.full = 0x00FF0000u;
    cp_->pen.width = 2;
    lv_obj_t* o = lv_canvas_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    // The base callbacks below are registered without user data, so the object itself carries the
    // pointer back to this widget.
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(o, &ZELCanvas::lvCanvasPressing, LV_EVENT_PRESSING, this);
    // LVGL builds its canvas on the image object, which is not clickable by default; without the
    // flag no pointer press would reach the callbacks.
    addFlag(LV_OBJ_FLAG_CLICKABLE);
}

ZELCanvas::~ZELCanvas() {
    lv_obj_t* o = getObj();
    // The object may be gone already, for example deleted with its parent; then there is nothing
    // to unhook and only the memory is freed.
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
        lv_obj_remove_event_cb(o, &ZELCanvas::lvCanvasPressing);
        // The object outlives this body by a little: it must not show freed memory.
        if (cp_->ownBuffer) {
            lv_img_dsc_t* img = lv_canvas_get_img(o);
            // Compared first, because a caller's buffer may be the one on show and is not ours to
            // detach.
            if (img && img->data == cp_->ownBuffer) {
                img->data = nullptr;
                img->data_size = 0;
            }
        }
    }
    lv_mem_free(cp_->ownBuffer);
    delete cp_;
    cp_ = nullptr;
}

bool ZELCanvas::hasBuffer() const {
    lv_obj_t* o = getObj();
    if (!o) return false;
    // Asks LVGL's image descriptor and not ownBuffer, so a caller's buffer counts as well.
    const lv_img_dsc_t* img = lv_canvas_get_img(o);
    return img && img->data;
}

// The order matters: filling and drawing do nothing without a buffer, and a fill after the image
// would cover it. If the buffer cannot be made, the canvas is still placed and sized but stays
// empty.
void ZELCanvas::setMainArg(int x, int y, int w, int h, int bgColor, int bgOpa, std::string img) {
    setPos(x, y);
    setSize(w, h);
    setBuffer(nullptr, w, h, LV_IMG_CF_TRUE_COLOR_ALPHA);
    fillBg(static_cast<unsigned int>(bgColor), bgOpa);
    if (!img.empty()) drawImage(0, 0, img.c_str(), nullptr);
}

ZELCanvas* ZELCanvas::setBuffer(void* buffer, int w, int h, int cf) {
    lv_obj_t* o = getObj();
    if (!o) return this;
    // Only the pointer on show changes here. An earlier own buffer stays allocated until the next
    // call with null or the destructor.
    if (buffer) {
        lv_canvas_set_buffer(o, buffer, static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h),
                             static_cast<lv_img_cf_t>(static_cast<uint8_t>(cf)));
        return this;
    }
    // The canvas must not keep showing the buffer about to be freed.
    lv_img_dsc_t* img = lv_canvas_get_img(o);
    if (cp_->ownBuffer && img && img->data == cp_->ownBuffer) {
        img->data = nullptr;
        img->data_size = 0;
    }
    lv_mem_free(cp_->ownBuffer);
    cp_->ownBuffer = nullptr;
    // Checked after the old buffer is released, so a refused size leaves the canvas blank and not
    // showing its old picture. LVGL's image header keeps width and height in 11-bit fields, hence
    // the limit of 2047.
    if (w <= 0 || h <= 0 || w > 2047 || h > 2047) {
        ZLOG(2, "canvas [%s]: no buffer for %d x %d pixels (1 to 2047 a side)", getId().c_str(), w, h);
        return this;
    }
    // Four bytes a pixel whatever cf is, so 800 x 480 takes 1,536,000 bytes. The contents are not
    // cleared here; setMainArg fills them next.
    void* own = lv_mem_alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    if (!own) {
        ZLOG(2, "canvas [%s]: out of memory for a %d x %d buffer", getId().c_str(), w, h);
        return this;
    }
    cp_->ownBuffer = own;
    lv_canvas_set_buffer(o, own, static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h),
                         static_cast<lv_img_cf_t>(static_cast<uint8_t>(cf)));
    return this;
}

ZELCanvas* ZELCanvas::setBgImg(const char* src, int /*unused*/) { return drawImage(0, 0, src, nullptr); }

ZELCanvas* ZELCanvas::setPixelColor(int x, int y, int color) {
    if (hasBuffer())
        lv_canvas_set_px_color(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                               canvasOpaqueColour(static_cast<uint32_t>(color)));
    return this;
}

ZELCanvas* ZELCanvas::setPixelOpa(int x, int y, int opa) {
    if (hasBuffer())
        lv_canvas_set_px_opa(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                             static_cast<lv_opa_t>(opa));
    return this;
}

ZELCanvas* ZELCanvas::setPalette(int index, int color) {
    if (hasBuffer())
        lv_canvas_set_palette(getObj(), static_cast<uint8_t>(index), canvasOpaqueColour(static_cast<uint32_t>(color)));
    return this;
}

uint32_t ZELCanvas::getPixelColor(int x, int y) {
    if (!hasBuffer()) return 0;
    return lv_canvas_get_px(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y)).full;
}

// The descriptor exists even when the canvas has no buffer, so callers must check its data
// pointer.
LvImgDsc* ZELCanvas::getImage() {
    lv_obj_t* o = getObj();
    return o ? static_cast<LvImgDsc*>(lv_canvas_get_img(o)) : nullptr;
}

// Only whole factors fit this form: angle 45 and zoom 2 are passed on as 450 and 512. Both are
// narrowed to 16 bits, so zoom has to stay below 256.
ZELCanvas* ZELCanvas::transform(LvImgDsc* img, int angle, int zoom, int offsetX, int offsetY, int pivotX,
                                int pivotY, bool antialias) {
    if (hasBuffer())
        canvasDrawCalls().transform(getObj(), img, static_cast<int16_t>(angle * 10), static_cast<uint16_t>(zoom * 256),
                                    static_cast<lv_coord_t>(offsetX), static_cast<lv_coord_t>(offsetY), pivotX,
                                    pivotY, antialias);
    return this;
}

// Fractions survive down to the units passed on: angle 12.5 gives 125 and zoom 1.5 gives 384.
ZELCanvas* ZELCanvas::transform(LvImgDsc* img, float angle, float zoom, int offsetX, int offsetY, int pivotX,
                                int pivotY, bool antialias) {
    if (hasBuffer())
        canvasDrawCalls().transform(getObj(), img, static_cast<int16_t>(angle * 10.0f),
                                    static_cast<uint16_t>(zoom * 256.0f), static_cast<lv_coord_t>(offsetX),
                                    static_cast<lv_coord_t>(offsetY), pivotX, pivotY, antialias);
    return this;
}

// The area is reinterpreted and not converted, so LvArea must keep the same layout as lv_area_t.
// The point arrays of drawLine and drawPolygon rely on the same match.
ZELCanvas* ZELCanvas::blurHor(const LvArea* area, int radius) {
    if (hasBuffer())
        canvasDrawCalls().blurHor(getObj(), reinterpret_cast<const lv_area_t*>(area), static_cast<uint16_t>(radius));
    return this;
}

ZELCanvas* ZELCanvas::blurVer(const LvArea* area, int radius) {
    if (hasBuffer())
        canvasDrawCalls().blurVer(getObj(), reinterpret_cast<const lv_area_t*>(area), static_cast<uint16_t>(radius));
    return this;
}

// The colour's own alpha byte is dropped, so transparency comes from opa alone.
ZELCanvas* ZELCanvas::fillBg(unsigned int color, int opa) {
    if (hasBuffer()) lv_canvas_fill_bg(getObj(), canvasOpaqueColour(color), static_cast<lv_opa_t>(opa));
    return this;
}

ZELCanvas* ZELCanvas::fillBg(LvColor* color, int opa) {
    if (!color) return this;
    return fillBg(color->full, opa);
}

ZELCanvas* ZELCanvas::drawRect(int x, int y, int w, int h, const LvDrawRectDsc* dsc) {
    if (!hasBuffer()) return this;
    lv_draw_rect_dsc_t def;
    if (!dsc) {
        lv_draw_rect_dsc_init(&def);
        def.radius = 0;
        def.bg_opa = LV_OPA_TRANSP;
        def.border_color.full = 0xFF000000u;
        def.border_width = 2;
    }
    canvasDrawCalls().rect(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                           static_cast<lv_coord_t>(w), static_cast<lv_coord_t>(h), dsc ? dsc : &def);
    return this;
}

ZELCanvas* ZELCanvas::drawText(int x, int y, int maxWidth, LvDrawLabelDsc* dsc, const char* text) {
    if (!hasBuffer()) return this;
    lv_draw_label_dsc_t def;
    if (!dsc) {
        lv_draw_label_dsc_init(&def);
        def.color.full = 0xFF000000u;
        IRuntime* rt = zel::getRuntime();
        if (void* f = rt ? rt->getAppDefaultFnt() : nullptr) def.font = static_cast<const lv_font_t*>(f);
    }
    canvasDrawCalls().text(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                           static_cast<lv_coord_t>(maxWidth == 0 ? 100 : maxWidth),
                           dsc ? static_cast<lv_draw_label_dsc_t*>(dsc) : &def, text);
    return this;
}

ZELCanvas* ZELCanvas::drawImage(int x, int y, const void* src, const LvDrawImgDsc* dsc) {
    if (!hasBuffer()) return this;
    lv_draw_img_dsc_t def;
    if (!dsc) lv_draw_img_dsc_init(&def);
    canvasDrawCalls().img(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y), src,
                          dsc ? static_cast<const lv_draw_img_dsc_t*>(dsc) : &def);
    return this;
}

ZELCanvas* ZELCanvas::drawLine(const LvPoint* points, int count, const LvDrawLineDsc* dsc) {
    if (!hasBuffer() || !points || count <= 0) return this;
    lv_draw_line_dsc_t def;
    if (!dsc) {
        lv_draw_line_dsc_init(&def);
        def.color.full = 0xFF000000u;
        def.width = 2;
    }
    canvasDrawCalls().line(getObj(), reinterpret_cast<const lv_point_t*>(points), static_cast<uint32_t>(count),
                           dsc ? static_cast<const lv_draw_line_dsc_t*>(dsc) : &def);
    return this;
}

ZELCanvas* ZELCanvas::drawLine(int* xy, int count, const LvDrawLineDsc* dsc) {
    const std::vector<lv_point_t> pts = canvasPointsOfPairs(xy, count);
    if (pts.empty()) return this;
    return drawLine(reinterpret_cast<const LvPoint*>(pts.data()), count, dsc);
}

// Builds the two ends as a point array to share the buffer check and the default stroke of the
// point form.
ZELCanvas* ZELCanvas::drawLine(int x1, int y1, int x2, int y2, const LvDrawLineDsc* dsc) {
    const LvPoint pts[2] = {{x1, y1}, {x2, y2}};
    return drawLine(pts, 2, dsc);
}

ZELCanvas* ZELCanvas::drawPolygon(const LvPoint* points, int count, const LvDrawRectDsc* dsc) {
    if (!hasBuffer() || !points || count <= 0) return this;
    lv_draw_rect_dsc_t def;
    if (!dsc) {
        lv_draw_rect_dsc_init(&def);
        def.bg_opa = LV_OPA_COVER;
        def.radius = 0;
    }
    canvasDrawCalls().polygon(getObj(), reinterpret_cast<const lv_point_t*>(points), static_cast<uint32_t>(count),
                              dsc ? static_cast<const lv_draw_rect_dsc_t*>(dsc) : &def);
    return this;
}

ZELCanvas* ZELCanvas::drawPolygon(int* xy, int count, const LvDrawRectDsc* dsc) {
    const std::vector<lv_point_t> pts = canvasPointsOfPairs(xy, count);
    if (pts.empty()) return this;
    return drawPolygon(reinterpret_cast<const LvPoint*>(pts.data()), count, dsc);
}

ZELCanvas* ZELCanvas::drawArc(int x, int y, int r, int startAngle, int endAngle, const LvDrawArcDsc* dsc) {
    if (!hasBuffer()) return this;
    lv_draw_arc_dsc_t def;
    if (!dsc) {
        lv_draw_arc_dsc_init(&def);
        def.color.full = 0xFF000000u;
        def.width = 2;
    }
    canvasDrawCalls().arc(getObj(), static_cast<lv_coord_t>(x), static_cast<lv_coord_t>(y),
                          static_cast<lv_coord_t>(r), startAngle, endAngle,
                          dsc ? static_cast<const lv_draw_arc_dsc_t*>(dsc) : &def);
    return this;
}

// The pressing callback stays registered all the time and looks at this flag, so a switch takes
// effect with the next press event.
ZELCanvas* ZELCanvas::setFreeDraw(bool on) {
    cp_->freeDraw = on;
    return this;
}

void ZELCanvas::lvCanvasPressing(lv_event_t* e) {
    auto* canvas = static_cast<ZELCanvas*>(lv_event_get_user_data(e));
    lv_indev_t* indev = lv_indev_get_act();
    // Keypads and encoders can send press events as well but have no position to draw from.
    if (!canvas || !indev || lv_indev_get_type(indev) != LV_INDEV_TYPE_POINTER || !canvas->cp_->freeDraw) return;
    lv_point_t p;
    lv_point_t q;
    lv_indev_get_point(indev, &p);
    lv_indev_get_last_raw_point(indev, &q);
    // LVGL repeats the pressing event while the pointer is held, so a pointer at rest would
    // otherwise draw zero-length segments.
    if (p.x == q.x && p.y == q.y) return;
    lv_area_t a;
    // Pointer positions are screen coordinates and the canvas draws from its own corner: with the
    // canvas at (100, 50), a move from (110, 60) to (115, 62) is drawn from (10, 10) to (15, 12).
    lv_obj_get_coords(canvas->getObj(), &a);
    const int x1 = a.x1;
    const int y1 = a.y1;
    if (q.x < x1 || q.y < y1 || p.x - x1 > canvas->getWidth() || p.y - y1 > canvas->getHeight()) return;
    canvas->drawLine(q.x - x1, q.y - y1, p.x - x1, p.y - y1, &canvas->cp_->pen);
}

}  // namespace zel
