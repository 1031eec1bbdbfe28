#pragma once
// Grants its widget to the logged-in user's groups (helper kind 3), bound to
// "$ugrp" (the user's group ids, separated by ","):
//
//   widget->setAuth(true, "1,3");   // users of group 1 or 3
//
// Allowed when the check is off, no groups are given, or one of the groups
// equals one of the user's exactly (no trimming). A button is authorized
// (it still reacts and then asks for a login); any other widget is enabled
// or disabled. A child of the widget, which owns it. User-interface thread.
#include <string>

#include "core/ZelObject.h"

namespace zel {

class IVariable;
class ZELWidget;

class WidgetAuthHelper : public ZelObject {
public:
    // Changes of `variable` made on this thread act at once, others queued.
    WidgetAuthHelper(ZELWidget* widget, IVariable* variable, bool enabled, std::string groups);
    ~WidgetAuthHelper() override;
    virtual void onDataChanged(ZelObject* sender, IVariable* variable);
    void refresh();
    const std::string& groups() const { return groups_; }

private:
    ZELWidget* widget_;
    IVariable* variable_;
    bool enabled_;
    std::string groups_;
};

}  // namespace zel
