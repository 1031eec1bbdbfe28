// Widget drawing cost: a full redraw of the settings panel (labels,
// sliders, switches, a bar and an LED in the theme's look) against the same
// number of plain objects, and one slider drag step (only its dirty area
// redrawn) against a full redraw of the panel.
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

}  // namespace
