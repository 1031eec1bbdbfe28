// The meter: scales and the indicators tied to them, records the meter owns
// and its users may edit in place.
#include "lv_internal.h"
#include "widgets/lv_meter_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zel::lv {
namespace {

// Keeps a meter's scales and indicators and converts values into ticks and angles. The add
// functions create a record, hand its ownership to MeterExt and return a plain pointer, which the
// caller passes back to the setters; a scale has to exist before an indicator can be tied to it. A
// setter first confirms that the record belongs to the given meter, then writes it and invalidates
// the object. On DRAW_MAIN the base class paints first, then meterDrawMain reads the same records.
ObjExt* makeMeterExt() { return new MeterExt; }

void meterEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    classEventBase(class_p, e);
    if (e->deleted || e->code != LV_EVENT_DRAW_MAIN) return;
    meterDrawMain(e->current_target, static_cast<lv_draw_ctx_t*>(e->param));
}

MeterExt* meterOrWarn(const lv_obj_t* obj, const char* func) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_meter_class)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a meter");
        return nullptr;
    }
    return static_cast<MeterExt*>(obj->ext.get());
}

// Records are written only through the meter that owns them: a scale or
// indicator of another meter (or a stray pointer) is refused.
bool ownsScale(const MeterExt* m, const lv_meter_scale_t* s) {
    return std::any_of(m->scales.begin(), m->scales.end(), [s](const auto& p) { return p.get() == s; });
}
// Compares addresses without reading through `i`, so a foreign pointer is refused before any field
// behind it is touched.
bool ownsIndicator(const MeterExt* m, const lv_meter_indicator_t* i) {
    return std::any_of(m->indicators.begin(), m->indicators.end(), [i](const auto& p) { return p.get() == i; });
}

// Returns the meter's record so that meterAddIndicator can append to it; the setters use the
// result only as a yes or no. `func` carries the public function's name into the warning.
MeterExt* meterScale(lv_obj_t* obj, const lv_meter_scale_t* scale, const char* func) {
    MeterExt* m = meterOrWarn(obj, func);
    if (m == nullptr) return nullptr;
    if (scale == nullptr || !ownsScale(m, scale)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a scale of this meter");
        return nullptr;
    }
    return m;
}

MeterExt* meterIndicator(lv_obj_t* obj, const lv_meter_indicator_t* indic, const char* func) {
    MeterExt* m = meterOrWarn(obj, func);
    if (m == nullptr) return nullptr;
    if (indic == nullptr || !ownsIndicator(m, indic)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not an indicator of this meter");
        return nullptr;
    }
    return m;
}

lv_meter_indicator_t* meterAddIndicator(lv_obj_t* obj, lv_meter_scale_t* scale, lv_meter_indicator_type_t type,
                                        const char* func) {
    MeterExt* m = meterScale(obj, scale, func);
    if (m == nullptr) return nullptr;
    auto indic = std::make_unique<lv_meter_indicator_t>();
    // Zeroes the whole record, including type data that an add function leaves unset, such as the
    // arc's `src`, which the drawing reads. Start and end values therefore begin at 0.
    std::memset(indic.get(), 0, sizeof(lv_meter_indicator_t));
    indic->scale = scale;
    indic->type = type;
    // Has to follow the zeroing, since an opacity of 0 would leave the indicator invisible.
    indic->opa = LV_OPA_COVER;
    m->indicators.push_back(std::move(indic));
    lv_obj_invalidate(obj);
    // `indic` is empty after the move, so the pointer is taken from the container. It stays valid
    // as more are added, because only the owning pointers are moved, not the records.
    return m->indicators.back().get();
}

}  // namespace

// Spreads the ticks evenly from min to max, both included. On a 0-100 scale with 11 ticks, tick 3
// is 100 * 3 / 10 = 30; with 4 ticks, tick 1 is truncated to 33. Fewer than two ticks would divide
// by zero or less, so min is returned.
int32_t meterTickValue(const lv_meter_scale_t* scale, uint16_t i) {
    if (scale->tick_cnt < 2) return scale->min;
    // 64 bits are needed as max - min can exceed an int32_t, for example from -2000000000 to
    // 2000000000.
    const int64_t span = static_cast<int64_t>(scale->max) - scale->min;
    return static_cast<int32_t>(scale->min + span * i / (scale->tick_cnt - 1));
}

// Counts by tick index, not by value: an nth of 5 makes ticks 0, 5 and 10 major. An nth of 0 means
// no major ticks and also avoids the modulo by zero.
bool meterTickIsMajor(const lv_meter_scale_t* scale, uint16_t i) {
    return scale->tick_major_nth != 0 && i % scale->tick_major_nth == 0;
}

// Maps a value linearly to degrees after holding it inside the range. With 0-100 over 270 degrees
// from 135, 50 gives 270 and 150 gives 405: the result is not wrapped at 360, so callers that need
// 0-359 wrap it themselves. A reversed scale works too, since the difference and the span are both
// negative: from 100 down to 0, the value 25 gives 135 + 202 = 337.
int32_t meterValueAngle(const lv_meter_scale_t* scale, int32_t value) {
    const int32_t lo = std::min(scale->min, scale->max), hi = std::max(scale->min, scale->max);
    const int64_t v = std::clamp(value, lo, hi);
    const int64_t span = static_cast<int64_t>(scale->max) - scale->min;
    if (span == 0) return scale->rotation;
    return static_cast<int32_t>(scale->rotation + (v - scale->min) * scale->angle_range / span);
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_meter_class = {
    &lv_obj_class, nullptr, nullptr, meterEvent, 260, 260, ZEL_LV_CLASS_ATTR_INHERIT, ZEL_LV_CLASS_ATTR_INHERIT,
    "lv_meter", makeMeterExt,
};

lv_obj_t* lv_meter_create(lv_obj_t* parent) { return objCreate(&lv_meter_class, parent); }

lv_meter_scale_t* lv_meter_add_scale(lv_obj_t* obj) {
    MeterExt* m = meterOrWarn(obj, __func__);
    if (m == nullptr) return nullptr;
    auto s = std::make_unique<lv_meter_scale_t>();
    std::memset(s.get(), 0, sizeof(lv_meter_scale_t));
    s->min = 0;
    s->max = 100;
    s->angle_range = 270;
    // Gives 135, which centres the open 90 degrees at the bottom of the dial. The tick count stays
    // 0, so a new scale shows no ticks until lv_meter_set_scale_ticks is called.
    s->rotation = 90 + (360 - 270) / 2;
    s->tick_color = lv_color_hex(0x9E9E9E);
    s->tick_major_color = lv_color_hex(0x9E9E9E);
    s->label_color = lv_color_hex(0x212121);
    s->tick_width = 2;
    s->tick_length = 8;
    s->tick_major_width = 2;
    s->tick_major_length = 12;
    s->label_gap = 2;
    m->scales.push_back(std::move(s));
    lv_obj_invalidate(obj);
    return m->scales.back().get();
}

void lv_meter_set_scale_ticks(lv_obj_t* obj, lv_meter_scale_t* scale, uint16_t cnt, uint16_t width, uint16_t len,
                              lv_color_t color) {
    if (meterScale(obj, scale, __func__) == nullptr) return;
    scale->tick_cnt = cnt;
    scale->tick_width = width;
    scale->tick_length = len;
    scale->tick_color = color;
    lv_obj_invalidate(obj);
}

// These sizes and this colour replace the plain ones on major ticks, which are also the ones that
// get a label.
void lv_meter_set_scale_major_ticks(lv_obj_t* obj, lv_meter_scale_t* scale, uint16_t nth, uint16_t width,
                                    uint16_t len, lv_color_t color, int16_t label_gap) {
    if (meterScale(obj, scale, __func__) == nullptr) return;
    scale->tick_major_nth = nth;
    scale->tick_major_width = width;
    scale->tick_major_length = len;
    scale->tick_major_color = color;
    scale->label_gap = label_gap;
    lv_obj_invalidate(obj);
}

// min may be greater than max, which reverses the scale. The angles are stored in 16 bits, so a
// range above 65535 or a rotation above 32767 does not keep its value.
void lv_meter_set_scale_range(lv_obj_t* obj, lv_meter_scale_t* scale, int32_t min, int32_t max,
                              uint32_t angle_range, uint32_t rotation) {
    if (meterScale(obj, scale, __func__) == nullptr) return;
    scale->min = min;
    scale->max = max;
    scale->angle_range = static_cast<uint16_t>(angle_range);
    scale->rotation = static_cast<int16_t>(rotation);
    lv_obj_invalidate(obj);
}

// `r_mod` is added to the dial radius and the scale's own `r_mod`, so a negative one shortens the
// needle.
lv_meter_indicator_t* lv_meter_add_needle_line(lv_obj_t* obj, lv_meter_scale_t* scale, uint16_t width,
                                               lv_color_t color, int16_t r_mod) {
    lv_meter_indicator_t* i = meterAddIndicator(obj, scale, LV_METER_INDICATOR_TYPE_NEEDLE_LINE, __func__);
    if (i == nullptr) return nullptr;
    i->type_data.needle_line.width = width;
    i->type_data.needle_line.color = color;
    i->type_data.needle_line.r_mod = r_mod;
    return i;
}

// The pivot is the image point that sits on the dial's centre. A null `src` is accepted, but such
// a needle is not drawn.
lv_meter_indicator_t* lv_meter_add_needle_img(lv_obj_t* obj, lv_meter_scale_t* scale, const void* src,
                                              lv_coord_t pivot_x, lv_coord_t pivot_y) {
    lv_meter_indicator_t* i = meterAddIndicator(obj, scale, LV_METER_INDICATOR_TYPE_NEEDLE_IMG, __func__);
    if (i == nullptr) return nullptr;
    i->type_data.needle_img.src = src;
    i->type_data.needle_img.pivot = {pivot_x, pivot_y};
    return i;
}

lv_meter_indicator_t* lv_meter_add_arc(lv_obj_t* obj, lv_meter_scale_t* scale, uint16_t width, lv_color_t color,
                                       int16_t r_mod) {
    lv_meter_indicator_t* i = meterAddIndicator(obj, scale, LV_METER_INDICATOR_TYPE_ARC, __func__);
    if (i == nullptr) return nullptr;
    i->type_data.arc.width = width;
    i->type_data.arc.color = color;
    i->type_data.arc.r_mod = r_mod;
    return i;
}

// Draws nothing itself: it recolours and widens the ticks between its start and end values.
// `local` spreads the gradient over that stretch instead of the whole scale.
lv_meter_indicator_t* lv_meter_add_scale_lines(lv_obj_t* obj, lv_meter_scale_t* scale, lv_color_t color_start,
                                               lv_color_t color_end, bool local, int16_t width_mod) {
    lv_meter_indicator_t* i = meterAddIndicator(obj, scale, LV_METER_INDICATOR_TYPE_SCALE_LINES, __func__);
    if (i == nullptr) return nullptr;
    i->type_data.scale_lines.color_start = color_start;
    i->type_data.scale_lines.color_end = color_end;
    i->type_data.scale_lines.local_grad = local ? 1 : 0;
    i->type_data.scale_lines.width_mod = width_mod;
    return i;
}

// Sets both ends, which suits needles, as they read only the end value. An arc with equal ends has
// no length and is not drawn.
void lv_meter_set_indicator_value(lv_obj_t* obj, lv_meter_indicator_t* indic, int32_t value) {
    if (meterIndicator(obj, indic, __func__) == nullptr) return;
    indic->start_value = value;
    indic->end_value = value;
    lv_obj_invalidate(obj);
}

void lv_meter_set_indicator_start_value(lv_obj_t* obj, lv_meter_indicator_t* indic, int32_t value) {
    if (meterIndicator(obj, indic, __func__) == nullptr) return;
    indic->start_value = value;
    lv_obj_invalidate(obj);
}

// The value is stored as given and clamped only when drawn, so widening the scale later brings out
// the original value.
void lv_meter_set_indicator_end_value(lv_obj_t* obj, lv_meter_indicator_t* indic, int32_t value) {
    if (meterIndicator(obj, indic, __func__) == nullptr) return;
    indic->end_value = value;
    lv_obj_invalidate(obj);
}

}  // extern "C"
