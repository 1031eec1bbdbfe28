#pragma once
// Recipes for widget tests, made the way a project makes them: registered
// in the kit's ./data/default.db through the recipe manager, records in the
// recipe's own table, and the recipe variable declared with the variable
// manager (which loads it).
//
//   zel_test::declareVar("va", 1);
//   zel::data::TRecipe* r = zel_test::makeRecipe("Mix", "A,B", "A:va",
//                                                {{"first", "1.5", "x"}});
//
// Recipe names are kept for the whole test executable: use a new one per
// recipe.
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
#include "type/TTable.h"
#include "util/StringUtil.h"

namespace zel_test {

// The variable `name`, declared with `type` (the one registered already
// when the kit has it).
inline zel::IVariable* declareVar(const std::string& name, uint8_t type) { return kitVars()->add(name, type, "{}"); }

// Recipe `name` with the value columns `columns` ("A,B"), the column
// bindings `bindings` ("A:va,B:vb"; the variables declared before) and the
// records (LNAME, then one value per column), registered as a variable.
// Null (with a test failure) when any step fails.
inline zel::data::TRecipe* makeRecipe(const std::string& name, const std::string& columns,
                                      const std::string& bindings,
                                      const std::vector<std::vector<std::string>>& records) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    EXPECT_NE(db, nullptr);
    if (!db) return nullptr;
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
    EXPECT_EQ(zel::op::RcpMgr::add(name, columns, bindings), zel::op::RcpMgr::kAdded) << name;
    zel::data::TTable all = zel::op::RcpMgr::allRecipes();
    std::string table;
    for (int r = 0; r < all.size(); ++r)
        if (all.getValue(r, "RNAME") == name) table = all.getValue(r, "RTBL");
    EXPECT_FALSE(table.empty()) << name;
    std::vector<std::string> names;
    zel::util::StringUtil::split(columns, ",", names);
    names.insert(names.begin(), "LNAME");
    for (const auto& record : records) {
        std::string cols, values;
        for (size_t i = 0; i < record.size() && i < names.size(); ++i) {
            cols += (i ? ",\"" : "\"") + names[i] + "\"";
            values += (i ? ",'" : "'") + zel::util::StringUtil::sqlEsc(record[i]) + "'";
        }
        EXPECT_TRUE(db->execute("INSERT INTO \"" + table + "\" (" + cols + ") VALUES (" + values + ")")) << name;
    }
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(kitVars()->add(name, 4, "{}"));
    EXPECT_NE(recipe, nullptr) << name;
    return recipe;
}

// The rows as "cell|cell|...\n" lines.
inline std::string recipeRows(zel::data::TTable& t) {
    std::string out;
    for (int r = 0; r < t.size(); ++r) {
        const std::vector<std::string> row = t.getRow(r);
        for (size_t c = 0; c < row.size(); ++c) out += (c ? "|" : "") + row[c];
        out += "\n";
    }
    return out;
}

}  // namespace zel_test
