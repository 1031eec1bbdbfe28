/* MI_GFX of the stand-in: blits done on the CPU, rotated by the options'
 * code (1 = 90 degrees clockwise), for one- and two-byte pixels. */
#include <string.h>

#include "mi_fake_internal.h"

#define ERR_ILLEGAL ((MI_S32)0xA0212003)

static MI_U16 g_fence;

static unsigned bytes_per_pixel(MI_U32 fmt)
{
    switch (fmt) {
    case E_MI_GFX_FMT_I8:
        return 1;
    case E_MI_GFX_FMT_ARGB1555:
        return 2;
    default:
        return 0;
    }
}

/* The CPU address of `r` inside surface `s`, or null when it does not lie
 * wholly inside. */
static unsigned char* rect_base(const MI_GFX_Surface_t* s, const MI_GFX_Rect_t* r, unsigned bpp)
{
    if (r->s32Xpos < 0 || r->s32Ypos < 0 || r->u32Width == 0 || r->u32Height == 0)
        return NULL;
    if ((uint64_t)r->s32Xpos + r->u32Width > s->u32Width || (uint64_t)r->s32Ypos + r->u32Height > s->u32Height)
        return NULL;
    if ((uint64_t)s->u32Width * bpp > s->u32Stride)
        return NULL;
    size_t span = (size_t)s->u32Stride * (s->u32Height - 1) + (size_t)s->u32Width * bpp;
    unsigned char* base = fake_mem_virt(s->phyAddr, span);
    if (!base)
        return NULL;
    return base + (size_t)r->s32Ypos * s->u32Stride + (size_t)r->s32Xpos * bpp;
}

FAKE_API MI_S32 MI_GFX_Open(void)
{
    MI_S32 rc = fake_begin("MI_GFX_Open", NULL);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_GFX_Close(void)
{
    MI_S32 rc = fake_begin("MI_GFX_Close", NULL);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_GFX_BitBlit(const MI_GFX_Surface_t* src, const MI_GFX_Rect_t* sr, const MI_GFX_Surface_t* dst,
                               const MI_GFX_Rect_t* dr, const MI_GFX_Opt_t* opt, MI_U16* fence)
{
    MI_S32 rc = fake_begin("MI_GFX_BitBlit", "fmt %u, (%d, %d, %u, %u) -> (%d, %d, %u, %u), rot %u",
                           src ? src->eColorFmt : 0u, sr ? sr->s32Xpos : 0, sr ? sr->s32Ypos : 0,
                           sr ? sr->u32Width : 0u, sr ? sr->u32Height : 0u, dr ? dr->s32Xpos : 0,
                           dr ? dr->s32Ypos : 0, dr ? dr->u32Width : 0u, dr ? dr->u32Height : 0u,
                           opt ? opt->eRotate : 0u);
    if (rc == 0 && (!src || !sr || !dst || !dr || !opt))
        rc = ERR_ILLEGAL;
    unsigned bpp = rc == 0 ? bytes_per_pixel(src->eColorFmt) : 0;
    if (rc == 0 && (bpp == 0 || bytes_per_pixel(dst->eColorFmt) != bpp || opt->eRotate > 3))
        rc = ERR_ILLEGAL;
    if (rc == 0) {
        const int quarter = opt->eRotate == 1 || opt->eRotate == 3;
        const MI_U32 sw = sr->u32Width, sh = sr->u32Height;
        if (dr->u32Width != (quarter ? sh : sw) || dr->u32Height != (quarter ? sw : sh))
            rc = ERR_ILLEGAL;
    }
    unsigned char* s = rc == 0 ? rect_base(src, sr, bpp) : NULL;
    unsigned char* d = rc == 0 ? rect_base(dst, dr, bpp) : NULL;
    if (rc == 0 && (!s || !d))
        rc = ERR_ILLEGAL;
    if (rc == 0) {
        const MI_U32 sw = sr->u32Width, sh = sr->u32Height, dw = dr->u32Width, dh = dr->u32Height;
        const size_t ss = src->u32Stride, ds = dst->u32Stride;
        for (MI_U32 j = 0; j < dh; j++) {
            unsigned char* out = d + j * ds;
            for (MI_U32 i = 0; i < dw; i++) {
                MI_U32 c, r; /* source column and row of destination (i, j) */
                switch (opt->eRotate) {
                case 1:
                    c = j;
                    r = sh - 1 - i;
                    break;
                case 2:
                    c = sw - 1 - i;
                    r = sh - 1 - j;
                    break;
                case 3:
                    c = sw - 1 - j;
                    r = i;
                    break;
                default:
                    c = i;
                    r = j;
                    break;
                }
                memcpy(out + (size_t)i * bpp, s + r * ss + (size_t)c * bpp, bpp);
            }
        }
        g_fence++;
        if (fence)
            *fence = g_fence;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_GFX_WaitAllDone(MI_BOOL waitAll, MI_U16 fence)
{
    MI_S32 rc = fake_begin("MI_GFX_WaitAllDone", "%u, %u", waitAll, fence);
    fake_end();
    return rc;
}
