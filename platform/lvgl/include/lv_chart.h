/*
 * Graphics layer: chart. Included by lvgl.h; valid C99 and C++.
 * User-interface thread only.
 *
 * Series hold point arrays of `point_cnt` values (LV_CHART_POINT_NONE: no
 * value). Series and cursor records stay valid until removed or until the
 * chart is deleted. External arrays (set_ext_x/y_array) are used by
 * pointer: the caller keeps them alive and at least `point_cnt` entries
 * long; the chart never frees them.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_CHART_H
#define ZEL_LV_CHART_H

#ifdef __cplusplus
extern "C" {
#endif

#define LV_CHART_POINT_NONE (0x7FFFFFFF)

typedef uint8_t lv_chart_type_t;
enum {
    LV_CHART_TYPE_NONE = 0,
    LV_CHART_TYPE_LINE = 1,
    LV_CHART_TYPE_BAR = 2,
    LV_CHART_TYPE_SCATTER = 3
};

/* SHIFT: the oldest value shows at the left; CIRCULAR: values stay in
 * their slots and the newest overwrites the oldest. */
typedef uint8_t lv_chart_update_mode_t;
enum {
    LV_CHART_UPDATE_MODE_SHIFT = 0,
    LV_CHART_UPDATE_MODE_CIRCULAR = 1
};

typedef uint8_t lv_chart_axis_t;
enum {
    LV_CHART_AXIS_PRIMARY_Y = 0x00,
    LV_CHART_AXIS_SECONDARY_Y = 0x01,
    LV_CHART_AXIS_PRIMARY_X = 0x02,
    LV_CHART_AXIS_SECONDARY_X = 0x04
};

typedef uint8_t lv_chart_draw_part_type_t;
enum {
    LV_CHART_DRAW_PART_DIV_LINE_INIT = 0,
    LV_CHART_DRAW_PART_DIV_LINE_HOR = 1,
    LV_CHART_DRAW_PART_DIV_LINE_VER = 2,
    LV_CHART_DRAW_PART_LINE_AND_POINT = 3,
    LV_CHART_DRAW_PART_BAR = 4,
    LV_CHART_DRAW_PART_CURSOR = 5,
    LV_CHART_DRAW_PART_TICK_LABEL = 6
};

typedef struct {
    lv_coord_t * x_points;
    lv_coord_t * y_points;
    lv_color_t color;
    uint16_t start_point;
    uint8_t hidden : 1;
    uint8_t x_ext_buf_assigned : 1;
    uint8_t y_ext_buf_assigned : 1;
    uint8_t x_axis_sec : 1;
    uint8_t y_axis_sec : 1;
    uint8_t fix_first_line : 1; /* stored for the drawing of this build */
} lv_chart_series_t;

typedef struct {
    lv_point_t pos;
    uint16_t point_id;
    lv_color_t color;
    lv_chart_series_t * ser;
    lv_dir_t dir;
    uint8_t pos_set : 1; /* pos was set directly (not tied to a point) */
} lv_chart_cursor_t;

typedef struct {
    lv_coord_t major_len;
    lv_coord_t minor_len;
    lv_coord_t draw_size;
    uint32_t minor_cnt : 15;
    uint32_t major_cnt : 15;
    uint32_t label_en : 1;
} lv_chart_tick_dsc_t;

extern const lv_obj_class_t lv_chart_class;

/* Line chart of 10 points, every axis 0..100, 3 horizontal and 5 vertical
 * division lines, SHIFT mode, zoom 256 (1x), no series. */
lv_obj_t * lv_chart_create(lv_obj_t * parent);
void lv_chart_set_type(lv_obj_t * obj, lv_chart_type_t type);
lv_chart_type_t lv_chart_get_type(const lv_obj_t * obj);
/* Own arrays keep their first min(old, cnt) values, the rest is NONE. */
void lv_chart_set_point_count(lv_obj_t * obj, uint16_t cnt);
uint16_t lv_chart_get_point_count(const lv_obj_t * obj);
void lv_chart_set_range(lv_obj_t * obj, lv_chart_axis_t axis, lv_coord_t min, lv_coord_t max);
void lv_chart_set_update_mode(lv_obj_t * obj, lv_chart_update_mode_t update_mode);
void lv_chart_set_div_line_count(lv_obj_t * obj, uint8_t hdiv, uint8_t vdiv);
/* 256: the plot fills the content box; 512: twice as large (scrolls). */
void lv_chart_set_zoom_x(lv_obj_t * obj, uint16_t zoom_x);
void lv_chart_set_zoom_y(lv_obj_t * obj, uint16_t zoom_y);
/* Counts are cut to 15 bits. */
void lv_chart_set_axis_tick(lv_obj_t * obj, lv_chart_axis_t axis, lv_coord_t major_len, lv_coord_t minor_len,
                            lv_coord_t major_cnt, lv_coord_t minor_cnt, bool label_en, lv_coord_t draw_size);
/* Where display slot `id` of the series is, from the chart's outer
 * top-left corner; y is LV_CHART_POINT_NONE for a slot without value. */
void lv_chart_get_point_pos_by_id(lv_obj_t * obj, lv_chart_series_t * ser, uint16_t id, lv_point_t * p_out);
void lv_chart_refresh(lv_obj_t * obj);

/* The new series heads the list (the list runs newest first). */
lv_chart_series_t * lv_chart_add_series(lv_obj_t * obj, lv_color_t color, lv_chart_axis_t axis);
void lv_chart_remove_series(lv_obj_t * obj, lv_chart_series_t * series);
void lv_chart_hide_series(lv_obj_t * chart, lv_chart_series_t * series, bool hide);
void lv_chart_set_series_color(lv_obj_t * chart, lv_chart_series_t * series, lv_color_t color);
void lv_chart_set_x_start_point(lv_obj_t * obj, lv_chart_series_t * ser, uint16_t id);
uint16_t lv_chart_get_x_start_point(const lv_obj_t * obj, lv_chart_series_t * ser);
/* NULL: the first (newest) series; then the one after `ser`. */
lv_chart_series_t * lv_chart_get_series_next(const lv_obj_t * chart, const lv_chart_series_t * ser);

lv_chart_cursor_t * lv_chart_add_cursor(lv_obj_t * obj, lv_color_t color, lv_dir_t dir);
void lv_chart_set_cursor_pos(lv_obj_t * chart, lv_chart_cursor_t * cursor, lv_point_t * pos);
void lv_chart_set_cursor_point(lv_obj_t * chart, lv_chart_cursor_t * cursor, lv_chart_series_t * ser,
                               uint16_t point_id);
/* The stored position, or the tied point's position. */
lv_point_t lv_chart_get_cursor_point(lv_obj_t * chart, lv_chart_cursor_t * cursor);

/* Every point, and the start point back to 0. */
void lv_chart_set_all_value(lv_obj_t * obj, lv_chart_series_t * ser, lv_coord_t value);
/* Writes at the start point and advances it (wrapping). */
void lv_chart_set_next_value(lv_obj_t * obj, lv_chart_series_t * ser, lv_coord_t value);
void lv_chart_set_next_value2(lv_obj_t * obj, lv_chart_series_t * ser, lv_coord_t x_value, lv_coord_t y_value);
/* Array index `id`; out of range: nothing. */
void lv_chart_set_value_by_id(lv_obj_t * obj, lv_chart_series_t * ser, uint16_t id, lv_coord_t value);
void lv_chart_set_value_by_id2(lv_obj_t * obj, lv_chart_series_t * ser, uint16_t id, lv_coord_t x_value,
                               lv_coord_t y_value);
void lv_chart_set_ext_y_array(lv_obj_t * obj, lv_chart_series_t * ser, lv_coord_t array[]);
void lv_chart_set_ext_x_array(lv_obj_t * obj, lv_chart_series_t * ser, lv_coord_t array[]);
lv_coord_t * lv_chart_get_y_array(const lv_obj_t * obj, lv_chart_series_t * ser);
lv_coord_t * lv_chart_get_x_array(const lv_obj_t * obj, lv_chart_series_t * ser);
/* The display slot being pressed; LV_CHART_POINT_NONE when not pressed. */
uint32_t lv_chart_get_pressed_point(const lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_CHART_H */
