#pragma once
// How a query result is poured into a table. Every database back end and the
// recipe table fill their tables this way, so that a filled table looks the
// same whoever filled it and emits nothing: receivers hear about the content
// at the table's next change, not once per row.
//
//   TableFill fill(table, {"id", "name"});
//   fill.addRow({"1", "pump"});
//   fill.end();      // or let the destructor end it, also on an exception
//
// While the fill runs the table's notification is off; end() switches it on
// again without notify(), so neither the change signal nor the record-count
// variable is touched. A back end passes SQL NULL as the text its own rules
// give (the empty text for most) and marks the cell as NULL: the cell then
// carries the empty tag (Variant::EMPTY) with that text, so readers see the
// text while a writer (the recipe's save) can write NULL back.
#include <string>
#include <vector>

namespace zel {
namespace data {

class TTable;

namespace internal {

class TableFill {
public:
    // Notification off, every column and row removed, then one text column
    // with an empty default per name, in order.
    TableFill(TTable& table, const std::vector<std::string>& columnNames);
    // Ends the fill when end() was not called.
    ~TableFill();
    TableFill(const TableFill&) = delete;
    TableFill& operator=(const TableFill&) = delete;

    // One row: cell i takes texts[i], or "" when there are fewer texts;
    // extra texts are ignored.
    void addRow(const std::vector<std::string>& texts);
    // The same, with cell i an SQL NULL wherever nulls[i] is true.
    void addRow(const std::vector<std::string>& texts, const std::vector<bool>& nulls);
    // Notification on, without a signal. Further calls do nothing.
    void end();

private:
    TTable& table_;
    bool ended_ = false;
};

}  // namespace internal
}  // namespace data
}  // namespace zel
