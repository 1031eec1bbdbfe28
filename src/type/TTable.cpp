/*
 * Keeps an in-memory table of typed cells behind one recursive mutex and tells listeners when it
 * changes. Text, value and key/value rows pass through makeRow, which shapes them to the current
 * columns; single-cell reads and writes pass through cellAt, which decides whether a cell exists.
 * Row changes end in notify, which writes the record count to a bound variable before the change
 * signal, while column, cell and selection changes emit directly. The mutex must be recursive
 * because locked methods call other locking methods, many of them virtual, and signals are sent
 * after the method's own lock scope has closed.
 */
#include "type/TTable.h"

#include <cstdio>
#include <utility>

#include "type/internal/TableCsv.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace data {

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

// The type is set before the text so that the text is stored as that type; the other way round the
// cell would take the text while still carrying its initial type.
Variant typedCell(uint8_t type, const std::string& text) {
    Variant cell;
    cell.setType(type);
    cell.set(text);
    return cell;
}

}  // namespace

TTable::TTable(std::string const& name, std::string const& key, std::string const& label)
    : IVariable(name), key_(key), label_(label) {}

// The base gets the name here because copy assignment leaves the name alone. The remaining members
// start from their initialisers and are then overwritten by the assignment.
TTable::TTable(const TTable& other) : IVariable(other.getName()) { *this = other; }

TTable::~TTable() = default;

// ---------------------------------------------------------------- text form

std::string TTable::toStr(uint8_t) const {
    // One lock spans the header and all rows, so the text describes a single state of the table.
    Lock lk(mtx_);
    std::string out;
    std::vector<std::string> fields;
    fields.reserve(columns_.size());
    for (const Column& col : columns_) fields.push_back(col.name);
    // A line whose only field is empty is written `""`: an empty line is
    // skipped on reading (one unnamed column, or a one-column row).
    internal::appendCsvLine(out, fields);
    // Written even when there are no rows: columns a and b alone give "a,b\n", and with the rows
    // 1,2 and 3,4 the result is "a,b\n1,2\n3,4".
    out.push_back('\n');
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        if (r) out.push_back('\n');
        // The same vector serves the header and each row, which saves an allocation per line; it
        // has to be emptied before each refill.
        fields.clear();
        for (const Variant& cell : rows_[r]) fields.push_back(cell.toString());
        internal::appendCsvLine(out, fields);
    }
    return out;
}

// The interface returns nothing, so a refusal shows only in the log and in the last error string.
// Callers that need the result directly use setTableFromCsv.
void TTable::set(const std::string& text) {
    std::string error;
    if (!internal::setTableFromCsv(*this, text, error)) {
        ZLOG(3, "table [%s]: text refused, table unchanged: %s", getName().c_str(), error.c_str());
        util::DEBUG::setLastErrorString(error);
    }
}

namespace internal {

// The whole text is parsed into local records before the table is touched, which is what keeps the
// old content intact when parsing fails.
bool setTableFromCsv(TTable& table, const std::string& text, std::string& error) {
    std::vector<std::vector<std::string>> records;
    if (!parseCsv(text, records, error)) return false;
    if (records.empty()) return true;  // no header line: nothing to replace it with
    {
        // This scope covers only the direct field access. The calls below lock for themselves and
        // emit once they have released the lock, which would not hold if this lock stayed open
        // around them.
        Lock lk(table.mtx_);
        table.columns_.clear();
        table.rows_.clear();
    }
    const std::vector<std::string>& header = records.front();
    for (const std::string& name : header) table.addColumn(name, "", Variant::TEXT);
    for (std::size_t r = 1; r < records.size(); ++r) {
        // An empty line yields a row of column defaults, which is then overwritten field by field
        // through its index, the last one in the table.
        table.addRow("", ",");
        const int row = table.size() - 1;
        const std::vector<std::string>& fields = records[r];
        // Bounds the loop on both sides: with 3 header names, a line of 2 fields leaves the third
        // cell at its default, and a line of 5 fields has its last 2 ignored.
        const std::size_t n = std::min(fields.size(), header.size());
        for (std::size_t c = 0; c < n; ++c) table.setValue(row, static_cast<int>(c), fields[c]);
    }
    // Needed for a text with a header and no rows: addColumn emits without touching the record
    // count, so this call is what brings the bound variable to 0.
    table.notify();
    return true;
}

}  // namespace internal

void TTable::setWith(ZelObject*, const std::string& text) { set(text); }

int TTable::size() const {
    Lock lk(mtx_);
    return static_cast<int>(rows_.size());
}

// Separate from size() so that a derived table can report more records than it holds; notify and
// bindRecordCnt write this number, not size().
int TTable::getRecordCnt() {
    Lock lk(mtx_);
    return static_cast<int>(rows_.size());
}

// ------------------------------------------------------------------ columns

void TTable::addColumn(const std::string& name, const std::string& defaultText, uint8_t const& type) {
    // Works on a copy because the parameter is a const reference and an out-of-range tag has to be
    // replaced by text.
    uint8_t t = type;
    if (t > Variant::DOUBLE) {
        ZLOG(2, "table [%s]: column [%s] has no cell type %u, kept as text", getName().c_str(),
             name.c_str(), static_cast<unsigned>(type));
        t = Variant::TEXT;
    }
    {
        Lock lk(mtx_);
        columns_.push_back(Column{name, t, defaultText});
        // Keeps each existing row as wide as the column list, on which access by column index
        // depends.
        for (Row& row : rows_) row.push_back(typedCell(t, defaultText));
    }
    // Emitted outside the lock scope, so a slot that waits for another thread using this table
    // does not block it.
    emitChange(nullptr);
}

void TTable::setColumn(int index, const std::string& name, const std::string& defaultText) {
    {
        Lock lk(mtx_);
        // An early return from here also skips the signal, since nothing has changed.
        if (index < 0 || index >= getColumnCount()) {
            ZLOG(2, "table [%s]: setColumn(%d) outside %d columns", getName().c_str(), index,
                 static_cast<int>(columns_.size()));
            return;
        }
        columns_[index].name = name;
        columns_[index].defaultText = defaultText;
    }
    emitChange(nullptr);
}

// The result is an index, not a truth value: 0 means the first column matched, so callers compare
// with < 0. With duplicate names the lowest index wins.
int TTable::hasColumn(const std::string& name) const {
    Lock lk(mtx_);
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].name == name) return static_cast<int>(c);
    return -1;
}

std::string TTable::getColumnName(int index) {
    Lock lk(mtx_);
    // Both limits are tested because getColumnCount is virtual: an override may answer fewer
    // columns than are stored, which hides some, or more, which must not index past the vector.
    if (index < 0 || index >= getColumnCount() || index >= static_cast<int>(columns_.size())) return "";
    return columns_[index].name;
}

std::vector<std::string> TTable::getColumnNames() {
    Lock lk(mtx_);
    std::vector<std::string> names;
    names.reserve(columns_.size());
    for (const Column& c : columns_) names.push_back(c.name);
    return names;
}

bool TTable::getColumnValues(const std::string& name, std::vector<std::string>& out) {
    Lock lk(mtx_);
    // The lock is already held here and hasColumn takes it again; holding it across both steps
    // keeps the index valid while the rows are read.
    const int c = hasColumn(name);
    if (c < 0) return false;
    // A row too short to have this column contributes an empty text, so the number of values
    // appended equals the number of rows.
    for (const Row& row : rows_) out.push_back(c < static_cast<int>(row.size()) ? row[c].toString() : "");
    return true;
}

bool TTable::getColumnValues(const std::string& name, std::vector<Variant>& out) {
    Lock lk(mtx_);
    const int c = hasColumn(name);
    if (c < 0) return false;
    // A missing cell is filled with a Variant made from an empty text, which keeps position i of
    // the appended values in step with row i.
    for (const Row& row : rows_) out.push_back(c < static_cast<int>(row.size()) ? row[c] : Variant(""));
    return true;
}

int TTable::getColumnCount() {
    Lock lk(mtx_);
    return static_cast<int>(columns_.size());
}

bool TTable::delColumn(const std::string& name) {
    {
        Lock lk(mtx_);
        const int c = hasColumn(name);
        if (c < 0) return false;
        // Column and cells go under the same lock, so no reader finds the names shifted against
        // the values. Rows remain even when their last cell is removed.
        columns_.erase(columns_.begin() + c);
        for (Row& row : rows_)
            if (c < static_cast<int>(row.size())) row.erase(row.begin() + c);
    }
    emitChange(nullptr);
    return true;
}

bool TTable::delColumnAll() {
    {
        Lock lk(mtx_);
        columns_.clear();
        rows_.clear();
    }
    notify();
    return true;
}

// --------------------------------------------------------------------- rows

TTable::Row TTable::makeRow(const std::vector<std::string>& values) const {
    // Reads columns_ without locking, so the caller must hold the lock. With columns of defaults
    // x, y, z and the values {"1"}, the row becomes 1, y, z.
    Row row;
    row.reserve(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        row.push_back(typedCell(columns_[c].type, c < values.size() ? values[c] : columns_[c].defaultText));
    return row;
}

TTable::Row TTable::makeRow(const std::vector<Variant>& values) const {
    // Supplied values keep their own type tags, even when these differ from the column's; only the
    // cells filled from defaults take the column type. The caller holds the lock.
    Row row;
    row.reserve(columns_.size());
    for (std::size_t c = 0; c < columns_.size(); ++c)
        row.push_back(c < values.size() ? values[c] : typedCell(columns_[c].type, columns_[c].defaultText));
    return row;
}

TTable::Row TTable::makeRow(const std::vector<KV_Str_Str>& pairs) const {
    Row row;
    row.reserve(columns_.size());
    for (const Column& col : columns_) {
        // Points at the default first and is redirected on a match, so no text is copied until the
        // cell is built. Pairs whose key names no column are dropped, and the first of several
        // equal keys wins.
        const std::string* text = &col.defaultText;
        for (const KV_Str_Str& kv : pairs) {
            if (kv.key == col.name) {
                text = &kv.value;
                break;
            }
        }
        row.push_back(typedCell(col.type, *text));
    }
    return row;
}

void TTable::addRow(const std::string& line, const std::string& separator) {
    std::vector<std::string> values;
    // The empty test leaves the value list empty, so the row consists entirely of defaults; copy,
    // merge and the CSV reader rely on this to start a blank row.
    if (!line.empty() && !separator.empty()) util::StringUtil::split(line, separator, values);
    addRow(values);
}

void TTable::addRow(const std::vector<std::string>& values) {
    {
        Lock lk(mtx_);
        // The row is built under the lock that also covers the append, so the columns cannot
        // change between shaping the row and storing it.
        rows_.push_back(makeRow(values));
    }
    notify();
}

void TTable::addRow(const std::vector<Variant>& values) {
    {
        Lock lk(mtx_);
        rows_.push_back(makeRow(values));
    }
    notify();
}

void TTable::addRow(const std::vector<KV_Str_Str>& pairs) {
    {
        Lock lk(mtx_);
        rows_.push_back(makeRow(pairs));
    }
    notify();
}

template <class Values>
bool TTable::insertRowImpl(int index, const Values& values) {
    {
        Lock lk(mtx_);
        const int n = size();
        // With 3 rows the indexes 0, 1 and 2 are accepted and 3 is refused; with none, only 0 is
        // accepted. The last test covers an override whose size() exceeds the rows stored here.
        if (index < 0 || (index != 0 && index >= n) || index > static_cast<int>(rows_.size())) {
            ZLOG(2, "table [%s]: insertRow(%d) refused with %d rows", getName().c_str(), index, n);
            return false;
        }
        rows_.insert(rows_.begin() + index, makeRow(values));
    }
    notify();
    return true;
}

bool TTable::insertRow(int index, const std::vector<std::string>& values) {
    return insertRowImpl(index, values);
}

bool TTable::insertRow(int index, const std::vector<Variant>& values) {
    return insertRowImpl(index, values);
}

bool TTable::insertRow(int index, const std::vector<KV_Str_Str>& pairs) {
    return insertRowImpl(index, pairs);
}

void TTable::dropStaleSelection() {
    // Compares with the row count after the change, so it must run after rows are removed: with
    // row 4 of 5 selected, deleting one row leaves 4 rows and the selection becomes -1.
    if (selected_ >= static_cast<int>(rows_.size())) selected_ = -1;
}

bool TTable::delRow(int index) {
    {
        Lock lk(mtx_);
        if (index < 0 || index >= size() || index >= static_cast<int>(rows_.size())) return false;
        rows_.erase(rows_.begin() + index);
        dropStaleSelection();
    }
    notify();
    return true;
}

// Unlike delAllRow this skips notify, so a bound variable keeps the earlier record count until the
// next notify.
void TTable::clearRowsQuietly() {
    Lock lk(mtx_);
    rows_.clear();
    dropStaleSelection();
}

void TTable::delAllRow() {
    {
        Lock lk(mtx_);
        rows_.clear();
        dropStaleSelection();
    }
    notify();
}

std::vector<std::string> TTable::getRow(int index) {
    Lock lk(mtx_);
    std::vector<std::string> out;
    // An empty result can mean an index out of range or a row without cells; callers that must
    // tell them apart check the index first.
    if (index < 0 || index >= size() || index >= static_cast<int>(rows_.size())) return out;
    out.reserve(rows_[index].size());
    for (const Variant& cell : rows_[index]) out.push_back(cell.toString());
    return out;
}

void TTable::withRows(const std::function<void(std::vector<Row>& rows)>& work) {
    Lock lk(mtx_);
    // The callback receives the live vector while other threads wait on the lock. Because the
    // mutex is recursive, a call back into the table would not block but could change the rows
    // being walked.
    work(rows_);
}

std::vector<Variant> TTable::getRowValues(int index) {
    Lock lk(mtx_);
    if (index < 0 || index >= size() || index >= static_cast<int>(rows_.size())) return {};
    return rows_[index];
}

// -------------------------------------------------------------------- cells

Variant* TTable::cellAt(int row, int column) {
    // The virtual sizes decide (a derived table may answer less); the
    // container sizes keep a disagreeing override from reading past the end.
    if (row < 0 || row >= size() || column < 0 || column >= getColumnCount()) return nullptr;
    if (row >= static_cast<int>(rows_.size()) || column >= static_cast<int>(rows_[row].size())) return nullptr;
    // The pointer is good only while the lock is held and the rows keep their shape; an added or
    // removed row or column may move the cell.
    return &rows_[row][column];
}

std::string TTable::getValue(int row, const std::string& columnName) {
    Lock lk(mtx_);
    // Lookup and read share one lock, so the index cannot come to mean another column in between.
    const int c = hasColumn(columnName);
    if (c < 0) return "";
    return getValue(row, c);
}

std::string TTable::getValue(int row, int column) {
    Lock lk(mtx_);
    const Variant* cell = cellAt(row, column);
    return cell ? cell->toString() : std::string();
}

template <class T>
void TTable::getCell(int row, int column, T& out) {
    Lock lk(mtx_);
    const Variant* cell = cellAt(row, column);
    // Leaves the caller's variable alone, so a value assigned beforehand acts as the fallback: an
    // int preset to -1 is still -1 after a read outside the table.
    if (!cell) return;
    // An SQL NULL cell reads as the text it shows.
    if (cell->getType() == Variant::EMPTY)
        Variant(cell->toString()).get(out);
    else
        cell->get(out);
}

template <class T>
bool TTable::setCell(int row, int column, const T& value) {
    {
        Lock lk(mtx_);
        // Found and written inside the same lock scope, because the pointer may dangle once
        // another thread can alter the rows.
        Variant* cell = cellAt(row, column);
        if (!cell) {
            ZLOG(2, "table [%s]: no cell (%d, %d) to set", getName().c_str(), row, column);
            return false;
        }
        // A value stored into an SQL NULL cell makes it a cell of its column.
        if (cell->getType() == Variant::EMPTY) cell->setType(columns_[column].type);
        cell->set(value);
    }
    // Emits on each successful store, even when the new value equals the old one; bulk writers
    // such as copy and merge switch the notifier off around it.
    emitChange(nullptr);
    return true;
}

// A member template cannot be virtual, so each value type has its own overload that forwards to
// the shared getCell.
void TTable::getValue(int row, int column, bool& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, signed char& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, unsigned char& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, short& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, unsigned short& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, int& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, unsigned int& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, long long& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, unsigned long long& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, float& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, double& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, std::string& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, long& out) { getCell(row, column, out); }
void TTable::getValue(int row, int column, unsigned long& out) { getCell(row, column, out); }

// These overloads forward to setCell in the same way, so range check, handling of NULL cells and
// signal are identical for each type.
bool TTable::setValue(int row, int column, std::string const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, bool const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, signed char const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, unsigned char const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, short const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, unsigned short const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, int const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, unsigned int const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, long long const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, unsigned long long const& value) {
    return setCell(row, column, value);
}
bool TTable::setValue(int row, int column, float const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, double const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, long const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, unsigned long const& value) { return setCell(row, column, value); }
bool TTable::setValue(int row, int column, const char* value) {
    // Null is stored as an empty text. Going through the std::string overload, which is virtual,
    // lets a derived table's override see literals too.
    return setValue(row, column, std::string(value ? value : ""));
}

// ------------------------------------------------------- whole-table updates

namespace {

// What a text copy needs of a table, read under its lock in one go so that
// a concurrent change cannot tear it.
struct TextSnapshot {
    // Column names in the order the source table answers them.
    std::vector<std::string> names;
    // Indexed as cells[row][column], with one text per column the source reports; a cell it does
    // not have is held as an empty text.
    std::vector<std::vector<std::string>> cells;
};

}  // namespace

void TTable::copy(TTable& other) {
    TextSnapshot snap;
    {
        // The source lock is released before this table's own lock is taken, so two tables copying
        // each other on two threads cannot deadlock. Reading through the virtual getters copies
        // what a derived table answers, not its raw storage.
        Lock lk(other.mtx_);
        snap.names = other.getColumnNames();
        const int rows = other.size();
        const int cols = other.getColumnCount();
        snap.cells.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) snap.cells[r].push_back(other.getValue(r, c));
    }
    {
        // Held throughout, so that nobody sees the half-built copy or
        // changes the table while its notification is off.
        Lock lk(mtx_);
        columns_.clear();
        rows_.clear();
        // Without this, addColumn, addRow and setValue below would emit for each step while the
        // lock is still held.
        setNotifier(false);
        for (const std::string& name : snap.names) addColumn(name, "", Variant::TEXT);
        for (const std::vector<std::string>& texts : snap.cells) {
            addRow("", ",");
            const int row = size() - 1;
            for (std::size_t c = 0; c < texts.size(); ++c) setValue(row, static_cast<int>(c), texts[c]);
        }
        setNotifier(true);
    }
    // Runs after the lock is released and the notifier is back on, so listeners get one signal for
    // the finished copy.
    notify();
}

bool TTable::merge(TTable& other) {
    int otherCols = 0;
    std::vector<std::vector<std::string>> cells;
    {
        // The rows are collected before any are appended, so a table can be merged into itself: 2
        // rows become 4 and the loop does not chase its own additions.
        Lock lk(other.mtx_);
        otherCols = other.getColumnCount();
        const int rows = other.size();
        cells.resize(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < otherCols; ++c) cells[r].push_back(other.getValue(r, c));
    }
    {
        Lock lk(mtx_);
        const int cols = getColumnCount();
        // Tested before the notifier is touched or a row is added, so a refusal leaves no trace.
        // Equal counts also make texts[c] below valid for each c.
        if (cols != otherCols) {
            ZLOG(2, "table [%s]: merge of %d columns into %d refused", getName().c_str(), otherCols, cols);
            return false;
        }
        setNotifier(false);
        for (const std::vector<std::string>& texts : cells) {
            addRow("", ",");
            const int row = size() - 1;
            // Values travel as text and are converted by the cells that addRow created with this
            // table's column types.
            for (int c = 0; c < cols; ++c) setValue(row, c, texts[c]);
        }
        setNotifier(true);
    }
    notify();
    return true;
}

void TTable::swapContent(TTable& other) {
    if (&other == this) return;
    // scoped_lock takes both mutexes with deadlock avoidance, so two threads may swap the same
    // pair in opposite directions.
    std::scoped_lock lk(mtx_, other.mtx_);
    columns_.swap(other.columns_);
    rows_.swap(other.rows_);
    // Selections stay with their table while the rows move, so each is checked against the row
    // count it has just received.
    dropStaleSelection();
    other.dropStaleSelection();
}

TTable& TTable::operator=(const TTable& other) {
    if (&other == this) return *this;
    std::string key, label;
    std::vector<Column> columns;
    std::vector<Row> rows;
    int selected = -1;
    IVariable* recordCnt = nullptr;
    bool busy = false, notifyOn = true, savable = false;
    {
        // Everything is copied into locals under the source's lock, and this table's lock is taken
        // only after that one is released; the two are not held together, so crossed assignments
        // cannot deadlock.
        Lock lk(other.mtx_);
        key = other.key_;
        label = other.label_;
        columns = other.columns_;
        rows = other.rows_;
        selected = other.selected_;
        recordCnt = other.recordCnt_;
        busy = other.busy_.load();
        notifyOn = other.getNotifier();
        savable = other.isSavable();
    }
    Lock lk(mtx_);
    key_ = std::move(key);
    label_ = std::move(label);
    columns_ = std::move(columns);
    rows_ = std::move(rows);
    selected_ = selected;
    // Only the pointer is copied, so both tables then write their record counts into the same
    // variable, which must outlive both.
    recordCnt_ = recordCnt;
    busy_.store(busy);
    setNotifier(notifyOn);
    setSavable(savable);
    return *this;
}

// ---------------------------------------------- selection, key, record count

void TTable::setSelectedIndex(int index, ZelObject* sender) {
    {
        Lock lk(mtx_);
        // An index past the end returns before the signal and leaves the selection as it was,
        // whereas a negative one clears it and does emit.
        if (index >= size()) return;
        selected_ = index < 0 ? -1 : index;
    }
    emitChange(sender);
}

int TTable::getSelectedIndex() {
    Lock lk(mtx_);
    return selected_;
}

// Not a plain getter: it also rewrites the stored names. With columns id, name, city and neither
// stored name found, it answers 0 and 1 and stores "id" and "name".
void TTable::getKeyLabelIndex(int& keyIndex, int& labelIndex) {
    Lock lk(mtx_);
    const int cols = getColumnCount();
    if (cols <= 0 || columns_.empty()) {
        keyIndex = -1;
        labelIndex = -1;
        return;
    }
    const int last = static_cast<int>(columns_.size()) - 1;
    keyIndex = hasColumn(key_);
    if (keyIndex < 0) keyIndex = 0;
    labelIndex = hasColumn(label_);
    // The limit of the last stored column matters when an override reports more columns than are
    // stored here; the index is used on columns_ below.
    if (labelIndex < 0) labelIndex = std::min(cols == 1 ? 0 : 1, last);
    // Later lookups find the columns that were actually used.
    key_ = columns_[keyIndex].name;
    label_ = columns_[labelIndex].name;
}

// The table keeps the raw pointer and writes through it on later row changes, so the variable has
// to stay alive as long as it is bound.
void TTable::bindRecordCnt(IVariable* var) {
    if (!var) return;
    {
        Lock lk(mtx_);
        recordCnt_ = var;
    }
    // Sixteen bytes suffice for a 32-bit count: the longest text, "-2147483648", takes 11
    // characters and a terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", getRecordCnt());
    var->set(buf);
}

void TTable::reserveRows(size_t count) {
    Lock lk(mtx_);
    rows_.reserve(count);
}

void TTable::notify() {
    // With the notifier off the bound variable is not updated either, so after a silenced batch
    // the count is stale until notify runs again.
    if (!getNotifier()) return;
    IVariable* var = nullptr;
    {
        Lock lk(mtx_);
        // Only the pointer is read under the lock; set() may run listeners of the bound variable,
        // which should not happen while this table is locked.
        var = recordCnt_;
    }
    if (var) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", getRecordCnt());
        var->set(buf);
    }
    // Comes after the count is written, so a slot reacting to the table's change already finds the
    // new count in the bound variable.
    emitChange(nullptr);
}

}  // namespace data
}  // namespace zel
