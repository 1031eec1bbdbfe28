/*
 * Drives number fields through the same events a finger would cause and compares the bound value
 * after each step. showTextArea checks the conversion, the limit and the write-back on one field,
 * first by direct calls and then through the on-screen keys. After that it hands over to
 * writeTextAreaShots, which makes pictures only when a picture folder is set. The input method is
 * a single shared object, so the order in which fields open and destroy it matters.
 */
#include "textarea_demo.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "gallery_demo.h"
#include "type/TInt.h"
#include "lvgl.h"
#include "visible_demo.h"
#include "widgets/ZELKBUtil.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace demo {

namespace {

// Taps `key` on the input method's key area, as a finger would.
void tapKey(const char* key) {
    // The key area is the input method's first child. Keys are found by their label text, and a
    // label that is not there leaves everything unchanged.
    lv_obj_t* keys = lv_obj_get_child(zel_ime_get_def(), 0);
    for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i) {
        if (std::string(lv_btnmatrix_get_btn_text(keys, i)) != key) continue;
        // The event carries no parameter, so the key must be selected before it is sent.
        lv_btnmatrix_set_selected_btn(keys, i);
        lv_event_send(keys, LV_EVENT_VALUE_CHANGED, nullptr);
        return;
    }
}

lv_obj_t* caption(lv_obj_t* parent, const char* text, lv_coord_t y) {
    lv_obj_t* l = lv_label_create(parent);
    lv_label_set_text(l, text);
    lv_obj_set_pos(l, 40, y);
    return l;
}

// For --pages: a refused entry, and the input method styled through
// ZELKBUtil still styled after a field that deleted it went. The fields sit
// on a page, as they do in an application.
void writeTextAreaShots() {
    if (pagesDir().empty()) return;
    // Declared outside the block so that it outlives the field bound to it.
    zel::data::TInt level("demo_ta_level");
    level.set(150);
    {
        zel::ZELPage host(nullptr, nullptr, "demo_ta_host", "");
        host.setSize(lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr));
        auto* field = new zel::ZELTextArea(nullptr, &host, "demo_ta_refused");
        field->setMainArg(40, 60, 300, 50, false, true, 0, 3, 0, 100, 200, false);
        field->bindData(&level);
        field->refresh();
        field->setImeMode(2);
        lv_event_send(field->getObj(), LV_EVENT_PRESSED, nullptr);
        // 5 is below the lower limit of 100, so OK must leave the level at 150 and bring 150 back
        // on screen.
        for (const char* k : {"5", LV_SYMBOL_OK}) tapKey(k);
        std::printf("tour: text area refused 5 (limits 100..200) and shows %s again; the value is %d\n",
                    field->getText().c_str(), level.get());
        caption(host.getObj(), "Typed 5 into a field of 100..200, then OK:", 20);
        caption(host.getObj(), "refused, nothing written, the field shows the value again.", 120);
        writeShot("textarea-refused");
        field->disBindData();
    }

    // Set before the field below is created and destroyed, so the picture shows whether the style
    // survives the input method being deleted and built again.
    zel::ZELKBUtil::setInputAreaStyle(nullptr, 0x1E2A38, 0x34506E, 0xE0A030, 0xFFFFFF, 0x202020, 6, 6);
    {
        // Its destruction deletes the input method; the next one is built anew.
        zel::ZELTextArea gone(nullptr, nullptr, "demo_ta_gone");
    }
    // Reuses the id of the first host, which is gone since its block ended.
    zel::ZELPage host(nullptr, nullptr, "demo_ta_host", "");
    host.setSize(lv_disp_get_hor_res(nullptr), lv_disp_get_ver_res(nullptr));
    auto* next = new zel::ZELTextArea(nullptr, &host, "demo_ta_next");
    next->setMainArg(40, 60, 300, 50, false, true, 0, 3, 0, 100, 200, false);
    next->setImeMode(2);
    lv_event_send(next->getObj(), LV_EVENT_PRESSED, nullptr);
    caption(host.getObj(), "The input method after a field closed keeps its look:", 20);
    writeShot("ime-after-field-closed");
    lv_event_send(next->getObj(), LV_EVENT_CANCEL, nullptr);
}

}  // namespace

bool showTextArea() {
    // Declared before the field and therefore destroyed after it, so the binding never points at a
    // dead value.
    zel::data::TInt raw("demo_ta_raw");
    raw.set(2000);
    zel::ZELTextArea field(nullptr, nullptr, "demo_ta");
    // 0..100 % on screen for a raw 0..4000.
    field.setMainArg(40, 400, 200, 40, false, true, 0, 3, 0, 0, 100, false);
    // Screen value = raw * 100 / 4000, and the reverse on writing: raw 2000 shows as 50, 25 typed
    // is stored as 1000, 75 as 3000.
    field.setExchRate(R"({"no":0,"mo":100,"nv":0,"mv":4000})");
    field.bindData(&raw);
    // Called by hand to bring the raw value on screen now, without waiting for a change notice.
    field.onDataChanged(nullptr, &raw);
    const std::string shown = field.getText();
    std::printf("tour: text area shows %s %% for the raw value 2000\n", shown.c_str());
    field.setText("150");
    // The limit applies to the number on screen, not to the raw one: 150 is over 100 although its
    // raw 6000 is never computed here.
    const bool refused = !zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    std::printf("tour: text area %s 150 (up limit 100)\n", refused ? "refuses" : "ACCEPTS");
    field.setText("25");
    const bool accepted = zel::ZELTextArea::textAreaPreInputCheck(&field, "", false);
    // The check alone writes nothing. The handler stores the converted text, so it is called only
    // once the check has passed.
    if (accepted) zel::ZELTextArea::lvTaValueChangedEventHandlerCb(&field);
    std::printf("tour: text area takes 25 %%, the raw value is now %d\n", raw.get());
    // Kept now because the key entry below changes the raw value again.
    const bool took = raw.get() == 1000;

    // Edited on the on-screen number keys: a press opens them, "7", "5" and
    // OK type and commit.
    field.setImeMode(2);
    lv_event_send(field.getObj(), LV_EVENT_PRESSED, nullptr);
    // Fetched after the press, which is what opens the input method.
    lv_obj_t* keys = lv_obj_get_child(zel_ime_get_def(), 0);
    // The field still holds 25 here. The final check for 3000 passes only if the typed digits
    // replace that text instead of being added to it.
    for (const char* k : {"7", "5", LV_SYMBOL_OK}) {
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys); ++i) {
            if (std::string(lv_btnmatrix_get_btn_text(keys, i)) != k) continue;
            lv_btnmatrix_set_selected_btn(keys, i);
            lv_event_send(keys, LV_EVENT_VALUE_CHANGED, nullptr);
            break;
        }
    }
    std::printf("tour: text area typed 75 %% on the on-screen keys, the raw value is now %d\n", raw.get());
    // Unbound before the pictures, whose fields open and delete the shared input method.
    field.disBindData();
    writeTextAreaShots();
    return shown == "50" && refused && accepted && took && raw.get() == 3000;
}

}  // namespace demo
