/* Blits through the 2-D blitter: plain, 180 degrees, and quarter turns as
 * square blits. */
#include <stdlib.h>
#include <string.h>

#include "mi_gfx.h"
#include "zel_mm_blit.h"

/* Copies or turns a rectangle from one surface to another with the MI_GFX hardware and waits until
   the work is done. The half turn and the quarter turns first map the rectangle to its place on
   the destination; a quarter turn is also cut into squares, one blit for each. Rectangles hold
   top, bottom, left, right, with the far edges exclusive. The splitters at the end build a heap
   array that passes to the caller, who must free it. */
static MI_GFX_Surface_t surface(const MmBlitSurface* s)
{
    MI_GFX_Surface_t g;
    memset(&g, 0, sizeof g);
    g.phyAddr = s->phys;
    g.eColorFmt = s->format;
    g.u32Width = s->width;
    g.u32Height = s->height;
    g.u32Stride = s->stride;
    return g;
}

/* The sizes are unsigned, so a reversed rectangle would come out huge; the callers turn away empty
   and reversed ones first. */
static MI_GFX_Rect_t gfx_rect(const MmRect* r)
{
    MI_GFX_Rect_t g = {r->left, r->top, (MI_U32)(r->right - r->left), (MI_U32)(r->bottom - r->top)};
    return g;
}

static int empty(const MmRect* r) { return r->right - r->left < 1 || r->bottom - r->top < 1; }

/* One blit of `sr` to `dr`, turned by `rotate`; the fence of the blit. */
static MI_U16 blit(const MmBlitSurface* src, const MmRect* sr, const MmBlitSurface* dst, const MmRect* dr,
                   MI_U32 rotate)
{
    MI_GFX_Surface_t s = surface(src), d = surface(dst);
    MI_GFX_Rect_t srect = gfx_rect(sr), drect = gfx_rect(dr);
    MI_GFX_Opt_t opt;
    memset(&opt, 0, sizeof opt);
    opt.stClipRect = drect;
    opt.eSrcDfbBldOp = 1; /* a plain copy */
    opt.eDstDfbBldOp = 0;
    opt.eMirror = 0;
    opt.eRotate = rotate;
    opt.eDFBBlendFlag = 0;
    opt.u32GlobalSrcConstColor = 0xFF000000u;
    opt.u32GlobalDstConstColor = 0xFF000000u;
    MI_U16 fence = 0;
    MI_GFX_BitBlit(&s, &srect, &d, &drect, &opt, &fence);
    return fence;
}

/* The left edge becomes the top, and the bottom edge lands on the left, counted from the
   destination's width. With a width of 480, top 0, bottom 100, left 20, right 60 becomes top 20,
   bottom 60, left 380, right 480. */
MmRect* _get_dst_rect_cw(MmRect* out, const MmRect* r, const MmBlitSurface* dst)
{
    MmRect o = {r->left, r->right, (int32_t)dst->width - r->bottom, (int32_t)dst->width - r->top};
    *out = o;
    return out;
}

/* The inverse of _get_dst_rect_cw for the same destination: left 380, right 480 gives back top 0,
   bottom 100. */
MmRect* _get_src_rect_cw(MmRect* r, const MmRect* out, const MmBlitSurface* dst)
{
    MmRect s = {(int32_t)dst->width - out->right, (int32_t)dst->width - out->left, out->top, out->bottom};
    *r = s;
    return r;
}

/* With a destination height of 640, top 0, bottom 100, left 20, right 60 becomes top 580, bottom
   620, left 0, right 100. */
MmRect* _get_dst_rect_ccw(MmRect* out, const MmRect* r, const MmBlitSurface* dst)
{
    MmRect o = {(int32_t)dst->height - r->right, (int32_t)dst->height - r->left, r->top, r->bottom};
    *out = o;
    return out;
}

MmRect* _get_src_rect_ccw(MmRect* r, const MmRect* out, const MmBlitSurface* dst)
{
    MmRect s = {out->left, out->right, (int32_t)dst->height - out->bottom, (int32_t)dst->height - out->top};
    *r = s;
    return r;
}

/* Counts from the source's size, where the quarter turns count from the destination's. */
MmRect* _get_dst_rect_hvflip(MmRect* out, const MmRect* r, const MmBlitSurface* src)
{
    MmRect o = {(int32_t)src->height - r->bottom, (int32_t)src->height - r->top, (int32_t)src->width - r->right,
                (int32_t)src->width - r->left};
    *out = o;
    return out;
}

MmRect* _get_src_rect_hvflip(MmRect* r, const MmRect* out, const MmBlitSurface* src)
{
    return _get_dst_rect_hvflip(r, out, src); /* a half turn is its own inverse */
}

void SstarBlitNormal(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect)
{
    if (empty(rect))
        return;
    /* The blit is queued work; waiting for its fence means the surfaces may be used again on
       return. */
    MI_GFX_WaitAllDone(1, blit(src, rect, dst, rect, 0));
}

void SstarBlitHVFlip(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect)
{
    if (empty(rect))
        return;
    MmRect d;
    _get_dst_rect_hvflip(&d, rect, src);
    MI_GFX_WaitAllDone(1, blit(src, rect, dst, &d, 2));
}

typedef MmRect* (*RectMap)(MmRect*, const MmRect*, const MmBlitSurface*);

/* A quarter turn as one blit per square, one wait at the end. */
static void quarter_turn(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect, RectMap to_dst,
                         RectMap to_src, MI_U32 rotate)
{
    MmRect d, s;
    to_dst(&d, rect, dst);
    if (empty(&d))
        return;
    /* Back to source coordinates, because the squares are cut there and then mapped to the
       destination one by one. */
    to_src(&s, &d, dst);
    MmRect* clips = NULL;
    int n = 0;
    extractSquareClip_MinArea(s.top, s.bottom, s.left, s.right, &clips, &n);
    MI_U16 fence = 0;
    for (int i = 0; i < n; i++) {
        MmRect cd;
        to_dst(&cd, &clips[i], dst);
        /* Later fences replace earlier ones; the wait below is for the last blit queued. */
        fence = blit(src, &clips[i], dst, &cd, rotate);
    }
    if (n > 0)
        MI_GFX_WaitAllDone(1, fence);
    free(clips);
}

void SstarBlitCW(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect)
{
    quarter_turn(src, dst, rect, _get_dst_rect_cw, _get_src_rect_cw, 1);
}

void SstarBlitCCW(const MmBlitSurface* src, const MmBlitSurface* dst, const MmRect* rect)
{
    quarter_turn(src, dst, rect, _get_dst_rect_ccw, _get_src_rect_ccw, 3);
}

/* ------------------------------------------------------------ square clips */

typedef struct {
    MmRect* items;
    int count, cap;
} ClipList;

static int clip_add(ClipList* l, int top, int bottom, int left, int right)
{
    if (l->count == l->cap) {
        int cap = l->cap ? l->cap * 2 : 8;
        /* The result goes to a separate pointer, so a failed realloc leaves the list and its clips
           intact. */
        MmRect* grown = realloc(l->items, (size_t)cap * sizeof *grown);
        if (!grown)
            return -1;
        memset(grown + l->cap, 0, (size_t)(cap - l->cap) * sizeof *grown);
        l->items = grown;
        l->cap = cap;
    }
    MmRect r = {top, bottom, left, right};
    l->items[l->count++] = r;
    return 0;
}

/* `recursive`: the rest of a large rectangle is split again (MinArea); else
 * the last square is flush with the far edge (Even). */
static void split(ClipList* l, int top, int bottom, int left, int right, int recursive)
{
    const int h = bottom - top, w = right - left;
    if (h <= 0 || w <= 0)
        return;
    /* The product is taken in 64 bits so large sides can't overflow. Below 16384 pixels (128 by
       128) the rest is not split further. */
    const int small = (long long)w * h < 16384;
    if (h == w) {
        clip_add(l, top, bottom, left, right);
    } else if (h < w) {
        /* Rounded up, so n - 1 whole squares leave a rest between 1 and h wide. For 640 by 360, n
           is 2: one square of 360 and a rest of 280 by 360. */
        const int n = (w + h - 1) / h;
        for (int i = 0; i < n - 1; i++)
            clip_add(l, top, bottom, left + i * h, left + (i + 1) * h);
        /* The last square is pushed back to end at the far edge and may overlap its neighbour: 100
           by 40 gives 0-40, 40-80 and 60-100. */
        if (small || !recursive)
            clip_add(l, top, bottom, right - h, right);
        else
            split(l, top, bottom, left + (n - 1) * h, right, recursive);
    } else {
        const int n = (h + w - 1) / w;
        for (int i = 0; i < n - 1; i++)
            clip_add(l, top + i * w, top + (i + 1) * w, left, right);
        if (small || !recursive)
            clip_add(l, bottom - w, bottom, left, right);
        else
            split(l, top + (n - 1) * w, bottom, left, right, recursive);
    }
}

static void finish(ClipList* l, MmRect** out, int* count)
{
    *out = l->items;
    *count = l->count;
}

void extractSquareClip_MinArea(int top, int bottom, int left, int right, MmRect** out, int* count)
{
    ClipList l = {NULL, 0, 0};
    split(&l, top, bottom, left, right, 1);
    finish(&l, out, count);
}

void extractSquareClip_Even(int top, int bottom, int left, int right, MmRect** out, int* count)
{
    ClipList l = {NULL, 0, 0};
    split(&l, top, bottom, left, right, 0);
    finish(&l, out, count);
}

void extractSquareClip_NxN(int top, int bottom, int left, int right, MmRect** out, int* count, int side)
{
    ClipList l = {NULL, 0, 0};
    const int h = bottom - top, w = right - left;
    if (h > 0 && w > 0 && side > 0) {
        if (side > h)
            side = h;
        if (side > w)
            side = w;
        for (int y = top; y < bottom; y += side) {
            /* The last row and column are moved back inside the rectangle, so they can overlap the
               ones before: width 100 with side 40 starts at 0, 40 and 60. */
            const int t = y + side > bottom ? bottom - side : y;
            for (int x = left; x < right; x += side) {
                const int lx = x + side > right ? right - side : x;
                clip_add(&l, t, t + side, lx, lx + side);
            }
        }
    }
    finish(&l, out, count);
}

void round_rect(int bytes_per_px, MmRect* rect)
{
    int align;
    switch (bytes_per_px) {
    case 1:
        align = 8;
        break;
    case 2:
        align = 4;
        break;
    case 4:
        align = 2;
        break;
    default:
        return;
    }
    /* Widens the rectangle outwards to whole groups of 8 bytes; top and bottom stay. At 4 bytes a
       pixel, 5 to 9 becomes 4 to 10. */
    rect->left = rect->left / align * align;
    rect->right = (rect->right + align - 1) / align * align;
}
