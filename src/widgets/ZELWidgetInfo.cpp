#include "widgets/ZELWidgetInfo.h"

#include "widgets/ZELWidget.h"
#include "widgets/internal/OptionTable.h"

namespace zel {

bool ZELWidgetInfo::isUseInnerTable(ZELWidget* widget) {
    // One rule for the list, the roller and the dropdown: a bound table
    // variable is the source, anything else leaves the widget's own table.
    return !widgets::internal::isOptionTableVariable(widget ? widget->getVariable() : nullptr);
}

}  // namespace zel
