/*
 * Keeps recipes as rows in the default database and turns them into recipe variables on request. A
 * recipe spans a registration row, its column bindings and a table of its own, so adding or
 * removing one sends all its statements as a single list that succeeds or fails together. Lookup
 * goes the other way: registration first, then bindings, then a variable built over the table.
 * Loading the library also installs a factory that sends the variable manager's recipe requests to
 * the same lookup.
 */
#include "op/RcpMgr.h"

#include <list>
#include <vector>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "type/TRecipe.h"
#include "type/internal/SqlName.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "widgets/ZELWidget.h"
#include "widgets/ZELWidgetTypes.h"

namespace zel {
namespace op {

using base::internal::Wiring;
using data::internal::sqlName;
using util::StringUtil;

namespace {

// The type tag is checked before a variable is cast to a recipe.
constexpr uint8_t kRecipeType = 4;

// The name is escaped because it is free text placed inside an SQL literal.
std::string selectRecipe(const std::string& name) {
    return "SELECT RID, RTBL FROM S_RECIPES WHERE RNAME='" + StringUtil::sqlEsc(name) + "'";
}

// How the variable manager makes variables of type 4.
class RecipeFactory final : public base::internal::IRecipeFactory {
public:
    IVariable* get(const std::string& name) override { return RcpMgr::get(name); }
};

// Installed while the library loads; never freed, since a lookup may come
// while the process exits. The pointer stays reachable from here even while a
// test has swapped another factory in.
RecipeFactory* const g_factory = new RecipeFactory();
// Initialised after the factory pointer because it stands below it in the same file; moving it
// above would install a null pointer.
const bool g_installed = [] {
    Wiring::installRecipeFactory(g_factory);
    return true;
}();

}  // namespace

data::TRecipe* RcpMgr::get(const std::string& name) {
    (void)g_installed;
    if (name.empty()) return nullptr;
    IVarManager* vm = Wiring::varManager();
    IVariable* existing = vm->get(name);
    // A variable of another type under this name does not end the search: the database is still
    // asked.
    if (existing && existing->type() == kRecipeType) return dynamic_cast<data::TRecipe*>(existing);

    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "recipe [%s]: no default database", name.c_str());
        return nullptr;
    }
    data::TTable recipe = db->query(selectRecipe(name));
    if (recipe.size() == 0) {
        ZLOG(2, "recipe [%s] not found", name.c_str());
        return nullptr;
    }
    const std::string rid = recipe.getValue(0, "RID");
    const std::string table = recipe.getValue(0, "RTBL");
    data::TTable vars =
        db->query("SELECT RID, COLID, VNAME FROM S_RECIPEVARS WHERE RID='" + StringUtil::sqlEsc(rid) + "'");
    std::vector<KV_Str_Str> bindings;
    for (int r = 0; r < vars.size(); ++r) {
        const std::string vname = vars.getValue(r, "VNAME");
        IVariable* v = vm->get(vname);
        // Null and untyped both count as missing. One missing variable fails the whole lookup, so
        // a recipe is never returned partly bound.
        if (!v || v->type() == IVariable::kUntyped) {
            ZLOG(2, "var[%s] not exists.", vname.c_str());
            return nullptr;
        }
        bindings.push_back(KV_Str_Str{vars.getValue(r, "COLID"), vname});
    }
    // Built only after every binding has resolved, so the early returns above have nothing to
    // free.
    auto* rcp = new data::TRecipe(vm, name, table, "", "", nullptr);
    if (!bindings.empty()) rcp->setColumnVariants(bindings);
    return rcp;
}

data::TTable RcpMgr::allRecipes() {
    db::IDatabase* db = db::internal::defaultDb();
    // Without a database the caller still gets a table object and needs no null check.
    if (!db) return data::TTable("", "", "");
    return db->query("SELECT RID, RNAME, RTBL FROM S_RECIPES");
}

int RcpMgr::add(const std::string& name, const std::string& columns, const std::string& variables) {
    if (name.empty() || columns.empty()) return kEmptyArgument;
    std::vector<std::string> cols;
    StringUtil::split(columns, ",", cols);
    for (const std::string& c : cols)
        if (c.empty()) return kEmptyArgument;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "recipe [%s]: no default database", name.c_str());
        return kNotStored;
    }
    // Checked before an id is drawn, so a taken name uses none up.
    if (db->query("SELECT RID FROM S_RECIPES WHERE RNAME='" + StringUtil::sqlEsc(name) + "'").size() > 0)
        return kNameTaken;
    const std::string rid = db::DBMgr::getSeed("DB_RECIPES");
    if (rid.empty()) {
        ZLOG(2, "recipe [%s]: no id", name.c_str());
        return kNotStored;
    }
    const std::string table = "RCP_" + rid;
    // Column names are the project's own texts: quoted unless plain, the way
    // the recipe table names them when it saves.
    std::vector<std::string> defs;
    for (const std::string& c : cols) defs.push_back(sqlName(c) + " TEXT NOT NULL DEFAULT ''");

    // Opened only after the checks that can return early, so none of them leaves a transaction
    // open.
    db->begin_transaction();  // the list below joins it and commits it
    std::list<std::string> sqls;
    sqls.push_back(StringUtil::snprintf("INSERT INTO S_RECIPES(RID, RNAME, RTBL) VALUES('%s','%s','%s');",
                                        StringUtil::sqlEsc(rid).c_str(), StringUtil::sqlEsc(name).c_str(),
                                        table.c_str()));
    std::vector<std::string> entries;
    StringUtil::split(variables, ",", entries);
    for (const std::string& entry : entries) {
        std::vector<std::string> pair;
        StringUtil::split(entry, ":", pair);
        // "speed:Motor1" gives two parts and is stored; "speed" gives one and "a:b:c" three, so
        // both are passed over without failing the add.
        if (pair.size() != 2) continue;
        sqls.push_back(StringUtil::snprintf("INSERT INTO S_RECIPEVARS(RID, COLID, VNAME) VALUES('%s','%s','%s');",
                                            StringUtil::sqlEsc(rid).c_str(), StringUtil::sqlEsc(pair[0]).c_str(),
                                            StringUtil::sqlEsc(pair[1]).c_str()));
    }
    // With id 7 and columns "speed,width" this creates RCP_7 with LID, LNAME, speed and width. The
    // text columns default to '', so a row may leave them out despite NOT NULL.
    sqls.push_back(StringUtil::snprintf("CREATE TABLE %s (LID INTEGER PRIMARY KEY AUTOINCREMENT, LNAME TEXT(32) NOT NULL, %s);",
                                        table.c_str(), StringUtil::join(defs, ",").c_str()));
    if (!db->execute(sqls)) {
        ZLOG(2, "recipe [%s] not stored", name.c_str());
        return kNotStored;
    }
    return kAdded;
}

bool RcpMgr::remove(const std::string& name) {
    if (name.empty()) return false;
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return false;
    data::TTable recipe = db->query(selectRecipe(name));
    if (recipe.size() == 0) return false;
    const std::string rid = StringUtil::sqlEsc(recipe.getValue(0, "RID"));
    // The table name is an identifier and goes through sqlName, while the id is a literal and is
    // escaped. Both were read beforehand, since the last statement deletes the row that holds
    // them.
    std::list<std::string> sqls{"DROP TABLE " + sqlName(recipe.getValue(0, "RTBL")),
                                "DELETE FROM S_RECIPEVARS WHERE RID = '" + rid + "'",
                                "DELETE FROM S_RECIPES WHERE RID = '" + rid + "'"};
    if (!db->execute(sqls)) {
        ZLOG(2, "recipe [%s] not removed", name.c_str());
        return false;
    }
    return true;
}

bool RcpMgr::bind(ZELWidget* widget, const std::string& variableName) {
    if (!widget || widget->widgetType() != WidgetType::Table) return false;
    IVariable* v = Wiring::varManager()->get(variableName);
    if (!v || v->type() == IVariable::kUntyped) return false;
    // Reached only after all checks, so a refused call leaves the widget's present binding alone.
    widget->bindData(v);
    return true;
}

int RcpMgr::exportAs(const std::string&, const std::string&) { return 0; }

int RcpMgr::importFrom(const std::string&, const std::string&) { return 0; }

}  // namespace op
}  // namespace zel
