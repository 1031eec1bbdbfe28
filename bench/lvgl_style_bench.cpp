#include <benchmark/benchmark.h>

#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

enum Source { kDirectLocal, kLocal, kSharedStyles, kInherited, kDefault };

// Resolving one colour: from a local value, through five shared styles
// (the value in the first added), inherited through five levels (text
// colour: background colour is not inherited), and from the default;
// reading the stored local value directly is the baseline.
void BM_GetStyleColor(benchmark::State& state) {
    Lib lib;
    const auto source = static_cast<Source>(state.range(0));
    lv_style_t styles[5];
    for (auto& s : styles) lv_style_init(&s);
    lv_obj_t* parent = lv_scr_act();
    lv_obj_remove_style(parent, nullptr, LV_PART_ANY | LV_STATE_ANY);
    if (source == kInherited) lv_obj_set_style_text_color(parent, lv_color_hex(0x123456), 0);
    for (int level = 0; level < (source == kInherited ? 5 : 1); ++level) {
        parent = lv_obj_create(parent);
        lv_obj_remove_style(parent, nullptr, LV_PART_ANY | LV_STATE_ANY);
    }
    lv_obj_t* o = parent;
    switch (source) {
    case kDirectLocal:
    case kLocal: lv_obj_set_style_bg_color(o, lv_color_hex(0x123456), 0); break;
    case kSharedStyles:
        lv_style_set_bg_color(&styles[0], lv_color_hex(0x123456));
        for (int i = 1; i < 5; ++i) lv_style_set_radius(&styles[i], i);
        for (auto& s : styles) lv_obj_add_style(o, &s, 0);
        break;
    default: break;
    }
    for (auto _ : state) {
        if (source == kDirectLocal) {
            lv_style_value_t v;
            benchmark::DoNotOptimize(lv_obj_get_local_style_prop(o, LV_STYLE_BG_COLOR, &v, 0));
            benchmark::DoNotOptimize(v);
        } else if (source == kInherited) {
            benchmark::DoNotOptimize(lv_obj_get_style_text_color(o, 0));
        } else {
            benchmark::DoNotOptimize(lv_obj_get_style_bg_color(o, 0));
        }
    }
    lv_obj_clean(lv_scr_act());
    for (auto& s : styles) lv_style_reset(&s);
}
BENCHMARK(BM_GetStyleColor)
    ->ArgName("source")
    ->Arg(kDirectLocal)
    ->Arg(kLocal)
    ->Arg(kSharedStyles)
    ->Arg(kInherited)
    ->Arg(kDefault);

void setNothing(void*, int32_t) {}

// One animation step (one 30 ms round of the handler) with N endless
// animations running; 0 animations is the baseline.
void BM_AnimStep(benchmark::State& state) {
    Lib lib;
    std::vector<int> vars(static_cast<size_t>(state.range(0)));
    for (auto& v : vars) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, &v);
        lv_anim_set_exec_cb(&a, setNothing);
        lv_anim_set_values(&a, 0, 1000);
        lv_anim_set_time(&a, 1000);
        lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
        lv_anim_start(&a);
    }
    for (auto _ : state) {
        g_tick += 30;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
}
BENCHMARK(BM_AnimStep)->Arg(0)->Arg(200);

}  // namespace
