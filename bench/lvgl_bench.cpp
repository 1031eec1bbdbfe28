#include <benchmark/benchmark.h>

#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

void noop(lv_timer_t*) {}

// Idle handler: a few timers, none due; the object count must not matter.
void BM_TimerHandlerIdle(benchmark::State& state) {
    Lib lib;
    for (int64_t i = 0; i < state.range(0); ++i) lv_obj_create(lv_scr_act());
    for (int i = 0; i < 5; ++i) lv_timer_create(noop, 1000, nullptr);
    lv_timer_handler();
    for (auto _ : state) benchmark::DoNotOptimize(lv_timer_handler());
}
BENCHMARK(BM_TimerHandlerIdle)->Arg(0)->Arg(500);

void countCb(lv_event_t* e) { ++*static_cast<int*>(lv_event_get_user_data(e)); }

void BM_EventSend(benchmark::State& state) {
    Lib lib;
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    int hits = 0;
    for (int64_t i = 0; i < state.range(0); ++i) lv_obj_add_event_cb(o, countCb, LV_EVENT_ALL, &hits);
    for (auto _ : state) lv_event_send(o, LV_EVENT_CLICKED, nullptr);
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_EventSend)->Arg(1)->Arg(4)->Arg(16);

// 1 000 objects: 10 containers of 9 children of 10 leaves each, plus the containers' rows.
void BM_CreateDeleteTree(benchmark::State& state) {
    Lib lib;
    for (auto _ : state) {
        lv_obj_t* root = lv_obj_create(lv_scr_act());
        int n = 1;
        while (n < 1000) {
            lv_obj_t* row = lv_obj_create(root);
            ++n;
            for (int j = 0; j < 10 && n < 1000; ++j, ++n) lv_obj_create(row);
        }
        lv_obj_del(root);
    }
}
BENCHMARK(BM_CreateDeleteTree);

// Settling: a parent of 500 aligned children, resized each time, against
// the same tree with nothing changed (the baseline).
void BM_SettleAfterResize(benchmark::State& state) {
    Lib lib;
    lv_obj_t* parent = lv_obj_create(lv_scr_act());
    lv_obj_set_size(parent, 800, 500);
    for (int i = 0; i < 500; ++i) {
        lv_obj_t* c = lv_obj_create(parent);
        lv_obj_set_size(c, 20, 10);
        lv_obj_align(c, static_cast<lv_align_t>(1 + i % 9), i % 7, i % 5);
    }
    lv_obj_update_layout(parent);
    const bool resize = state.range(0) != 0;
    lv_coord_t w = 800;
    for (auto _ : state) {
        if (resize) lv_obj_set_width(parent, w = (w == 800 ? 801 : 800));
        lv_obj_update_layout(parent);
    }
}
BENCHMARK(BM_SettleAfterResize)->ArgName("resize")->Arg(0)->Arg(1);

}  // namespace
