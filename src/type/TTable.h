#pragma once
// The table variable (type code 5): named, typed columns and rows of Variant
// cells, a key and a label column name, a selected row and an optional
// variable that receives the record count. Every database query returns its
// rows in one, list widgets show one, and the paged view and the recipe table
// derive from it, so the virtual slot order below is part of the exported
// interface: append, never reorder.
//
// Signals: there is no comparison with the previous content. Every change
// emits (null sender) when the notify bit is on; row changes go through
// notify(), which first writes the record count. The selection emits with the
// caller's sender so that a widget can ignore its own echo.
//
// Threads: a worker thread may reload a table while the user-interface thread
// reads it. Every operation holds the table's recursive lock briefly and
// emits only after releasing it (a directly connected slot may read the
// table from inside the emission). A sequence of calls is not atomic; build
// the new content aside and swapContent() it in to publish it at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "type/Variant.h"
#include "util/KVUtil.h"

namespace zel {
namespace data {

class TTable;

namespace internal {
// TTable::set with its refusal told: false, with the reason in `error` and
// the table unchanged, when the text breaks a bound of the CSV reader.
bool setTableFromCsv(TTable& table, const std::string& text, std::string& error);
}  // namespace internal

class TTable : public IVariable {
    friend bool internal::setTableFromCsv(TTable& table, const std::string& text, std::string& error);

public:
    struct Column {
        std::string name;
        // Variant tag of the column's cells, 0 (text) to 11 (double).
        uint8_t type = Variant::TEXT;
        // Text a new cell takes when a row is added without a value for it.
        std::string defaultText;
    };
    // One cell per column, in column order.
    using Row = std::vector<Variant>;

    // Notify on, no columns, no rows, selected index -1, nothing bound.
    TTable(std::string const& name, std::string const& key, std::string const& label);
    // A new table with the other's name and everything copy assignment copies;
    // connections are not copied. Lets query results be returned by value.
    TTable(const TTable& other);
    ~TTable() override;

    // ---- IVariable slots ----
    // CSV: the header line of column names and "\n", then the rows joined
    // with "\n" (none after the last). A name or cell holding a comma, a
    // quote, CR or LF is quoted. `fmt` is not used.
    std::string toStr(uint8_t fmt) const override;
    // Replaces the content with the CSV text: all columns become text columns
    // with an empty default; a short line keeps the fields it has, extra
    // fields are ignored. A text without a header changes nothing, and so
    // does one with a line of more than 4096 fields or a field above 1 MiB
    // (an ERR line, and the reason as the last error).
    // Notification stays on, so each column, row and cell emits as it is
    // added, and notify() runs once more at the end.
    void set(const std::string& text) override;
    // set(text); the sender is not used.
    void setWith(ZelObject* sender, const std::string& text) override;
    uint8_t type() const override { return 5; }
    // The number of rows.
    int size() const override;

    // ---- table slots ----
    // Appends a column. A type above 11 is stored as text (WARN). Existing
    // rows get a cell of the new column's type and default text. A name
    // already in use is appended anyway; lookups by name find the first.
    virtual void addColumn(const std::string& name, const std::string& defaultText, uint8_t const& type);
    // Renames column `index` and replaces its default text; the type stays.
    // An index outside the table changes nothing (WARN).
    virtual void setColumn(int index, const std::string& name, const std::string& defaultText);
    // Index of the first column with exactly this name, -1 when none.
    virtual int hasColumn(const std::string& name) const;
    // "" outside the table.
    virtual std::string getColumnName(int index);
    virtual std::vector<std::string> getColumnNames();
    // Appends the column's cells, top to bottom, to `out` (not cleared);
    // false when there is no such column.
    virtual bool getColumnValues(const std::string& name, std::vector<std::string>& out);
    virtual bool getColumnValues(const std::string& name, std::vector<Variant>& out);
    virtual int getColumnCount();
    // Removes the first column of that name and its cell in every row.
    virtual bool delColumn(const std::string& name);

    // `line` split at `separator` (no values when either is empty), then the
    // text form below.
    virtual void addRow(const std::string& line, const std::string& separator);
    // Cell i: column i's type and values[i], or its default text when there
    // are fewer values; extra values are ignored.
    virtual void addRow(const std::vector<std::string>& values);
    // Copies of the first values with their own types; missing ones are made
    // from the column defaults.
    virtual void addRow(const std::vector<Variant>& values);
    // Cell i: the value of the first pair keyed by column i's name, else the
    // column's default text.
    virtual void addRow(const std::vector<KV_Str_Str>& pairs);
    // Inserts before row `index`; refused (false, WARN) when `index` is
    // negative, or not 0 and not below size(): appending is addRow's job.
    virtual bool insertRow(int index, const std::vector<std::string>& values);
    virtual bool insertRow(int index, const std::vector<Variant>& values);
    virtual bool insertRow(int index, const std::vector<KV_Str_Str>& pairs);
    // False outside the table. The selection is kept unless it no longer
    // names a row, then it becomes -1.
    virtual bool delRow(int index);
    virtual void delAllRow();
    // The cells as texts / copies; empty outside the table.
    virtual std::vector<std::string> getRow(int index);
    virtual std::vector<Variant> getRowValues(int index);

    // "" when the cell does not exist (range tests use size() and
    // getColumnCount()).
    virtual std::string getValue(int row, const std::string& columnName);
    virtual std::string getValue(int row, int column);
    // The cell converted to `out`'s type; `out` untouched when the cell does
    // not exist. A cell that a query filled from SQL NULL carries the empty
    // tag (Variant::EMPTY) and the text its back end gives NULL; it reads as
    // that text, and a value set into it gives it its column's type.
    virtual void getValue(int row, int column, bool& out);
    virtual void getValue(int row, int column, signed char& out);
    virtual void getValue(int row, int column, unsigned char& out);
    virtual void getValue(int row, int column, short& out);
    virtual void getValue(int row, int column, unsigned short& out);
    virtual void getValue(int row, int column, int& out);
    virtual void getValue(int row, int column, unsigned int& out);
    virtual void getValue(int row, int column, long long& out);
    virtual void getValue(int row, int column, unsigned long long& out);
    virtual void getValue(int row, int column, float& out);
    virtual void getValue(int row, int column, double& out);
    virtual void getValue(int row, int column, std::string& out);
    // Stores the value converted to the cell's type; false when the cell does
    // not exist.
    virtual bool setValue(int row, int column, std::string const& value);
    virtual bool setValue(int row, int column, bool const& value);
    virtual bool setValue(int row, int column, signed char const& value);
    virtual bool setValue(int row, int column, unsigned char const& value);
    virtual bool setValue(int row, int column, short const& value);
    virtual bool setValue(int row, int column, unsigned short const& value);
    virtual bool setValue(int row, int column, int const& value);
    virtual bool setValue(int row, int column, unsigned int const& value);
    virtual bool setValue(int row, int column, long long const& value);
    virtual bool setValue(int row, int column, unsigned long long const& value);
    virtual bool setValue(int row, int column, float const& value);
    virtual bool setValue(int row, int column, double const& value);

    // Makes this table a text copy of `other` (names, text columns with
    // empty defaults, cell texts) with notification off, then notify() once.
    virtual void copy(TTable& other);
    // Selects row `index` (-1 for a negative one) and emits with `sender`,
    // also when it did not change. Nothing when `index` is not below size().
    virtual void setSelectedIndex(int index, ZelObject* sender);
    virtual int getSelectedIndex();
    // Key: the key column's index, else 0. Label: the label column's index,
    // else 0 for one column and 1 for more. The key and label names then
    // become those of the chosen columns. -1 and -1 without columns.
    virtual void getKeyLabelIndex(int& keyIndex, int& labelIndex);
    // The number of records the table stands for: its rows here; the paged
    // view answers the size of the whole result.
    virtual int getRecordCnt();

    // ---- not virtual ----
    // For long and unsigned long (`int64_t` and `uint64_t` on x86_64, 32-bit
    // on the ARM panel, where those are long long); without them a long
    // would be ambiguous and a literal would become bool.
    void getValue(int row, int column, long& out);
    void getValue(int row, int column, unsigned long& out);
    bool setValue(int row, int column, long const& value);
    bool setValue(int row, int column, unsigned long const& value);
    bool setValue(int row, int column, const char* value);

    // Removes every column and row, then notify(). Key and label names and
    // the selection stay.
    bool delColumnAll();
    // Removes every row under the table's lock and emits nothing: for an
    // owner that empties a table its other users keep showing. The
    // selection then names no row (-1).
    void clearRowsQuietly();
    // With the notify bit on: the record count into the bound variable, then
    // the change signal with a null sender.
    void notify();
    // Remembers `var` (not owned; null is ignored) and writes the record
    // count into it at once, whatever the notify bit.
    void bindRecordCnt(IVariable* var);
    // Appends the rows of a table with the same number of columns, each cell
    // converted to this table's column type, then notify() once. False, with
    // nothing changed, for another column count.
    bool merge(TTable& other);
    // Room for `count` rows without reallocating, for tables that grow and
    // shrink at a fixed size; no signal.
    void reserveRows(size_t count);
    // Exchanges columns and rows with `other` under both locks, without a
    // signal. A selection that no longer names a row becomes -1.
    void swapContent(TTable& other);
    // Runs `work` once on the stored rows under the table's lock, for a
    // caller that reads or marks many cells in one go (a lock per cell would
    // cost more than the work). `work` may change cells in place but must
    // neither add nor remove rows nor call this table. No signal.
    void withRows(const std::function<void(std::vector<Row>& rows)>& work);

    // Copies the content, key and label names, selection, busy flag, bound
    // variable and the notify and savable bits; no signal. The name stays
    // (a variable's name is fixed) and so does the lock.
    TTable& operator=(const TTable& other);
    using IVariable::operator=;

protected:
    // For derived tables that work on the fields directly: hold it while
    // doing so, and emit only after releasing it.
    std::recursive_mutex& tableMutex() const { return mtx_; }

    std::string key_;
    std::string label_;
    std::vector<Column> columns_;
    std::vector<Row> rows_;
    // Set while the paged view reloads.
    std::atomic<bool> busy_{false};
    int selected_ = -1;
    IVariable* recordCnt_ = nullptr;

private:
    Row makeRow(const std::vector<std::string>& values) const;
    Row makeRow(const std::vector<Variant>& values) const;
    Row makeRow(const std::vector<KV_Str_Str>& pairs) const;
    template <class Values>
    bool insertRowImpl(int index, const Values& values);
    // The cell at (row, column), null when it does not exist. Lock held.
    Variant* cellAt(int row, int column);
    template <class T>
    void getCell(int row, int column, T& out);
    template <class T>
    bool setCell(int row, int column, const T& value);
    // A selection past the last row becomes -1. Lock held.
    void dropStaleSelection();

    mutable std::recursive_mutex mtx_;
};

}  // namespace data
}  // namespace zel
