// Widget drawing cost: a full redraw of the settings panel (labels,
// sliders, switches, a bar and an LED in the theme's look) against the same
// number of plain objects; one slider drag step (only its dirty area
// redrawn) against a full redraw of the panel; a chart of 4 series of 1 000
// points against 4 of 100; a 20 x 10 table with a handler on every cell
// against one without.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"
#include "scenes.h"

namespace {

using zel_bench::Lib;

uint32_t countObjects(lv_obj_t* o) {
    uint32_t n = 1;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) n += countObjects(lv_obj_get_child(o, i));
    return n;
}

lv_obj_t* buildSettings() {
    zel::lvscenes::find("settings")->build(lv_scr_act());
    lv_refr_now(nullptr);
    return lv_obj_get_child(lv_scr_act(), 0);
}

void BM_SettingsFullRedraw(benchmark::State& state) {
    Lib lib;
    lv_obj_t* panel = buildSettings();
    state.counters["objects"] = countObjects(panel);
    for (auto _ : state) {
        lv_obj_invalidate(panel);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_SettingsFullRedraw)->Unit(benchmark::kMicrosecond);

// Baseline: as many plain objects over the panel's area.
void BM_PlainObjectsFullRedraw(benchmark::State& state) {
    Lib lib;
    const uint32_t n = countObjects(buildSettings());
    lv_obj_clean(lv_scr_act());
    lv_obj_t* panel = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(panel, 10, 10);
    lv_obj_set_size(panel, 300, 220);
    for (uint32_t i = 1; i < n; ++i) {
        lv_obj_t* o = lv_obj_create(panel);
        lv_obj_set_pos(o, static_cast<lv_coord_t>((i % 4) * 70), static_cast<lv_coord_t>((i / 4) * 30));
        lv_obj_set_size(o, 60, 24);
    }
    lv_refr_now(lib.disp);
    state.counters["objects"] = n;
    for (auto _ : state) {
        lv_obj_invalidate(panel);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_PlainObjectsFullRedraw)->Unit(benchmark::kMicrosecond);

// One drag step: the slider's value moves by one and only what it covers
// is drawn again.
void BM_SliderDragStep(benchmark::State& state) {
    Lib lib;
    lv_obj_t* panel = buildSettings();
    lv_obj_t* slider = lv_obj_get_child(lv_obj_get_child(panel, 0), 1);
    int32_t v = 0;
    for (auto _ : state) {
        v = (v + 1) % 101;
        lv_bar_set_value(slider, v, LV_ANIM_OFF);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

void chartOf(lv_obj_t* chart, uint16_t points) {
    lv_obj_set_pos(chart, 10, 10);
    lv_obj_set_size(chart, 800, 400);
    lv_chart_set_point_count(chart, points);
    for (int k = 0; k < 4; ++k) {
        lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0x1E88E5 + 0x300000 * k), LV_CHART_AXIS_PRIMARY_Y);
        for (uint16_t i = 0; i < points; ++i)
            lv_chart_set_value_by_id(chart, s, i, static_cast<lv_coord_t>((i * 37 + k * 11) % 100));
    }
}

void BM_Chart4x(benchmark::State& state) {
    Lib lib;
    lv_obj_t* chart = lv_chart_create(lv_scr_act());
    chartOf(chart, static_cast<uint16_t>(state.range(0)));
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        lv_obj_invalidate(chart);
        lv_refr_now(lib.disp);
    }
}
// 100 points a series is the baseline.
BENCHMARK(BM_Chart4x)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void recolourCell(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (d->part != LV_PART_ITEMS || d->rect_dsc == nullptr) return;
    d->rect_dsc->bg_color = lv_color_hex(d->id % 2 ? 0xE0E0E0 : 0xFFFFFF);
    d->rect_dsc->bg_opa = LV_OPA_COVER;
}

void BM_Table20x10(benchmark::State& state) {
    Lib lib;
    lv_obj_t* t = lv_table_create(lv_scr_act());
    lv_obj_set_pos(t, 0, 0);
    lv_obj_set_size(t, 1000, 590);
    lv_table_set_col_cnt(t, 10);
    lv_table_set_row_cnt(t, 20);
    for (uint16_t c = 0; c < 10; ++c) lv_table_set_col_width(t, c, 95);
    for (uint16_t r = 0; r < 20; ++r)
        for (uint16_t c = 0; c < 10; ++c) lv_table_set_cell_value_fmt(t, r, c, "%u.%u", r, c);
    // 0: the baseline without a handler.
    if (state.range(0) != 0) lv_obj_add_event_cb(t, recolourCell, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        lv_obj_invalidate(t);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_Table20x10)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
