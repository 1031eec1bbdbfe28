/* Internals of the board's device start-up that its tests call: the
 * display driver and draw buffer records, the input devices' registration,
 * the log hook and the tick. The display bring-up's own internals are
 * board_display_internal.h's. User-interface thread only. */
#ifndef ZEL_BOARD_LAUNCHER_INTERNAL_H
#define ZEL_BOARD_LAUNCHER_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "board_internal.h"
#include "lvgl.h"
#include "mi_disp.h"
#include "mi_panel.h"
#include "zel_board_params.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The rotation start-up hands to the display driver. */
typedef struct {
    uint8_t sw_rotate; /* always 1 */
    uint8_t rotated;   /* 0 none, 1 90, 2 180, 3 270 degrees */
} zel_rotation_t;

/* The largest panel side the board drives, in pixels. */
#define ZEL_PANEL_MAX_SIDE 1920

/* The display driver, draw buffer and every input device. A panel record
 * with a side of 0 or over ZEL_PANEL_MAX_SIDE is replaced by the default
 * panel first. -1 when the draw buffer cannot be had: no display, no input
 * devices; else 0. */
ZEL_BOARD_INTERNAL int hal_init(MI_PANEL_ParamConfig_t * panel, const zel_rotation_t * rotation,
                                zel_ts_parameter_t * touch);
/* The draw buffer's allocator (null: the graphics layer's lv_mem_alloc);
 * returns the one used before. Tests make it fail. */
typedef void * (*zel_draw_buf_alloc_fn)(size_t bytes);
ZEL_BOARD_INTERNAL zel_draw_buf_alloc_fn zel_board_draw_buf_alloc_install(zel_draw_buf_alloc_fn alloc);
/* The graphics layer's print callback, writing to zlog's category. */
ZEL_BOARD_INTERNAL void lv_zlog_cb(int8_t level, const char * file, uint32_t line, const char * func,
                                   const char * text);
/* The display driver record start-up registers (its resolution and
 * rotation serve the pointer readers). */
ZEL_BOARD_INTERNAL lv_disp_drv_t * zel_board_disp_drv(void);
/* The draw buffer record. */
ZEL_BOARD_INTERNAL lv_disp_draw_buf_t * zel_board_draw_buf(void);

/* Back to a process's first state: the tick's origin forgotten (tests). */
ZEL_BOARD_INTERNAL void zel_board_tick_reset(void);

#ifdef __cplusplus
}
#endif

#endif
