#pragma once
// Draw descriptors handed to canvas drawing unchanged: each is the graphics
// layer's record with the system's own defaults (background opacity 0,
// colours with alpha byte 0). Both constructors give the defaults; the
// pointer of the second is ignored, except by the label descriptor, which
// takes it as its font.
#include "lvgl.h"

namespace zel {

struct LvDrawRectDsc : lv_draw_rect_dsc_t {
    LvDrawRectDsc();
    explicit LvDrawRectDsc(void* unused);
};

struct LvDrawArcDsc : lv_draw_arc_dsc_t {
    LvDrawArcDsc();
    explicit LvDrawArcDsc(void* unused);
};

struct LvDrawLineDsc : lv_draw_line_dsc_t {
    LvDrawLineDsc();
    explicit LvDrawLineDsc(void* unused);
};

struct LvDrawLabelDsc : lv_draw_label_dsc_t {
    // All zero but opacity 255 and selection colour 0x00FFFFFF; no font.
    LvDrawLabelDsc();
    // `font`, black text, white selection on blue, opacity 255.
    explicit LvDrawLabelDsc(void* font);
};

// The layer's colour word (0xAARRGGBB), image descriptor and image draw
// descriptor, under the names the widget interfaces use.
using LvColor = lv_color_t;
struct LvImgDsc : lv_img_dsc_t {};
struct LvDrawImgDsc : lv_draw_img_dsc_t {};

}  // namespace zel
