/*
 * The style-property table: one row per property. Everything else (ids,
 * setters, getters, defaults, resolution flags) is generated from it, so a
 * new property is one new row here.
 *
 * Row: ZEL_ROW(name, ID, id value, kind, C type, default, inherited, affects layout,
 *              ext draw: a change may widen what the object draws past its box)
 *   kind: COORD, INT (integers and enumerations), OPA, COLOR, PTR, BOOL.
 *   Colour defaults are 0xAARRGGBB words.
 * width and height default to the object class's size on the main part.
 */
#ifndef ZEL_LV_STYLE_PROPS_H
#define ZEL_LV_STYLE_PROPS_H

/* Takes the name of a nine-argument macro and expands it once per row with nothing between the
   expansions, so that macro supplies its own comma or semicolon. lv_style_anim.h passes one macro
   for the enumeration and another for the prototypes: the opa row yields LV_STYLE_OPA = 98, then
   lv_style_set_opa, lv_obj_set_style_opa and lv_obj_get_style_opa. Types and defaults are resolved
   only where the table is expanded, so they must be declared by then. Ids must be unique and
   nonzero: 0 is LV_STYLE_PROP_INV, and an enum accepts duplicates silently. They have gaps (23,
   then 32), so an id is not a row index. Every row except the last needs its trailing backslash. */
#define ZEL_LV_STYLE_PROPS(ZEL_ROW) \
    ZEL_ROW(width,              WIDTH,              1,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(min_width,          MIN_WIDTH,          2,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(max_width,          MAX_WIDTH,          3,   COORD, lv_coord_t,                     LV_COORD_MAX,         0, 1, 0) \
    ZEL_ROW(height,             HEIGHT,             4,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(min_height,         MIN_HEIGHT,         5,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(max_height,         MAX_HEIGHT,         6,   COORD, lv_coord_t,                     LV_COORD_MAX,         0, 1, 0) \
    ZEL_ROW(x,                  X,                  7,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(y,                  Y,                  8,   COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(align,              ALIGN,              9,   INT,   lv_align_t,                     LV_ALIGN_DEFAULT,     0, 1, 0) \
    ZEL_ROW(transform_width,    TRANSFORM_WIDTH,    10,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(transform_height,   TRANSFORM_HEIGHT,   11,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(translate_x,        TRANSLATE_X,        12,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(translate_y,        TRANSLATE_Y,        13,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(transform_zoom,     TRANSFORM_ZOOM,     14,  COORD, lv_coord_t,                     256,                  0, 0, 1) \
    ZEL_ROW(transform_angle,    TRANSFORM_ANGLE,    15,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(pad_top,            PAD_TOP,            16,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(pad_bottom,         PAD_BOTTOM,         17,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(pad_left,           PAD_LEFT,           18,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(pad_right,          PAD_RIGHT,          19,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(pad_row,            PAD_ROW,            20,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(pad_column,         PAD_COLUMN,         21,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(transform_pivot_x,  TRANSFORM_PIVOT_X,  22,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(transform_pivot_y,  TRANSFORM_PIVOT_Y,  23,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(bg_color,           BG_COLOR,           32,  COLOR, lv_color_t,                     0xFFFFFFFFu,          0, 0, 0) \
    ZEL_ROW(bg_opa,             BG_OPA,             33,  OPA,   lv_opa_t,                       LV_OPA_TRANSP,        0, 0, 0) \
    ZEL_ROW(bg_grad_color,      BG_GRAD_COLOR,      34,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(bg_grad_dir,        BG_GRAD_DIR,        35,  INT,   lv_grad_dir_t,                  LV_GRAD_DIR_NONE,     0, 0, 0) \
    ZEL_ROW(bg_main_stop,       BG_MAIN_STOP,       36,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(bg_grad_stop,       BG_GRAD_STOP,       37,  COORD, lv_coord_t,                     255,                  0, 0, 0) \
    ZEL_ROW(bg_img_src,         BG_IMG_SRC,         40,  PTR,   const void *,                   NULL,                 0, 0, 0) \
    ZEL_ROW(bg_img_opa,         BG_IMG_OPA,         41,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(bg_img_recolor,     BG_IMG_RECOLOR,     42,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(bg_img_recolor_opa, BG_IMG_RECOLOR_OPA, 43,  OPA,   lv_opa_t,                       LV_OPA_TRANSP,        0, 0, 0) \
    ZEL_ROW(bg_img_tiled,       BG_IMG_TILED,       44,  BOOL,  bool,                           0,                    0, 0, 0) \
    ZEL_ROW(border_color,       BORDER_COLOR,       48,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(border_opa,         BORDER_OPA,         49,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(border_width,       BORDER_WIDTH,       50,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(border_side,        BORDER_SIDE,        51,  INT,   lv_border_side_t,               LV_BORDER_SIDE_FULL,  0, 0, 0) \
    ZEL_ROW(border_post,        BORDER_POST,        52,  BOOL,  bool,                           0,                    0, 0, 0) \
    ZEL_ROW(outline_width,      OUTLINE_WIDTH,      53,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(outline_color,      OUTLINE_COLOR,      54,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(outline_opa,        OUTLINE_OPA,        55,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(outline_pad,        OUTLINE_PAD,        56,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(shadow_width,       SHADOW_WIDTH,       64,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(shadow_ofs_x,       SHADOW_OFS_X,       65,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(shadow_ofs_y,       SHADOW_OFS_Y,       66,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(shadow_spread,      SHADOW_SPREAD,      67,  COORD, lv_coord_t,                     0,                    0, 0, 1) \
    ZEL_ROW(shadow_color,       SHADOW_COLOR,       68,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(shadow_opa,         SHADOW_OPA,         69,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(img_opa,            IMG_OPA,            70,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(img_recolor,        IMG_RECOLOR,        71,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(img_recolor_opa,    IMG_RECOLOR_OPA,    72,  OPA,   lv_opa_t,                       LV_OPA_TRANSP,        0, 0, 0) \
    ZEL_ROW(line_width,         LINE_WIDTH,         73,  COORD, lv_coord_t,                     0,                    0, 1, 0) \
    ZEL_ROW(line_dash_width,    LINE_DASH_WIDTH,    74,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(line_dash_gap,      LINE_DASH_GAP,      75,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(line_rounded,       LINE_ROUNDED,       76,  BOOL,  bool,                           0,                    0, 0, 0) \
    ZEL_ROW(line_color,         LINE_COLOR,         77,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(line_opa,           LINE_OPA,           78,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(arc_width,          ARC_WIDTH,          80,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(arc_rounded,        ARC_ROUNDED,        81,  BOOL,  bool,                           0,                    0, 0, 0) \
    ZEL_ROW(arc_color,          ARC_COLOR,          82,  COLOR, lv_color_t,                     0xFF000000u,          0, 0, 0) \
    ZEL_ROW(arc_opa,            ARC_OPA,            83,  OPA,   lv_opa_t,                       LV_OPA_COVER,         0, 0, 0) \
    ZEL_ROW(arc_img_src,        ARC_IMG_SRC,        84,  PTR,   const void *,                   NULL,                 0, 0, 0) \
    ZEL_ROW(text_color,         TEXT_COLOR,         85,  COLOR, lv_color_t,                     0xFF000000u,          1, 0, 0) \
    ZEL_ROW(text_opa,           TEXT_OPA,           86,  OPA,   lv_opa_t,                       LV_OPA_COVER,         1, 0, 0) \
    ZEL_ROW(text_font,          TEXT_FONT,          87,  PTR,   const lv_font_t *,              LV_FONT_DEFAULT,      1, 1, 0) \
    ZEL_ROW(text_letter_space,  TEXT_LETTER_SPACE,  88,  COORD, lv_coord_t,                     0,                    1, 1, 0) \
    ZEL_ROW(text_line_space,    TEXT_LINE_SPACE,    89,  COORD, lv_coord_t,                     0,                    1, 1, 0) \
    ZEL_ROW(text_decor,         TEXT_DECOR,         90,  INT,   lv_text_decor_t,                LV_TEXT_DECOR_NONE,   1, 0, 0) \
    ZEL_ROW(text_align,         TEXT_ALIGN,         91,  INT,   lv_text_align_t,                LV_TEXT_ALIGN_AUTO,   1, 1, 0) \
    ZEL_ROW(radius,             RADIUS,             96,  COORD, lv_coord_t,                     0,                    0, 0, 0) \
    ZEL_ROW(clip_corner,        CLIP_CORNER,        97,  BOOL,  bool,                           0,                    0, 0, 0) \
    ZEL_ROW(opa,                OPA,                98,  OPA,   lv_opa_t,                       LV_OPA_COVER,         1, 0, 0) \
    ZEL_ROW(color_filter_dsc,   COLOR_FILTER_DSC,   99,  PTR,   const lv_color_filter_dsc_t *,  NULL,                 0, 0, 0) \
    ZEL_ROW(color_filter_opa,   COLOR_FILTER_OPA,   100, OPA,   lv_opa_t,                       LV_OPA_TRANSP,        0, 0, 0) \
    ZEL_ROW(anim_time,          ANIM_TIME,          102, INT,   uint32_t,                       0,                    0, 0, 0) \
    ZEL_ROW(anim_speed,         ANIM_SPEED,         103, INT,   uint32_t,                       0,                    0, 0, 0) \
    ZEL_ROW(blend_mode,         BLEND_MODE,         105, INT,   lv_blend_mode_t,                LV_BLEND_MODE_NORMAL, 0, 0, 0) \
    ZEL_ROW(layout,             LAYOUT,             106, INT,   uint16_t,                       0,                    0, 1, 0) \
    ZEL_ROW(base_dir,           BASE_DIR,           107, INT,   lv_base_dir_t,                  LV_BASE_DIR_LTR,      1, 1, 0) \
    ZEL_ROW(flex_flow,          FLEX_FLOW,          108, INT,   lv_flex_flow_t,                 LV_FLEX_FLOW_ROW,     0, 1, 0) \
    ZEL_ROW(flex_main_place,    FLEX_MAIN_PLACE,    109, INT,   lv_flex_align_t,                LV_FLEX_ALIGN_START,  0, 1, 0) \
    ZEL_ROW(flex_cross_place,   FLEX_CROSS_PLACE,   110, INT,   lv_flex_align_t,                LV_FLEX_ALIGN_START,  0, 1, 0) \
    ZEL_ROW(flex_track_place,   FLEX_TRACK_PLACE,   111, INT,   lv_flex_align_t,                LV_FLEX_ALIGN_START,  0, 1, 0) \
    ZEL_ROW(flex_grow,          FLEX_GROW,          112, INT,   uint8_t,                        0,                    0, 1, 0)

#endif /* ZEL_LV_STYLE_PROPS_H */
