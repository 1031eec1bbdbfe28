/*
 * Drives widgets by sending them LVGL events, then lets the current looper and the LVGL timers
 * run. send and runUntil both end in settle; typeOnKeys opens the keys through send and then picks
 * them one by one with tapKey.
 */
#include "keys_demo.h"

#include <chrono>

#include "core/ZelLooper.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELWidget.h"
#include "zel_lvgl_ext.h"

namespace demo {

namespace {

// Taps the on-screen key showing `text`; false when the keys show none.
bool tapKey(const std::string& text) {
    lv_obj_t* keys = lv_obj_get_child(zel_ime_get_def(), 0);
    for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i) {
        const char* shown = lv_btnmatrix_get_btn_text(keys, i);
        if (!shown || text != shown) continue;
        // The selection comes first, because a handler of the event asks the matrix which button
        // was chosen.
        lv_btnmatrix_set_selected_btn(keys, i);
        lv_event_send(keys, LV_EVENT_VALUE_CHANGED, nullptr);
        return true;
    }
    return false;
}

}  // namespace

void settle() {
    zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
    for (int i = 0; looper && i < 1000 && looper->pending() > 0; ++i) looper->exec_once(0);
    lv_timer_handler();
}

bool runUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        zel::ZelLooper::currentLooper()->exec_for(5);
        settle();
    }
    settle();
    return true;
}

void send(zel::ZELWidget* w, lv_event_code_t code) {
    lv_event_send(w->getObj(), code, nullptr);
    settle();
}

bool typeOnKeys(zel::ZELTextArea* field, const std::string& text) {
    send(field, LV_EVENT_PRESSED);
    for (char c : text) {
        const std::string key(1, c);
        bool typed = tapKey(key);
        // For a character not shown, taps each layout key in turn and looks again. A 7 missing
        // from the letters is found once "123" has switched the keys.
        for (const char* layout : {"abc", "ABC", "123", "#+="})
            if (!typed) typed = tapKey(layout) && tapKey(key);
        if (!typed) return false;
    }
    return tapKey(LV_SYMBOL_OK);
}

}  // namespace demo
