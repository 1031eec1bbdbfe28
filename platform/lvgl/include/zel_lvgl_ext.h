/*
 * Additions of this graphics layer build that the stock API does not have.
 * Valid C99 and C++.
 */
#ifndef ZEL_LVGL_EXT_H
#define ZEL_LVGL_EXT_H

#include "lvgl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Millisecond tick source. NULL selects the steady clock counted from
 * lv_init (a wall-clock step never stalls timers). Tests install a fake one
 * to drive time; the board may install its own tick. */
void zel_lv_tick_set_source(uint32_t (*source)(void));

/* Registers an in-memory display of w x h pixels (no draw buffer needed);
 * the first display registered becomes the default. NULL on bad sizes. */
lv_disp_t * zel_lv_headless_display_create(lv_coord_t w, lv_coord_t h);

/* Writes w x h pixels of 0xAARRGGBB words (a snapshot's data) to `path`:
 * a PNG with alpha when `flag` is false, a JPEG (quality 90, alpha dropped)
 * when true. Written under a temporary name in the same folder and renamed
 * into place: a reader never sees a partial file. True only when the file
 * is complete. */
bool save_png(const char * path, const void * data, uint32_t w, uint32_t h, bool flag);

/* A pointer's previous raw point: while it stays pressed, the point its
 * reader reported (unrotated, unclamped) at the reading before the current
 * one; at the first pressed reading, that reading's own point. (0, 0) for
 * NULL and other device types. */
void lv_indev_get_last_raw_point(const lv_indev_t * indev, lv_point_t * point);

/* Key beep of the on-screen keyboard: the input method calls the stored
 * callback (with no arguments) on each key press. NULL removes it. Returns
 * 0. Safe from any thread. */
typedef void (*zel_lv_beep_cb_t)(void);
int init_beep_handler(zel_lv_beep_cb_t handler);
/* Called by the input method on a key press: runs the stored callback, if
 * any. */
void zel_lv_key_beep(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LVGL_EXT_H */
