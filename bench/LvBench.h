// The graphics layer as the benchmarks run it: a 1024 x 600 headless display
// and a tick source the benchmark moves by hand (g_tick).
#pragma once

#include <cstdint>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace zel_bench {

inline uint32_t g_tick = 0;
inline uint32_t fakeTick() { return g_tick; }

struct Lib {
    lv_disp_t* disp = nullptr;
    Lib() {
        zel_lv_tick_set_source(fakeTick);
        lv_init();
        disp = zel_lv_headless_display_create(1024, 600);
    }
    ~Lib() {
        lv_deinit();
        zel_lv_tick_set_source(nullptr);
    }
    Lib(const Lib&) = delete;
    Lib& operator=(const Lib&) = delete;
};

}  // namespace zel_bench
