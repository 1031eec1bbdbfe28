#pragma once
// The option table of the roller, the dropdown and the list: the widget's
// own table with the columns "id" (the option's value) and "name" (its
// text), one row per option.
#include <string>

namespace zel {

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

}  // namespace internal
}  // namespace widgets
}  // namespace zel
