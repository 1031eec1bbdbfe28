// The image object's drawing: its picture in the content box, shifted by
// the offsets (wrapping round), or zoomed and turned about its pivot; and
// how far such a picture reaches past the object.
#include "widgets/lv_img_internal.h"

#include <algorithm>

#include "draw/lv_draw_ctx.h"
#include "img/lv_img_cache_internal.h"

namespace zel::lv {
namespace {

// The content box the picture lives in, moved with the object's own
// transform width and height.
lv_area_t imgContentBox(const lv_obj_t* obj) {
    const lv_area_t box = objDrawBox(obj);
    lv_area_t c = contentBox(obj);
    c.x1 += box.x1 - obj->coords.x1;
    c.y1 += box.y1 - obj->coords.y1;
    c.x2 += box.x2 - obj->coords.x2;
    c.y2 += box.y2 - obj->coords.y2;
    return c;
}

void imgFillDsc(const lv_obj_t* obj, const ImgExt* m, lv_draw_img_dsc_t* d) {
    lv_draw_img_dsc_init(d);
    d->angle = static_cast<int16_t>(m->angle);
    d->zoom = m->zoom;
    d->pivot = m->pivot;
    d->antialias = m->antialias ? 1u : 0u;
    d->opa = draw::opaMix(static_cast<lv_opa_t>(styleNum(obj, PROP_IMG_OPA)), static_cast<lv_opa_t>(styleNum(obj, PROP_OPA)));
    d->recolor = getStyle(obj, LV_PART_MAIN, PROP_IMG_RECOLOR).color;
    d->recolor_opa = static_cast<lv_opa_t>(styleNum(obj, PROP_IMG_RECOLOR_OPA));
    d->blend_mode = static_cast<uint32_t>(styleNum(obj, PROP_BLEND_MODE)) & 0xFu;
}

bool imgTransformed(const ImgExt* m) { return m->zoom != LV_IMG_ZOOM_NONE || m->angle != 0; }

// A symbol is text: the main part's font, in the recolour colour.
void imgDrawSymbol(const lv_obj_t* obj, const ImgExt* m, lv_draw_ctx_t* ctx) {
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    d.font = font ? font : LV_FONT_DEFAULT;
    d.color = getStyle(obj, LV_PART_MAIN, PROP_IMG_RECOLOR).color;
    d.opa = draw::opaMix(static_cast<lv_opa_t>(styleNum(obj, PROP_IMG_OPA)), static_cast<lv_opa_t>(styleNum(obj, PROP_OPA)));
    d.flag = LV_TEXT_FLAG_EXPAND;
    const lv_area_t content = imgContentBox(obj);
    const lv_area_t saved = ctx->clip;
    lv_area_t clip;
    if (!areaIntersect(&clip, saved, content)) return;
    ctx->clip = clip;
    draw::drawLabel(ctx, &d, content, m->src_text.c_str());
    ctx->clip = saved;
}

}  // namespace

void imgDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const ImgExt* m = imgExt(obj);
    if (m == nullptr || ctx == nullptr) return;
    const auto kind = static_cast<img::SrcKind>(m->src_kind);
    if (kind == img::SrcKind::Symbol) {
        imgDrawSymbol(obj, m, ctx);
        return;
    }
    if (kind != img::SrcKind::File && kind != img::SrcKind::Variable) return;
    if (m->w <= 0 || m->h <= 0) return;
    lv_draw_img_dsc_t d;
    imgFillDsc(obj, m, &d);
    if (!draw::visible(d.opa)) return;
    const lv_area_t content = imgContentBox(obj);
    if (imgTransformed(m)) {
        // May reach past the object: the extra draw size covers it.
        const lv_area_t at{content.x1 + m->offset_x, content.y1 + m->offset_y, content.x1 + m->offset_x + m->w - 1,
                           content.y1 + m->offset_y + m->h - 1};
        draw::drawImage(ctx, &d, at, m->src);
        return;
    }
    // At its own size the picture repeats from the offsets, so a shift
    // wraps round inside the box.
    const lv_area_t saved = ctx->clip;
    lv_area_t clip;
    if (!areaIntersect(&clip, saved, content)) return;
    ctx->clip = clip;
    lv_coord_t ox = m->offset_x % m->w, oy = m->offset_y % m->h;
    if (ox > 0) ox -= m->w;
    if (oy > 0) oy -= m->h;
    for (lv_coord_t y = content.y1 + oy; y <= clip.y2; y += m->h) {
        if (y + m->h - 1 < clip.y1) continue;
        for (lv_coord_t x = content.x1 + ox; x <= clip.x2; x += m->w) {
            if (x + m->w - 1 < clip.x1) continue;
            draw::drawImage(ctx, &d, {x, y, x + m->w - 1, y + m->h - 1}, m->src);
        }
    }
    ctx->clip = saved;
}

lv_coord_t imgExtDrawSize(const lv_obj_t* obj) {
    const ImgExt* m = imgExt(obj);
    if (m == nullptr || !imgTransformed(m) || m->w <= 0 || m->h <= 0) return 0;
    // The turned and zoomed picture in the frame of the object's corner.
    const lv_area_t content = contentBox(obj);
    const lv_coord_t cx = content.x1 - obj->coords.x1 + m->offset_x;
    const lv_coord_t cy = content.y1 - obj->coords.y1 + m->offset_y;
    cairo_matrix_t mat;
    cairo_matrix_init_translate(&mat, cx + m->pivot.x, cy + m->pivot.y);
    cairo_matrix_rotate(&mat, m->angle * 3.14159265358979323846 / 1800.0);
    cairo_matrix_scale(&mat, m->zoom / 256.0, m->zoom / 256.0);
    cairo_matrix_translate(&mat, -m->pivot.x, -m->pivot.y);
    const lv_area_t b = draw::mapArea(mat, {0, 0, m->w - 1, m->h - 1});
    const lv_coord_t w = areaWidth(obj->coords), h = areaHeight(obj->coords);
    return std::max<lv_coord_t>({0, -b.x1, -b.y1, b.x2 - (w - 1), b.y2 - (h - 1)});
}

}  // namespace zel::lv
