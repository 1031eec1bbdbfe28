// Mask and line cost: a 200 x 100 rectangle under a line mask and a fade
// mask against the same rectangle without masks, and a 1 000-point dashed
// polyline against the same polyline solid.
#include <benchmark/benchmark.h>

#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::Lib;

void drawRect(benchmark::State& state, bool masked) {
    Lib lib;
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(o, 300, 200);
    lv_obj_set_size(o, 200, 100);
    lv_draw_mask_line_param_t line;
    lv_draw_mask_fade_param_t fade;
    // Both corners belong to an lv_area_t, so 300 to 499 and 200 to 299 match the 200 x 100 object
    // exactly.
    const lv_area_t a{300, 200, 499, 299};
    if (masked) {
        // The line rises from left to right across the object, and what lies below it is kept.
        lv_draw_mask_line_points_init(&line, 300, 290, 499, 210, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
        // Full opacity down to y 210, then falling to 0 at y 299; y 254 is about halfway, near
        // 129.
        lv_draw_mask_fade_init(&fade, &a, 255, 210, 0, 299);
        lv_draw_mask_add(&line, nullptr);
        lv_draw_mask_add(&fade, nullptr);
    }
    for (auto _ : state) {
        lv_obj_invalidate(o);
        lv_refr_now(lib.disp);
    }
    // The mask list holds pointers to the local line and fade, so they must leave it before this
    // function returns. Ids 0 and 1 rely on no other mask having been added first.
    lv_draw_mask_remove_id(0);
    lv_draw_mask_remove_id(1);
}

void BM_RectWithoutMasks(benchmark::State& state) { drawRect(state, false); }
BENCHMARK(BM_RectWithoutMasks)->Unit(benchmark::kMicrosecond);

void BM_RectUnderLineAndFadeMasks(benchmark::State& state) { drawRect(state, true); }
BENCHMARK(BM_RectUnderLineAndFadeMasks)->Unit(benchmark::kMicrosecond);

void drawPolyline(benchmark::State& state, bool dashed) {
    Lib lib;
    std::vector<lv_point_t> pts(1000);
    // x grows by one per point while y jumps within 200 to 399: i = 5 gives 385, i = 6 gives 222,
    // so the segments are mostly steep.
    for (size_t i = 0; i < pts.size(); ++i)
        pts[i] = {static_cast<lv_coord_t>(i), static_cast<lv_coord_t>(200 + (i * 37 % 200))};
    lv_obj_t* l = lv_line_create(lv_scr_act());
    // The line keeps the address of the points, not a copy, so pts must outlive the drawing.
    lv_line_set_points(l, pts.data(), static_cast<uint16_t>(pts.size()));
    lv_obj_set_style_line_width(l, 2, 0);
    if (dashed) {
        lv_obj_set_style_line_dash_width(l, 4, 0);
        lv_obj_set_style_line_dash_gap(l, 2, 0);
    }
    for (auto _ : state) {
        lv_obj_invalidate(l);
        lv_refr_now(lib.disp);
    }
}

void BM_PolylineSolid(benchmark::State& state) { drawPolyline(state, false); }
BENCHMARK(BM_PolylineSolid)->Unit(benchmark::kMicrosecond);

void BM_PolylineDashed(benchmark::State& state) { drawPolyline(state, true); }
BENCHMARK(BM_PolylineDashed)->Unit(benchmark::kMicrosecond);

}  // namespace
