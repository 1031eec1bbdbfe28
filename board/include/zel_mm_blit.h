/* Board support library: the media player's blit helpers. A rectangle of
 * one picture plane is copied into another through the 2-D blitter, as it
 * is or turned by 90, 180 or 270 degrees; quarter turns go as square blits.
 * Every helper waits until the blitter is idle before it returns. */
#ifndef ZEL_MM_BLIT_H
#define ZEL_MM_BLIT_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t width;
    uint32_t height;
    uint32_t stride;       /* bytes */
    uint32_t bytes_per_px; /* 1 luma, 2 chroma */
    uint32_t format;       /* blitter colour format: 3 luma, 8 chroma */
    uint64_t phys;         /* physical address */
} MmBlitSurface;

/* Columns left to right - 1, rows top to bottom - 1. */
typedef struct {
    int32_t top;
    int32_t bottom;
    int32_t left;
    int32_t right;
} MmRect;

ZEL_ASSETS_API void SstarBlitNormal(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect);
ZEL_ASSETS_API void SstarBlitHVFlip(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect);
ZEL_ASSETS_API void SstarBlitCW(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect);
ZEL_ASSETS_API void SstarBlitCCW(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect);

/* Where a rectangle lands when turned (destination maps take the
 * destination surface, the flip the source surface), and back. */
ZEL_ASSETS_API MmRect* _get_dst_rect_cw(MmRect* out, const MmRect* rect, const MmBlitSurface* surface);
ZEL_ASSETS_API MmRect* _get_dst_rect_ccw(MmRect* out, const MmRect* rect, const MmBlitSurface* surface);
ZEL_ASSETS_API MmRect* _get_dst_rect_hvflip(MmRect* out, const MmRect* rect, const MmBlitSurface* surface);
ZEL_ASSETS_API MmRect* _get_src_rect_cw(MmRect* rect, const MmRect* out, const MmBlitSurface* surface);
ZEL_ASSETS_API MmRect* _get_src_rect_ccw(MmRect* rect, const MmRect* out, const MmBlitSurface* surface);
ZEL_ASSETS_API MmRect* _get_src_rect_hvflip(MmRect* rect, const MmRect* out, const MmBlitSurface* surface);

/* Square clips covering a rectangle: a zeroed array the caller frees
 * (null with count 0 for an empty rectangle). MinArea splits what is left
 * again until it is small (below 16384 pixels), then overlaps the last
 * square; Even overlaps the last square at once; NxN tiles squares of the
 * given side (at most the shorter side), the last row and column flush
 * with the edges. */
ZEL_ASSETS_API void extractSquareClip_MinArea(int top, int bottom, int left, int right, MmRect** out, int* count);
ZEL_ASSETS_API void extractSquareClip_Even(int top, int bottom, int left, int right, MmRect** out, int* count);
ZEL_ASSETS_API void extractSquareClip_NxN(int top, int bottom, int left, int right, MmRect** out, int* count,
                                          int side);
/* Aligns left down and right up to 8 (1-byte pixels), 4 (2-byte) or 2
 * (4-byte) pixels. */
ZEL_ASSETS_API void round_rect(int bytes_per_px, MmRect* rect);

#ifdef __cplusplus
}
#endif

#endif
