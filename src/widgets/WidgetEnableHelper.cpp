/*
 * Evaluates a condition on a variable and passes the result to the widget, and for a blinking
 * button to its operation too. Construction only connects; refresh applies the current value.
 */
#include "widgets/WidgetEnableHelper.h"

#include "base/IVariable.h"
#include "op/VarOpHelper.h"
#include "widgets/ZELButton.h"
#include "widgets/internal/HelperCondition.h"

namespace zel {

WidgetEnableHelper::WidgetEnableHelper(ZELWidget* widget, IVariable* variable, std::string settings)
    : ZelObject(widget), widget_(widget), variable_(variable) {
    uint8_t polarity = 0;
    widgets::internal::readHelperSettings(settings, polarity, condition_);
    // Polarity 2 is stored as 0x21, and polarity() shifts it back to 2.
    state_ = static_cast<uint8_t>((polarity << 4) | 1);
    if (variable_) variable_->changed.connect(this, &WidgetEnableHelper::onDataChanged, CONNECT_QUEUED);
}

WidgetEnableHelper::~WidgetEnableHelper() {
    if (variable_) variable_->changed.disconnect(this, &WidgetEnableHelper::onDataChanged);
}

void WidgetEnableHelper::onDataChanged(ZelObject*, IVariable*) {
    bool active = false;
    // When the condition gives no result, the widget keeps its present state.
    if (!widgets::internal::helperActive(condition_, polarity(), variable_, active) || !widget_) return;
    widget_->setEnable(active);
    if (widget_->widgetType() != WidgetType::Button) return;
    // The blink's running flag is atomic: the "varop" ticker reads it.
    IVarOperate* op = static_cast<ZELButton*>(widget_)->getOperation();
    if (op && op->type() == 5)
        if (auto* blink = dynamic_cast<op::VarOpHelper2*>(op)) blink->setRunning(active);
}

void WidgetEnableHelper::refresh() {
    if (variable_) onDataChanged(nullptr, variable_);
}

}  // namespace zel
