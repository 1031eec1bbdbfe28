// Layout and scrolling cost: settling a wrapping flex of many items against
// the same items placed absolutely, and one drag reading on a scrolled page
// of many objects against one on a page that does not scroll.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

constexpr int kItems = 500;

// Each iteration changes the container's width and settles: every item is
// re-measured and re-placed.
void settleLoop(benchmark::State& state, lv_obj_t* cont) {
    lv_obj_update_layout(cont);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        lv_obj_set_width(cont, wide ? 1000 : 990);
        lv_obj_update_layout(cont);
    }
    benchmark::DoNotOptimize(lv_obj_get_y(lv_obj_get_child(cont, -1)));
}

void BM_SettleAbsolute(benchmark::State& state) {
    Lib lib;
    lv_obj_t* cont = lv_obj_create(lv_scr_act());
    lv_obj_set_size(cont, 1000, 600);
    for (int k = 0; k < kItems; ++k) {
        lv_obj_t* o = lv_obj_create(cont);
        lv_obj_set_size(o, 40, 20);
        lv_obj_set_pos(o, (k % 20) * 48, (k / 20) * 28);
    }
    settleLoop(state, cont);
}
BENCHMARK(BM_SettleAbsolute);

void BM_SettleFlexWrap(benchmark::State& state) {
    Lib lib;
    lv_obj_t* cont = lv_obj_create(lv_scr_act());
    lv_obj_set_size(cont, 1000, 600);
    lv_obj_set_layout(cont, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(cont, LV_FLEX_FLOW_ROW_WRAP);
    for (int k = 0; k < kItems; ++k) lv_obj_set_size(lv_obj_create(cont), 40, 20);
    settleLoop(state, cont);
}
BENCHMARK(BM_SettleFlexWrap);

lv_point_t g_point{0, 0};
bool g_pressed = false;
void readPointer(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->point = g_point;
    data->state = g_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

// A page of 500 objects; a pointer pressed on it moves up and down by 20
// pixels, one reading per iteration. `tall`: the content is taller than the
// page, so the readings scroll it; else nothing scrolls.
void dragLoop(benchmark::State& state, bool tall) {
    Lib lib;
    lv_obj_t* page = lv_obj_create(lv_scr_act());
    lv_obj_set_size(page, 1024, 600);
    const lv_coord_t rowH = tall ? 40 : 20;
    for (int k = 0; k < kItems; ++k) {
        lv_obj_t* o = lv_obj_create(page);
        lv_obj_set_pos(o, (k % 20) * 48, (k / 20) * rowH);
        lv_obj_set_size(o, 40, rowH - 4);
    }
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_POINTER;
    drv.read_cb = readPointer;
    lv_indev_drv_register(&drv);
    if (tall) lv_obj_scroll_to_y(page, 200, LV_ANIM_OFF);
    // Press and move far enough for a scroll to start where one can.
    g_point = {500, 300};
    g_pressed = true;
    for (lv_coord_t y : {300, 280, 260}) {
        g_point.y = y;
        g_tick += LV_INDEV_DEF_READ_PERIOD;
        lv_timer_handler();
    }
    bool up = true;
    for (auto _ : state) {
        up = !up;
        g_point.y = up ? 240 : 260;
        g_tick += LV_INDEV_DEF_READ_PERIOD;
        benchmark::DoNotOptimize(lv_timer_handler());
    }
    g_pressed = false;
    g_tick += LV_INDEV_DEF_READ_PERIOD;
    lv_timer_handler();
}

void BM_DragReadStill(benchmark::State& state) { dragLoop(state, false); }
BENCHMARK(BM_DragReadStill);

void BM_DragReadScrolling(benchmark::State& state) { dragLoop(state, true); }
BENCHMARK(BM_DragReadScrolling);

}  // namespace
