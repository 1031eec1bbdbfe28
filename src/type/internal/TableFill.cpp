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

void TableFill::addRow(const std::vector<std::string>& texts, const std::vector<bool>& nulls) {
    if (ended_) return;
    bool anyNull = false;
    for (bool n : nulls) anyNull = anyNull || n;
    if (!anyNull) {
        table_.addRow(texts);
        return;
    }
    const int columns = table_.getColumnCount();
    std::vector<Variant> cells(static_cast<std::size_t>(columns));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::string text = i < texts.size() ? texts[i] : std::string();
        if (i >= nulls.size() || !nulls[i]) cells[i].setType(Variant::TEXT);
        cells[i].set(text);  // an empty-tagged cell keeps its tag and holds the text
    }
    table_.addRow(cells);
}

void TableFill::end() {
    if (ended_) return;
    ended_ = true;
    table_.setNotifier(true);
}

}  // namespace internal
}  // namespace data
}  // namespace zel
