// Shared fixture of the graphics layer tests: a fresh library with a
// headless display and a fake tick, torn down after each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace zel::lvtest {

inline uint32_t g_tick = 0;
inline uint32_t fakeTick() { return g_tick; }

struct LogLine {
    int level;
    std::string file;
    uint32_t line;
    std::string func;
    std::string text;
};
inline std::vector<LogLine> g_log;
inline void captureLog(int8_t level, const char* file, uint32_t line, const char* func, const char* text) {
    g_log.push_back({level, file, line, func, text});
}

class LvTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_tick = 1000;
        g_log.clear();
        zel_lv_tick_set_source(fakeTick);
        lv_log_register_print_cb(captureLog);
        lv_init();
        disp = zel_lv_headless_display_create(1024, 600);
        ASSERT_NE(disp, nullptr);
        scr = lv_scr_act();
    }
    void TearDown() override {
        lv_deinit();
        lv_log_register_print_cb(nullptr);
        zel_lv_tick_set_source(nullptr);
    }
    // Moves the tick in steps of `step` ms, running the handler after each.
    void advance(uint32_t ms, uint32_t step = 10) {
        for (uint32_t done = 0; done < ms;) {
            uint32_t d = std::min(step, ms - done);
            g_tick += d;
            done += d;
            lv_timer_handler();
        }
    }
    size_t warnings() const {
        size_t n = 0;
        for (const auto& l : g_log) n += l.level == LV_LOG_LEVEL_WARN;
        return n;
    }

    lv_disp_t* disp = nullptr;
    lv_obj_t* scr = nullptr;
};

// Records (code, target, current target, user data) of every event it sees.
struct Seen {
    lv_event_code_t code;
    lv_obj_t* target;
    lv_obj_t* current;
    void* user_data;
    void* param;
};
inline std::vector<Seen> g_seen;
inline void record(lv_event_t* e) {
    g_seen.push_back({lv_event_get_code(e), lv_event_get_target(e), lv_event_get_current_target(e),
                      lv_event_get_user_data(e), lv_event_get_param(e)});
}

}  // namespace zel::lvtest
