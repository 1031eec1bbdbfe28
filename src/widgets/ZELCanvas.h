#pragma once
// A pixel buffer the page code draws on: rectangles, text, images, lines,
// polygons and arcs, fills, blurs and transforms. The canvas owns the buffer
// it allocates itself; a caller's buffer stays the caller's. Drawing, pixel
// and fill calls do nothing while the canvas has no buffer. With free
// drawing switched on, a pointer dragged over the canvas draws with the pen.
// Colours are 0xAARRGGBB words; the canvas makes them opaque (alpha 0xFF)
// where it passes a colour on. User-interface thread only.
#include <string>

#include "widgets/LvDrawDsc.h"
#include "widgets/LvTypes.h"
#include "widgets/ZELWidget.h"

namespace zel {

struct ZELCanvasPrivate {
    void* ownBuffer = nullptr;  // allocated with lv_mem_alloc, freed with lv_mem_free
    LvDrawLineDsc pen;          // what free drawing draws with
    bool freeDraw = false;
};

class ZELCanvas : public ZELWidget {
public:
    ZELCanvas(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    ~ZELCanvas() override;

    // Places and sizes the canvas, gives it an own buffer of w x h pixels
    // with alpha, fills it with bgColor at bgOpa and draws `img` (when not
    // empty) at (0, 0).
    void setMainArg(int x, int y, int w, int h, int bgColor, int bgOpa, std::string img);
    // A caller's buffer (kept by the caller; the own buffer stays), or with
    // null a new own buffer of w x h x 4 bytes. A size the canvas cannot
    // show (1..2047 a side) or a failed allocation leaves no buffer and logs
    // a warning.
    ZELCanvas* setBuffer(void* buffer, int w, int h, int cf);
    // Draws src at (0, 0); the integer is not used.
    virtual ZELCanvas* setBgImg(const char* src, int unused);

    ZELCanvas* setPixelColor(int x, int y, int color);
    ZELCanvas* setPixelOpa(int x, int y, int opa);
    ZELCanvas* setPalette(int index, int color);
    // 0xFFRRGGBB (0 outside the buffer or without one).
    uint32_t getPixelColor(int x, int y);
    LvImgDsc* getImage();
    // The own buffer; null while the canvas shows a caller's buffer only.
    void* getBuffer() const { return cp_->ownBuffer; }

    // angle in degrees, zoom as a factor; passed on as tenths of a degree
    // and 256ths (the float form truncated).
    ZELCanvas* transform(LvImgDsc* img, int angle, int zoom, int offsetX, int offsetY, int pivotX, int pivotY,
                         bool antialias);
    ZELCanvas* transform(LvImgDsc* img, float angle, float zoom, int offsetX, int offsetY, int pivotX, int pivotY,
                         bool antialias);
    ZELCanvas* blurHor(const LvArea* area, int radius);
    ZELCanvas* blurVer(const LvArea* area, int radius);
    ZELCanvas* fillBg(unsigned int color, int opa);
    ZELCanvas* fillBg(LvColor* color, int opa);

    // A null descriptor takes the canvas's default for the call: a black
    // two-pixel frame without fill (rect), black text in the application's
    // default font (text), the layer's image defaults (image), a black
    // two-pixel stroke (line, arc), a filled shape (polygon).
    ZELCanvas* drawRect(int x, int y, int w, int h, const LvDrawRectDsc* dsc);
    // maxWidth 0 wraps at 100 pixels.
    ZELCanvas* drawText(int x, int y, int maxWidth, LvDrawLabelDsc* dsc, const char* text);
    ZELCanvas* drawImage(int x, int y, const void* src, const LvDrawImgDsc* dsc);
    ZELCanvas* drawLine(const LvPoint* points, int count, const LvDrawLineDsc* dsc);
    // xy holds count pairs x, y.
    ZELCanvas* drawLine(int* xy, int count, const LvDrawLineDsc* dsc);
    ZELCanvas* drawLine(int x1, int y1, int x2, int y2, const LvDrawLineDsc* dsc);
    ZELCanvas* drawPolygon(const LvPoint* points, int count, const LvDrawRectDsc* dsc);
    ZELCanvas* drawPolygon(int* xy, int count, const LvDrawRectDsc* dsc);
    ZELCanvas* drawArc(int x, int y, int r, int startAngle, int endAngle, const LvDrawArcDsc* dsc);

    // Free drawing by touch: off at first. The pen is red, two pixels wide.
    ZELCanvas* setFreeDraw(bool on);
    bool isFreeDraw() const { return cp_->freeDraw; }
    LvDrawLineDsc* pen() { return &cp_->pen; }

    // The pressing callback: a segment from the pointer's previous point to
    // its current one, in canvas coordinates.
    static void lvCanvasPressing(lv_event_t* e);

private:
    bool hasBuffer() const;
    ZELCanvasPrivate* cp_;
};

}  // namespace zel
