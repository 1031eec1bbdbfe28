#pragma once
// The recipe table (type code 4): the whole of one recipe's database table,
// one row per recipe entry, ordered by its key column, and the list of which
// column feeds which variable. confirm() writes the selected row into those
// variables; save() rewrites the database table from the rows in memory.
// Edits made through the table operations stay in memory until save().
//
// Used on the user-interface thread by the table widget and the recipe
// manager; the bindings share the table's lock all the same.
#include <string>
#include <vector>

#include "type/TTable.h"
#include "util/KVUtil.h"

namespace zel {

class IVarManager;

namespace db {
class IDatabase;
}

namespace data {

class TRecipe : public TTable {
public:
    // Key and label columns "LID" and "LNAME" when empty; `db` null: the
    // default database. Loads the table at once. Variables are looked up
    // through the installed variable manager when needed; `manager` is not
    // used.
    TRecipe(IVarManager* manager, std::string const& name, std::string const& table, std::string const& key,
            std::string const& label, db::IDatabase* db);
    // The database is borrowed and stays open.
    ~TRecipe() override;

    uint8_t type() const override { return 4; }

    // Reloads every row in key order; nothing without a database, table name
    // or key column. A statement that fails leaves the recipe empty and its
    // error text in lastError(). `notifyAfter`: notify() at the end.
    void drawData(bool notifyAfter);
    // The error text of the last reload whose statement failed; empty after
    // one that succeeded.
    std::string lastError();

    // Binds `column` (a column of the table) to the variable `variable`.
    // False (WARN) for an empty name, a column or variable bound already, or
    // a column the table lacks.
    bool setColumnVariant(std::string const& column, std::string const& variable);
    // Binds every pair, or none: false for an empty list or when a pair's
    // column or variable is bound already. The table's columns are not
    // consulted (the table may be empty until the recipe gets its first row).
    bool setColumnVariants(std::vector<KV_Str_Str>& bindings);
    // Type code of the variable bound to `column` (60 when no variable bears
    // the name); -1 for an empty or unbound column.
    int getColumnVariantType(std::string const& column);

    // Writes the selected row's cells into the bound variables (set(text),
    // so each converts to its own type; a cell the table lacks gives "").
    // False, writing nothing, without a valid selection. The row is applied
    // whole or not at all: every cell is checked against its variable first,
    // and when a variable cannot take its cell (an integer variable or
    // register that cannot hold the value) no variable is written, false is
    // returned and `refused` names those cells' columns in binding order.
    bool confirm();
    bool confirm(std::vector<std::string>& refused);
    // How a text fits a cell, as fitOf() finds it.
    enum class CellFit { Fits, NotANumber, OutOfRange, Fraction };
    // Whether `text` may stand in `column`, saying nothing: a column bound
    // to a number variable (integer or float, device or internal) takes a
    // plain decimal number only ("12", "-0.5", "+5", ".5"; no exponent,
    // hexadecimal, blank or comma, which one reader or another reads
    // otherwise), a column bound to an integer variable no fraction ("85.5"
    // would show as typed and be written 86; "85.0" is 85), whose number as
    // its variable reads it the variable holds as it is and, when `limited`,
    // lies within `low` to `up`, compared in the variable's own type (an
    // integer exactly, a float as the float it holds against each limit as
    // the float it would hold). Any other column takes any text.
    CellFit fitOf(std::string const& column, std::string const& text, bool limited, double low, double up);
    // The number the variable bound to `column` writes for `text`
    // (DInt::numberOf); false for a column bound to no number variable.
    bool numberOf(std::string const& column, std::string const& text, double& out);
    // Replaces the database table's rows with the rows held, in one
    // transaction: the result of that transaction, false without columns,
    // database or table name. Every value is written as a text literal, except
    // that a cell read as SQL NULL (and not changed since) is written as NULL.
    bool save();
    // Exchanges two rows and emits; false, changing nothing, when either
    // index names no row.
    bool swapRow(int a, int b);
    // Appends a copy of row `index` (negative: the selected row), its cells
    // typed by their columns (SQL NULL cells stay NULL). False for no such row
    // or no columns.
    bool copyRow(int index);
    // The recipe's own connection (borrowed), null without one.
    db::IDatabase* database() const { return db_; }

private:
    // The variable bound to `column`, null for none.
    IVariable* boundVariable(std::string const& column);

    std::string table_;
    db::IDatabase* db_ = nullptr;
    // key: column name, value: variable name. Guarded by the table's lock.
    std::vector<KV_Str_Str> bindings_;
    std::string lastError_;  // guarded by the table's lock
};

}  // namespace data
}  // namespace zel
