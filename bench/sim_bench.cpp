// The desktop window's cost: a full frame drawn and presented through the
// host (SDL's dummy video driver) against the headless refresh alone, and a
// 100 x 100 area presented against a full frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "lvgl.h"
#include "zel_board_input.h"
#include "zel_sim.h"

namespace {

// A screen with something on it; returns a 100 x 100 object to redraw alone.
lv_obj_t* buildScreen() {
    lv_obj_t* scr = lv_scr_act();
    for (int i = 0; i < 12; ++i) {
        lv_obj_t* o = lv_obj_create(scr);
        lv_obj_set_pos(o, 20 + (i % 4) * 190, 20 + (i / 4) * 150);
        lv_obj_set_size(o, 170, 130);
        lv_obj_t* l = lv_label_create(o);
        lv_label_set_text(l, "Pump 3: 42.5 bar");
    }
    lv_obj_t* small = lv_obj_create(scr);
    lv_obj_set_pos(small, 350, 190);
    lv_obj_set_size(small, 100, 100);
    return small;
}

void frames(benchmark::State& state, bool window, bool smallArea) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::unique_ptr<zel::sim::Host> host;
    if (window) {
        host = std::make_unique<zel::sim::Host>(zel::sim::Options{});
        std::string why;
        if (!host->open(&why)) {
            state.SkipWithError(why.c_str());
            return;
        }
    } else {
        zel_simboard_init(800, 480, 0);
    }
    lv_obj_t* small = buildScreen();
    lv_refr_now(nullptr);
    for (auto _ : state) {
        lv_obj_invalidate(smallArea ? small : lv_scr_act());
        lv_refr_now(nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    host.reset();
    zel_simboard_deinit();
}

void BM_HeadlessFullFrame(benchmark::State& state) { frames(state, false, false); }
void BM_WindowFullFrame(benchmark::State& state) { frames(state, true, false); }
void BM_WindowArea100(benchmark::State& state) { frames(state, true, true); }

}  // namespace

BENCHMARK(BM_HeadlessFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFullFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowArea100)->Unit(benchmark::kMillisecond);
