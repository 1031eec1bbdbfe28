#pragma once
// The option table of the roller, the dropdown and the list: the widget's
// own table with the columns "id" (the option's value) and "name" (its
// text), one row per option.
#include <string>
#include <vector>

namespace zel {

class IVariable;
class ZELWidget;

namespace data {
class TTable;
}

namespace widgets {
namespace internal {

// Replaces `old` (deleted; null: none) by a table built from `json`, an array
// of objects: a row [id, name] for each object whose "id" and "name" are both
// non-empty (JSON numbers as their JSON text); anything else gives no rows.
// Filled without notification, then shown through the widget's
// onDataChanged(null, table). When `old` was the widget's bound variable the
// widget leaves it first (its queued changes go) and is bound to the new
// table afterwards, so nothing refers to the deleted table.
data::TTable* lvRollerDDListSetupOptions(ZELWidget* widget, data::TTable* old, const std::string& json);

// An empty option table (columns "id" and "name").
data::TTable* newOptionTable();

// For the widget's destructor: leaves `inner` when it is the bound variable,
// then deletes it.
void dropOptionTable(ZELWidget* widget, data::TTable* inner);

// A table variable (types 4, 5, 6): its rows are the options.
bool isOptionTableVariable(const IVariable* v);

// The widget's option source: its bound table variable, else `inner`.
data::TTable* optionSource(const ZELWidget* widget, data::TTable* inner);

// Column 0 of row `row` of `t`; "" without such a row.
std::string optionValueAt(data::TTable* t, int row);

// The first row whose id (column 0) is `id`; -1 when none.
int findOptionRow(data::TTable* t, const std::string& id);

// The label column's texts of `t` (its key/label pair), each on one line
// (CR and LF shown as spaces; the table keeps its texts); false when it has
// no label column.
bool optionLabels(data::TTable* t, std::vector<std::string>& out);

// A pick at `index` reaching the widget's data: the bound table's selection,
// else `value` written to the plain bound variable, else the selection of
// `inner`. False when a receiver of that change deleted the widget: the
// caller must not touch it any more.
bool writeOptionSelection(ZELWidget* widget, data::TTable* inner, int index, const std::string& value);

}  // namespace internal
}  // namespace widgets
}  // namespace zel
