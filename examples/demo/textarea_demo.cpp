/*
 * Takes one text area, bound to a local integer, through display, a refused entry, an accepted one
 * and typing on the on-screen keys. The first entries call the field's static check and commit
 * handlers directly; the typing goes through LVGL events. Outcomes are collected and judged
 * together at the end, so a failed stage does not stop the later ones.
 */
#include "textarea_demo.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "type/TInt.h"
#include "lvgl.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace demo {

bool showTextArea() {
    zel::data::TInt raw("demo_ta_raw");
    raw.set(2000);
    zel::ZELTextArea field(nullptr, nullptr, "demo_ta");
    // 0..100 % on screen for a raw 0..4000.
    field.setMainArg(40, 400, 200, 40, false, true, 0, 3, 0, 0, 100, false);
    // One shown unit is 40 raw ones: raw 2000 shows as 50, and an entered 25 is stored as 1000.
    field.setExchRate(R"({"no":0,"mo":100,"nv":0,"mv":4000})");
    field.bindData(&raw);
    field.onDataChanged(nullptr, &raw);
    const std::string shown = field.getText();
    std::printf("demo: text area shows %s %% for the raw value 2000\n", shown.c_str());
    field.setText("150");
    const bool refused = !zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    std::printf("demo: text area %s 150 (up limit 100)\n", refused ? "refuses" : "ACCEPTS");
    field.setText("25");
    const bool accepted = zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    if (accepted) zel::ZELTextArea::lvTaValueChangedEventHandlerCb(&field);
    std::printf("demo: text area takes 25 %%, the raw value is now %d\n", raw.get());
    // Kept now, because the typing below changes the raw value again.
    const bool took = raw.get() == 1000;

    // Edited on the on-screen number keys: a press opens them, "7", "5" and
    // OK type and commit.
    field.setImeMode(2);
    lv_event_send(field.getObj(), LV_EVENT_PRESSED, nullptr);
    lv_obj_t* keys = lv_obj_get_child(zel_ime_get_def(), 0);
    for (const char* k : {"7", "5", LV_SYMBOL_OK}) {
        // Keys are found by label, not position; a missing label is passed over and shows only in
        // the final comparison with 3000 (75 x 40).
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i) {
            if (std::string(lv_btnmatrix_get_btn_text(keys, i)) != k) continue;
            lv_btnmatrix_set_selected_btn(keys, i);
            lv_event_send(keys, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
    }
    std::printf("demo: text area typed 75 %% on the on-screen keys, the raw value is now %d\n", raw.get());
    field.disBindData();
    return shown == "50" && refused && accepted && took && raw.get() == 3000;
}

}  // namespace demo
