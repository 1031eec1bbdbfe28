// Table cost on a 200 x 10 grid: writing one cell (only its row's height is
// laid out again) against changing a column width (every row is).
#include <benchmark/benchmark.h>

#include <string>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::Lib;

lv_obj_t* filledTable() {
    lv_obj_t* t = lv_table_create(lv_scr_act());
    lv_table_set_row_cnt(t, 200);
    lv_table_set_col_cnt(t, 10);
    for (uint16_t r = 0; r < 200; ++r)
        for (uint16_t c = 0; c < 10; ++c) lv_table_set_cell_value_fmt(t, r, c, "cell %u of row %u", c, r);
    return t;
}

void BM_TableSetCellValue(benchmark::State& state) {
    Lib lib;
    lv_obj_t* t = filledTable();
    uint32_t n = 0;
    for (auto _ : state) {
        lv_table_set_cell_value(t, 100, 5, (++n & 1) ? "a longer text that wraps in its cell" : "short");
        benchmark::DoNotOptimize(lv_table_get_row_height(t, 100));
    }
}
BENCHMARK(BM_TableSetCellValue);

void BM_Baseline_TableSetColWidth(benchmark::State& state) {
    Lib lib;
    lv_obj_t* t = filledTable();
    uint32_t n = 0;
    for (auto _ : state) {
        lv_table_set_col_width(t, 5, (++n & 1) ? 80 : 160);
        benchmark::DoNotOptimize(lv_table_get_row_height(t, 100));
    }
}
BENCHMARK(BM_Baseline_TableSetColWidth);

}  // namespace
