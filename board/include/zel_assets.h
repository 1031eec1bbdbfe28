/* Board support library: the services the run-time core imports. */
#ifndef ZEL_ASSETS_H
#define ZEL_ASSETS_H

#if defined(ZEL_ASSETS_BUILD)
#define ZEL_ASSETS_API __attribute__((visibility("default")))
#else
#define ZEL_ASSETS_API
#endif

#include "zel_board_input.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Mandarin reading of one GB2312 character, given as row * 100 + position:
 * a static upper-case syllable without tone (u-umlaut written U), or "?" when
 * the code has none. Never null; keeps no state; safe from any thread. */
ZEL_ASSETS_API const char* ZelPinyinByCode(unsigned code);

/* Desktop build only: text typed on the host keyboard since the previous
 * call, written zero-terminated into `buf` (256 bytes, all zero on entry,
 * at most 255 text bytes). Leaves `buf` empty when nothing arrived; never
 * blocks. The return value carries no meaning. This build reads nothing. */
ZEL_ASSETS_API int sdl_keyboard_read_driver(char* buf);

/* Desktop build only: sound-file playback. `volume` is 0..128, `mode` is
 * the player's. This build plays nothing and returns 0. */
ZEL_ASSETS_API int playWaveSDL(const char* path, int mode, int volume);
ZEL_ASSETS_API int pauseWaveSDL(void);
ZEL_ASSETS_API int resumeWaveSDL(void);

#ifdef __cplusplus
}
#endif

#endif
