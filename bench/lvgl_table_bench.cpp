// Table cost on a 200 x 10 grid: writing one cell (only its row's height is
// laid out again) against changing a column width (every row is). And one
// cropped cell of 100,000 bytes written and drawn against a short one in the
// same run: it costs what fits its width, not its length.
#include <benchmark/benchmark.h>

#include <chrono>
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

// One 150-pixel cropped cell (as the user list's), its text written and
// the table drawn.
double writeAndDraw(lv_obj_t* t, const std::string& text) {
    const auto t0 = std::chrono::steady_clock::now();
    lv_table_set_cell_value(t, 0, 0, text.c_str());
    lv_obj_invalidate(t);
    lv_refr_now(nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_TableLongCroppedCellAgainstShort(benchmark::State& state) {
    Lib lib;
    lv_obj_t* t = lv_table_create(lv_scr_act());
    lv_table_set_col_width(t, 0, 150);
    lv_table_add_cell_ctrl(t, 0, 0, LV_TABLE_CELL_CTRL_TEXT_CROP);
    const std::string shortText = "user42", longText(100000, 'u');
    double shortS = 0, longS = 0;
    for (auto _ : state) {
        shortS += writeAndDraw(t, shortText);
        longS += writeAndDraw(t, longText);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["short_us"] = shortS * 1e6 / n;
    state.counters["long_us"] = longS * 1e6 / n;
    state.counters["ratio"] = shortS > 0 ? longS / shortS : 0;
}
BENCHMARK(BM_TableLongCroppedCellAgainstShort)->Unit(benchmark::kMicrosecond);

}  // namespace
