// Option-widget cost: 1 000 dropdown options appended one by one against the
// same 1 000 inserted at position 0; a button-matrix hit test (a press on
// the last key) on a 40-key map against one on a 4-key map.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

// With pos 0 each new option pushes the earlier ones back, so the list ends up reversed, with
// "Option 999" first.
void addOptions(benchmark::State& state, uint32_t pos) {
    Lib lib;
    std::vector<std::string> texts;
    for (int i = 0; i < 1000; ++i) texts.push_back("Option " + std::to_string(i));
    lv_obj_t* d = lv_dropdown_create(lv_scr_act());
    for (auto _ : state) {
        // Starts each iteration from an empty list; otherwise it would grow by 1000 every time.
        // The clearing is part of the measured time.
        lv_dropdown_clear_options(d);
        for (const std::string& t : texts) lv_dropdown_add_option(d, t.c_str(), pos);
        benchmark::DoNotOptimize(lv_dropdown_get_option_cnt(d));
    }
}

void BM_DropdownAppend1000(benchmark::State& state) { addOptions(state, LV_DROPDOWN_POS_LAST); }
BENCHMARK(BM_DropdownAppend1000);

void BM_DropdownInsertFirst1000(benchmark::State& state) { addOptions(state, 0); }
BENCHMARK(BM_DropdownInsertFirst1000);

// The pointer state is global because the loop sets it and the driver callback reads it.
lv_point_t g_point{0, 0};
bool g_pressed = false;
void readPointer(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->point = g_point;
    data->state = g_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void hitTest(benchmark::State& state, int keys) {
    Lib lib;
    std::vector<std::string> texts;
    std::vector<const char*> map;
    // All texts are stored before any c_str() is taken, since a growing vector moves its strings
    // and would leave the map with dangling pointers.
    for (int i = 0; i < keys; ++i) texts.push_back(std::to_string(i));
    for (int i = 0; i < keys; ++i) {
        // Starts a new row after every ten keys: 40 keys make 4 rows with 3 breaks, 4 keys a
        // single row. The empty string ends the map.
        if (i > 0 && i % 10 == 0) map.push_back("\n");
        map.push_back(texts[i].c_str());
    }
    map.push_back("");
    lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
    lv_obj_set_pos(m, 0, 0);
    lv_obj_set_size(m, 800, 400);
    lv_btnmatrix_set_map(m, map.data());
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_POINTER;
    drv.read_cb = readPointer;
    lv_indev_drv_register(&drv);
    lv_area_t a;
    // Key indexes skip the row breaks, so keys - 1 is the last key, 39 or 3; the pointer is put at
    // its centre.
    lv_btnmatrix_get_btn_area(m, static_cast<uint16_t>(keys - 1), &a);
    g_point = {static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2)};
    for (auto _ : state) {
        g_pressed = !g_pressed;
        // Moves time on by a full read period so that the input timer is due; each iteration then
        // handles one reading, a press or a release in turn.
        g_tick += LV_INDEV_DEF_READ_PERIOD;
        lv_timer_handler();
    }
    benchmark::DoNotOptimize(lv_btnmatrix_get_selected_btn(m));
}

void BM_BtnmatrixHit40(benchmark::State& state) { hitTest(state, 40); }
BENCHMARK(BM_BtnmatrixHit40);

void BM_Baseline_BtnmatrixHit4(benchmark::State& state) { hitTest(state, 4); }
BENCHMARK(BM_Baseline_BtnmatrixHit4);

}  // namespace
