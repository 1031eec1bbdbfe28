// Data of the value objects, shared by the classes derived from them
// (slider over bar, spinner over arc) and by the renderer.
#pragma once

#include "lv_internal.h"

namespace zel::lv {

struct BarExt : ObjExt {
    int32_t cur_value = 0;
    int32_t min_value = 0;
    int32_t max_value = 100;
    int32_t start_value = 0;
    uint8_t mode = LV_BAR_MODE_NORMAL;
    // What the renderer shows: follows the value, animated when asked.
    int32_t drawn_value = 0;
    int32_t drawn_start = 0;
};

struct SliderExt : BarExt {
    bool dragging = false;
    bool left_knob_focus = false;  // RANGE: the start knob moves
};

struct ArcExt : ObjExt {
    uint16_t rotation = 0;
    uint16_t indic_start = 135;
    uint16_t indic_end = 135;
    uint16_t bg_start = 135;
    uint16_t bg_end = 45;
    int16_t value = 0;
    int16_t min_value = 0;
    int16_t max_value = 100;
    uint8_t mode = LV_ARC_MODE_NORMAL;
    uint16_t chg_rate = 720;  // degrees a second
    bool dragging = false;
    bool min_close = true;    // the last pointer angle was nearer the start
    uint32_t last_tick = 0;
    int32_t last_angle = 135; // the angle of the value, for the rate limit
};

struct SpinnerExt : ArcExt {
    uint32_t time = 1000;
    uint32_t arc_length = 60;
};

BarExt* barExt(const lv_obj_t* obj);
// The bar's (and slider's) indicator: its area for the drawn value (false:
// none, e.g. an empty range) and its drawing after the background.
bool barIndicatorArea(lv_obj_t* obj, lv_area_t* out);
// The indicator's extent along the bar, possibly 0 long (x2 = x1 - 1 or
// y1 = y2 + 1): where the slider's knobs sit. False without a content box.
bool barIndicatorSpan(lv_obj_t* obj, lv_area_t* out, bool* horizontal);
void barDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
// The slider's knobs over the bar's indicator ends, and how far they reach
// past the slider's box.
void sliderDrawKnobs(lv_obj_t* obj, lv_draw_ctx_t* ctx);
lv_coord_t sliderExtDrawSize(lv_obj_t* obj);
ArcExt* arcExt(const lv_obj_t* obj);
// The arc's (and spinner's) background, indicator and knob, and how far the
// knob reaches past the box.
void arcDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
lv_coord_t arcExtDrawSize(lv_obj_t* obj);
// The switch's track (its indicator) and knob, and the knob's reach.
void switchDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx);
lv_coord_t switchExtDrawSize(lv_obj_t* obj);

// A clamp that tolerates min > max: the result is then min.
inline int32_t clampRange(int32_t v, int32_t min, int32_t max) {
    if (v > max) v = max;
    if (v < min) v = min;
    return v;
}

}  // namespace zel::lv
