// A real recipe for widget tests: made through the recipe manager in the
// kit's ./data/default.db, its rows written to the recipe's own table, and
// its variable made by the kit's variable manager. Removed again, with the
// variables it declared, when it goes.
//
//   zel_test::KitRecipe r("Mix", {{"A", "va", 1}, {"N", "vn", 2}, {"C", "", 0}},
//                         {{"first", "1.5", "x", "c"}});   // LNAME, then A, N, C
//   ASSERT_NE(r.get(), nullptr);
//   zel::op::RcpMgr::bind(&table, "Mix");
//
// Declare it before the widgets bound to it, so that they go first. Each test
// uses names of its own: the variable manager and the database live as long
// as the test executable.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/RcpMgr.h"
#include "type/TRecipe.h"
#include "util/StringUtil.h"

namespace zel_test {

class KitRecipe {
public:
    struct Column {
        std::string name;
        std::string variable;  // empty: the column feeds no variable
        int type = 1;          // of the variable declared for it; < 0: the test declares it
    };

    // rows: LNAME, then one text per column.
    KitRecipe(std::string name, std::vector<Column> columns, const std::vector<std::vector<std::string>>& rows)
        : name_(std::move(name)), columns_(std::move(columns)) {
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        if (!db) {
            ADD_FAILURE() << "no default database";
            return;
        }
        // The project database brings these two.
        db->execute("CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
        db->execute("CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
        std::vector<std::string> names, bindings;
        for (const Column& c : columns_) {
            names.push_back(c.name);
            if (c.variable.empty()) continue;
            bindings.push_back(c.name + ":" + c.variable);
            if (c.type >= 0 && kitVars()->add(c.variable, static_cast<uint8_t>(c.type), "{}"))
                declared_.push_back(c.variable);
        }
        using zel::util::StringUtil;
        if (zel::op::RcpMgr::add(name_, StringUtil::join(names, ","), StringUtil::join(bindings, ",")) !=
            zel::op::RcpMgr::kAdded) {
            ADD_FAILURE() << "recipe " << name_ << " not added";
            return;
        }
        const std::string table = db->query("SELECT RTBL FROM S_RECIPES WHERE RNAME='" + StringUtil::sqlEsc(name_) + "'")
                                      .getValue(0, 0);
        std::string into = "LNAME";
        for (const std::string& n : names) into += ",\"" + StringUtil::replace(n, "\"", "\"\"") + "\"";
        for (const std::vector<std::string>& row : rows) {
            std::string values;
            for (size_t i = 0; i <= names.size(); ++i)
                values += std::string(i ? "," : "") + "'" + StringUtil::sqlEsc(i < row.size() ? row[i] : "") + "'";
            if (!db->execute("INSERT INTO " + table + " (" + into + ") VALUES (" + values + ")"))
                ADD_FAILURE() << "row not stored in " << table;
        }
        recipe_ = dynamic_cast<zel::data::TRecipe*>(kitVars()->add(name_, 4, "{}"));
        if (!recipe_) ADD_FAILURE() << "no recipe variable " << name_;
    }
    ~KitRecipe() {
        if (recipe_) kitVars()->remove(name_);
        zel::op::RcpMgr::remove(name_);
        for (const std::string& v : declared_) kitVars()->remove(v);
    }
    KitRecipe(const KitRecipe&) = delete;
    KitRecipe& operator=(const KitRecipe&) = delete;

    // Registered by the variable manager; null when it could not be made.
    zel::data::TRecipe* get() const { return recipe_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::vector<Column> columns_;
    std::vector<std::string> declared_;
    zel::data::TRecipe* recipe_ = nullptr;
};

}  // namespace zel_test
