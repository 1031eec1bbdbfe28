/*
 * Graphics layer: meter, table and tile view. Included by lvgl.h; valid C99
 * and C++. User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_EXTRA_WIDGETS_H
#define ZEL_LV_EXTRA_WIDGETS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- meter
 *
 * Scales and indicators are records the meter owns: they stay valid until
 * the meter is deleted. Their fields may be written directly; the meter
 * reads them as they stand when it draws. Angles are degrees clockwise from
 * the right (270 is up). Values are stored as given; drawing limits them to
 * the scale's range. No setter sends an event. */

typedef struct {
    lv_color_t tick_color;
    uint16_t tick_cnt;
    uint16_t tick_length;
    uint16_t tick_width;

    lv_color_t tick_major_color;
    uint16_t tick_major_nth; /* every nth tick is major; 0: none */
    uint16_t tick_major_length;
    uint16_t tick_major_width;

    int16_t label_gap;
    lv_color_t label_color;

    int32_t min;
    int32_t max;
    int16_t r_mod;
    uint16_t angle_range;
    int16_t rotation;
} lv_meter_scale_t;

typedef uint8_t lv_meter_indicator_type_t;
enum {
    LV_METER_INDICATOR_TYPE_NEEDLE_IMG = 0,
    LV_METER_INDICATOR_TYPE_NEEDLE_LINE = 1,
    LV_METER_INDICATOR_TYPE_SCALE_LINES = 2,
    LV_METER_INDICATOR_TYPE_ARC = 3
};

typedef struct {
    lv_meter_scale_t * scale;
    lv_meter_indicator_type_t type;
    lv_opa_t opa;
    int32_t start_value;
    int32_t end_value;
    union {
        struct {
            const void * src;
            lv_point_t pivot;
        } needle_img;
        struct {
            uint16_t width;
            int16_t r_mod;
            lv_color_t color;
        } needle_line;
        struct {
            uint16_t width;
            const void * src;
            lv_color_t color;
            int16_t r_mod;
        } arc;
        struct {
            int16_t width_mod;
            lv_color_t color_start;
            lv_color_t color_end;
            uint8_t local_grad : 1;
        } scale_lines;
    } type_data;
} lv_meter_indicator_t;

typedef uint8_t lv_meter_draw_part_type_t;
enum {
    LV_METER_DRAW_PART_ARC = 0,
    LV_METER_DRAW_PART_NEEDLE_LINE = 1,
    LV_METER_DRAW_PART_NEEDLE_IMG = 2,
    LV_METER_DRAW_PART_TICK = 3
};

extern const lv_obj_class_t lv_meter_class;

lv_obj_t * lv_meter_create(lv_obj_t * parent);
/* A new scale: range 0..100 over 270 degrees starting at 135. */
lv_meter_scale_t * lv_meter_add_scale(lv_obj_t * obj);
void lv_meter_set_scale_ticks(lv_obj_t * obj, lv_meter_scale_t * scale, uint16_t cnt, uint16_t width, uint16_t len,
                              lv_color_t color);
/* Every `nth` tick is major (0: no major ticks); labels `label_gap` inside
 * the major ticks. */
void lv_meter_set_scale_major_ticks(lv_obj_t * obj, lv_meter_scale_t * scale, uint16_t nth, uint16_t width,
                                    uint16_t len, lv_color_t color, int16_t label_gap);
void lv_meter_set_scale_range(lv_obj_t * obj, lv_meter_scale_t * scale, int32_t min, int32_t max,
                              uint32_t angle_range, uint32_t rotation);
/* Indicators start at value 0 (start and end). NULL for a NULL scale. */
lv_meter_indicator_t * lv_meter_add_needle_line(lv_obj_t * obj, lv_meter_scale_t * scale, uint16_t width,
                                                lv_color_t color, int16_t r_mod);
lv_meter_indicator_t * lv_meter_add_needle_img(lv_obj_t * obj, lv_meter_scale_t * scale, const void * src,
                                               lv_coord_t pivot_x, lv_coord_t pivot_y);
lv_meter_indicator_t * lv_meter_add_arc(lv_obj_t * obj, lv_meter_scale_t * scale, uint16_t width, lv_color_t color,
                                        int16_t r_mod);
lv_meter_indicator_t * lv_meter_add_scale_lines(lv_obj_t * obj, lv_meter_scale_t * scale, lv_color_t color_start,
                                                lv_color_t color_end, bool local, int16_t width_mod);
/* Start and end value both. */
void lv_meter_set_indicator_value(lv_obj_t * obj, lv_meter_indicator_t * indic, int32_t value);
void lv_meter_set_indicator_start_value(lv_obj_t * obj, lv_meter_indicator_t * indic, int32_t value);
void lv_meter_set_indicator_end_value(lv_obj_t * obj, lv_meter_indicator_t * indic, int32_t value);

/* ---------------------------------------------------------------- table
 *
 * A grid of text cells (texts copied), content-sized by default: the sum of
 * the column widths by the sum of the row heights, plus the main part's
 * padding and border. A row is as high as its tallest cell laid out in the
 * ITEMS part's font and padding. Editable and in the default group; arrow
 * keys move the selected cell. */

#define LV_TABLE_CELL_NONE 0xFFFF

typedef uint8_t lv_table_cell_ctrl_t;
enum {
    LV_TABLE_CELL_CTRL_MERGE_RIGHT = 1 << 0, /* the text also spans the next column */
    LV_TABLE_CELL_CTRL_TEXT_CROP = 1 << 1,   /* one line, no wrapping */
    LV_TABLE_CELL_CTRL_CUSTOM_1 = 1 << 4,
    LV_TABLE_CELL_CTRL_CUSTOM_2 = 1 << 5,
    LV_TABLE_CELL_CTRL_CUSTOM_3 = 1 << 6,
    LV_TABLE_CELL_CTRL_CUSTOM_4 = 1 << 7
};

extern const lv_obj_class_t lv_table_class;

lv_obj_t * lv_table_create(lv_obj_t * parent);
/* A cell beyond the grid grows it. */
void lv_table_set_cell_value(lv_obj_t * obj, uint16_t row, uint16_t col, const char * txt);
void lv_table_set_cell_value_fmt(lv_obj_t * obj, uint16_t row, uint16_t col, const char * fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;
/* Cells dropped by a smaller count are freed. */
void lv_table_set_row_cnt(lv_obj_t * obj, uint16_t row_cnt);
void lv_table_set_col_cnt(lv_obj_t * obj, uint16_t col_cnt);
void lv_table_set_col_width(lv_obj_t * obj, uint16_t col_id, lv_coord_t w);
void lv_table_add_cell_ctrl(lv_obj_t * obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
void lv_table_clear_cell_ctrl(lv_obj_t * obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
/* "" for a cell outside the grid or never written. */
const char * lv_table_get_cell_value(lv_obj_t * obj, uint16_t row, uint16_t col);
uint16_t lv_table_get_row_cnt(lv_obj_t * obj);
uint16_t lv_table_get_col_cnt(lv_obj_t * obj);
lv_coord_t lv_table_get_col_width(lv_obj_t * obj, uint16_t col);
bool lv_table_has_cell_ctrl(lv_obj_t * obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl);
/* The cell last pressed or moved to by keys (it stays after the release);
 * LV_TABLE_CELL_NONE both when none. */
void lv_table_get_selected_cell(lv_obj_t * obj, uint16_t * row, uint16_t * col);

/* ---------------------------------------------------------------- tile view
 *
 * A scrollable grid of tiles, each the size of the tile view's content box,
 * swiped one at a time. When a swipe ends on another tile, that tile
 * becomes the active one and the tile view sends one VALUE_CHANGED. */

extern const lv_obj_class_t lv_tileview_class;
extern const lv_obj_class_t lv_tileview_tile_class;

lv_obj_t * lv_tileview_create(lv_obj_t * parent);
/* A tile at column `col`, row `row`; `dir`: the swipe directions allowed
 * while it is active. */
lv_obj_t * lv_tileview_add_tile(lv_obj_t * tv, uint8_t col, uint8_t row, lv_dir_t dir);
/* Makes the tile at (col, row) active and scrolls to it; no event. No such
 * tile: nothing. */
void lv_obj_set_tile_id(lv_obj_t * tv, uint32_t col, uint32_t row, lv_anim_enable_t anim_en);
/* The active tile: the first tile added until another one is made active;
 * NULL without tiles. */
lv_obj_t * lv_tileview_get_tile_act(lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_EXTRA_WIDGETS_H */
