/*
 * Graphics layer: draw descriptors, the draw-part event records and the
 * draw-mask list. Included by lvgl.h; valid C99 and C++. User-interface
 * thread only.
 *
 * The descriptor layouts are fixed (32-bit colours and coordinates): the
 * widget library's records mirror them field for field. On x86-64 and
 * AArch64 (offsets in bytes):
 *   lv_draw_rect_dsc_t  112: radius 0, blend_mode 4, bg_opa 5, bg_color 8,
 *       bg_grad 12 (stops 12/16 and 20/24, stops_count 28, dir:3 and
 *       dither:3 in byte 29), bg_img_src 32, bg_img_symbol_font 40,
 *       bg_img_recolor 48, bg_img_opa 52, bg_img_recolor_opa 53,
 *       bg_img_tiled 54, border_color 56, border_width 60, border_opa 64,
 *       border_post:1 and border_side:5 in byte 65, outline_color 68,
 *       outline_width 72, outline_pad 76, outline_opa 80, shadow_color 84,
 *       shadow_width 88, shadow_ofs_x 92, shadow_ofs_y 96, shadow_spread 100,
 *       shadow_opa 104.
 *   lv_draw_label_dsc_t 56: font 0, sel_start 8, sel_end 12, color 16,
 *       sel_color 20, sel_bg_color 24, line_space 28, letter_space 32,
 *       ofs_x 36, ofs_y 40, opa 44, bidi_dir 45, align 46, flag 47, decor:3
 *       and blend_mode:3 in byte 48.
 *   lv_draw_line_dsc_t  20: color 0, width 4, dash_width 8, dash_gap 12,
 *       opa 16, blend_mode:2, round_start:1, round_end:1, raw_end:1 in byte 17.
 *   lv_draw_arc_dsc_t   32: color 0, width 4, start_angle 8, end_angle 10,
 *       img_src 16, opa 24, blend_mode:2 and rounded:1 in byte 25.
 *   lv_draw_img_dsc_t   28: angle 0 (int16, 0.1 degree), zoom 2 (uint16,
 *       256 = 1:1), pivot 4, recolor 12, recolor_opa 16, opa 17,
 *       blend_mode:4 in byte 18, frame_id 20, antialias:1 in byte 24.
 * On 32-bit ARM pointers take 4 bytes: lv_draw_rect_dsc_t is 100
 *   (bg_img_symbol_font 36, bg_img_recolor 40, and all after it 4 bytes
 *   earlier), lv_draw_label_dsc_t 48 (every field after font 4 bytes
 *   earlier), lv_draw_arc_dsc_t 20 (img_src 12, opa 16) and the image
 *   descriptor 12 (data 8); the line and image draw descriptors are as above.
 * Bit fields fill their byte from the least significant bit, in order.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_DRAW_H
#define ZEL_LV_DRAW_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- descriptors */

#define LV_GRADIENT_MAX_STOPS 2

typedef struct {
    lv_color_t color;
    uint8_t frac; /* 0..255 along the gradient */
} lv_gradient_stop_t;

typedef uint8_t lv_dither_mode_t;
enum {
    LV_DITHER_NONE = 0,
    LV_DITHER_ORDERED = 1,
    LV_DITHER_ERR_DIFF = 2
};

typedef struct {
    lv_gradient_stop_t stops[LV_GRADIENT_MAX_STOPS];
    uint8_t stops_count;
    uint32_t dir : 3;    /* lv_grad_dir_t */
    uint32_t dither : 3; /* lv_dither_mode_t */
} lv_grad_dsc_t;

typedef struct {
    lv_coord_t radius;
    lv_blend_mode_t blend_mode;
    lv_opa_t bg_opa;
    lv_color_t bg_color;
    lv_grad_dsc_t bg_grad;
    const void * bg_img_src;
    const void * bg_img_symbol_font;
    lv_color_t bg_img_recolor;
    lv_opa_t bg_img_opa;
    lv_opa_t bg_img_recolor_opa;
    uint8_t bg_img_tiled;
    lv_color_t border_color;
    lv_coord_t border_width;
    lv_opa_t border_opa;
    uint32_t border_post : 1;
    uint32_t border_side : 5; /* lv_border_side_t */
    lv_color_t outline_color;
    lv_coord_t outline_width;
    lv_coord_t outline_pad;
    lv_opa_t outline_opa;
    lv_color_t shadow_color;
    lv_coord_t shadow_width;
    lv_coord_t shadow_ofs_x;
    lv_coord_t shadow_ofs_y;
    lv_coord_t shadow_spread;
    lv_opa_t shadow_opa;
} lv_draw_rect_dsc_t;

/* sel_start/sel_end of a label descriptor without a selection. */
#define LV_DRAW_LABEL_NO_TXT_SEL (0xFFFF)

typedef struct {
    const lv_font_t * font;
    uint32_t sel_start;
    uint32_t sel_end;
    lv_color_t color;
    lv_color_t sel_color;
    lv_color_t sel_bg_color;
    lv_coord_t line_space;
    lv_coord_t letter_space;
    lv_coord_t ofs_x;
    lv_coord_t ofs_y;
    lv_opa_t opa;
    lv_base_dir_t bidi_dir;
    lv_text_align_t align;
    lv_text_flag_t flag;
    uint32_t decor : 3;      /* lv_text_decor_t */
    uint32_t blend_mode : 3; /* lv_blend_mode_t */
} lv_draw_label_dsc_t;

typedef struct {
    lv_color_t color;
    lv_coord_t width;
    lv_coord_t dash_width;
    lv_coord_t dash_gap;
    lv_opa_t opa;
    uint32_t blend_mode : 2;
    uint32_t round_start : 1;
    uint32_t round_end : 1;
    uint32_t raw_end : 1; /* no end-point correction */
} lv_draw_line_dsc_t;

typedef struct {
    lv_color_t color;
    lv_coord_t width;
    uint16_t start_angle;
    uint16_t end_angle;
    const void * img_src;
    lv_opa_t opa;
    uint32_t blend_mode : 2;
    uint32_t rounded : 1;
} lv_draw_arc_dsc_t;

typedef struct {
    int16_t angle;  /* 0.1 degree */
    uint16_t zoom;  /* 256: unscaled */
    lv_point_t pivot;
    lv_color_t recolor;
    lv_opa_t recolor_opa;
    lv_opa_t opa;
    uint32_t blend_mode : 4;
    int32_t frame_id;
    uint32_t antialias : 1;
} lv_draw_img_dsc_t;

/* The defaults: opaque white background with a white-to-black gradient of
 * two stops (direction none), black border, outline and shadow, every
 * opacity COVER, all sides, LV_FONT_DEFAULT for symbols, widths 0. */
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t * dsc);
/* LV_FONT_DEFAULT, black, COVER, no selection. */
void lv_draw_label_dsc_init(lv_draw_label_dsc_t * dsc);
/* Black, width 1, COVER. */
void lv_draw_line_dsc_init(lv_draw_line_dsc_t * dsc);
/* Black, width 1, COVER, angles 0. */
void lv_draw_arc_dsc_init(lv_draw_arc_dsc_t * dsc);
/* Zoom 256, angle 0, COVER, recolour opacity 0, antialias on. */
void lv_draw_img_dsc_init(lv_draw_img_dsc_t * dsc);

/* ---------------------------------------------------------------- drawing */

/* What the renderer draws into; opaque. */
typedef struct _lv_draw_ctx_t lv_draw_ctx_t;

/* Draws a rectangle; nothing without a context. */
void lv_draw_rect(lv_draw_ctx_t * draw_ctx, const lv_draw_rect_dsc_t * dsc, const lv_area_t * coords);
/* A rectangle descriptor from the style of `part` as the object shows it now
 * (its opa applied, colours through its colour filter). */
void lv_obj_init_draw_rect_dsc(lv_obj_t * obj, uint32_t part, lv_draw_rect_dsc_t * draw_dsc);

/* The parameter of DRAW_PART_BEGIN and DRAW_PART_END: which part of which
 * class is drawn, and the descriptors a hook may change. */
typedef struct {
    lv_draw_ctx_t * draw_ctx;
    const lv_obj_class_t * class_p;
    uint32_t type;        /* the class's own part types */
    lv_area_t * draw_area;
    lv_draw_rect_dsc_t * rect_dsc;
    lv_draw_label_dsc_t * label_dsc;
    lv_draw_line_dsc_t * line_dsc;
    lv_draw_img_dsc_t * img_dsc;
    lv_draw_arc_dsc_t * arc_dsc;
    const lv_point_t * p1;
    const lv_point_t * p2;
    char * text;          /* writable, text_length bytes */
    uint32_t text_length;
    uint32_t part;
    uint32_t id;          /* index of the item (tick, cell, series ...) */
    lv_coord_t radius;
    int32_t value;
    const void * sub_part_ptr;
} lv_obj_draw_part_dsc_t;

/* The record of a DRAW_PART_BEGIN/END event; NULL for other events. */
lv_obj_draw_part_dsc_t * lv_event_get_draw_part_dsc(lv_event_t * e);
/* The draw context of a DRAW_MAIN / DRAW_POST event; NULL for others. */
lv_draw_ctx_t * lv_event_get_draw_ctx(lv_event_t * e);
/* True when dsc describes part `type` of class `class_p`. */
bool lv_obj_draw_part_check_type(lv_obj_draw_part_dsc_t * dsc, const lv_obj_class_t * class_p, uint32_t type);

/* ---------------------------------------------------------------- masks */

#define LV_MASK_ID_INV (-1)
#define _LV_MASK_MAX_NUM 16

typedef uint8_t lv_draw_mask_type_t;
enum {
    LV_DRAW_MASK_TYPE_LINE = 0,
    LV_DRAW_MASK_TYPE_ANGLE = 1,
    LV_DRAW_MASK_TYPE_RADIUS = 2,
    LV_DRAW_MASK_TYPE_FADE = 3,
    LV_DRAW_MASK_TYPE_MAP = 4,
    LV_DRAW_MASK_TYPE_POLYGON = 5
};

typedef uint8_t lv_draw_mask_line_side_t;
enum {
    LV_DRAW_MASK_LINE_SIDE_LEFT = 0,
    LV_DRAW_MASK_LINE_SIDE_RIGHT = 1,
    LV_DRAW_MASK_LINE_SIDE_TOP = 2,
    LV_DRAW_MASK_LINE_SIDE_BOTTOM = 3
};

/* The head every parameter block starts with. */
typedef struct {
    void * cb; /* the renderer's */
    lv_draw_mask_type_t type;
} _lv_draw_mask_common_dsc_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_point_t p1;
        lv_point_t p2;
        lv_draw_mask_line_side_t side;
    } cfg;
} lv_draw_mask_line_param_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_point_t vertex_p;
        lv_coord_t start_angle; /* degrees */
        lv_coord_t end_angle;
    } cfg;
} lv_draw_mask_angle_param_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_area_t rect; /* inclusive corners as given */
        lv_coord_t radius;
        uint8_t outer;  /* inverted: masks the inside */
    } cfg;
} lv_draw_mask_radius_param_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_area_t coords;
        lv_coord_t y_top;
        lv_coord_t y_bottom;
        lv_opa_t opa_top;
        lv_opa_t opa_bottom;
    } cfg;
} lv_draw_mask_fade_param_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_area_t coords;
        const lv_opa_t * map; /* the caller's: one byte a pixel of coords */
    } cfg;
} lv_draw_mask_map_param_t;

typedef struct {
    _lv_draw_mask_common_dsc_t dsc;
    struct {
        lv_point_t * points; /* a copy, released by lv_draw_mask_free_param */
        uint16_t point_cnt;
    } cfg;
} lv_draw_mask_polygon_param_t;

void lv_draw_mask_line_points_init(lv_draw_mask_line_param_t * param, lv_coord_t p1x, lv_coord_t p1y, lv_coord_t p2x,
                                   lv_coord_t p2y, lv_draw_mask_line_side_t side);
/* The line through (px, py) at `angle` degrees (0: horizontal). */
void lv_draw_mask_line_angle_init(lv_draw_mask_line_param_t * param, lv_coord_t px, lv_coord_t py, int16_t angle,
                                  lv_draw_mask_line_side_t side);
void lv_draw_mask_angle_init(lv_draw_mask_angle_param_t * param, lv_coord_t vertex_x, lv_coord_t vertex_y,
                             lv_coord_t start_angle, lv_coord_t end_angle);
void lv_draw_mask_radius_init(lv_draw_mask_radius_param_t * param, const lv_area_t * rect, lv_coord_t radius, bool inv);
void lv_draw_mask_fade_init(lv_draw_mask_fade_param_t * param, const lv_area_t * coords, lv_opa_t opa_top,
                            lv_coord_t y_top, lv_opa_t opa_bottom, lv_coord_t y_bottom);
void lv_draw_mask_map_init(lv_draw_mask_map_param_t * param, const lv_area_t * coords, const lv_opa_t * map);
void lv_draw_mask_polygon_init(lv_draw_mask_polygon_param_t * param, const lv_point_t * points, uint16_t point_cnt);

/* Installs a mask in the first free of _LV_MASK_MAX_NUM slots; the slot
 * number, or LV_MASK_ID_INV when all are taken. */
int16_t lv_draw_mask_add(void * param, void * custom_id);
/* Frees the slot and returns its parameter block (NULL for a free slot). */
void * lv_draw_mask_remove_id(int16_t id);
/* Removes every mask added with custom_id; the last one's parameter block,
 * NULL when none. */
void * lv_draw_mask_remove_custom(void * custom_id);
/* Releases what an _init allocated (the polygon's copy); safe twice. */
void lv_draw_mask_free_param(void * p);
uint8_t lv_draw_mask_get_cnt(void);
/* True while any mask is installed. */
bool lv_draw_mask_is_any(const lv_area_t * a);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_DRAW_H */
