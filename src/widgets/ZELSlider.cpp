/*
 * Wraps an LVGL slider, passes a user's change to the bound variable and the page handlers, and
 * follows the variable in the other direction. lvSliderValueChangedEventHandler drops events that
 * change nothing, asks for confirmation where the flag demands it, then calls record and
 * dispatches the event. onDataChanged moves the bar when the variable changes, while
 * onMinDataChanged and onMaxDataChanged each move one end of the range. last_ is the value last
 * accepted: the handler compares against it, the log shows it as the old value and a refused
 * change goes back to it.
 */
#include "widgets/ZELSlider.h"

#include <memory>

#include "base/AppRuntime.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "widgets/ENCODER.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/RangeLimits.h"

namespace zel {


ZELSlider::ZELSlider(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), limits_(new widgets::internal::RangeLimits<ZELSlider>()) {
    setType(WidgetType::Slider);
    adoptObj(lv_slider_create(parentObjOf(parent)),
             {{&ZELSlider::lvSliderClickedEventHandler, LV_EVENT_CLICKED},
              {&ZELSlider::lvSliderValueChangedEventHandler, LV_EVENT_VALUE_CHANGED}});
    util::ENCODER::showWidgetOutline(this);
}

ZELSlider::~ZELSlider() {
    // One entry per handler is enough even after setValueChangeMode, which removes the old
    // registration before it adds the new one.
    dropObjCallbacks({&ZELSlider::lvSliderClickedEventHandler, &ZELSlider::lvSliderValueChangedEventHandler});
    limits_->leave(this);
}

void ZELSlider::onDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    int value = 0;
    // A variable that does not read as an integer leaves the bar and last_ unchanged.
    if (!widgets::internal::readIntOf(variable, value)) return;
    lv_bar_set_value(getObj(), value, changeAnim());
    // Kept in step so that the next LVGL event at this value is not taken for a user's change:
    // after 40 arrives here, a release at 40 is dropped outside range mode.
    last_ = value;
}

void ZELSlider::onMinDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    int value = 0;
    if (!widgets::internal::readIntOf(variable, value)) return;
    // Only the lower end moves: 0..100 with a new minimum of 20 becomes 20..100.
    lv_bar_set_range(getObj(), value, lv_bar_get_max_value(getObj()));
}

void ZELSlider::onMaxDataChanged(ZelObject* sender, IVariable* variable) {
    if (!getObj() || sender == this || !variable) return;
    int value = 0;
    if (!widgets::internal::readIntOf(variable, value)) return;
    lv_bar_set_range(getObj(), lv_bar_get_min_value(getObj()), value);
}

void ZELSlider::setVariableLimit(const std::string& minName, const std::string& maxName) {
    limits_->follow(this, minName, maxName);
}

void ZELSlider::setMainArg(int x, int y, int w, int h, int value, int min, int max, bool beep) {
    ZELWidget::setMainArg(x, y, w, h);
    if (lv_obj_t* o = getObj()) {
        // Range before value, because LVGL clamps a value to the current range: on a fresh slider
        // (0..100), 150 meant for a range of 0..200 would otherwise end at 100.
        lv_bar_set_range(o, min, max);
        lv_bar_set_value(o, value, LV_ANIM_ON);
    }
    last_ = value;
    setFlagBit(WidgetFlag::Beep, beep);
}

// Moves the bar only: no variable write, no log row, and last_ keeps the value the next event is
// compared with.
ZELSlider* ZELSlider::setValue(int value, bool anim) {
    if (getObj()) lv_bar_set_value(getObj(), value, anim ? LV_ANIM_ON : LV_ANIM_OFF);
    return this;
}

ZELSlider* ZELSlider::setLeftValue(int value, bool anim) {
    if (getObj()) lv_bar_set_start_value(getObj(), value, anim ? LV_ANIM_ON : LV_ANIM_OFF);
    return this;
}

ZELSlider* ZELSlider::setRange(int min, int max) {
    if (getObj()) lv_bar_set_range(getObj(), min, max);
    return this;
}

int ZELSlider::setMode(int mode) {
    if (getObj()) lv_bar_set_mode(getObj(), static_cast<lv_bar_mode_t>(mode));
    return 0;
}

int ZELSlider::getValue() const { return getObj() ? lv_bar_get_value(getObj()) : 0; }
int ZELSlider::getLeftValue() const { return getObj() ? lv_bar_get_start_value(getObj()) : 0; }
int ZELSlider::getMinValue() const { return getObj() ? lv_bar_get_min_value(getObj()) : 0; }
int ZELSlider::getMaxValue() const { return getObj() ? lv_bar_get_max_value(getObj()) : 0; }
bool ZELSlider::isDragged() const { return getObj() && lv_slider_is_dragged(getObj()); }

int ZELSlider::getMode() const {
    if (!getObj()) return 0;
    const int m = lv_bar_get_mode(getObj());
    // Only symmetrical (1) and range (2) are passed through; everything else reads as normal (0).
    return m == 1 || m == 2 ? m : 0;
}

// Mode 1 reports once, when the knob is let go; other modes report during the drag. The code is
// kept in changeCode_ because onConfirm later dispatches under it.
void ZELSlider::setValueChangeMode(int8_t mode) {
    changeCode_ = mode == 1 ? LV_EVENT_RELEASED : LV_EVENT_VALUE_CHANGED;
    lv_obj_t* o = getObj();
    if (!o) return;
    // LVGL ties the event code to the registration, so a new code means removing and adding again.
    // Without the removal the handler would run for both codes.
    lv_obj_remove_event_cb(o, &ZELSlider::lvSliderValueChangedEventHandler);
    lv_obj_add_event_cb(o, &ZELSlider::lvSliderValueChangedEventHandler, static_cast<lv_event_code_t>(changeCode_),
                        this);
}

void ZELSlider::partStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                          int shadowWidth, int shadowColour, const void* img, int selector) {
    ZELWidget::setMainStyle(radius, bgColour, gradColour, gradDir, 255, borderWidth, borderColour, shadowWidth,
                            shadowColour, selector);
    // Must follow setMainStyle, which has just set opacity 255: with an image the background
    // colour is made transparent so that only the image shows.
    getStyle()->bg->setImgSrc(img, selector)->setOpa(img ? 0 : 255, selector);
}

ZELSlider* ZELSlider::setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour, const void* img) {
    partStyle(radius, bgColour, gradColour, gradDir, borderWidth, borderColour, shadowWidth, shadowColour, img, 0);
    return this;
}

ZELSlider* ZELSlider::setIndicStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                    int borderColour, int shadowWidth, int shadowColour, const void* img) {
    partStyle(radius, bgColour, gradColour, gradDir, borderWidth, borderColour, shadowWidth, shadowColour, img,
              0x20000);
    return this;
}

ZELSlider* ZELSlider::setKnobStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                                   int borderColour, int shadowWidth, int shadowColour, const void* img, int pad) {
    partStyle(radius, bgColour, gradColour, gradDir, borderWidth, borderColour, shadowWidth, shadowColour, img,
              0x30000);
    getStyle()->pad->setTop(pad, 0x30000)->setBottom(pad, 0x30000)->setLeft(pad, 0x30000)->setRight(pad, 0x30000);
    // 0x30020 is the knob part (0x30000) in the pressed state (0x20); zero keeps the knob from
    // growing while it is held.
    getStyle()->transform->setWidth(0, 0x30020)->setHeight(0, 0x30020);
    return this;
}

// Clicks go straight to the page handlers, without confirmation, log row or write.
void ZELSlider::lvSliderClickedEventHandler(lv_event_t* e) {
    auto* s = static_cast<ZELSlider*>(lv_event_get_user_data(e));
    if (!s) return;
    s->dispatchEvent(e);
}

void ZELSlider::lvSliderValueChangedEventHandler(lv_event_t* e) {
    auto* s = static_cast<ZELSlider*>(lv_event_get_user_data(e));
    if (!s || !s->getObj()) return;
    const int v = lv_bar_get_value(s->getObj());
    // In range mode a move of the left knob leaves the value as it was.
    if (v == s->last_ && lv_bar_get_mode(s->getObj()) != LV_BAR_MODE_RANGE) return;
    // Dragging on while a question is open starts nothing new; onConfirm reads the bar when the
    // answer comes.
    if (s->hasFlagBit(WidgetFlag::AwaitConfirm)) return;
    if (!s->hasFlagBit(WidgetFlag::Confirm)) {
        // The page handlers run only after the value is stored, and not at all when record returns
        // false; s is not used after that.
        if (s->record(v)) s->dispatchEvent(e);
        return;
    }
    if (!s->askConfirm(s->priv()->confirmText, static_cast<LvEventHandler>(&ZELSlider::onConfirm))) {
        // Nobody can confirm: the change does not happen.
        lv_bar_set_value(s->getObj(), s->last_, LV_ANIM_ON);
    }
}

// Works with the bar's value at the time of the answer. With last_ 20 and the bar at 35, OK
// records 35 and Cancel slides back to 20.
void ZELSlider::onConfirm(uint16_t key, LvEvent) {
    confirmAnswered();
    if (!getObj()) return;
    if (key != 0) {
        if (record(lv_bar_get_value(getObj()))) dispatchEvent(changeCode_, selfEvent(changeCode_));
    } else {
        lv_bar_set_value(getObj(), last_, LV_ANIM_ON);
    }
}

// The order matters: the log needs the old last_, and last_ must be new before the write, so that
// an event raised during it already compares with the new value. From 20 to 35 the log shows 20 ->
// 35 and the variable gets the text 35.
bool ZELSlider::record(int value) {
    if (hasFlagBit(WidgetFlag::OpLog))
        addOpLog("index change", "滑块值" + std::to_string(last_) + " -> " + std::to_string(value));
    last_ = value;
    return writeVariable(std::to_string(value));
}

}  // namespace zel
