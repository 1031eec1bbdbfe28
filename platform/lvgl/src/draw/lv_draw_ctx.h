// The draw context and the drawing primitives' common ground: a cairo
// context over a buffer of screen pixels, the paint step every primitive
// goes through (clip, opacity, blend mode) and the one place where straight
// ARGB meets cairo's premultiplied form. Internal: no public header sees
// cairo.
#pragma once

#include "lv_internal.h"

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// Pixels are lv_color_t words (0xAARRGGBB) that cairo reads as ARGB32: the
// same bytes only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "lv_color_t words are cairo's ARGB32 on little-endian only");

struct _lv_draw_ctx_t {
    cairo_t* cr = nullptr;
    cairo_surface_t* surface = nullptr;
    lv_area_t buf_area{0, 0, -1, -1};  // the screen area the buffer holds
    lv_area_t clip{0, 0, -1, -1};      // drawing stays inside (screen coordinates)
};

namespace zel::lv::draw {

// A context over `px` (stride = width of `area`) showing screen area `area`:
// drawing uses screen coordinates. Released by the destructor.
class Canvas {
public:
    Canvas(uint32_t* px, const lv_area_t& area, cairo_format_t format = CAIRO_FORMAT_ARGB32);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool ok() const { return ctx_.cr != nullptr; }
    lv_draw_ctx_t* ctx() { return &ctx_; }

private:
    lv_draw_ctx_t ctx_;
};

// Opacity below this draws nothing; from kOpaCover on it covers.
constexpr lv_opa_t kOpaMin = 3;
constexpr lv_opa_t kOpaCover = 253;
inline bool visible(lv_opa_t opa) { return opa >= kOpaMin; }
inline double alphaOf(lv_opa_t opa) { return opa >= kOpaCover ? 1.0 : opa / 255.0; }
// a * b / 255, the way opacities combine.
inline lv_opa_t opaMix(lv_opa_t a, lv_opa_t b) {
    if (b >= kOpaCover) return a;
    if (a >= kOpaCover) return b;
    return static_cast<lv_opa_t>((static_cast<unsigned>(a) * b + 127) / 255);
}
// The colour's RGB at `opa` (its alpha byte is not an opacity).
void setSource(cairo_t* cr, lv_color_t c, lv_opa_t opa);
void addStop(cairo_pattern_t* pat, double offset, lv_color_t c, lv_opa_t opa);

// Every primitive paints through here: `draw` builds its shape and source
// on `cr` and fills or paints it; it lands inside the context's clip and
// `bounds` (the primitive's extent, screen coordinates) in blend mode
// `mode`. Nothing happens when the two do not meet.
void paint(lv_draw_ctx_t* ctx, lv_blend_mode_t mode, const lv_area_t& bounds,
           const std::function<void(cairo_t* cr)>& draw);

// A path of the box with arcs of radius `r` at its corners (r clamped to
// half the shorter side); x, y, w, h in pixel edges.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// The radius to use for `area`: at most half its shorter side.
lv_coord_t clampRadius(const lv_area_t& area, lv_coord_t radius);

// Copies a w x h block turned by `rot` quarter turns the way the display's
// screen turns to its panel (rot 1 and 3: the copy is h wide).
void copyTurned(const lv_disp_drv_t* drv, const uint32_t* src, const lv_area_t& area, uint32_t* dst,
                lv_area_t* turned);
// The panel area a screen area of `drv` lands on.
lv_area_t areaToPanel(const lv_disp_drv_t* drv, const lv_area_t& area);

// True when an installed mask may change pixels of `area`.
bool masksMeet(const lv_area_t& area);
// Multiplies the w x h alpha block `cov` (stride bytes a row) over `area`
// by the coverage of every installed mask, in slot order.
void maskCoverage(const lv_area_t& area, uint8_t* cov, int stride);

// One box-blur pass of radius `r` along the rows (hor) or the columns of a
// w x h block of `channels` interleaved byte channels (1: A8, 4: ARGB32),
// each channel on its own; the block's edge pixels repeat outwards.
void boxBlur(uint8_t* data, int w, int h, int stride, int channels, int r, bool hor);

// The shadow of a rectangle descriptor around `coords` (drawn before its
// background). Only what meets the clip is rendered.
void drawShadow(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords);
// Pixels of the largest shadow scratch surface made since the last reset
// (a test hook: the cost follows the area drawn, not the shadow's size).
size_t shadowScratchPeak();
void shadowScratchReset();

// An image source (file, descriptor; symbols are text) drawn with its
// top-left at coords.x1/y1 at its own size, turned and zoomed about
// `dsc->pivot` (relative to that corner).
void drawImage(lv_draw_ctx_t* ctx, const lv_draw_img_dsc_t* dsc, const lv_area_t& coords, const void* src);
// The background image of a rectangle descriptor over `coords`.
void drawBgImage(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords);

// Text in `coords`: lines broken at its width (none with the EXPAND flag),
// each aligned in it, shifted by ofs_x / ofs_y; recolour commands,
// selection and decorations as the descriptor says. A NULL font is the
// default font; a NULL or empty text draws nothing.
void drawLabel(lv_draw_ctx_t* ctx, const lv_draw_label_dsc_t* dsc, const lv_area_t& coords, const char* text);

// A polyline through `n` points (pixel coordinates) stroked as one path;
// fewer than 2 points or a width below 1 draw nothing.
void drawPolyline(lv_draw_ctx_t* ctx, const lv_draw_line_dsc_t* dsc, const lv_point_t* points, uint32_t n);
// An arc about `center` with outer radius `radius`, its width growing
// inwards, from `start` to `end` degrees (0 at the right, clockwise; an end
// below the start runs on through 360).
void drawArc(lv_draw_ctx_t* ctx, const lv_draw_arc_dsc_t* dsc, lv_point_t center, lv_coord_t radius, uint16_t start,
             uint16_t end);
// A polygon filled with the descriptor's background colour or gradient
// (non-zero winding); fewer than 3 points draw nothing.
void drawPolygon(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_point_t* points, uint32_t n);
// The source of a picture (file or descriptor) as a premultiplied surface
// kept alive by `hold`; nullptr when there is none.
cairo_surface_t* pictureSource(const void* src, std::shared_ptr<void>* hold);

// An object's zoom and turn (transform_zoom, transform_angle about its
// pivot) as a matrix from its own drawing to what holds it; false when it
// has neither.
bool objMatrix(const lv_obj_t* obj, cairo_matrix_t* m);
// The bounding box of an area (inclusive pixels) taken through `m`.
lv_area_t mapArea(const cairo_matrix_t& m, const lv_area_t& a);
// Draws what `drawInto` draws (in the untransformed frame, into a scratch
// layer) through `m` onto `ctx`, rendering only the part of the layer,
// within `bounds`, that lands inside the context's clip `clip`.
void paintLayer(lv_draw_ctx_t* ctx, const cairo_matrix_t& m, const lv_area_t& clip, const lv_area_t& bounds,
                const std::function<void(lv_draw_ctx_t* layer, const lv_area_t& layerClip)>& drawInto);

}  // namespace zel::lv::draw

namespace zel::lv {

// A piece of a class's drawing between DRAW_PART_BEGIN and DRAW_PART_END:
// `draw` runs with the descriptors as the handlers left them, unless one
// deleted obj. False when obj went (its caller stops drawing).
template <typename Draw>
bool drawPart(lv_obj_t* obj, lv_obj_draw_part_dsc_t* pd, Draw draw) {
    ObjRef ref(obj);
    lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, pd);
    if (!ref.usable()) return false;
    draw();
    lv_event_send(obj, LV_EVENT_DRAW_PART_END, pd);
    return ref.usable();
}

}  // namespace zel::lv
