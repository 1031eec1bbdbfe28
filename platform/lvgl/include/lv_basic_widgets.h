/*
 * Graphics layer: label, image, GIF, line and LED objects, and the image
 * cache. Included by lvgl.h; valid C99 and C++. User-interface thread only.
 *
 * Image sources: NULL (no image), a file path (a text starting with a
 * printable ASCII letter; a leading drive letter and colon such as "S:" is
 * accepted and dropped), a symbol text (starting with a byte of 0x80 or
 * more, drawn with the main part's font) or an lv_img_dsc_t pointer. Path
 * and symbol texts are copied; a descriptor is used by pointer and must stay
 * alive while it is set.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_BASIC_WIDGETS_H
#define ZEL_LV_BASIC_WIDGETS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- label */

#define LV_LABEL_TEXT_SELECTION_OFF 0xFFFF

typedef uint8_t lv_label_long_mode_t;
enum {
    LV_LABEL_LONG_WRAP = 0,
    LV_LABEL_LONG_DOT = 1,
    LV_LABEL_LONG_SCROLL = 2,
    LV_LABEL_LONG_SCROLL_CIRCULAR = 3,
    LV_LABEL_LONG_CLIP = 4
};

extern const lv_obj_class_t lv_label_class;

/* Content-sized in both directions and not clickable. */
lv_obj_t * lv_label_create(lv_obj_t * parent);
/* Copies `text`; NULL keeps the current text and measures it again. */
void lv_label_set_text(lv_obj_t * obj, const char * text);
/* The text exactly as set, in every long mode. */
char * lv_label_get_text(const lv_obj_t * obj);
void lv_label_set_long_mode(lv_obj_t * obj, lv_label_long_mode_t long_mode);
lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t * obj);
/* "#RRGGBB text#" colours a part of the text while on. */
void lv_label_set_recolor(lv_obj_t * obj, bool en);
bool lv_label_get_recolor(const lv_obj_t * obj);
/* Selection bounds in letters (not bytes), clamped to the text;
 * LV_LABEL_TEXT_SELECTION_OFF for none. */
void lv_label_set_text_sel_start(lv_obj_t * obj, uint32_t index);
void lv_label_set_text_sel_end(lv_obj_t * obj, uint32_t index);
uint32_t lv_label_get_text_selection_start(const lv_obj_t * obj);
uint32_t lv_label_get_text_selection_end(const lv_obj_t * obj);

/* ---------------------------------------------------------------- image */

#define LV_IMG_ZOOM_NONE 256

extern const lv_obj_class_t lv_img_class;

lv_obj_t * lv_img_create(lv_obj_t * parent);
/* The object takes the image's size (read from the file's header; a symbol
 * is sized like text); transforms do not change it. An unreadable file
 * gives a 0 x 0 image and one warning. */
void lv_img_set_src(lv_obj_t * obj, const void * src);
/* The stored copy of a path or symbol text, the descriptor, or NULL. */
const void * lv_img_get_src(lv_obj_t * obj);
void lv_img_set_offset_x(lv_obj_t * obj, lv_coord_t x);
void lv_img_set_offset_y(lv_obj_t * obj, lv_coord_t y);
lv_coord_t lv_img_get_offset_x(lv_obj_t * obj);
lv_coord_t lv_img_get_offset_y(lv_obj_t * obj);
/* Tenths of a degree, kept in 0..3599. */
void lv_img_set_angle(lv_obj_t * obj, int16_t angle);
uint16_t lv_img_get_angle(lv_obj_t * obj);
/* 256 = natural size; 0 is taken as 1. */
void lv_img_set_zoom(lv_obj_t * obj, uint16_t zoom);
uint16_t lv_img_get_zoom(lv_obj_t * obj);
/* Rotation centre relative to the image; its centre until set. */
void lv_img_set_pivot(lv_obj_t * obj, lv_coord_t x, lv_coord_t y);
void lv_img_get_pivot(lv_obj_t * obj, lv_point_t * pivot);
void lv_img_set_antialias(lv_obj_t * obj, bool antialias);
bool lv_img_get_antialias(lv_obj_t * obj);

/* Drops the decoded pictures of `src` (a path compared as text, or a
 * descriptor) from the cache; NULL drops all. The next use decodes again. */
void lv_img_cache_invalidate_src(const void * src);

/* ---------------------------------------------------------------- GIF */

extern const lv_obj_class_t lv_gif_class;

lv_obj_t * lv_gif_create(lv_obj_t * parent);
/* A GIF file path or an lv_img_dsc_t whose data holds a GIF file. Plays
 * from the first frame, looping forever; a bad file leaves an empty image
 * and one warning. */
void lv_gif_set_src(lv_obj_t * obj, const void * src);

/* ---------------------------------------------------------------- line */

extern const lv_obj_class_t lv_line_class;

lv_obj_t * lv_line_create(lv_obj_t * parent);
/* Kept by pointer: the caller keeps the array alive and sets it again after
 * changing it. NULL or 0 points: no points. */
void lv_line_set_points(lv_obj_t * obj, const lv_point_t points[], uint16_t point_num);
void lv_line_set_y_invert(lv_obj_t * obj, bool en);
bool lv_line_get_y_invert(const lv_obj_t * obj);

/* ---------------------------------------------------------------- LED */

#define LV_LED_BRIGHT_MIN 80
#define LV_LED_BRIGHT_MAX 255

extern const lv_obj_class_t lv_led_class;

lv_obj_t * lv_led_create(lv_obj_t * parent);
void lv_led_set_color(lv_obj_t * obj, lv_color_t color);
void lv_led_set_brightness(lv_obj_t * obj, uint8_t bright);
uint8_t lv_led_get_brightness(const lv_obj_t * obj);
void lv_led_on(lv_obj_t * obj);
void lv_led_off(lv_obj_t * obj);
/* Off when brighter than halfway between the two limits, else on. */
void lv_led_toggle(lv_obj_t * obj);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_BASIC_WIDGETS_H */
