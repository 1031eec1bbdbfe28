// Text drawing cost: a 200-letter Latin and Chinese label drawn with a warm
// glyph cache against measuring the same text, and one step of a scrolling
// 300-pixel label against redrawing the same area holding a plain object.
#include <benchmark/benchmark.h>

#include <string>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

std::string mixedText() {
    std::string t;
    while (t.size() < 200) t += "Temperature \xE6\xB8\xA9\xE5\xBA\xA6 42.5 ";
    return t;
}

void BM_MeasureMixedText(benchmark::State& state) {
    Lib lib;
    const std::string t = mixedText();
    lv_point_t size;
    for (auto _ : state) {
        lv_txt_get_size(&size, t.c_str(), LV_FONT_DEFAULT, 0, 0, 400, LV_TEXT_FLAG_NONE);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_MeasureMixedText)->Unit(benchmark::kMicrosecond);

void BM_DrawMixedLabel(benchmark::State& state) {
    Lib lib;
    const std::string t = mixedText();
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, t.c_str());
    lv_obj_set_width(l, 400);
    lv_refr_now(lib.disp);  // warms the glyph cache
    for (auto _ : state) {
        lv_obj_invalidate(l);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_DrawMixedLabel)->Unit(benchmark::kMicrosecond);

void BM_ScrollingLabelStep(benchmark::State& state) {
    Lib lib;
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, "A long message that scrolls along its box on the panel, again and again");
    lv_obj_set_pos(l, 100, 100);
    lv_obj_set_size(l, 300, 20);
    lv_obj_set_style_anim_speed(l, 60, 0);
    lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        g_tick += 17;  // one step moves it a pixel
        lv_timer_handler();
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_ScrollingLabelStep)->Unit(benchmark::kMicrosecond);

void BM_PlainObjectSameArea(benchmark::State& state) {
    Lib lib;
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(o, 100, 100);
    lv_obj_set_size(o, 300, 20);
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        lv_obj_invalidate(o);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_PlainObjectSameArea)->Unit(benchmark::kMicrosecond);

}  // namespace
