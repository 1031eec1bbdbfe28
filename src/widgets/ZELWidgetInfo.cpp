#include "widgets/ZELWidgetInfo.h"

#include "base/IVariable.h"
#include "widgets/ZELWidget.h"

namespace zel {

bool ZELWidgetInfo::isUseInnerTable(ZELWidget* widget) {
    IVariable* v = widget ? widget->getVariable() : nullptr;
    if (!v) return true;
    const uint8_t t = v->type();
    return t != 4 && t != 5 && t != 6;
}

}  // namespace zel
