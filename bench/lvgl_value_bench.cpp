// Value-object cost: one drag reading on a slider against one on a plain
// object, and one animation step with 50 spinners (100 animations) against
// 100 plain animations with a no-op exec callback.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

// State passed from dragLoop to the read callback: set it first, then advance the tick and run the
// handler.
lv_point_t g_point{0, 0};
bool g_pressed = false;
void readPointer(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->point = g_point;
    data->state = g_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// Both benchmarks share this loop, so position, size and pointer path are equal and only the kind
// of object differs.
void dragLoop(benchmark::State& state, bool slider) {
    Lib lib;
    lv_obj_t* o = slider ? lv_slider_create(lv_scr_act()) : lv_obj_create(lv_scr_act());
    lv_obj_set_pos(o, 0, 100);
    lv_obj_set_size(o, 400, 20);
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_POINTER;
    drv.read_cb = readPointer;
    lv_indev_drv_register(&drv);
    // The object covers x 0 to 400 and y 100 to 120, so this point presses inside it. The press is
    // read before timing starts, and each timed reading then continues a drag.
    g_point = {100, 110};
    g_pressed = true;
    g_tick += LV_INDEV_DEF_READ_PERIOD;
    lv_timer_handler();
    bool right = false;
    for (auto _ : state) {
        right = !right;
        // Swings between 104 and 100, so each reading sees a move of 4 pixels and the pointer
        // stays on the object however many rounds run.
        g_point.x = right ? 104 : 100;
        g_tick += LV_INDEV_DEF_READ_PERIOD;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
    // Lets the handler read a release, ending the drag before lib goes out of scope.
    g_pressed = false;
    g_tick += LV_INDEV_DEF_READ_PERIOD;
    lv_timer_handler();
}

void BM_DragReadPlainObject(benchmark::State& state) { dragLoop(state, false); }
BENCHMARK(BM_DragReadPlainObject);

void BM_DragReadSlider(benchmark::State& state) { dragLoop(state, true); }
BENCHMARK(BM_DragReadSlider);

void noop(void*, int32_t) {}

void BM_AnimStepPlain100(benchmark::State& state) {
    Lib lib;
    // LVGL identifies an animation by its variable and callback, and starting one replaces an
    // earlier one with the same pair. A hundred separate addresses keep a hundred animations
    // running.
    static int vars[100];
    for (int& v : vars) {
        lv_anim_t a;
        lv_anim_init(&a);
        lv_anim_set_var(&a, &v);
        lv_anim_set_exec_cb(&a, noop);
        lv_anim_set_values(&a, 0, 360);
        lv_anim_set_time(&a, 1000);
        lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
        lv_anim_start(&a);
    }
    for (auto _ : state) {
        // 30 ms of a 1000 ms run from 0 to 360 moves the value by about 10.8, so each step has a
        // new value to hand to the callback.
        g_tick += 30;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
}
BENCHMARK(BM_AnimStepPlain100);

void BM_AnimStepSpinners50(benchmark::State& state) {
    Lib lib;
    for (int k = 0; k < 50; ++k) lv_spinner_create(lv_scr_act(), 1000, 60);
    for (auto _ : state) {
        g_tick += 30;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
}
BENCHMARK(BM_AnimStepSpinners50);

}  // namespace
