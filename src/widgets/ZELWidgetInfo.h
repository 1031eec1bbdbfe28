#pragma once
// Questions about a widget that several widget classes ask.
namespace zel {

class ZELWidget;

class ZELWidgetInfo {
public:
    // True when the widget's own option table is its source: no variable is
    // bound, or the bound one is not a table variable (recipe, table, table
    // view).
    static bool isUseInnerTable(ZELWidget* widget);
};

}  // namespace zel
