#pragma once
// Shows or hides its widget by a condition on a variable (helper kind 1):
//
//   widget->opVisibleObj(vars->get("Level"), R"({"c":"1","p":"?>10"})");
//
// "p" is empty (the value itself) or a condition in which "?" stands for the
// value; a condition without "?" never acts. "c" non-zero: shown while the
// condition holds (its result is anything but "0"); 0: while it does not.
// A child of the widget, which owns it. User-interface thread only.
#include <cstdint>
#include <string>

#include "core/ZelObject.h"

namespace zel {

class IVariable;
class ZELWidget;

class WidgetVisibleHelper : public ZelObject {
public:
    // Changes of `variable` (may be null: never acts) arrive queued; nothing
    // is evaluated here.
    WidgetVisibleHelper(ZELWidget* widget, IVariable* variable, std::string settings);
    ~WidgetVisibleHelper() override;
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);
    // The variable's current value, when there is one.
    void refresh();
    // 0 while the binding holds the widget hidden.
    uint8_t shown() const { return static_cast<uint8_t>(state_ & 0x0F); }
    uint8_t polarity() const { return static_cast<uint8_t>(state_ >> 4); }
    const std::string& condition() const { return condition_; }

private:
    ZELWidget* widget_;
    uint8_t state_ = 1;  // shown (low 4 bits), polarity (high 4 bits)
    std::string condition_;
    IVariable* variable_;
};

}  // namespace zel
