// Text area input cost: 1 000 characters typed on a keypad into a
// 2 000-character text with the cursor in the middle, against the same
// characters inserted by add_text one at a time.
#include <benchmark/benchmark.h>

#include <string>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

// Gives each round the same start: with the cursor at 1000 of 2000, every insertion has text on
// both sides. The caller deletes the returned object.
lv_obj_t* middleCursorText() {
    lv_obj_t* ta = lv_textarea_create(lv_scr_act());
    lv_obj_set_size(ta, 600, 400);
    lv_textarea_set_text(ta, std::string(2000, 'x').c_str());
    lv_textarea_set_cursor_pos(ta, 1000);
    return ta;
}

// The typing loop sets these two before it runs the timer handler, which calls readKeypad to pick
// them up.
uint32_t g_key = 0;
bool g_pressed = false;
void readKeypad(lv_indev_drv_t*, lv_indev_data_t* data) {
    data->key = g_key;
    data->state = g_pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
}

void BM_TextareaKeypad1000(benchmark::State& state) {
    Lib lib;
    lv_group_t* g = lv_group_create();
    lv_indev_drv_t drv;
    lv_indev_drv_init(&drv);
    drv.type = LV_INDEV_TYPE_KEYPAD;
    drv.read_cb = readKeypad;
    // Keypad input goes to the focused object of the device's group, so without a group the keys
    // would reach no text area.
    lv_indev_set_group(lv_indev_drv_register(&drv), g);
    for (auto _ : state) {
        // Building, focusing and deleting the text area are kept out of the time; only the typing
        // counts.
        state.PauseTiming();
        lv_obj_t* ta = middleCursorText();
        lv_group_add_obj(g, ta);
        lv_group_focus_obj(ta);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i) {
            g_key = 'a' + i % 26;
            // Each letter needs a press and a release reading, so that the next letter counts as a
            // new press. 1000 letters take 2000 handler rounds.
            for (bool p : {true, false}) {
                g_pressed = p;
                // The device is read by a timer; moving the tick on by one full period makes that
                // timer due in the next handler call.
                g_tick += LV_INDEV_DEF_READ_PERIOD;
                lv_timer_handler();
            }
        }
        state.PauseTiming();
        // The text has grown to about 3000 characters by now, so the next round starts with a
        // fresh one.
        lv_obj_del(ta);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextareaKeypad1000)->Unit(benchmark::kMillisecond);

void BM_Baseline_TextareaAddText1000(benchmark::State& state) {
    Lib lib;
    for (auto _ : state) {
        state.PauseTiming();
        lv_obj_t* ta = middleCursorText();
        state.ResumeTiming();
        // s[1] stays 0, so changing s[0] alone gives a new one-letter string.
        char s[2] = {0, 0};
        for (int i = 0; i < 1000; ++i) {
            s[0] = static_cast<char>('a' + i % 26);
            lv_textarea_add_text(ta, s);
        }
        state.PauseTiming();
        lv_obj_del(ta);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Baseline_TextareaAddText1000)->Unit(benchmark::kMillisecond);

}  // namespace
