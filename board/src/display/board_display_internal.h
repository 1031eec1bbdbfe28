/* Internals of the display bring-up and the framebuffer (fbdev.c) that the
 * start-up and the tests call. They stand apart from the start-up's own
 * internals so the display can be read, and tested, without the start-up.
 * User-interface thread only. */
#ifndef ZEL_BOARD_DISPLAY_INTERNAL_H
#define ZEL_BOARD_DISPLAY_INTERNAL_H

#include "board_internal.h"
#include "lvgl.h"
#include "mi_panel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The display bring-up: sstar_disp_init with a fresh attribute record. */
ZEL_BOARD_INTERNAL int sstarinit(MI_PANEL_ParamConfig_t * panel, MI_PANEL_MipiDsiConfig_t * mipi);
ZEL_BOARD_INTERNAL void fbdev_init(void);
ZEL_BOARD_INTERNAL void fbdev_exit(void);
/* The display driver's flush: brings the display up at the first call,
 * copies the area into the framebuffer, always acknowledges. */
ZEL_BOARD_INTERNAL void fbdev_flush(lv_disp_drv_t * drv, const lv_area_t * area, lv_color_t * color_p);

/* Back to a process's first state: the display flag cleared, the
 * framebuffer closed (tests). */
ZEL_BOARD_INTERNAL void zel_board_display_reset(void);

#ifdef __cplusplus
}
#endif

#endif
