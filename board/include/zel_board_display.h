/* Board support library: the display layer's framebuffer utilities and the
 * hardware video decoder channel bound to a display input port. The host
 * calls these; nothing in the library does. */
#ifndef ZEL_BOARD_DISPLAY_H
#define ZEL_BOARD_DISPLAY_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The display layer's colour key on (the given colour shows through) or off. */
ZEL_ASSETS_API void fb_enable_transparent(uint8_t r, uint8_t g, uint8_t b);
ZEL_ASSETS_API void fb_disable_transparent(void);
/* The layer's alpha record, and its five values printed. */
ZEL_ASSETS_API void fb_set_global_alpha(uint8_t alphaEnable, uint8_t alphaChannel, uint8_t alpha0, uint8_t alpha1,
                                       uint8_t globalAlpha);
ZEL_ASSETS_API void fb_print_global_alpha(void);
/* The visible resolution (unchanged when the framebuffer cannot be read). */
ZEL_ASSETS_API void fb_get_fb_size(int* width, int* height);
/* Copies the screen's w x h rectangle at (x, y) into `destination`, rows
 * packed (w x bytes per pixel apart). The part outside the visible screen
 * is not copied; those bytes of the destination are left as they were. */
ZEL_ASSETS_API void fb_capture_region(void* destination, int x, int y, int w, int h);

/* A hardware decoder channel shown on display input port 1 of layer 0. */
ZEL_ASSETS_API void vdec_init(int channel, uint8_t deviceFlag, int codec, int width, int height, int displayX,
                              int displayY, int outWidth, int outHeight, int frameRate);
ZEL_ASSETS_API void vdec_sendstream(int channel, void* data, int length, uint64_t pts, uint8_t endOfFrame,
                                    uint8_t endOfStream, int timeoutMs);
ZEL_ASSETS_API void vdec_deinit(int channel);

#ifdef __cplusplus
}
#endif

#endif
