// The recipe manager over a real ./data/default.db: creating recipes with
// their registrations and tables (names quoted, literals escaped, a failed
// batch reported), removing them all or nothing, and the recipe variable
// that the variable manager builds from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/RcpMgr.h"
#include "op/kit/OpKit.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"

using namespace zel;
using op::RcpMgr;
using zel_test::sqlite3;

namespace {

// The sqlite3 tool reads this file from outside the process. The path is relative, so it resolves
// inside the fixture's temporary working folder.
const char* const kDb = "./data/default.db";

// Gives each test a default database with empty registration tables. Expectations mostly read the
// file through the sqlite3 tool and so see what was committed, while db_ serves to prepare rows
// and triggers.
class RecipeMgr : public zel_test::OpTest {
protected:
    void SetUp() override {
        // The base goes first because it makes ./data, the folder that holds the database file.
        OpTest::SetUp();
        db::DBMgr::restore(false);
        db_ = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db_, nullptr);
        // The project database brings these two.
        ASSERT_TRUE(db_->execute("CREATE TABLE S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)"));
        ASSERT_TRUE(db_->execute("CREATE TABLE S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)"));
    }
    // The recipe id used last, as the tool prints it: the value and a line end, such as "7\n".
    std::string counter() { return sqlite3(kDb, "SELECT V FROM S_CFG WHERE K='DB_RECIPES'"); }
    // Both registration tables in one string. The "--" line keeps them apart even when one is
    // empty, and the sorting makes the text independent of insertion order.
    std::string registrations() {
        return sqlite3(kDb, "SELECT * FROM S_RECIPES ORDER BY RID") + "--\n" +
               sqlite3(kDb, "SELECT * FROM S_RECIPEVARS ORDER BY RID, COLID");
    }

    db::IDatabase* db_ = nullptr;
};

TEST_F(RecipeMgr, AddCreatesRegistrationsAndTable) {
    // The stored counter is the last id used, so 6 here makes the next recipe number 7 and its
    // table RCP_7.
    util::KVUtil::setVal("DB_RECIPES", "6");
    // The entry "C" has no colon and names no variable, so it leaves no row in S_RECIPEVARS; A and
    // B each leave one.
    EXPECT_EQ(RcpMgr::add("Mix", "A,B", "A:va,B:vb,C"), RcpMgr::kAdded);
    EXPECT_EQ(registrations(), "7|Mix|RCP_7\n--\n7|A|va\n7|B|vb\n");
    EXPECT_EQ(sqlite3(kDb, ".schema RCP_7"),
              "CREATE TABLE RCP_7 (LID INTEGER PRIMARY KEY AUTOINCREMENT, LNAME TEXT(32) NOT NULL, A TEXT NOT NULL "
              "DEFAULT '',B TEXT NOT NULL DEFAULT '');\n");
    EXPECT_EQ(sqlite3(kDb, "PRAGMA integrity_check"), "ok\n");
    data::TTable all = RcpMgr::allRecipes();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all.getValue(0, "RTBL"), "RCP_7");

    // Refusals that change nothing, the counter included.
    struct Case {
        const char* name;
        const char* columns;
        int result;
    } const refused[] = {
        {"Mix", "X", RcpMgr::kNameTaken}, {"", "A", RcpMgr::kEmptyArgument},       {"N", "", RcpMgr::kEmptyArgument},
        {"N", "A,,B", RcpMgr::kEmptyArgument}, {"N", "A,", RcpMgr::kEmptyArgument},
    };
    for (const Case& c : refused) EXPECT_EQ(RcpMgr::add(c.name, c.columns, "A:x"), c.result) << c.name << c.columns;
    // Still 7: a refused call returns before it draws an id.
    EXPECT_EQ(counter(), "7\n");
    EXPECT_EQ(registrations(), "7|Mix|RCP_7\n--\n7|A|va\n7|B|vb\n");
}

TEST_F(RecipeMgr, NamesAndEntriesAreTakenAsText) {
    // Column names are split at commas and otherwise kept whole, so the SQL text becomes one odd
    // column name. Bindings are not matched against the columns: "A" is registered although the
    // table has no such column.
    EXPECT_EQ(RcpMgr::add("O'Brien mix", "温度,x TEXT); DROP TABLE S_USER;--", "温度:t1,A:va'x"), RcpMgr::kAdded);
    EXPECT_EQ(registrations(), "1|O'Brien mix|RCP_1\n--\n1|A|va'x\n1|温度|t1\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT name FROM pragma_table_info('RCP_1') ORDER BY cid"),
              "LID\nLNAME\n温度\nx TEXT); DROP TABLE S_USER;--\n");
    // S_USER still exists, so the DROP inside the column name was never run.
    EXPECT_EQ(sqlite3(kDb, "SELECT COUNT(*) FROM sqlite_master WHERE name='S_USER'"), "1\n");

    // The same column twice: the database refuses the table and nothing of
    // the recipe stays, but its id is used up.
    EXPECT_EQ(RcpMgr::add("Twice", "A,A", "A:va"), RcpMgr::kNotStored);
    EXPECT_EQ(registrations(), "1|O'Brien mix|RCP_1\n--\n1|A|va'x\n1|温度|t1\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT COUNT(*) FROM sqlite_master WHERE name='RCP_2'"), "0\n");
    EXPECT_EQ(counter(), "2\n");
    EXPECT_EQ(RcpMgr::add("Twice", "A,B", ""), RcpMgr::kAdded);
    // "O'Brien mix" took id 1 and the refused attempt took 2, so the second attempt gets table
    // RCP_3.
    EXPECT_EQ(sqlite3(kDb, "SELECT RTBL FROM S_RECIPES WHERE RNAME='Twice'"), "RCP_3\n");
    EXPECT_EQ(sqlite3(kDb, "PRAGMA integrity_check"), "ok\n");

    EXPECT_EQ(RcpMgr::exportAs("Twice", "/tmp/x"), 0);
    EXPECT_EQ(RcpMgr::importFrom("Twice", "/tmp/x"), 0);
}

TEST_F(RecipeMgr, RemoveIsAllOrNothing) {
    ASSERT_EQ(RcpMgr::add("Mix", "A", "A:va"), RcpMgr::kAdded);
    ASSERT_EQ(RcpMgr::add("O'Brien", "A", "A:vb"), RcpMgr::kAdded);
    // Column A of O'Brien is bound to vb, so the variable is declared before that recipe is
    // fetched. Mix is never loaded in this test, and its va can stay undeclared.
    addVar("vb", 0);
    std::unique_ptr<data::TRecipe> found(RcpMgr::get("O'Brien"));  // not registered: ours
    ASSERT_NE(found, nullptr);
    // The table column itself is TEXT; the 0 is the type code of the bound variable vb.
    EXPECT_EQ(found->getColumnVariantType("A"), 0);
    EXPECT_FALSE(RcpMgr::remove(""));
    EXPECT_FALSE(RcpMgr::remove("Unknown"));
    EXPECT_TRUE(RcpMgr::remove("O'Brien"));
    EXPECT_EQ(registrations(), "1|Mix|RCP_1\n--\n1|A|va\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT name FROM sqlite_master WHERE name LIKE 'RCP_%'"), "RCP_1\n");

    // The last statement of the batch fails: the table and the bindings stay.
    ASSERT_TRUE(db_->execute("CREATE TRIGGER keep BEFORE DELETE ON S_RECIPES BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    // RAISE(ABORT) undoes just the statement that hit the trigger. That the table and the binding
    // rows survive as well shows that the whole batch runs in one transaction and is rolled back.
    EXPECT_FALSE(RcpMgr::remove("Mix"));
    EXPECT_EQ(registrations(), "1|Mix|RCP_1\n--\n1|A|va\n");
    EXPECT_EQ(sqlite3(kDb, "SELECT name FROM sqlite_master WHERE name LIKE 'RCP_%'"), "RCP_1\n");
}

TEST_F(RecipeMgr, DeclaredRecipeLoadsSavesAndConfirms) {
    IVariable* temp = addVar("t1", 1);
    IVariable* label = addVar("lbl", 2);
    ASSERT_TRUE(temp && label);
    ASSERT_EQ(RcpMgr::add("Mix", "温度,Name", "温度:t1,Name:lbl"), RcpMgr::kAdded);
    ASSERT_TRUE(db_->execute("INSERT INTO RCP_1(LNAME, \"温度\", Name) VALUES ('first', '21.5', 'one')"));

    IVariable* v = vm_->add("Mix", 4, "{}");
    ASSERT_NE(v, nullptr);
    auto* recipe = dynamic_cast<data::TRecipe*>(v);
    ASSERT_NE(recipe, nullptr);
    // Once the variable manager holds the recipe, get returns that same object. The caller must
    // not delete it, unlike the one fetched in RemoveIsAllOrNothing.
    EXPECT_EQ(RcpMgr::get("Mix"), recipe);  // the registered one
    ASSERT_EQ(recipe->size(), 1);
    // Choosing a row changes no variable yet; confirm copies the cells of the selected row into
    // the bound variables.
    recipe->setSelectedIndex(0, nullptr);
    ASSERT_TRUE(recipe->confirm());
    EXPECT_FLOAT_EQ(static_cast<float>(*temp), 21.5f);
    EXPECT_EQ(label->toStr(0), "one");

    // Column 2 is "温度", because LID is 0 and LNAME is 1. The change reaches the file with save.
    ASSERT_TRUE(recipe->setValue(0, 2, std::string("30")));
    ASSERT_TRUE(recipe->save());
    EXPECT_EQ(sqlite3(kDb, "SELECT LID, LNAME, \"温度\", Name FROM RCP_1"), "1|first|30|one\n");

    // A binding to a variable the project did not declare: no recipe.
    ASSERT_EQ(RcpMgr::add("Broken", "A", "A:undeclared"), RcpMgr::kAdded);
    util::DEBUG::set(2, false, false);
    zel_test::StdoutCapture out;
    EXPECT_EQ(vm_->add("Broken", 4, "{}"), nullptr);
    EXPECT_NE(out.take().find("var[undeclared] not exists."), std::string::npos);
}

TEST_F(RecipeMgr, WithoutADefaultDatabaseNothingIsStored) {
    // The connection is closed and dropped before its file is deleted. The companion files go too,
    // since rmdir succeeds only on an empty folder.
    db_->close();
    db::DBMgr::remove(db_);
    ASSERT_EQ(::unlink("data/default.db"), 0);
    ::unlink("data/default.db-wal");
    ::unlink("data/default.db-shm");
    ASSERT_EQ(::rmdir("data"), 0);
    // With a plain file in the folder's place, no database can be created below ./data, whatever
    // rights the test runs with.
    zel_test::writeFile("data", "not a folder");
    EXPECT_EQ(RcpMgr::add("Mix", "A", ""), RcpMgr::kNotStored);
    EXPECT_FALSE(RcpMgr::remove("Mix"));
    EXPECT_EQ(RcpMgr::allRecipes().size(), 0);
    ::unlink("data");
    // Leaves ./data a folder again, as SetUp made it.
    ASSERT_EQ(::mkdir("data", 0755), 0);
}

}  // namespace
