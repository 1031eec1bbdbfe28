// The meter's drawing, about the centre of its content box with the radius
// of half its shorter side. Per scale its ticks (every nth a major one with
// a label inside it), recoloured by the scale-line indicators that cover
// them; the arcs under them and the needles over them, values held inside
// the scale; then the INDICATOR part's rectangle over the centre. Each
// piece is a draw part the handlers may change.
#include "widgets/lv_meter_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// The tick label's buffer (handlers write into it).
constexpr uint32_t kMeterLabelSize = 16;

// Handed by value to the three drawing passes, so a change to the centre in one pass does not
// reach the others.
struct MeterDial {
    lv_point_t centre;
    lv_coord_t r;
};

// The centre is one radius in from the left and top edges: a box of 200 by 100 has r 50 and its
// centre 50 right and 50 down.
MeterDial meterDial(const lv_obj_t* obj) {
    const lv_area_t cb = contentBox(obj);
    const lv_coord_t r = std::min(areaWidth(cb), areaHeight(cb)) / 2;
    return {{static_cast<lv_coord_t>(cb.x1 + r), static_cast<lv_coord_t>(cb.y1 + r)}, r};
}

// Since y grows downwards, angles turn clockwise: 0 points right and 90 down, so r 100 at 90
// degrees gives a point 100 below the centre. Rounding to nearest avoids the bias of truncation.
lv_point_t meterPolar(lv_point_t c, double r, double deg) {
    const double a = deg * M_PI / 180.0;
    return {static_cast<lv_coord_t>(std::lround(c.x + r * std::cos(a))),
            static_cast<lv_coord_t>(std::lround(c.y + r * std::sin(a)))};
}

// A value held inside the scale's range.
int32_t meterClamp(const lv_meter_scale_t* s, int32_t v) {
    return std::clamp(v, std::min(s->min, s->max), std::max(s->min, s->max));
}

// Mixes in the main part's opacity, so that arcs and needles fade with the meter.
lv_opa_t indicOpa(lv_obj_t* obj, const lv_meter_indicator_t* in) {
    return draw::opaMix(in->opa, static_cast<lv_opa_t>(getStyle(obj, LV_PART_MAIN, PROP_OPA).num));
}

// A ratio of 255 gives `to` and 0 gives `from`; channels 200 and 100 at ratio 128 give 150. The
// ratio has to stay within 0-255, as meterRatio ensures, because the sum is unsigned.
lv_color_t meterMix(lv_color_t to, lv_color_t from, int32_t ratio) {
    auto ch = [ratio](uint32_t a, uint32_t b) { return static_cast<uint8_t>((a * ratio + b * (255 - ratio) + 127) / 255); };
    return lv_color_make(ch(to.ch.red, from.ch.red), ch(to.ch.green, from.ch.green), ch(to.ch.blue, from.ch.blue));
}

// v mapped from [lo, hi] onto [0, 255]; an empty span gives 255.
int32_t meterRatio(int32_t v, int32_t lo, int32_t hi) {
    if (hi == lo) return 255;
    return static_cast<int32_t>(std::clamp<int64_t>((static_cast<int64_t>(v) - lo) * 255 / (static_cast<int64_t>(hi) - lo), 0, 255));
}

// A false result from drawPart ends the pass, and meterDrawMain then skips everything that would
// follow.
bool drawMeterArcs(lv_obj_t* obj, lv_draw_ctx_t* ctx, const MeterExt* m, MeterDial d) {
    // Indexing with the size read again on every turn stays valid if a handler adds an indicator
    // during the loop, which could invalidate iterators.
    for (size_t k = 0; k < m->indicators.size(); ++k) {
        lv_meter_indicator_t* in = m->indicators[k].get();
        if (in->type != LV_METER_INDICATOR_TYPE_ARC) continue;
        const lv_meter_scale_t* s = in->scale;
        lv_draw_arc_dsc_t arc;
        lv_draw_arc_dsc_init(&arc);
        arc.color = in->type_data.arc.color;
        arc.width = in->type_data.arc.width;
        arc.img_src = in->type_data.arc.src;
        arc.opa = indicOpa(obj, in);
        const int32_t a0 = meterValueAngle(s, meterClamp(s, in->start_value));
        const int32_t a1 = meterValueAngle(s, meterClamp(s, in->end_value));
        lv_obj_draw_part_dsc_t pd;
        drawPartInit(&pd, ctx, &lv_meter_class, LV_METER_DRAW_PART_ARC, LV_PART_INDICATOR);
        pd.arc_dsc = &arc;
        pd.p1 = &d.centre;
        // The callback reads the radius back from `pd`, so a handler can change it there.
        pd.radius = static_cast<lv_coord_t>(d.r + s->r_mod + in->type_data.arc.r_mod);
        pd.sub_part_ptr = in;
        const bool ok = drawPart(obj, &pd, [&] {
            if (a0 == a1) return;
            const int32_t lo = std::min(a0, a1), hi = std::max(a0, a1);
            // Wraps the start into 0-359 and adds the sweep to it, so the end may pass 360 but
            // never falls below the start. Angles from -90 to 90 become 270 to 450.
            draw::drawArc(ctx, &arc, d.centre, pd.radius, static_cast<uint16_t>(((lo % 360) + 360) % 360),
                          static_cast<uint16_t>(((lo % 360) + 360) % 360 + (hi - lo)));
        });
        if (!ok) return false;
    }
    return true;
}

bool drawMeterTicks(lv_obj_t* obj, lv_draw_ctx_t* ctx, const MeterExt* m, MeterDial d) {
    lv_draw_line_dsc_t lineDef;
    initLineDsc(obj, LV_PART_TICKS, &lineDef);
    lv_draw_label_dsc_t labelDef;
    initLabelDsc(obj, LV_PART_TICKS, &labelDef);
    for (size_t k = 0; k < m->scales.size(); ++k) {
        lv_meter_scale_t* s = m->scales[k].get();
        // Fewer than two ticks have no spacing: none are drawn.
        if (s->tick_cnt < 2) continue;
        const lv_coord_t rOut = static_cast<lv_coord_t>(d.r + s->r_mod);
        // The count is tested again on every turn because handlers receive the scale through
        // `sub_part_ptr` and may lower it; below two, the divisions by tick_cnt - 1 would fail.
        for (uint16_t i = 0; i < s->tick_cnt && s->tick_cnt >= 2; ++i) {
            const bool major = meterTickIsMajor(s, i);
            const int32_t value = meterTickValue(s, i);
            lv_draw_line_dsc_t line = lineDef;
            line.color = major ? s->tick_major_color : s->tick_color;
            line.width = major ? s->tick_major_width : s->tick_width;
            // Where several indicators cover a tick, their width changes add up, but the colour of
            // the last one wins.
            for (const auto& ip : m->indicators) {
                const lv_meter_indicator_t* in = ip.get();
                if (in->type != LV_METER_INDICATOR_TYPE_SCALE_LINES || in->scale != s) continue;
                const int32_t lo = meterClamp(s, std::min(in->start_value, in->end_value));
                const int32_t hi = meterClamp(s, std::max(in->start_value, in->end_value));
                if (value < lo || value > hi) continue;
                line.width = static_cast<lv_coord_t>(line.width + in->type_data.scale_lines.width_mod);
                const auto& sl = in->type_data.scale_lines;
                // On a 0-100 scale with an indicator from 50 to 100, the tick at 75 gets ratio 127
                // with the local gradient and 191 with the whole scale's.
                const int32_t ratio = sl.local_grad ? meterRatio(value, lo, hi) : meterRatio(value, s->min, s->max);
                line.color = meterMix(sl.color_end, sl.color_start, ratio);
            }
            // Worked out from the index, not from the truncated value, to keep the spacing even.
            // With 4 ticks on 0-100 over 270 degrees from 135, tick 1 is at 225, while its value
            // 33 would map to 224.
            const double angle = s->rotation + static_cast<double>(i) * s->angle_range / (s->tick_cnt - 1);
            const lv_coord_t len = major ? s->tick_major_length : s->tick_length;
            lv_point_t p1 = meterPolar(d.centre, rOut - len, angle);
            lv_point_t p2 = meterPolar(d.centre, rOut, angle);
            char buf[kMeterLabelSize];
            lv_draw_label_dsc_t label = labelDef;
            label.color = s->label_color;
            lv_obj_draw_part_dsc_t pd;
            drawPartInit(&pd, ctx, &lv_meter_class, LV_METER_DRAW_PART_TICK, LV_PART_TICKS);
            pd.id = i;
            pd.value = value;
            pd.p1 = &p1;
            pd.p2 = &p2;
            pd.line_dsc = &line;
            pd.sub_part_ptr = s;
            if (major) {
                // The longest int needs 11 characters and a terminator, which fits the 16 bytes.
                std::snprintf(buf, sizeof buf, "%d", static_cast<int>(value));
                pd.text = buf;
                pd.text_length = kMeterLabelSize;
                pd.label_dsc = &label;
            }
            // The end points, line and label are captured by reference, so what a handler changes
            // through `pd` is what gets drawn.
            const bool ok = drawPart(obj, &pd, [&] {
                const lv_point_t pts[2] = {p1, p2};
                if (line.width > 0 && len > 0) draw::drawPolyline(ctx, &line, pts, 2);
                if (!major) return;
                // A handler may have filled all 16 bytes, so the end is set again before
                // measuring. The text is always read from `buf`: writing into it changes the
                // label, pointing `pd.text` elsewhere does not.
                buf[kMeterLabelSize - 1] = '\0';
                lv_point_t size;
                lv_txt_get_size(&size, buf, label.font, label.letter_space, label.line_space, LV_COORD_MAX,
                                LV_TEXT_FLAG_NONE);
                // This is the middle of the text, not its edge. With an outer radius of 100, a
                // major length of 12 and a gap of 2, it lies at radius 86.
                const lv_point_t at = meterPolar(d.centre, rOut - s->tick_major_length - s->label_gap, angle);
                const lv_area_t a{static_cast<lv_coord_t>(at.x - size.x / 2), static_cast<lv_coord_t>(at.y - size.y / 2),
                                  static_cast<lv_coord_t>(at.x - size.x / 2 + size.x - 1),
                                  static_cast<lv_coord_t>(at.y - size.y / 2 + size.y - 1)};
                lv_draw_label_dsc_t dl = label;
                // The box was measured without a width limit, so the text must not be wrapped to
                // fit it.
                dl.flag = static_cast<lv_text_flag_t>(dl.flag | LV_TEXT_FLAG_EXPAND);
                draw::drawLabel(ctx, &dl, a, buf);
            });
            if (!ok) return false;
        }
    }
    return true;
}

// Handles both kinds of needle in the order they were added, so later ones lie on top. Arcs and
// scale lines match neither branch and are passed over.
bool drawMeterNeedles(lv_obj_t* obj, lv_draw_ctx_t* ctx, const MeterExt* m, MeterDial d) {
    lv_draw_line_dsc_t lineDef;
    initLineDsc(obj, LV_PART_ITEMS, &lineDef);
    for (size_t k = 0; k < m->indicators.size(); ++k) {
        lv_meter_indicator_t* in = m->indicators[k].get();
        const lv_meter_scale_t* s = in->scale;
        const int32_t angle = meterValueAngle(s, meterClamp(s, in->end_value));
        lv_obj_draw_part_dsc_t pd;
        // The type 0 is provisional; each branch sets the real one before calling drawPart.
        drawPartInit(&pd, ctx, &lv_meter_class, 0, LV_PART_INDICATOR);
        pd.p1 = &d.centre;
        pd.sub_part_ptr = in;
        if (in->type == LV_METER_INDICATOR_TYPE_NEEDLE_LINE) {
            lv_draw_line_dsc_t line = lineDef;
            line.color = in->type_data.needle_line.color;
            line.width = in->type_data.needle_line.width;
            line.opa = indicOpa(obj, in);
            lv_point_t end = meterPolar(d.centre, d.r + s->r_mod + in->type_data.needle_line.r_mod, angle);
            pd.type = LV_METER_DRAW_PART_NEEDLE_LINE;
            pd.line_dsc = &line;
            pd.p2 = &end;
            const bool ok = drawPart(obj, &pd, [&] {
                const lv_point_t pts[2] = {d.centre, end};
                draw::drawPolyline(ctx, &line, pts, 2);
            });
            if (!ok) return false;
        } else if (in->type == LV_METER_INDICATOR_TYPE_NEEDLE_IMG && in->type_data.needle_img.src != nullptr) {
            lv_draw_img_dsc_t img;
            lv_draw_img_dsc_init(&img);
            img.opa = indicOpa(obj, in);
            img.pivot = in->type_data.needle_img.pivot;
            // Image angles are in tenths of a degree: 405 wraps to 45 and becomes 450. Wrapping
            // first keeps the result at 3590 or less, within an int16_t.
            img.angle = static_cast<int16_t>((((angle % 360) + 360) % 360) * 10);
            // Puts the image's pivot on the centre: with the centre at (130,130) and a pivot of
            // (10,50), it starts at (120,80). Both corners hold that same point.
            lv_area_t a{static_cast<lv_coord_t>(d.centre.x - img.pivot.x), static_cast<lv_coord_t>(d.centre.y - img.pivot.y),
                        static_cast<lv_coord_t>(d.centre.x - img.pivot.x), static_cast<lv_coord_t>(d.centre.y - img.pivot.y)};
            pd.type = LV_METER_DRAW_PART_NEEDLE_IMG;
            pd.img_dsc = &img;
            pd.draw_area = &a;
            const void* src = in->type_data.needle_img.src;
            if (!drawPart(obj, &pd, [&] { draw::drawImage(ctx, &img, a, src); })) return false;
        }
    }
    return true;
}

}  // namespace

void meterDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* m = static_cast<MeterExt*>(obj->ext.get());
    if (m == nullptr || ctx == nullptr) return;
    const MeterDial d = meterDial(obj);
    // The order sets the layers, arcs lowest and needles on top. The first pass to return false
    // ends the drawing, the knob included.
    if (!drawMeterArcs(obj, ctx, m, d) || !drawMeterTicks(obj, ctx, m, d) || !drawMeterNeedles(obj, ctx, m, d)) return;
    // The knob over the needles' common end.
    lv_draw_rect_dsc_t knob;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_INDICATOR, &knob);
    // Halved because the area reaches this far to both sides of the centre pixel: a width of 15
    // gives 7 and covers 15 pixels, 20 gives 10 and covers 21. A width or height below 2 gives no
    // knob.
    const lv_coord_t w = getStyle(obj, LV_PART_INDICATOR, PROP_WIDTH).num / 2;
    const lv_coord_t h = getStyle(obj, LV_PART_INDICATOR, PROP_HEIGHT).num / 2;
    if (w <= 0 || h <= 0) return;
    const lv_area_t a{static_cast<lv_coord_t>(d.centre.x - w), static_cast<lv_coord_t>(d.centre.y - h),
                      static_cast<lv_coord_t>(d.centre.x + w), static_cast<lv_coord_t>(d.centre.y + h)};
    lv_draw_rect(ctx, &knob, &a);
}

}  // namespace zel::lv
