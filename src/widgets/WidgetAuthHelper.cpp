/*
 * Splits the required and the held group lists at commas and looks for a common entry whenever the
 * variable changes. Construction only connects, so refresh gives the first result.
 */
#include "widgets/WidgetAuthHelper.h"

#include <vector>

#include "base/IVariable.h"
#include "util/StringUtil.h"
#include "widgets/ZELWidget.h"

namespace zel {

WidgetAuthHelper::WidgetAuthHelper(ZELWidget* widget, IVariable* variable, bool enabled, std::string groups)
    : ZelObject(widget), widget_(widget), variable_(variable), enabled_(enabled), groups_(std::move(groups)) {
    if (variable_) variable_->changed.connect(this, &WidgetAuthHelper::onDataChanged, CONNECT_AUTO);
}

WidgetAuthHelper::~WidgetAuthHelper() {
    if (variable_) variable_->changed.disconnect(this, &WidgetAuthHelper::onDataChanged);
}

void WidgetAuthHelper::onDataChanged(ZelObject*, IVariable*) {
    if (!widget_) return;
    bool allowed = true;
    // Without a check or without groups the variable is not read and access stays allowed.
    if (enabled_ && !groups_.empty()) {
        std::vector<std::string> wanted, held;
        util::StringUtil::split(groups_, ",", wanted);
        util::StringUtil::split(variable_ ? variable_->toStr(0) : std::string(), ",", held);
        allowed = false;
        // "1,3" against "3,5" matches on 3, while "1, 3" would not, because its second entry keeps
        // the space.
        for (const std::string& w : wanted)
            for (const std::string& h : held)
                if (w == h) allowed = true;
    }
    if (widget_->widgetType() == WidgetType::Button)
        widget_->authorize(allowed);
    else
        widget_->setEnable(allowed);
}

void WidgetAuthHelper::refresh() {
    if (variable_) onDataChanged(nullptr, variable_);
}

}  // namespace zel
