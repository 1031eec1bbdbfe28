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

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LVGL_EXT_H */
