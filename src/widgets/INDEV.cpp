/*
 * Walks LVGL's list of input devices to delete or switch those of one type, and turns the whole
 * hardware-input set on or off together with the ENCODER and BUTTONER flags. The encoder key
 * methods go through ENCODER::sendKey, which drops them while the encoder is off.
 */
#include "widgets/INDEV.h"

#include "lvgl.h"
#include "widgets/BUTTONER.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELWidget.h"
#include "widgets/internal/FocusNav.h"
#include "zel_assets.h"

namespace zel {
namespace util {

void INDEV::deleteIndev(int type) {
    // Deleting invalidates the walk: start again after each one.
    bool deleted = true;
    // Each pass deletes at most one device and the last pass finds none: two matching devices take
    // three walks.
    while (deleted) {
        deleted = false;
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i)) {
            if (static_cast<int>(lv_indev_get_type(i)) == type) {
                lv_indev_delete(i);
                deleted = true;
                break;
            }
        }
    }
}

void INDEV::enableIndev(int type, bool on) {
    for (lv_indev_t* i = lv_indev_get_next(nullptr); i; i = lv_indev_get_next(i))
        if (static_cast<int>(lv_indev_get_type(i)) == type) lv_indev_enable(i, on);
}

void INDEV::enableExtDriver() {
    ENCODER::enabled = true;
    enableIndev(LV_INDEV_TYPE_ENCODER, true);
    widgets::internal::showEncoderCursor(true);
    BUTTONER::enabled = true;
    enableIndev(LV_INDEV_TYPE_BUTTON, true);
    enableIndev(LV_INDEV_TYPE_ENCODER, true);
    enableIndev(LV_INDEV_TYPE_KEYPAD, true);
    set_keycode_type(2);
}

void INDEV::disableExtDriver() {
    ENCODER::enabled = false;
    enableIndev(LV_INDEV_TYPE_ENCODER, false);
    // Called directly, since ENCODER::showCursor does nothing once the flag above is false.
    widgets::internal::showEncoderCursor(false);
    BUTTONER::enabled = false;
    enableIndev(LV_INDEV_TYPE_BUTTON, false);
    enableIndev(LV_INDEV_TYPE_KEYPAD, false);
    set_keycode_type(0);
}

void INDEV::encoderNext() { ENCODER::sendKey(3); }

void INDEV::encoderPrev() { ENCODER::sendKey(2); }

void INDEV::encoderEnter() {
    ZELWidget* w = ENCODER::getFocused();
    // Stored before the key is posted, so the page already knows its widget when the key is
    // handled. While the encoder is off w is null, and focusRootPage has to accept that.
    if (ZELPage* page = widgets::internal::focusRootPage(w)) page->setLastFocused(w);
    ENCODER::sendKey(1);
}

}  // namespace util
}  // namespace zel
