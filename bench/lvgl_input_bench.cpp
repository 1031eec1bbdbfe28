// Input processing cost: a pointer reading with its hit test on a page of
// many objects against a small page, and focus movement in a large group.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

lv_point_t g_point{0, 0};
bool g_pressed = false;
void readPointer(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->point = g_point;
    data->state = g_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// A page filling the screen with `n` children in a grid; each reading is a
// fresh press (with a hit test) or a release, alternating over the grid.
void BM_PointerReadHitTest(benchmark::State& state) {
    Lib lib;
    lv_obj_t* page = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(page, 0, 0);
    lv_obj_set_size(page, 1024, 600);
    const int n = static_cast<int>(state.range(0));
    for (int k = 0; k < n; ++k) {
        lv_obj_t* o = lv_obj_create(page);
        lv_obj_set_pos(o, (k % 25) * 40, (k / 25) * 25);
        lv_obj_set_size(o, 38, 23);
    }
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_POINTER;
    drv.read_cb = readPointer;
    lv_indev_drv_register(&drv);
    lv_timer_handler();
    int k = 0;
    for (auto _ : state) {
        g_pressed = !g_pressed;
        if (g_pressed) {
            g_point = {(k % 25) * 40 + 5, ((k / 25) % 24) * 25 + 5};
            ++k;
        }
        g_tick += LV_INDEV_DEF_READ_PERIOD;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
    g_pressed = false;
}
BENCHMARK(BM_PointerReadHitTest)->Arg(10)->Arg(500);

void BM_GroupFocusNext(benchmark::State& state) {
    Lib lib;
    lv_group_t* g = lv_group_create();
    for (int64_t k = 0; k < state.range(0); ++k) lv_group_add_obj(g, lv_obj_create(lv_scr_act()));
    for (auto _ : state) lv_group_focus_next(g);
    benchmark::DoNotOptimize(lv_group_get_focused(g));
}
BENCHMARK(BM_GroupFocusNext)->Arg(10)->Arg(500);

}  // namespace
