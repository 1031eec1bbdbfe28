// Where a meter's ticks and values sit on its scale: shared by the meter's
// drawing and its tests.
#pragma once

#include "lv_internal.h"

#include <memory>
#include <vector>

namespace zel::lv {

struct MeterExt : ObjExt {
    std::vector<std::unique_ptr<lv_meter_scale_t>> scales;
    std::vector<std::unique_ptr<lv_meter_indicator_t>> indicators;
};

// The meter's drawing: arcs, ticks and labels, needles, then the knob over
// the centre.
void meterDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);

// Tick i's value: the range split into tick_cnt - 1 steps (a count below 2
// puts the only tick at the minimum).
int32_t meterTickValue(const lv_meter_scale_t* scale, uint16_t i);
// Whether tick i is a major tick (never with tick_major_nth 0).
bool meterTickIsMajor(const lv_meter_scale_t* scale, uint16_t i);
// The angle of `value` (limited to the range) in degrees clockwise from the
// right; an empty range gives the start angle.
int32_t meterValueAngle(const lv_meter_scale_t* scale, int32_t value);

}  // namespace zel::lv
