#pragma once
// The drawing calls the canvas widget makes into its buffer, reached through
// one table so that tests can put recorders in their place and read the
// descriptors the widget chose. The table starts with the layer's own
// calls. User-interface thread only.
#include "lvgl.h"

namespace zel {
namespace widgets {
namespace internal {

struct CanvasDrawCalls {
    void (*rect)(lv_obj_t*, lv_coord_t, lv_coord_t, lv_coord_t, lv_coord_t, const lv_draw_rect_dsc_t*);
    void (*text)(lv_obj_t*, lv_coord_t, lv_coord_t, lv_coord_t, lv_draw_label_dsc_t*, const char*);
    void (*img)(lv_obj_t*, lv_coord_t, lv_coord_t, const void*, const lv_draw_img_dsc_t*);
    void (*line)(lv_obj_t*, const lv_point_t[], uint32_t, const lv_draw_line_dsc_t*);
    void (*polygon)(lv_obj_t*, const lv_point_t[], uint32_t, const lv_draw_rect_dsc_t*);
    void (*arc)(lv_obj_t*, lv_coord_t, lv_coord_t, lv_coord_t, int32_t, int32_t, const lv_draw_arc_dsc_t*);
    void (*transform)(lv_obj_t*, lv_img_dsc_t*, int16_t, uint16_t, lv_coord_t, lv_coord_t, int32_t, int32_t, bool);
    void (*blurHor)(lv_obj_t*, const lv_area_t*, uint16_t);
    void (*blurVer)(lv_obj_t*, const lv_area_t*, uint16_t);
};

// The table in use.
CanvasDrawCalls& canvasDrawCalls();
// The layer's own calls.
CanvasDrawCalls layerCanvasDrawCalls();

}  // namespace internal
}  // namespace widgets
}  // namespace zel
