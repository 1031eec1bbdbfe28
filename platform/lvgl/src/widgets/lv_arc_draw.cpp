// The arc (and the spinner, which is one): a ring of radius half the
// shorter side of the content box, centred in it. The MAIN part's arc over
// the background angles, the INDICATOR part's over the indicator angles
// with its radius less that part's largest padding, both turned by the
// rotation; then the KNOB part's rectangle on the middle of the
// indicator's ring at the value's end, as wide as the ring grown by the
// knob's paddings.
#include "widgets/lv_value_internal.h"

#include <algorithm>
#include <cmath>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Draw-part types of the arc.
constexpr uint32_t kArcPartBackground = 0;
constexpr uint32_t kArcPartForeground = 1;
constexpr uint32_t kArcPartKnob = 2;

lv_coord_t arcMaxPad(const lv_obj_t* obj, lv_part_t part) {
    lv_coord_t m = getStyle(obj, part, PROP_PAD_LEFT).num;
    for (uint16_t p : {PROP_PAD_RIGHT, PROP_PAD_TOP, PROP_PAD_BOTTOM}) m = std::max(m, getStyle(obj, part, p).num);
    return m;
}

// Centre and radius of the background ring; false when there is no room.
bool arcRing(const lv_obj_t* obj, lv_point_t* centre, lv_coord_t* r) {
    const lv_coord_t pl = getStyle(obj, LV_PART_MAIN, PROP_PAD_LEFT).num;
    const lv_coord_t pr = getStyle(obj, LV_PART_MAIN, PROP_PAD_RIGHT).num;
    const lv_coord_t pt = getStyle(obj, LV_PART_MAIN, PROP_PAD_TOP).num;
    const lv_coord_t pb = getStyle(obj, LV_PART_MAIN, PROP_PAD_BOTTOM).num;
    *r = std::min(areaWidth(obj->coords) - pl - pr, areaHeight(obj->coords) - pt - pb) / 2;
    *centre = {static_cast<lv_coord_t>(obj->coords.x1 + pl + *r), static_cast<lv_coord_t>(obj->coords.y1 + pt + *r)};
    return *r > 0;
}

// The angle the knob sits at (before the rotation): the indicator's moving
// end, which is its start in REVERSE mode and, in SYMMETRICAL mode, its
// start while the value is below the middle.
int32_t arcKnobAngle(const ArcExt* a) {
    if (a->mode == LV_ARC_MODE_REVERSE) return a->indic_start;
    if (a->mode == LV_ARC_MODE_SYMMETRICAL) {
        const int32_t mid = (static_cast<int32_t>(a->min_value) + a->max_value) / 2;
        return a->value < mid ? a->indic_start : a->indic_end;
    }
    return a->indic_end;
}

// An arc part between DRAW_PART_BEGIN and END, drawn at the radius the
// handlers leave; false when a handler deleted the object.
bool drawArcPart(lv_obj_t* obj, lv_draw_ctx_t* ctx, uint32_t type, lv_part_t part, lv_point_t centre, lv_coord_t r,
                 uint32_t start, uint32_t end) {
    lv_draw_arc_dsc_t d;
    initArcDsc(obj, part, &d);
    lv_obj_draw_part_dsc_t pd;
    drawPartInit(&pd, ctx, &lv_arc_class, type, part);
    pd.p1 = &centre;
    pd.radius = r;
    pd.arc_dsc = &d;
    return drawPart(obj, &pd, [&] {
        if (d.width > pd.radius) d.width = pd.radius;
        draw::drawArc(ctx, &d, centre, pd.radius, static_cast<uint16_t>(start), static_cast<uint16_t>(end));
    });
}

}  // namespace

void arcDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const ArcExt* a = arcExt(obj);
    lv_point_t centre;
    lv_coord_t r;
    if (a == nullptr || ctx == nullptr || !arcRing(obj, &centre, &r)) return;
    const uint32_t rot = a->rotation;
    if (!drawArcPart(obj, ctx, kArcPartBackground, LV_PART_MAIN, centre, r, a->bg_start + rot, a->bg_end + rot)) return;
    const lv_coord_t indicR = r - arcMaxPad(obj, LV_PART_INDICATOR);
    if (indicR > 0 && !drawArcPart(obj, ctx, kArcPartForeground, LV_PART_INDICATOR, centre, indicR,
                                   a->indic_start + rot, a->indic_end + rot))
        return;

    // The knob on the middle of the indicator's ring.
    const lv_coord_t w = getStyle(obj, LV_PART_INDICATOR, PROP_ARC_WIDTH).num;
    const double rad = (arcKnobAngle(a) + static_cast<int32_t>(rot)) * M_PI / 180.0;
    const double mid = r - w / 2;
    const auto kx = static_cast<lv_coord_t>(std::lround(mid * std::cos(rad)));
    const auto ky = static_cast<lv_coord_t>(std::lround(mid * std::sin(rad)));
    lv_area_t knob{static_cast<lv_coord_t>(centre.x + kx - getStyle(obj, LV_PART_KNOB, PROP_PAD_LEFT).num - w / 2),
                   static_cast<lv_coord_t>(centre.y + ky - getStyle(obj, LV_PART_KNOB, PROP_PAD_TOP).num - w / 2),
                   static_cast<lv_coord_t>(centre.x + kx + getStyle(obj, LV_PART_KNOB, PROP_PAD_RIGHT).num + w / 2),
                   static_cast<lv_coord_t>(centre.y + ky + getStyle(obj, LV_PART_KNOB, PROP_PAD_BOTTOM).num + w / 2)};
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_KNOB, &d);
    lv_obj_draw_part_dsc_t pd;
    drawPartInit(&pd, ctx, &lv_arc_class, kArcPartKnob, LV_PART_KNOB);
    pd.draw_area = &knob;
    pd.rect_dsc = &d;
    drawPart(obj, &pd, [&] { lv_draw_rect(ctx, &d, &knob); });
}

lv_coord_t arcExtDrawSize(lv_obj_t* obj) {
    // The knob reaches past the ring by its paddings; the box's own
    // paddings give it room.
    const lv_coord_t over = arcMaxPad(obj, LV_PART_KNOB) + partRectReach(obj, LV_PART_KNOB) - arcMaxPad(obj, LV_PART_MAIN);
    return std::max<lv_coord_t>(0, over + 2);
}

}  // namespace zel::lv
