/* Board support library: the device start-up of the program that hosts the
 * user interface, and the display bring-up.
 *
 * launcherInit brings up, in order, logging (zlog, category "my_cat"), the
 * backlight, the display and touch parameters, the graphics layer with
 * FreeType and the default font, the display driver (the framebuffer
 * "/dev/fb0", brought up at its first flush), every input device under
 * "/dev/input", the software-fed devices of zel_board_input.h and the vendor
 * system layer. User-interface thread only: the thread that calls it then
 * runs lv_timer_handler. */
#ifndef ZEL_BOARD_LAUNCHER_H
#define ZEL_BOARD_LAUNCHER_H

#include <stdint.h>

#include "lvgl.h"
#include "mi_disp.h"
#include "mi_panel.h"
#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The first two arguments are not used; `rotation` is the screen rotation
 * in degrees (90, 180, 270; any other value: none). */
ZEL_ASSETS_API void launcherInit(int unused1, int unused2, int rotation);
/* Tears the software side down again: the framebuffer mapping, tslib, the
 * fonts, the draw buffer, the graphics layer, zlog. The display hardware
 * stays up: a later start-up does not bring it up again. */
ZEL_ASSETS_API void launcherDeInit(void);
/* Milliseconds since the first call, on the monotonic clock; wraps after
 * 2^32 ms. */
ZEL_ASSETS_API uint32_t custom_tick_get(void);
/* The display hardware bring-up (done by the first flush); its result. */
ZEL_ASSETS_API int hwInit(void);

/* The default font ("wenquanyiweimihei.ttf", 14 px): its font member holds
 * the font after start-up (NULL when the file could not be read). */
ZEL_ASSETS_API extern lv_ft_info_t fnt_app_default;
/* The mouse pointer's image; NULL when no mouse was found. */
ZEL_ASSETS_API extern lv_obj_t * cursor_obj;

/* Sets the display controller up from the panel record (public attributes
 * filled into `attr`, one layer, one input port) and initialises the panel.
 * 0, or the first failing vendor code (every step still runs). */
ZEL_ASSETS_API int sstar_disp_init(MI_DISP_PubAttr_t * attr, MI_PANEL_ParamConfig_t * panel,
                                   MI_PANEL_MipiDsiConfig_t * mipi);
/* Disables the input port, the layer and the controller, the panel (unless
 * the interface type is 2 or 5) and the system layer. 0. */
ZEL_ASSETS_API int sstar_disp_Deinit(MI_DISP_PubAttr_t * attr);
/* 1 once the first flush has brought the display up, else 0. */
ZEL_ASSETS_API uint8_t fb_getini_sta(void);

#ifdef __cplusplus
}
#endif

#endif
