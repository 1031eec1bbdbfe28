// The line: a polyline through the caller's points, sized to reach the
// farthest point plus the line's width, drawn with the main part's line
// style.
#include <algorithm>
#include <vector>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Draws a polyline from an array that stays with the caller: only its address and length are kept,
// so the array must stay alive and unchanged in place until other points are set.
// lv_line_set_points stores both and asks for a new size and a redraw. lineEvent then serves three
// events from the same record: it reports the size the points need, the extra margin for wide
// strokes, and it draws the line. The base class handles an event before the line does.
struct LineExt : ObjExt {
    const lv_point_t* points = nullptr;  // the caller's array
    uint16_t count = 0;
    bool y_invert = false;
};

ObjExt* makeLineExt() { return new LineExt; }

LineExt* lineExt(const lv_obj_t* obj) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_line_class)) return nullptr;
    return static_cast<LineExt*>(obj->ext.get());
}

LineExt* lineOrWarn(const lv_obj_t* obj, const char* func) {
    LineExt* l = lineExt(obj);
    if (l == nullptr) logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a line");
    return l;
}

void lineConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE);
}

// The points relative to the outer top-left corner less the scroll
// offset, y counted up from the bottom edge when inverted; the main part's
// line style.
void lineDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const LineExt* l = lineExt(obj);
    // A single point makes no segment, so nothing is drawn below two.
    if (l == nullptr || ctx == nullptr || l->count < 2 || l->points == nullptr) return;
    lv_draw_line_dsc_t d;
    lv_draw_line_dsc_init(&d);
    d.width = styleNum(obj, PROP_LINE_WIDTH);
    d.color = getStyle(obj, LV_PART_MAIN, PROP_LINE_COLOR).color;
    d.opa = draw::opaMix(static_cast<lv_opa_t>(styleNum(obj, PROP_LINE_OPA)), static_cast<lv_opa_t>(styleNum(obj, PROP_OPA)));
    d.dash_width = styleNum(obj, PROP_LINE_DASH_WIDTH);
    d.dash_gap = styleNum(obj, PROP_LINE_DASH_GAP);
    d.round_start = d.round_end = styleNum(obj, PROP_LINE_ROUNDED) != 0;
    // The mask keeps the blend mode within 0-3 whatever number the style holds.
    d.blend_mode = static_cast<uint32_t>(styleNum(obj, PROP_BLEND_MODE)) & 3u;
    const lv_coord_t h = areaHeight(obj->coords);
    const lv_coord_t x0 = obj->coords.x1 - obj->scroll.x, y0 = obj->coords.y1 - obj->scroll.y;
    std::vector<lv_point_t> pts(l->count);
    // With a height of 50 and inversion on, a point at y 10 lands 40 below the top edge; without
    // inversion it lands 10 below.
    for (uint16_t i = 0; i < l->count; ++i)
        pts[i] = {static_cast<lv_coord_t>(x0 + l->points[i].x),
                  static_cast<lv_coord_t>(y0 + (l->y_invert ? h - l->points[i].y : l->points[i].y))};
    draw::drawPolyline(ctx, &d, pts.data(), static_cast<uint32_t>(pts.size()));
}

void lineEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    // The base handler runs first and the object may be gone afterwards, so this test must come
    // before anything reads it.
    if (e->deleted) return;
    if (e->code == LV_EVENT_DRAW_MAIN) {
        lineDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param));
        return;
    }
    if (e->code == LV_EVENT_REFR_EXT_DRAW_SIZE) {
        // Round ends and wide lines reach past the points.
        auto* s = static_cast<lv_coord_t*>(e->param);
        // Taking the larger value keeps a wider margin that the base class has already asked for.
        if (s != nullptr) *s = std::max(*s, styleNum(e->current_target, PROP_LINE_WIDTH));
        return;
    }
    if (e->code != LV_EVENT_GET_SELF_SIZE) return;
    auto* p = static_cast<lv_point_t*>(e->param);
    const LineExt* l = lineExt(e->current_target);
    if (p == nullptr || l == nullptr || l->count == 0) return;
    // Starting from 0 means that points with negative coordinates never add to the size.
    lv_coord_t w = 0, h = 0;
    for (uint16_t i = 0; i < l->count; ++i) {
        w = std::max(w, l->points[i].x);
        h = std::max(h, l->points[i].y);
    }
    const lv_coord_t lw = styleNum(e->current_target, PROP_LINE_WIDTH);
    // Points (0,0) and (40,20) with a width of 4 ask for at least 44 by 24; a larger size already
    // in `p` stays.
    p->x = std::max<lv_coord_t>(p->x, w + lw);
    p->y = std::max<lv_coord_t>(p->y, h + lw);
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_line_class = {
    &lv_obj_class, lineConstructor, nullptr, lineEvent, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    ZEL_LV_CLASS_ATTR_FALSE, ZEL_LV_CLASS_ATTR_FALSE, "lv_line", makeLineExt,
};

lv_obj_t* lv_line_create(lv_obj_t* parent) { return objCreate(&lv_line_class, parent); }

void lv_line_set_points(lv_obj_t* obj, const lv_point_t points[], uint16_t point_num) {
    LineExt* l = lineOrWarn(obj, __func__);
    if (l == nullptr) return;
    // A null array or a zero count clears both fields, so a non-zero count implies a non-null
    // pointer. The size loop in lineEvent relies on this, as it tests only the count.
    l->points = point_num ? points : nullptr;
    l->count = points ? point_num : 0;
    // Must follow the two assignments, because the size is measured from them.
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
}

void lv_line_set_y_invert(lv_obj_t* obj, bool en) {
    LineExt* l = lineOrWarn(obj, __func__);
    if (l == nullptr) return;
    // The measured size does not depend on the inversion, so a redraw is enough.
    l->y_invert = en;
    lv_obj_invalidate(obj);
}

bool lv_line_get_y_invert(const lv_obj_t* obj) {
    LineExt* l = lineOrWarn(obj, __func__);
    return l ? l->y_invert : false;
}

}  // extern "C"
