// Chart value cost: 1 000 values appended with set_next_value to each of 4
// series of 1 000 points, against the same count written by index.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::Lib;

// Both benchmarks share this setup and these loops, so the time difference comes from the setter
// that byId picks.
void fill(benchmark::State& state, bool byId) {
    Lib lib;
    lv_obj_t* chart = lv_chart_create(lv_scr_act());
    // Must cover the highest index written by id, 999.
    lv_chart_set_point_count(chart, 1000);
    lv_chart_series_t* ser[4];
    for (auto& s : ser) s = lv_chart_add_series(chart, lv_color_hex(0x336699), LV_CHART_AXIS_PRIMARY_Y);
    for (auto _ : state) {
        for (lv_chart_series_t* s : ser) {
            // One pass writes as many values as a series has points, 4 x 1000 = 4000 per
            // iteration; i % 100 keeps them between 0 and 99.
            for (uint16_t i = 0; i < 1000; ++i) {
                if (byId)
                    lv_chart_set_value_by_id(chart, s, i, i % 100);
                else
                    lv_chart_set_next_value(chart, s, i % 100);
            }
        }
        benchmark::DoNotOptimize(lv_chart_get_y_array(chart, ser[0]));
    }
}

void BM_ChartSetNextValue4x1000(benchmark::State& state) { fill(state, false); }
BENCHMARK(BM_ChartSetNextValue4x1000);

void BM_Baseline_ChartSetValueById4x1000(benchmark::State& state) { fill(state, true); }
BENCHMARK(BM_Baseline_ChartSetValueById4x1000);

}  // namespace
