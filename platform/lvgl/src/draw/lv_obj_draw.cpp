// The plain object's drawing: its rectangle from the main part's style, how
// far it draws past its box, and whether it alone covers an area.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zel::lv {
namespace {

// The style value is read through its num member here; pointer and colour properties are read
// elsewhere through ptr and color, so the member must fit the property asked for.
lv_coord_t num(const lv_obj_t* obj, lv_part_t part, uint16_t prop) { return getStyle(obj, part, prop).num; }
lv_opa_t opaOf(const lv_obj_t* obj, lv_part_t part, uint16_t prop) {
    return static_cast<lv_opa_t>(getStyle(obj, part, prop).num);
}

// A zoom of 256 means unscaled, so it is the neutral value here, while 0 is neutral for the other
// three. Growing or shrinking the drawn box counts as a transform too, because the drawn pixels
// then no longer match coords.
bool hasTransform(const lv_obj_t* obj) {
    return num(obj, LV_PART_MAIN, PROP_TRANSFORM_ZOOM) != 256 || num(obj, LV_PART_MAIN, PROP_TRANSFORM_ANGLE) != 0 ||
           num(obj, LV_PART_MAIN, PROP_TRANSFORM_WIDTH) != 0 || num(obj, LV_PART_MAIN, PROP_TRANSFORM_HEIGHT) != 0;
}

// True when `p` lies inside the box with corners rounded by r.
bool inRounded(const lv_area_t& box, lv_coord_t r, lv_coord_t px, lv_coord_t py) {
    if (r <= 0) return true;
    // The arc's centre for the corner nearest the pixel. In the middle band cx equals px (likewise
    // cy and py), and the return line takes that equality to mean no corner is involved.
    const lv_coord_t cx = px < box.x1 + r ? box.x1 + r : (px > box.x2 - r ? box.x2 - r : px);
    const lv_coord_t cy = py < box.y1 + r ? box.y1 + r : (py > box.y2 - r ? box.y2 - r : py);
    // Pixel centres against the arc: a corner pixel only partly inside is
    // not covered.
    const double dx = std::abs(px + 0.5 - (cx + (px < cx ? 0.0 : 1.0)));
    // Adding 1 on the far side makes opposite corners mirror each other: the outermost pixel is r
    // - 0.5 from the centre on either side.
    const double dy = std::abs(py + 0.5 - (cy + (py < cy ? 0.0 : 1.0)));
    // With r = 10 and the box starting at 0,0 the reach is 9.25, squared 85.56. Pixel 3,3 gives
    // 6.5 * 6.5 * 2 = 84.5 and is covered; pixel 2,3 gives 56.25 + 42.25 = 98.5 and is not.
    const double reach = r - 0.75;  // antialiased edge pixels are not opaque
    return (px == cx || py == cy) || dx * dx + dy * dy <= reach * reach;
}

// Answers whether the background alone hides everything below the area. It must err towards "not
// covered": a wrong "covered" makes drawScreenFrom skip objects that still show, while a wrong
// "not covered" only costs extra drawing.
void coverCheck(lv_obj_t* obj, CoverCheckInfo* info) {
    // An earlier MASKED answer is final, because topCover gives up on the whole subtree when it
    // sees one.
    if (info->res == COVER_RES_MASKED) return;
    const lv_area_t& a = *info->area;
    // Set first, so that each early return below leaves this answer in place.
    info->res = COVER_RES_NOT_COVER;
    if (!areaInside(a, obj->coords) || hasTransform(obj)) return;
    // Other blend modes combine with the pixels below, so those still have to be drawn.
    if (num(obj, LV_PART_MAIN, PROP_BLEND_MODE) != LV_BLEND_MODE_NORMAL) return;
    if (draw::opaMix(opaOf(obj, LV_PART_MAIN, PROP_BG_OPA), opaOf(obj, LV_PART_MAIN, PROP_OPA)) < draw::kOpaCover)
        return;
    const lv_coord_t r = draw::clampRadius(obj->coords, num(obj, LV_PART_MAIN, PROP_RADIUS));
    // Testing the four corners is enough: a rounded box is convex, so when it holds the corners of
    // a rectangle it holds the rest of it.
    if (!inRounded(obj->coords, r, a.x1, a.y1) || !inRounded(obj->coords, r, a.x2, a.y1) ||
        !inRounded(obj->coords, r, a.x1, a.y2) || !inRounded(obj->coords, r, a.x2, a.y2))
        return;
    info->res = COVER_RES_COVER;
}

// Shadow and outline start from the box that objDrawBox has already grown, so the growth is added
// to their reach. The larger of the two growths serves all sides, and a negative one does not
// reduce the result.
lv_coord_t baseExtDrawSize(const lv_obj_t* obj) {
    lv_coord_t s = partRectReach(obj, LV_PART_MAIN);
    const lv_coord_t tw = std::max(num(obj, LV_PART_MAIN, PROP_TRANSFORM_WIDTH), num(obj, LV_PART_MAIN, PROP_TRANSFORM_HEIGHT));
    if (tw > 0) s += tw;
    return s;
}

// Draw-part types of the base object.
constexpr uint32_t kObjPartRectangle = 0;
constexpr uint32_t kObjPartBorderPost = 1;
constexpr uint32_t kObjPartScrollbar = 2;

// A rectangle between DRAW_PART_BEGIN and DRAW_PART_END: drawn with the
// descriptor and area as the handlers leave them.
void drawRectPart(lv_obj_t* obj, lv_draw_ctx_t* ctx, uint32_t type, uint32_t part, lv_draw_rect_dsc_t* dsc,
                  lv_area_t* area) {
    lv_obj_draw_part_dsc_t pd;
    drawPartInit(&pd, ctx, &lv_obj_class, type, part);
    // The handlers get the caller's own descriptor and area, not copies, which is how their
    // changes reach lv_draw_rect. Both live on the caller's stack, so the pointers are good only
    // during these events.
    pd.rect_dsc = dsc;
    pd.draw_area = area;
    drawPart(obj, &pd, [&] { lv_draw_rect(ctx, dsc, area); });
}

// The SCROLLBAR part over the areas the scroll state shows.
void drawScrollbars(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    lv_area_t hor, ver;
    lv_obj_get_scrollbar_area(obj, &hor, &ver);
    for (lv_area_t* a : {&hor, &ver}) {
        // An area whose end lies before its start is empty: that bar is not shown.
        if (a->x2 < a->x1 || a->y2 < a->y1) continue;
        lv_draw_rect_dsc_t dsc;
        // Built anew for each bar, so what a handler changed for the horizontal one does not carry
        // over to the vertical one.
        lv_obj_init_draw_rect_dsc(obj, LV_PART_SCROLLBAR, &dsc);
        ObjRef ref(obj);
        drawRectPart(obj, ctx, kObjPartScrollbar, LV_PART_SCROLLBAR, &dsc, a);
        // A handler may have deleted the object, and the next round would read its styles.
        if (!ref.usable()) return;
    }
}

}  // namespace

// How far a part's shadow or outline goes past its box. The two overlap rather than stack, so the
// larger counts. Shadow width 10, spread 2 and offsets 3 and -4 give 3 * 2 + 2 + 4 = 12; an
// outline of width 3 with pad 2 gives 5; the result is 12. The blur term must stay equal to the
// reach in drawShadow, or the object's clip cuts the shadow off.
lv_coord_t partRectReach(const lv_obj_t* obj, lv_part_t part) {
    lv_coord_t s = 0;
    const lv_coord_t sw = num(obj, part, PROP_SHADOW_WIDTH);
    if (sw > 0) {
        // The larger offset, without its sign, is applied to all four sides, since the extra draw
        // size is a single number.
        const lv_coord_t ofs = std::max(std::abs(num(obj, part, PROP_SHADOW_OFS_X)),
                                        std::abs(num(obj, part, PROP_SHADOW_OFS_Y)));
        // The blur's reach: three passes of radius width / 6, rounded up.
        s = std::max(s, 3 * ((sw + 5) / 6) + num(obj, part, PROP_SHADOW_SPREAD) + ofs);
    }
    const lv_coord_t ow = num(obj, part, PROP_OUTLINE_WIDTH);
    if (ow > 0) s = std::max(s, num(obj, part, PROP_OUTLINE_PAD) + ow);
    return s;
}

void initArcDsc(lv_obj_t* obj, lv_part_t part, lv_draw_arc_dsc_t* dsc) {
    lv_draw_arc_dsc_init(dsc);
    dsc->width = num(obj, part, PROP_ARC_WIDTH);
    dsc->rounded = num(obj, part, PROP_ARC_ROUNDED) != 0;
    dsc->img_src = getStyle(obj, part, PROP_ARC_IMG_SRC).ptr;
    dsc->opa = draw::opaMix(opaOf(obj, part, PROP_ARC_OPA), opaOf(obj, part, PROP_OPA));
    // Only the low two bits of the style value are kept.
    dsc->blend_mode = static_cast<uint32_t>(num(obj, part, PROP_BLEND_MODE)) & 3u;
    dsc->color = getStyle(obj, part, PROP_ARC_COLOR).color;
    auto* filter = static_cast<const lv_color_filter_dsc_t*>(getStyle(obj, part, PROP_COLOR_FILTER_DSC).ptr);
    const lv_opa_t fopa = opaOf(obj, part, PROP_COLOR_FILTER_OPA);
    if (filter != nullptr && filter->filter_cb != nullptr && fopa > 0) dsc->color = filter->filter_cb(filter, dsc->color, fopa);
}

namespace {
// The colour passes through unchanged unless the part has a filter with a callback and a filter
// opacity above 0.
lv_color_t filtered(lv_obj_t* obj, lv_part_t part, lv_color_t c) {
    auto* filter = static_cast<const lv_color_filter_dsc_t*>(getStyle(obj, part, PROP_COLOR_FILTER_DSC).ptr);
    const lv_opa_t fopa = opaOf(obj, part, PROP_COLOR_FILTER_OPA);
    return filter != nullptr && filter->filter_cb != nullptr && fopa > 0 ? filter->filter_cb(filter, c, fopa) : c;
}
}  // namespace

// Defaults come first, so a field that is not set from a style below keeps its default value.
void initLineDsc(lv_obj_t* obj, lv_part_t part, lv_draw_line_dsc_t* dsc) {
    lv_draw_line_dsc_init(dsc);
    dsc->width = num(obj, part, PROP_LINE_WIDTH);
    dsc->color = filtered(obj, part, getStyle(obj, part, PROP_LINE_COLOR).color);
    dsc->opa = draw::opaMix(opaOf(obj, part, PROP_LINE_OPA), opaOf(obj, part, PROP_OPA));
    dsc->dash_width = num(obj, part, PROP_LINE_DASH_WIDTH);
    dsc->dash_gap = num(obj, part, PROP_LINE_DASH_GAP);
    dsc->round_start = dsc->round_end = num(obj, part, PROP_LINE_ROUNDED) != 0;
    dsc->blend_mode = static_cast<uint32_t>(num(obj, part, PROP_BLEND_MODE)) & 3u;
}

void initLabelDsc(lv_obj_t* obj, lv_part_t part, lv_draw_label_dsc_t* dsc) {
    lv_draw_label_dsc_init(dsc);
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, part, PROP_TEXT_FONT).ptr);
    // A style without a font falls back to the default one, so the descriptor does not carry a
    // null font from the style.
    dsc->font = font ? font : LV_FONT_DEFAULT;
    dsc->color = filtered(obj, part, getStyle(obj, part, PROP_TEXT_COLOR).color);
    dsc->opa = draw::opaMix(opaOf(obj, part, PROP_TEXT_OPA), opaOf(obj, part, PROP_OPA));
    dsc->letter_space = num(obj, part, PROP_TEXT_LETTER_SPACE);
    dsc->line_space = num(obj, part, PROP_TEXT_LINE_SPACE);
    dsc->align = static_cast<lv_text_align_t>(num(obj, part, PROP_TEXT_ALIGN));
    dsc->decor = static_cast<uint32_t>(num(obj, part, PROP_TEXT_DECOR)) & 7u;
    dsc->blend_mode = static_cast<uint32_t>(num(obj, part, PROP_BLEND_MODE)) & 7u;
}

void drawPartInit(lv_obj_draw_part_dsc_t* d, lv_draw_ctx_t* ctx, const lv_obj_class_t* class_p, uint32_t type,
                  uint32_t part) {
    // Clearing everything first leaves the pointers a caller does not set, such as rect_dsc, null
    // instead of random. Callers must therefore fill in their own fields after this call, as
    // drawRectPart does.
    std::memset(d, 0, sizeof *d);
    d->draw_ctx = ctx;
    d->class_p = class_p;
    d->type = type;
    d->part = part;
}

void objDrawEvent(lv_event_t* e) {
    lv_obj_t* obj = e->current_target;
    switch (e->code) {
    case LV_EVENT_REFR_EXT_DRAW_SIZE: {
        auto* s = static_cast<lv_coord_t*>(e->param);
        // The parameter is a running maximum shared by the handlers of this event, so a larger
        // size already asked for is kept.
        if (s != nullptr) *s = std::max(*s, baseExtDrawSize(obj));
        break;
    }
    case LV_EVENT_COVER_CHECK:
        if (e->param != nullptr) coverCheck(obj, static_cast<CoverCheckInfo*>(e->param));
        break;
    case LV_EVENT_DRAW_MAIN: {
        lv_draw_rect_dsc_t dsc;
        lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
        // A border drawn after the children is left for DRAW_POST.
        if (num(obj, LV_PART_MAIN, PROP_BORDER_POST)) dsc.border_opa = LV_OPA_TRANSP;
        lv_area_t box = objDrawBox(obj);
        drawRectPart(obj, static_cast<lv_draw_ctx_t*>(e->param), kObjPartRectangle, LV_PART_MAIN, &dsc, &box);
        break;
    }
    case LV_EVENT_DRAW_POST: {
        auto* ctx = static_cast<lv_draw_ctx_t*>(e->param);
        // Taken before the border is drawn, because handlers run during that drawing and may
        // delete the object before the scrollbars get their turn.
        ObjRef ref(obj);
        if (num(obj, LV_PART_MAIN, PROP_BORDER_POST)) {
            lv_draw_rect_dsc_t dsc;
            lv_obj_init_draw_rect_dsc(obj, LV_PART_MAIN, &dsc);
            // The full descriptor is built again and all but the border made transparent, so the
            // late border uses the same box, radius and colours as DRAW_MAIN would.
            dsc.bg_opa = LV_OPA_TRANSP;
            dsc.outline_opa = LV_OPA_TRANSP;
            dsc.shadow_opa = LV_OPA_TRANSP;
            dsc.bg_img_opa = LV_OPA_TRANSP;
            lv_area_t box = objDrawBox(obj);
            drawRectPart(obj, ctx, kObjPartBorderPost, LV_PART_MAIN, &dsc, &box);
        }
        // Scrollbars come last and so lie above both the children and a late border.
        if (ref.usable()) drawScrollbars(obj, ctx);
        break;
    }
    default:
        break;
    }
}

// The growth applies to each side: x from 10 to 19 with a transform width of 5 becomes 5 to 24, 20
// pixels instead of 10. Negative values shrink the box. The object's coords stay as they are.
lv_area_t objDrawBox(const lv_obj_t* obj) {
    const lv_coord_t tw = num(obj, LV_PART_MAIN, PROP_TRANSFORM_WIDTH);
    const lv_coord_t th = num(obj, LV_PART_MAIN, PROP_TRANSFORM_HEIGHT);
    return {obj->coords.x1 - tw, obj->coords.y1 - th, obj->coords.x2 + tw, obj->coords.y2 + th};
}

void refreshExtDrawSize(lv_obj_t* obj, bool invalidate) {
    // Starting from 0 rather than the present size lets the size shrink again when a shadow or
    // outline goes away.
    lv_coord_t s = 0;
    ObjRef ref(obj);
    lv_event_send(obj, LV_EVENT_REFR_EXT_DRAW_SIZE, &s);
    if (!ref.alive() || s == obj->ext_draw_size) return;
    // Invalidated once with the old size and once with the new, since invalidateObj reads
    // ext_draw_size. When it drops from 12 to 0, the second call alone would leave the old 12
    // pixel rim on screen.
    if (invalidate) invalidateObj(obj);
    obj->ext_draw_size = s;
    if (invalidate) invalidateObj(obj);
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_obj_init_draw_rect_dsc(lv_obj_t* obj, uint32_t part, lv_draw_rect_dsc_t* dsc) {
    if (dsc == nullptr) return;
    lv_draw_rect_dsc_init(dsc);
    ZEL_LV_CHECK_OBJ(obj);
    auto color = [&](uint16_t prop) { return getStyle(obj, part, prop).color; };
    // The part's overall opacity is mixed into the opacity of the background, image, border,
    // outline and shadow, so one property fades them together.
    const lv_opa_t opa = opaOf(obj, part, PROP_OPA);
    dsc->radius = num(obj, part, PROP_RADIUS);
    dsc->blend_mode = static_cast<lv_blend_mode_t>(num(obj, part, PROP_BLEND_MODE));
    dsc->bg_opa = draw::opaMix(opaOf(obj, part, PROP_BG_OPA), opa);
    dsc->bg_color = color(PROP_BG_COLOR);
    dsc->bg_grad.dir = static_cast<uint32_t>(num(obj, part, PROP_BG_GRAD_DIR)) & 7u;
    dsc->bg_grad.stops_count = 2;
    dsc->bg_grad.stops[0].color = dsc->bg_color;
    // Clamped before narrowing to 8 bits, where 300 would otherwise wrap round to 44.
    dsc->bg_grad.stops[0].frac = static_cast<uint8_t>(std::clamp<lv_coord_t>(num(obj, part, PROP_BG_MAIN_STOP), 0, 255));
    dsc->bg_grad.stops[1].color = color(PROP_BG_GRAD_COLOR);
    dsc->bg_grad.stops[1].frac = static_cast<uint8_t>(std::clamp<lv_coord_t>(num(obj, part, PROP_BG_GRAD_STOP), 0, 255));
    dsc->bg_img_src = getStyle(obj, part, PROP_BG_IMG_SRC).ptr;
    dsc->bg_img_opa = draw::opaMix(opaOf(obj, part, PROP_BG_IMG_OPA), opa);
    dsc->bg_img_recolor = color(PROP_BG_IMG_RECOLOR);
    // Not mixed with the overall opacity: this is the strength of the tint, and bg_img_opa already
    // fades the tinted image.
    dsc->bg_img_recolor_opa = opaOf(obj, part, PROP_BG_IMG_RECOLOR_OPA);
    dsc->bg_img_tiled = num(obj, part, PROP_BG_IMG_TILED) != 0;
    dsc->border_width = num(obj, part, PROP_BORDER_WIDTH);
    dsc->border_color = color(PROP_BORDER_COLOR);
    dsc->border_opa = draw::opaMix(opaOf(obj, part, PROP_BORDER_OPA), opa);
    dsc->border_side = static_cast<uint32_t>(num(obj, part, PROP_BORDER_SIDE)) & 0x1Fu;
    dsc->border_post = num(obj, part, PROP_BORDER_POST) != 0;
    dsc->outline_width = num(obj, part, PROP_OUTLINE_WIDTH);
    dsc->outline_pad = num(obj, part, PROP_OUTLINE_PAD);
    dsc->outline_color = color(PROP_OUTLINE_COLOR);
    dsc->outline_opa = draw::opaMix(opaOf(obj, part, PROP_OUTLINE_OPA), opa);
    dsc->shadow_width = num(obj, part, PROP_SHADOW_WIDTH);
    dsc->shadow_ofs_x = num(obj, part, PROP_SHADOW_OFS_X);
    dsc->shadow_ofs_y = num(obj, part, PROP_SHADOW_OFS_Y);
    dsc->shadow_spread = num(obj, part, PROP_SHADOW_SPREAD);
    dsc->shadow_color = color(PROP_SHADOW_COLOR);
    dsc->shadow_opa = draw::opaMix(opaOf(obj, part, PROP_SHADOW_OPA), opa);
    // An invisible part gets plain zeros here, whatever the mixing above produced.
    if (!draw::visible(opa)) dsc->bg_opa = dsc->bg_img_opa = dsc->border_opa = dsc->outline_opa = dsc->shadow_opa = 0;
    // The colour filter (a pressed look, a disabled grey) works on every
    // colour of the part.
    auto* filter = static_cast<const lv_color_filter_dsc_t*>(getStyle(obj, part, PROP_COLOR_FILTER_DSC).ptr);
    const lv_opa_t fopa = opaOf(obj, part, PROP_COLOR_FILTER_OPA);
    if (filter != nullptr && filter->filter_cb != nullptr && fopa > 0) {
        // The first gradient stop is a copy of bg_color made earlier, so it has to be filtered
        // separately to stay equal to it.
        for (lv_color_t* c : {&dsc->bg_color, &dsc->bg_grad.stops[0].color, &dsc->bg_grad.stops[1].color,
                              &dsc->border_color, &dsc->outline_color, &dsc->shadow_color})
            *c = filter->filter_cb(filter, *c, fopa);
    }
}

// The size is updated in either case; only the redraw depends on whether style refreshes are
// enabled.
void lv_obj_refresh_ext_draw_size(lv_obj_t* obj) {
    ZEL_LV_CHECK_OBJ(obj);
    refreshExtDrawSize(obj, styleRefreshEnabled());
}

}  // extern "C"
