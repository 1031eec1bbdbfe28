// The image primitive and background images: pictures from the cache
// (files) or read at each draw (descriptors, whose pixels change in place),
// turned and zoomed through the pattern matrix, recoloured and painted at
// their opacity.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "img/lv_img_cache_internal.h"

namespace zel::lv::draw {
namespace {

// Both draw functions settle on a cairo surface first and then hand paint() a callback that wraps
// it in a pattern and ends in paintPicture. Cached pictures go through pictureSurface, which
// leaves the converted pixels on the picture, so the picture pointer has to outlive the painting.
// A descriptor given to drawImage bypasses the cache: the visible area is mapped back to source
// pixels and dscSurface builds a surface for that one draw. Backgrounds and pictureSource take
// descriptors from the cache as well, and a background symbol is passed on to drawLabel.
constexpr double kTenthDeg = 3.14159265358979323846 / 1800.0;

// A surface to paint and which source pixel its (0, 0) holds.
struct ImgSurface {
    // May hold a surface in cairo's error state after a failed dscSurface; it is still non-null,
    // so the destructor releases it on that path too.
    cairo_surface_t* surface = nullptr;  // owned unless `shared`
    int x0 = 0;
    int y0 = 0;
    bool shared = false;
    ImgSurface() = default;
    // A copy would destroy the same surface a second time.
    ImgSurface(const ImgSurface&) = delete;
    ImgSurface& operator=(const ImgSurface&) = delete;
    ~ImgSurface() {
        if (surface != nullptr && !shared) cairo_surface_destroy(surface);
    }
};

// The picture's premultiplied surface, made once and kept with it.
cairo_surface_t* pictureSurface(const img::Picture& pic) {
    // Later calls get the same surface, so changes to argb after the first conversion are not
    // seen.
    if (pic.drawn) return static_cast<cairo_surface_t*>(pic.drawn.get());
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pic.w), static_cast<int>(pic.h));
    // cairo reports failure through a non-null surface with an error status, which still has to be
    // destroyed. drawn stays empty, so the next draw tries again.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: an image is not drawn");
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s));
    // Counted in 32-bit pixels because dst is a uint32_t pointer; cairo decides the row length, so
    // it is asked for rather than taken as pic.w.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    for (uint32_t y = 0; y < pic.h; ++y)
        premultiply(pic.argb.data() + static_cast<size_t>(y) * pic.w, dst + static_cast<size_t>(y) * stride, pic.w);
    cairo_surface_mark_dirty(s);
    // The picture takes over the only reference. Callers borrow the returned pointer and must not
    // destroy it.
    pic.drawn = std::shared_ptr<void>(s, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
    return s;
}

// The bytes a descriptor needs for its header; 0 for formats not drawn.
uint64_t dscBytes(const lv_img_dsc_t* d) {
    // 64-bit arithmetic keeps the product from wrapping before it is compared with data_size.
    const uint64_t w = d->header.w, h = d->header.h;
    switch (d->header.cf) {
    case LV_IMG_CF_TRUE_COLOR:
    case LV_IMG_CF_TRUE_COLOR_ALPHA: return w * h * 4;
    // Two 4-byte palette entries, then rows padded to whole bytes: 10x3 pixels need 8 + 3 * 2 = 14
    // bytes.
    case LV_IMG_CF_INDEXED_1BIT: return 8 + h * ((w + 7) / 8);
    default: return 0;
    }
}

// The part `need` (source pixels, inclusive) of a descriptor as a surface:
// true colour wrapped as it is, the others converted for that part only.
bool dscSurface(const lv_img_dsc_t* d, const lv_area_t& need, ImgSurface* out) {
    const uint64_t bytes = dscBytes(d);
    if (bytes == 0) {
        ZEL_LV_LOG_WARN("image colour format %u cannot be drawn", static_cast<unsigned>(d->header.cf));
        return false;
    }
    // The reads below have no bounds checks of their own; they rely on this test and on `need`
    // lying inside the picture.
    if (d->data == nullptr || d->data_size < bytes) {
        ZEL_LV_LOG_WARN("image data of %u bytes is shorter than its %ux%u header needs",
                        static_cast<unsigned>(d->data_size), static_cast<unsigned>(d->header.w),
                        static_cast<unsigned>(d->header.h));
        return false;
    }
    const int w = static_cast<int>(d->header.w);
    // The whole picture is wrapped and `need` is ignored, so x0 and y0 stay 0. RGB24 ignores the
    // top byte of each pixel, and the descriptor's data must stay in place until the paint is
    // done.
    if (d->header.cf == LV_IMG_CF_TRUE_COLOR) {
        // cairo only reads a source surface.
        out->surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(d->data), CAIRO_FORMAT_RGB24, w,
                                                           static_cast<int>(d->header.h), w * 4);
        return cairo_surface_status(out->surface) == CAIRO_STATUS_SUCCESS;
    }
    const int nw = areaWidth(need), nh = areaHeight(need);
    out->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh);
    if (cairo_surface_status(out->surface) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: an image is not drawn");
        return false;
    }
    // Pixel (0, 0) of this surface is source pixel (need.x1, need.y1); drawImage undoes the shift
    // in the pattern matrix.
    out->x0 = need.x1;
    out->y0 = need.y1;
    cairo_surface_flush(out->surface);
    auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(out->surface));
    const int stride = cairo_image_surface_get_stride(out->surface) / 4;
    std::vector<uint32_t> row(static_cast<size_t>(nw));
    uint32_t pal[2] = {0, 0};
    const size_t bitStride = (static_cast<size_t>(w) + 7) / 8;
    // Copied rather than read through a cast, since a byte pointer promises no alignment for
    // 32-bit reads.
    if (d->header.cf == LV_IMG_CF_INDEXED_1BIT) std::memcpy(pal, d->data, sizeof pal);
    for (int y = 0; y < nh; ++y) {
        const size_t sy = static_cast<size_t>(need.y1 + y);
        if (d->header.cf == LV_IMG_CF_TRUE_COLOR_ALPHA) {
            std::memcpy(row.data(), d->data + (sy * w + need.x1) * 4, row.size() * 4);
        } else {
            const uint8_t* bits = d->data + 8 + sy * bitStride;
            for (int x = 0; x < nw; ++x) {
                const int sx = need.x1 + x;
                // The leftmost pixel is the highest bit: sx = 10 reads byte 1 shifted right by 5.
                row[static_cast<size_t>(x)] = pal[(bits[sx / 8] >> (7 - sx % 8)) & 1];
            }
        }
        premultiply(row.data(), dst + static_cast<size_t>(y) * stride, row.size());
    }
    cairo_surface_mark_dirty(out->surface);
    return true;
}

lv_blend_mode_t blendOf(uint32_t mode) {
    if (mode > LV_BLEND_MODE_MULTIPLY) return LV_BLEND_MODE_NORMAL;
    return static_cast<lv_blend_mode_t>(mode);
}

// Paints `pat` (already placed) recoloured and at its opacity; the current
// operator is the blend mode's.
void paintPicture(cairo_t* cr, cairo_pattern_t* pat, lv_color_t recolor, lv_opa_t recolorOpa, lv_opa_t opa) {
    // The tint needs a group of its own: ATOP colours only where something is already painted and
    // keeps its alpha, so on the target itself it would tint the background around the picture
    // too.
    if (visible(recolorOpa)) {
        cairo_push_group(cr);
        // The group starts with the caller's blend operator, which must not apply inside it.
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_source(cr, pat);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
        setSource(cr, recolor, recolorOpa);
        cairo_paint(cr);
        // Popping also restores the state saved by the push, so the blend operator is back for the
        // final paint.
        cairo_pop_group_to_source(cr);
    } else {
        cairo_set_source(cr, pat);
    }
    cairo_paint_with_alpha(cr, alphaOf(opa));
}

// A background symbol: text centred in the box, in the recolour colour.
void drawBgSymbol(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    const char* text = static_cast<const char*>(dsc->bg_img_src);
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    auto* font = static_cast<const lv_font_t*>(dsc->bg_img_symbol_font);
    d.font = font ? font : LV_FONT_DEFAULT;
    d.color = dsc->bg_img_recolor;
    d.opa = dsc->bg_img_opa;
    d.flag = LV_TEXT_FLAG_EXPAND;
    d.blend_mode = static_cast<uint32_t>(dsc->blend_mode) & 7u;
    lv_point_t size{0, 0};
    // Measured with the same flag and font as the drawing, without a width limit, so that the
    // centring fits what drawLabel lays out.
    lv_txt_get_size(&size, text, d.font, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
    // A 40 pixel text in a box from 10 to 109 starts at 10 + (100 - 40) / 2 = 40. A wider text
    // gives a negative offset and sticks out on both sides, where the clip below cuts it.
    const lv_coord_t x = coords.x1 + (areaWidth(coords) - size.x) / 2;
    const lv_coord_t y = coords.y1 + (areaHeight(coords) - size.y) / 2;
    // Corners are inclusive; the minimum of 1 keeps an empty size from giving an inverted area.
    const lv_area_t at{x, y, x + std::max<lv_coord_t>(size.x, 1) - 1, y + std::max<lv_coord_t>(size.y, 1) - 1};
    // drawLabel takes its clip from the context, so it is narrowed for the call and put back
    // afterwards.
    const lv_area_t saved = ctx->clip;
    lv_area_t clip;
    if (!areaIntersect(&clip, saved, coords)) return;
    ctx->clip = clip;
    drawLabel(ctx, &d, at, text);
    ctx->clip = saved;
}

}  // namespace

// The surface belongs to the picture, so the caller keeps `hold` for as long as it uses the result
// and does not destroy the surface.
cairo_surface_t* pictureSource(const void* src, std::shared_ptr<void>* hold) {
    const img::SrcKind kind = img::srcKind(src);
    if (kind != img::SrcKind::File && kind != img::SrcKind::Variable) return nullptr;
    img::PicturePtr pic = img::cacheGet(src);
    if (pic->w == 0 || pic->h == 0) return nullptr;
    cairo_surface_t* s = pictureSurface(*pic);
    *hold = std::const_pointer_cast<img::Picture>(pic);
    return s;
}

// Only the top left corner of `coords` is used; the size comes from the source.
void drawImage(lv_draw_ctx_t* ctx, const lv_draw_img_dsc_t* dsc, const lv_area_t& coords, const void* src) {
    if (ctx == nullptr || ctx->cr == nullptr || dsc == nullptr || !visible(dsc->opa)) return;
    const img::SrcKind kind = img::srcKind(src);
    if (kind != img::SrcKind::File && kind != img::SrcKind::Variable) return;  // symbols are text
    img::PicturePtr pic;
    int w = 0, h = 0;
    if (kind == img::SrcKind::File) {
        pic = img::cacheGet(src);
        w = static_cast<int>(pic->w);
        h = static_cast<int>(pic->h);
    } else {
        const auto* d = static_cast<const lv_img_dsc_t*>(src);
        w = static_cast<int>(d->header.w);
        h = static_cast<int>(d->header.h);
    }
    if (w <= 0 || h <= 0) return;
    // 256 is natural size. A zoom of 0 would make the matrix impossible to invert, so it becomes
    // 1.
    const uint16_t zoom = dsc->zoom == 0 ? 1 : dsc->zoom;
    cairo_matrix_t m;
    // cairo applies the last step first: pivot to the origin, scale, turn, then out to the pivot's
    // place on screen. With x1 = 100, pivot 20, zoom 512 and no turn, source x 30 lands at (30 -
    // 20) * 2 + 120 = 140.
    cairo_matrix_init_translate(&m, coords.x1 + dsc->pivot.x, coords.y1 + dsc->pivot.y);
    cairo_matrix_rotate(&m, (dsc->angle % 3600) * kTenthDeg);
    cairo_matrix_scale(&m, zoom / 256.0, zoom / 256.0);
    cairo_matrix_translate(&m, -dsc->pivot.x, -dsc->pivot.y);
    const lv_area_t own{0, 0, w - 1, h - 1};
    const lv_area_t bounds = mapArea(m, own);
    lv_area_t area;
    if (!areaIntersect(&area, bounds, ctx->clip) || !areaIntersect(&area, area, ctx->buf_area)) return;
    ImgSurface is;
    if (pic) {
        is.surface = pictureSurface(*pic);
        is.shared = true;
        if (is.surface == nullptr) return;
    } else {
        // Only the source pixels that land in the area (and their filter
        // neighbours) are converted.
        cairo_matrix_t inv = m;
        if (cairo_matrix_invert(&inv) != CAIRO_STATUS_SUCCESS) return;
        lv_area_t need;
        // Cutting to `own` keeps dscSurface inside the data. Unturned at natural size with x1 =
        // 100, screen columns 110 to 119 need source columns 9 to 20, if the picture has them.
        if (!areaIntersect(&need, areaGrow(mapArea(inv, area), 1), own)) return;
        if (!dscSurface(static_cast<const lv_img_dsc_t*>(src), need, &is)) return;
    }
    paint(ctx, blendOf(dsc->blend_mode), area, [&](cairo_t* cr) {
        cairo_transform(cr, &m);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(is.surface);
        cairo_matrix_t pm;
        // A pattern matrix leads from user space to the surface, hence the minus: with x0 = 9,
        // source column 9 reads surface column 0.
        cairo_matrix_init_translate(&pm, -is.x0, -is.y0);
        cairo_pattern_set_matrix(pat, &pm);
        cairo_pattern_set_filter(pat, dsc->antialias ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_NONE);
        paintPicture(cr, pat, dsc->recolor, dsc->recolor_opa, dsc->opa);
        cairo_pattern_destroy(pat);
    });
}

void drawBgImage(lv_draw_ctx_t* ctx, const lv_draw_rect_dsc_t* dsc, const lv_area_t& coords) {
    if (ctx == nullptr || ctx->cr == nullptr || !visible(dsc->bg_img_opa)) return;
    const void* src = dsc->bg_img_src;
    const img::SrcKind kind = img::srcKind(src);
    if (kind == img::SrcKind::Symbol) {
        drawBgSymbol(ctx, dsc, coords);
        return;
    }
    if (kind != img::SrcKind::File && kind != img::SrcKind::Variable) return;
    // Not tiled: decoded at the object's size, filling it.
    const img::PicturePtr pic =
        dsc->bg_img_tiled ? img::cacheGet(src)
                          : img::cacheGet(src, static_cast<uint32_t>(areaWidth(coords)),
                                          static_cast<uint32_t>(areaHeight(coords)));
    if (pic->w == 0 || pic->h == 0) return;
    cairo_surface_t* s = pictureSurface(*pic);
    if (s == nullptr) return;
    const lv_coord_t r = clampRadius(coords, dsc->radius);
    paint(ctx, dsc->blend_mode, coords, [&](cairo_t* cr) {
        roundedRect(cr, coords.x1, coords.y1, areaWidth(coords), areaHeight(coords), r);
        // paintPicture fills whatever the clip allows, so this is what gives the picture its
        // rounded corners.
        cairo_clip(cr);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
        cairo_matrix_t pm;
        // Tiles count from the box's corner, not the screen's: with x1 = 50 and a 16 pixel wide
        // tile, screen column 70 shows tile column 4.
        cairo_matrix_init_translate(&pm, -coords.x1, -coords.y1);
        cairo_pattern_set_matrix(pat, &pm);
        cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(pat, dsc->bg_img_tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
        paintPicture(cr, pat, dsc->bg_img_recolor, dsc->bg_img_recolor_opa, dsc->bg_img_opa);
        cairo_pattern_destroy(pat);
    });
}

}  // namespace zel::lv::draw
