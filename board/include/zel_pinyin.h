/* Board support library: the pinyin table. */
#ifndef ZEL_PINYIN_H
#define ZEL_PINYIN_H

#include "zel_assets_api.h"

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
