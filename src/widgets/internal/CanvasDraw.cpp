/*
 * Holds the canvas drawing table, filled with the layer's functions on first use and shared by
 * reference.
 */
#include "widgets/internal/CanvasDraw.h"

namespace zel {
namespace widgets {
namespace internal {

CanvasDrawCalls layerCanvasDrawCalls() {
    // Filled by position: blurHor and blurVer share a signature, so swapping them would still
    // compile.
    return CanvasDrawCalls{lv_canvas_draw_rect,    lv_canvas_draw_text, lv_canvas_draw_img,
                           lv_canvas_draw_line,    lv_canvas_draw_polygon, lv_canvas_draw_arc,
                           lv_canvas_transform,    lv_canvas_blur_hor,  lv_canvas_blur_ver};
}

CanvasDrawCalls& canvasDrawCalls() {
    static CanvasDrawCalls calls = layerCanvasDrawCalls();
    return calls;
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
