#pragma once
// Recipes kept in the project database: S_RECIPES names each recipe and its
// table, S_RECIPEVARS binds the table's columns to project variables.
#include <string>

#include "type/TTable.h"

namespace zel {
class ZELWidget;

namespace data {
class TRecipe;
}

namespace op {

class RcpMgr {
public:
    // add(): created; a recipe of that name exists; empty name, empty column
    // text or an empty column name; the database refused the recipe (nothing
    // of it was kept, the id counter has moved on).
    enum AddResult { kAdded = 0, kNameTaken = 1, kEmptyArgument = 2, kNotStored = 3 };

    // Every row of S_RECIPES (RID, RNAME, RTBL); empty without a default
    // database.
    static data::TTable allRecipes();
    // Creates the recipe `name`: its registration, its column-to-variable
    // rows and its table RCP_<id> with the columns of `columns` (names
    // separated by ","). `variables` holds entries "column:variable"
    // separated by ","; an entry without exactly one ":" is skipped. All in
    // one transaction.
    static int add(const std::string& name, const std::string& columns, const std::string& variables);
    // Drops the recipe's table and deletes its registrations, all or
    // nothing. False for an empty or unknown name or a failed write. A recipe
    // variable already made for the name stays registered.
    static bool remove(const std::string& name);
    // Binds the table widget (type 20) to the registered variable; false for
    // any other widget or an unknown variable. The widget does not own it.
    static bool bind(ZELWidget* widget, const std::string& variableName);
    // Recipe files are written and read by the table widget; these do
    // nothing and return 0.
    static int exportAs(const std::string& name, const std::string& path);
    static int importFrom(const std::string& name, const std::string& path);

    // The recipe variable of `name`: the one the variable manager holds
    // already, else a new one over the recipe's table in the default
    // database with its columns bound (the caller registers it). Null for an
    // empty or unknown name, without a default database, or when a bound
    // variable does not exist (WARN "var[<name>] not exists.").
    static data::TRecipe* get(const std::string& name);
};

}  // namespace op
}  // namespace zel
