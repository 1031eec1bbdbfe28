/*
 * Proves at compile time that the draw descriptors share the graphics layer's memory layout, then
 * gives each one its starting values. The layout matters because the layer reads these structs as
 * its own C records. Each default constructor zeroes the base record and then assigns its
 * defaults, and the pointer constructors delegate to it, so a default is changed in one place. A
 * caller starts from such a descriptor and sets only the fields it needs.
 */
#include "widgets/LvDrawDsc.h"

#include <cstddef>
#include <cstring>

namespace zel {

// Passed to the layer as its own records: no field may move.
#define ZEL_SAME_FIELD(Ours, Theirs, field) \
    static_assert(offsetof(Ours, field) == offsetof(Theirs, field), #Ours "::" #field)
// The size check catches a field or a virtual function added to a struct; the offsets also catch a
// redeclared field that would hide the layer's own. Bit-fields such as border_side and border_post
// are not listed because offsetof cannot be applied to them.
static_assert(sizeof(LvDrawRectDsc) == sizeof(lv_draw_rect_dsc_t), "LvDrawRectDsc");
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, radius);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, blend_mode);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_opa);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_color);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_grad);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_src);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_symbol_font);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_recolor);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_opa);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_recolor_opa);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, bg_img_tiled);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, border_color);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, border_width);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, border_opa);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, outline_color);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, outline_width);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, outline_pad);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, outline_opa);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_color);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_width);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_ofs_x);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_ofs_y);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_spread);
ZEL_SAME_FIELD(LvDrawRectDsc, lv_draw_rect_dsc_t, shadow_opa);
static_assert(sizeof(LvDrawArcDsc) == sizeof(lv_draw_arc_dsc_t), "LvDrawArcDsc");
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, color);
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, width);
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, start_angle);
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, end_angle);
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, img_src);
ZEL_SAME_FIELD(LvDrawArcDsc, lv_draw_arc_dsc_t, opa);
static_assert(sizeof(LvDrawLineDsc) == sizeof(lv_draw_line_dsc_t), "LvDrawLineDsc");
ZEL_SAME_FIELD(LvDrawLineDsc, lv_draw_line_dsc_t, color);
ZEL_SAME_FIELD(LvDrawLineDsc, lv_draw_line_dsc_t, width);
ZEL_SAME_FIELD(LvDrawLineDsc, lv_draw_line_dsc_t, dash_width);
ZEL_SAME_FIELD(LvDrawLineDsc, lv_draw_line_dsc_t, dash_gap);
ZEL_SAME_FIELD(LvDrawLineDsc, lv_draw_line_dsc_t, opa);
static_assert(sizeof(LvDrawLabelDsc) == sizeof(lv_draw_label_dsc_t), "LvDrawLabelDsc");
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, font);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, sel_start);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, sel_end);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, color);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, sel_color);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, sel_bg_color);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, line_space);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, letter_space);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, ofs_x);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, ofs_y);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, opa);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, bidi_dir);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, align);
ZEL_SAME_FIELD(LvDrawLabelDsc, lv_draw_label_dsc_t, flag);
// These types have no constructors here and add no fields, so comparing the size is enough.
static_assert(sizeof(LvColor) == sizeof(lv_color_t), "LvColor");
static_assert(sizeof(LvImgDsc) == sizeof(lv_img_dsc_t), "LvImgDsc");
static_assert(sizeof(LvDrawImgDsc) == sizeof(lv_draw_img_dsc_t), "LvDrawImgDsc");
#undef ZEL_SAME_FIELD

namespace {
// Writes the colour as one integer, so the alpha byte is exactly what the caller gave. The layer's
// lv_color_make would set it to 0xFF instead.
lv_color_t word(uint32_t argb) {
    lv_color_t c;
    c.full = argb;
    return c;
}
}  // namespace

// A fresh descriptor draws nothing: the background is transparent, there is no image, and border,
// outline and shadow have width 0. Those three are already opaque, so giving one a width is enough
// to show it.
LvDrawRectDsc::LvDrawRectDsc() : lv_draw_rect_dsc_t() {
    radius = 0;
    blend_mode = LV_BLEND_MODE_NORMAL;
    bg_opa = LV_OPA_TRANSP;
    bg_color = word(0x00FFFFFF);
    // White at position 0 to black at 255, the two ends of the range. With the direction set to
    // none the stops are not used and bg_color fills the background; setting a direction brings
    // them in.
    bg_grad.stops[0].color = word(0x00FFFFFF);
    bg_grad.stops[0].frac = 0;
    bg_grad.stops[1].color = word(0x00000000);
    bg_grad.stops[1].frac = 255;
    bg_grad.stops_count = 2;
    bg_grad.dir = LV_GRAD_DIR_NONE;
    bg_grad.dither = LV_DITHER_NONE;
    bg_img_src = nullptr;
    // Only used when bg_img_src is a symbol text rather than an image, but this font must be
    // enabled in the layer's configuration for the program to link.
    bg_img_symbol_font = &lv_font_montserrat_14;
    bg_img_recolor = word(0);
    bg_img_opa = LV_OPA_COVER;
    // Recolouring at zero opacity leaves an image in its own colours.
    bg_img_recolor_opa = LV_OPA_TRANSP;
    bg_img_tiled = 0;
    border_color = word(0);
    border_width = 0;
    border_opa = LV_OPA_COVER;
    border_post = 0;
    border_side = LV_BORDER_SIDE_FULL;
    outline_color = word(0);
    outline_width = 0;
    outline_pad = 0;
    outline_opa = LV_OPA_COVER;
    shadow_color = word(0);
    shadow_width = 0;
    shadow_ofs_x = 0;
    shadow_ofs_y = 0;
    shadow_spread = 0;
    shadow_opa = LV_OPA_COVER;
}

LvDrawRectDsc::LvDrawRectDsc(void*) : LvDrawRectDsc() {}

// Equal start and end angles make an empty arc, so a caller has to set them before anything shows.
LvDrawArcDsc::LvDrawArcDsc() : lv_draw_arc_dsc_t() {
    color = word(0);
    width = 1;
    start_angle = 0;
    end_angle = 0;
    img_src = nullptr;
    opa = LV_OPA_COVER;
    // 0 is LV_BLEND_MODE_NORMAL, as in the rectangle descriptor.
    blend_mode = 0;
    rounded = 0;
}

LvDrawArcDsc::LvDrawArcDsc(void*) : LvDrawArcDsc() {}

LvDrawLineDsc::LvDrawLineDsc() : lv_draw_line_dsc_t() {
    color = word(0);
    width = 1;
    // The line is solid unless both the dash width and the gap are non-zero.
    dash_width = 0;
    dash_gap = 0;
    opa = LV_OPA_COVER;
    blend_mode = 0;
    round_start = 0;
    round_end = 0;
    raw_end = 0;
}

LvDrawLineDsc::LvDrawLineDsc(void*) : LvDrawLineDsc() {}

LvDrawLabelDsc::LvDrawLabelDsc() : lv_draw_label_dsc_t() {
    // Must come before the assignments below, which it would otherwise wipe out.
    std::memset(static_cast<lv_draw_label_dsc_t*>(this), 0, sizeof(lv_draw_label_dsc_t));
    opa = LV_OPA_COVER;
    sel_color = word(0x00FFFFFF);
}

// Cleared first: the bits past the blend mode are 0, not whatever the
// memory held.
LvDrawLabelDsc::LvDrawLabelDsc(void* f) : LvDrawLabelDsc() {
    // Only the pointer is stored, so the font must outlive the descriptor's use. The cast cannot
    // check that it really points to an lv_font_t.
    font = static_cast<const lv_font_t*>(f);
    // An equal start and end select no characters; the selection colours matter only once the
    // range is widened.
    sel_start = 0;
    sel_end = 0;
    color = word(0x00000000);
    sel_bg_color = word(0x000000FF);
}

}  // namespace zel
