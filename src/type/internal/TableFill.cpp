#include "type/internal/TableFill.h"

#include "type/TTable.h"

namespace zel {
namespace data {
namespace internal {

TableFill::TableFill(TTable& table, const std::vector<std::string>& columnNames) : table_(table) {
    table_.setNotifier(false);
    table_.delColumnAll();
    for (const std::string& name : columnNames) table_.addColumn(name, "", Variant::TEXT);
}

TableFill::~TableFill() { end(); }

void TableFill::addRow(const std::vector<std::string>& texts) {
    if (ended_) return;
    // All columns are text columns, so the text form of addRow stores each
    // value as given: the same cells as a row of defaults set cell by cell,
    // in one step under the table's lock.
    table_.addRow(texts);
}

void TableFill::end() {
    if (ended_) return;
    ended_ = true;
    table_.setNotifier(true);
}

}  // namespace internal
}  // namespace data
}  // namespace zel
