#pragma once
// The slider: the user drags a knob to set a number. A change by the user is
// written to the bound variable as decimal text (optionally after the user
// confirmed it, with an operation-log row), then the page handlers registered
// for the event's code run. A change of the variable moves the knob. The ends
// of the range are numbers or follow two further variables.
//
// User-interface thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "core/LvEvent.h"
#include "widgets/ZELWidget.h"

namespace zel {

class IRuntime;
class IVariable;
namespace widgets {
namespace internal {
template <class W>
class RangeLimits;
}  // namespace internal
}  // namespace widgets

class ZELSlider : public ZELWidget {
public:
    ZELSlider(IRuntime* runtime, ZELWidget* parent, const std::string& id);
    // Leaves both limit variables (their queued changes for this slider go).
    ~ZELSlider() override;

    // Reads the variable as an integer through the variable manager; one that
    // is not registered or holds no integer changes nothing. The slider's own
    // writes are ignored.
    void onDataChanged(ZelObject* sender, IVariable* variable) override;
    // Range ends from variables; an empty name leaves that end as it is.
    void setVariableLimit(const std::string& minName, const std::string& maxName);
    void onMinDataChanged(ZelObject* sender, IVariable* variable);
    void onMaxDataChanged(ZelObject* sender, IVariable* variable);

    // The range is applied before the value, so a value outside 0..100 shows
    // as given.
    void setMainArg(int x, int y, int w, int h, int value, int min, int max, bool beep);
    // Does not change the last reported value.
    ZELSlider* setValue(int value, bool anim);
    ZELSlider* setLeftValue(int value, bool anim);
    ZELSlider* setRange(int min, int max);
    // 0 normal, 1 symmetrical, 2 range (a second, left knob); returns 0.
    int setMode(int mode);
    int getValue() const;
    int getLeftValue() const;
    int getMinValue() const;
    int getMaxValue() const;
    bool isDragged() const;
    int getMode() const;
    // 1: a change is reported once, when the knob is released (code 8);
    // otherwise at each value change (code 28).
    void setValueChangeMode(int8_t mode);

    // Track, indicator, knob (the knob with its padding; it does not grow
    // while pressed). A non-null `img` shows instead of the colour.
    ZELSlider* setMainStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                            int shadowWidth, int shadowColour, const void* img);
    ZELSlider* setIndicStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth,
                             int borderColour, int shadowWidth, int shadowColour, const void* img);
    ZELSlider* setKnobStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                            int shadowWidth, int shadowColour, const void* img, int pad);

    // The confirm box's answer: key 1 (OK) reports the value, key 0 (Cancel)
    // moves the knob back to the last value.
    void onConfirm(uint16_t key, LvEvent event);

    static void lvSliderClickedEventHandler(lv_event_t* e);
    static void lvSliderValueChangedEventHandler(lv_event_t* e);

private:
    // The log row, the last value and the write of a reported change; the
    // caller then runs the handlers, unless this returned false: the write
    // deleted the slider.
    bool record(int value);
    void partStyle(int radius, int bgColour, int gradColour, int gradDir, int borderWidth, int borderColour,
                   int shadowWidth, int shadowColour, const void* img, int selector);
    int32_t last_ = 0;
    std::unique_ptr<widgets::internal::RangeLimits<ZELSlider>> limits_;
    uint16_t changeCode_ = LV_EVENT_VALUE_CHANGED;
};

}  // namespace zel
