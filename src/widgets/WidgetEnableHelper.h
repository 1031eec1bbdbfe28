#pragma once
// Enables or disables its widget by a condition on a variable (helper kind
// 4), with the settings of the visibility helper ("c" polarity, "p"
// condition). A blinking button (mode 5) blinks only while enabled.
// A child of the widget, which owns it. User-interface thread only.
#include <cstdint>
#include <string>

#include "core/ZelObject.h"

namespace zel {

class IVariable;
class ZELWidget;

class WidgetEnableHelper : public ZelObject {
public:
    WidgetEnableHelper(ZELWidget* widget, IVariable* variable, std::string settings);
    ~WidgetEnableHelper() override;
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);
    void refresh();
    uint8_t polarity() const { return static_cast<uint8_t>(state_ >> 4); }
    const std::string& condition() const { return condition_; }

private:
    ZELWidget* widget_;
    uint8_t state_ = 1;  // polarity in the high 4 bits
    std::string condition_;
    IVariable* variable_;
};

}  // namespace zel
