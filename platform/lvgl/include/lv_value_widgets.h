/*
 * Graphics layer: value objects — bar, slider, arc, switch and spinner.
 * Included by lvgl.h; valid C99 and C++. User-interface thread only.
 *
 * New bars, sliders and arcs have the range 0..100 and the value 0. Setters
 * clamp into the range in force and send no event; only user input sends
 * VALUE_CHANGED. A minimum above the maximum is accepted: values then equal
 * the minimum.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_VALUE_WIDGETS_H
#define ZEL_LV_VALUE_WIDGETS_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- bar */

typedef uint8_t lv_bar_mode_t;
enum {
    LV_BAR_MODE_NORMAL = 0,
    LV_BAR_MODE_SYMMETRICAL = 1,
    LV_BAR_MODE_RANGE = 2 /* a start value as well: start <= value */
};

extern const lv_obj_class_t lv_bar_class;

lv_obj_t * lv_bar_create(lv_obj_t * parent);
/* With LV_ANIM_ON and a main-part anim_time the drawn indicator moves by an
 * animation of the bar; the value itself changes at once. */
void lv_bar_set_value(lv_obj_t * obj, int32_t value, lv_anim_enable_t anim);
void lv_bar_set_start_value(lv_obj_t * obj, int32_t start_value, lv_anim_enable_t anim);
void lv_bar_set_range(lv_obj_t * obj, int32_t min, int32_t max);
void lv_bar_set_mode(lv_obj_t * obj, lv_bar_mode_t mode);
int32_t lv_bar_get_value(const lv_obj_t * obj);
/* The minimum outside RANGE mode. */
int32_t lv_bar_get_start_value(const lv_obj_t * obj);
int32_t lv_bar_get_min_value(const lv_obj_t * obj);
int32_t lv_bar_get_max_value(const lv_obj_t * obj);
lv_bar_mode_t lv_bar_get_mode(lv_obj_t * obj);

/* ---------------------------------------------------------------- slider */

/* A bar with a knob the pointer drags (VALUE_CHANGED at each change and
 * once more on release) and arrow keys move by 1. Editable. */
extern const lv_obj_class_t lv_slider_class;

lv_obj_t * lv_slider_create(lv_obj_t * parent);
/* True while a pointer drags the knob (false in the release's event). */
bool lv_slider_is_dragged(const lv_obj_t * obj);

/* ---------------------------------------------------------------- arc */

typedef uint8_t lv_arc_mode_t;
enum {
    LV_ARC_MODE_NORMAL = 0,
    LV_ARC_MODE_SYMMETRICAL = 1,
    LV_ARC_MODE_REVERSE = 2
};

/* Angles in degrees, 0 at the right, clockwise; values above 360 are
 * reduced by 360. The background runs 135 -> 45 by default. */
extern const lv_obj_class_t lv_arc_class;

lv_obj_t * lv_arc_create(lv_obj_t * parent);
void lv_arc_set_start_angle(lv_obj_t * obj, uint16_t start);
void lv_arc_set_end_angle(lv_obj_t * obj, uint16_t end);
void lv_arc_set_angles(lv_obj_t * obj, uint16_t start, uint16_t end);
void lv_arc_set_bg_start_angle(lv_obj_t * obj, uint16_t start);
void lv_arc_set_bg_end_angle(lv_obj_t * obj, uint16_t end);
void lv_arc_set_bg_angles(lv_obj_t * obj, uint16_t start, uint16_t end);
/* Added to every angle when drawing and when reading a pointer. */
void lv_arc_set_rotation(lv_obj_t * obj, uint16_t rotation);
void lv_arc_set_mode(lv_obj_t * obj, lv_arc_mode_t type);
void lv_arc_set_value(lv_obj_t * obj, int16_t value);
void lv_arc_set_range(lv_obj_t * obj, int16_t min, int16_t max);
/* Degrees a second the value may follow a pointer (default 720). */
void lv_arc_set_change_rate(lv_obj_t * obj, uint16_t rate);
uint16_t lv_arc_get_angle_start(lv_obj_t * obj);
uint16_t lv_arc_get_angle_end(lv_obj_t * obj);
uint16_t lv_arc_get_bg_angle_start(lv_obj_t * obj);
uint16_t lv_arc_get_bg_angle_end(lv_obj_t * obj);
int16_t lv_arc_get_value(const lv_obj_t * obj);
int16_t lv_arc_get_min_value(const lv_obj_t * obj);
int16_t lv_arc_get_max_value(const lv_obj_t * obj);
lv_arc_mode_t lv_arc_get_mode(const lv_obj_t * obj);

/* ---------------------------------------------------------------- switch */

/* Checkable: a click toggles CHECKED and sends one VALUE_CHANGED. */
extern const lv_obj_class_t lv_switch_class;

lv_obj_t * lv_switch_create(lv_obj_t * parent);

/* ---------------------------------------------------------------- spinner */

/* An arc turning by two endless animations of its own (end angle, then
 * start angle), each over `time` ms; not clickable. */
extern const lv_obj_class_t lv_spinner_class;

lv_obj_t * lv_spinner_create(lv_obj_t * parent, uint32_t time, uint32_t arc_length);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_VALUE_WIDGETS_H */
