/* Vendor SDK stand-in: MI_GFX (the 2-D blitter). */
#ifndef ZEL_MI_GFX_H
#define ZEL_MI_GFX_H

#include "mi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Colour formats copied unchanged: 3 one-byte pixels, 8 two-byte pixels. */
#define E_MI_GFX_FMT_I8 3
#define E_MI_GFX_FMT_ARGB1555 8

typedef struct {
    /* A bus address, not a pointer: the CPU cannot read or write pixels through this value. */
    MI_PHY phyAddr;
    MI_U32 eColorFmt;
    MI_U32 u32Width;
    MI_U32 u32Height;
    MI_U32 u32Stride;
} MI_GFX_Surface_t;

typedef struct {
    /* Positions are signed but sizes are not, so adding them directly gives an unsigned result: -8
       plus a width of 4 becomes 4294967292, not -4. Cast the size first. */
    MI_S32 s32Xpos;
    MI_S32 s32Ypos;
    MI_U32 u32Width;
    MI_U32 u32Height;
} MI_GFX_Rect_t;

typedef struct {
    MI_BOOL bEnColorKey;
    MI_U32 eCKeyFmt;
    MI_U32 eCKeyOp;
    MI_U32 u32ColorStart;
    MI_U32 u32ColorEnd;
} MI_GFX_ColorKeyInfo_t;

/* Rotation: 0 none, 1 90 degrees clockwise, 2 180, 3 270. */
typedef struct {
    MI_GFX_Rect_t stClipRect;
    MI_GFX_ColorKeyInfo_t stSrcColorKeyInfo;
    MI_GFX_ColorKeyInfo_t stDstColorKeyInfo;
    MI_U32 eSrcDfbBldOp;
    MI_U32 eDstDfbBldOp;
    MI_U32 eMirror;
    /* A quarter turn (1 or 3) swaps the sides: a 100 by 40 picture covers 40 by 100. */
    MI_U32 eRotate;
    MI_U32 eDFBBlendFlag;
    MI_U32 u32GlobalSrcConstColor;
    MI_U32 u32GlobalDstConstColor;
} MI_GFX_Opt_t;

MI_S32 MI_GFX_Open(void);
MI_S32 MI_GFX_Close(void);
/* The fence is a 16-bit value written through the pointer; MI_GFX_WaitAllDone takes the same type
   by value. */
MI_S32 MI_GFX_BitBlit(const MI_GFX_Surface_t* src, const MI_GFX_Rect_t* srcRect, const MI_GFX_Surface_t* dst,
                      const MI_GFX_Rect_t* dstRect, const MI_GFX_Opt_t* opt, MI_U16* fence);
MI_S32 MI_GFX_WaitAllDone(MI_BOOL waitAll, MI_U16 fence);

#ifdef __cplusplus
}
#endif

#endif
