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

#ifdef __cplusplus
}
#endif

#endif
