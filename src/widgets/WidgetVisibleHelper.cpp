/*
 * Turns changes of one variable into the hidden flag of one widget: the settings give a condition
 * and a polarity, and a change that yields a result updates the stored state and the widget
 * together.
 */
#include "widgets/WidgetVisibleHelper.h"

#include "base/IVariable.h"
#include "widgets/ZELWidget.h"
#include "widgets/internal/HelperCondition.h"

namespace zel {

WidgetVisibleHelper::WidgetVisibleHelper(ZELWidget* widget, IVariable* variable, std::string settings)
    : ZelObject(widget), widget_(widget), variable_(variable) {
    uint8_t polarity = 0;
    widgets::internal::readHelperSettings(settings, polarity, condition_);
    // The widget counts as shown until a first result: polarity 1 gives 0x11.
    state_ = static_cast<uint8_t>((polarity << 4) | 1);
    if (variable_) variable_->changed.connect(this, &WidgetVisibleHelper::onDataChanged, CONNECT_QUEUED);
}

WidgetVisibleHelper::~WidgetVisibleHelper() {
    // Also drops the deliveries still queued.
    if (variable_) variable_->changed.disconnect(this, &WidgetVisibleHelper::onDataChanged);
}

void WidgetVisibleHelper::onDataChanged(ZelObject*, IVariable*) {
    bool active = false;
    // Without a result, state and visibility stay as they were.
    if (!widgets::internal::helperActive(condition_, polarity(), variable_, active)) return;
    state_ = static_cast<uint8_t>((state_ & 0xF0) | (active ? 1 : 0));
    if (widget_) widget_->setHidden(!active);
}

void WidgetVisibleHelper::refresh() {
    if (variable_) onDataChanged(nullptr, variable_);
}

}  // namespace zel
