/*
 * Graphics layer: image descriptors and colour formats. Included by lvgl.h;
 * valid C99 and C++. User-interface thread only.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_IMG_H
#define ZEL_LV_IMG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef uint8_t lv_img_cf_t;
enum {
    LV_IMG_CF_UNKNOWN = 0,
    LV_IMG_CF_TRUE_COLOR = 4,       /* 4 bytes a pixel (lv_color_t), alpha ignored */
    LV_IMG_CF_TRUE_COLOR_ALPHA = 5, /* 4 bytes a pixel, 0xAARRGGBB */
    LV_IMG_CF_INDEXED_1BIT = 7      /* two ARGB palette words, then rows of (w + 7) / 8 bytes, MSB first */
};

typedef struct {
    uint32_t cf : 5;
    uint32_t always_zero : 3;
    uint32_t reserved : 2;
    uint32_t w : 11; /* at most 2047 */
    uint32_t h : 11;
} lv_img_header_t;

/* An image in memory: the data is the caller's (or its owner's). */
typedef struct {
    lv_img_header_t header;
    uint32_t data_size;
    const uint8_t * data;
} lv_img_dsc_t;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_IMG_H */
