/* Board support library, desktop build: the host keyboard and sound entry
 * points the core's simulator build imports. */
#ifndef ZEL_BOARD_SIM_H
#define ZEL_BOARD_SIM_H

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Text typed on the host keyboard since the previous call, written
 * zero-terminated into `buf` (256 bytes, all zero on entry, at most 255 text
 * bytes). Leaves `buf` empty when nothing arrived; never blocks. The return
 * value carries no meaning. This build reads nothing. */
ZEL_ASSETS_API int sdl_keyboard_read_driver(char* buf);

/* Sound-file playback. `volume` is 0..128, `mode` is the player's. This
 * build plays nothing and returns 0. */
ZEL_ASSETS_API int playWaveSDL(const char* path, int mode, int volume);
ZEL_ASSETS_API int pauseWaveSDL(void);
ZEL_ASSETS_API int resumeWaveSDL(void);

#ifdef __cplusplus
}
#endif

#endif
