#pragma once
// Makes a widget flash while a condition on a variable holds (helper kind 2,
// made by ZELWidget::opFlickObj):
//
//   widget->opFlickObj(vars->get("Alarm"), R"({"c":"1","m":"1","s":"1","x":"?>0",
//                                              "p":[{"k":"fc","v":"FF0000"}]})");
//
// "c" mode: 0 blink (2 and 3 count as 0), 1 colour or state stepping; "m"
// polarity: non-zero flashes while the condition holds, 0 while it does
// not; "s" speed: 0 every 500 ms, 2 every 100 ms, anything else every
// 200 ms; "x" the condition ("?" stands for the value, empty: the value
// itself); "p" colour pairs for labels, text areas and buttons: "fc" text,
// "gc" background, "bc" border, each with its flash colour as hex text.
//
// Variable changes only set the active flag; the timer draws. A visibility
// binding that holds the widget hidden freezes it. A child of the widget,
// which owns it; its timer goes with it. User-interface thread only.
#include <cstdint>
#include <map>
#include <string>

#include "util/KVUtil.h"
#include "widgets/LVTimer.h"

namespace zel {

class IVariable;
class ZELWidget;

class WidgetFlickHelper : public LVTimer {
public:
    // Reads the settings, connects `variable` (may be null) queued and starts
    // the timer.
    WidgetFlickHelper(ZELWidget* widget, IVariable* variable, std::string settings);
    ~WidgetFlickHelper() override;
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);
    // The variable's current value, when there is one.
    void refresh();
    // One timer period.
    void doFlick(uint16_t code, LvEvent event);

    uint8_t mode() const { return mode_; }
    bool active() const { return active_; }
    uint8_t phase() const { return phase_; }
    uint8_t polarity() const { return polarity_; }
    // Key ("bc", "fc", "gc") to (normal, flash) colours as decimal text.
    const std::map<std::string, KV_Str_Str>& colours() const { return colours_; }
    const std::string& condition() const { return condition_; }

private:
    void readColourPairs(const std::string& pairs);
    void stepButton();
    void stepStateImage();
    void alternateColours();

    uint8_t mode_ = 0;
    bool active_ = false;
    uint8_t phase_ = 1;  // 1 normal look (blinking: shown), 0 flash look
    uint8_t polarity_ = 0;
    std::map<std::string, KV_Str_Str> colours_;
    std::string condition_;
    IVariable* variable_;
    ZELWidget* widget_;
    uint8_t step_ = 0;
    uint8_t applied_ = 0;  // the active value blinking last acted on
};

}  // namespace zel
