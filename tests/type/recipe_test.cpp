// test-labels: type arm
// The recipe table over a real SQLite file: loading in key order, saving and
// reloading, applying a row to typed variables, bindings and row edits, and
// the recipe lookup behind the variable manager's type 4.
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "TableDbTestSupport.h"
#include "base/VarMgrTestSupport.h"
#include "base/internal/VarMgrBase.h"
#include "op/RcpMgr.h"
#include "support/FakeDevice.h"
#include "type/DInt.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TRecipe.h"
#include "type/TVchar.h"

using namespace zel;
using zel::data::TRecipe;
using zel_test::RecordingDb;
using zel_test::StdoutCapture;

namespace {

// Its counter is not reset between steps, so a test that needs an exact number of notifications
// reads it first and compares the difference.
struct Listener : ZelObject {
    int n = 0;
    void on(ZelObject*, IVariable*) { ++n; }
};

// Each test starts from a fresh three-row table and a new variable manager. Recipes get the
// manager as a raw pointer, so they live as locals in the test body and are gone before TearDown
// releases it.
class Recipe : public zel_test::TableDbTest {
protected:
    void SetUp() override {
        TableDbTest::SetUp();
        // Columns out of key/label order, rows out of key order, one NULL.
        ASSERT_TRUE(db_->execute("CREATE TABLE RCP_1 (A TEXT, LNAME TEXT, LID INTEGER PRIMARY KEY, "
                                 "B TEXT CHECK (B <> 'bad'))"));
        // Values follow the declared column order A, LNAME, LID, B, so the NULL belongs to LID 1.
        // It passes the CHECK because SQL rejects a row only when the condition is false, and a
        // comparison with NULL is unknown.
        ASSERT_TRUE(db_->execute("INSERT INTO RCP_1 VALUES ('30', 'third', 3, 'z'), ('10', 'first', 1, NULL), "
                                 "('20', 'second', 2, 'y')"));
        vm_ = std::make_unique<VarMgrBase>(&rt_);
    }
    void TearDown() override {
        // The manager goes first and the database fixture after it, the reverse of SetUp.
        vm_.reset();
        TableDbTest::TearDown();
    }
    // The empty strings leave key and label columns to the defaults. A database is passed only
    // when a test wants to see the statements.
    std::unique_ptr<TRecipe> recipe(db::IDatabase* db = nullptr) {
        auto r = std::make_unique<TRecipe>(vm_.get(), "r", "RCP_1", "", "", db);
        // Connected after the constructor returns, so notifications sent during construction are
        // not counted.
        r->changed.connect(&listener_, &Listener::on, CONNECT_DIRECT);
        return r;
    }
    std::vector<KV_Str_Str> pairs(std::vector<std::pair<std::string, std::string>> list) {
        std::vector<KV_Str_Str> out;
        for (auto& p : list) out.push_back(KV_Str_Str{p.first, p.second});
        return out;
    }

    zel_test::TestRuntime rt_;
    std::unique_ptr<VarMgrBase> vm_;
    Listener listener_;
};

TEST_F(Recipe, LoadsInKeyOrderWithDefaultKeyAndLabel) {
    auto r = recipe();
    EXPECT_EQ(r->type(), 4);
    ASSERT_EQ(r->size(), 3);
    EXPECT_EQ(r->getColumnNames(), (std::vector<std::string>{"A", "LNAME", "LID", "B"}));
    EXPECT_EQ(r->getValue(0, "LNAME"), "first");
    EXPECT_EQ(r->getValue(2, "LNAME"), "third");
    // Starting at -1, which is no valid column, shows that the call really filled both values.
    int key = -1, label = -1;
    r->getKeyLabelIndex(key, label);
    EXPECT_EQ(key, 2);
    EXPECT_EQ(label, 1);
}

TEST_F(Recipe, SaveThenReloadGivesTheSameContent) {
    auto r = recipe();
    // The new cells hold characters that would end or alter a carelessly built SQL literal: a
    // quote, a trailing backslash, a quote-comma sequence and a whole statement.
    ASSERT_TRUE(r->setValue(0, 0, std::string("it's")));
    ASSERT_TRUE(r->setValue(1, 0, std::string("back\\")));
    ASSERT_TRUE(r->setValue(2, 0, std::string("a','b")));
    ASSERT_TRUE(r->setValue(2, 3, std::string("\\'; DROP TABLE RCP_1; --")));
    ASSERT_TRUE(r->save());
    auto again = recipe();
    EXPECT_EQ(again->toStr(0), r->toStr(0));
    // Read straight from the database, so an error that saving and loading share cannot hide. The
    // C++ literal stands for a single backslash.
    EXPECT_EQ(scalar("SELECT A FROM RCP_1 WHERE LID = 2"), "back\\");

    // No rows: only the delete runs, which empties the stored table.
    r->delAllRow();
    ASSERT_TRUE(r->save());
    EXPECT_EQ(scalar("SELECT count(*) FROM RCP_1"), "0");
}

TEST_F(Recipe, SaveStatementsQuoteEveryValueAsTextNullsAsNull) {
    struct Case {
        uint8_t type;
        std::string insert;
    };
    // MySQL reads backslash escapes inside literals: doubled there only. The
    // cell read as NULL goes back as NULL.
    const std::vector<Case> cases = {
        {0, "insert into RCP_1(A,LNAME,LID,B) values('it''s','back\\','1',NULL)"},
        {1, "insert into RCP_1(A,LNAME,LID,B) values('it''s','back\\\\','1',NULL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The second case loads what the first one saved. Row 0 still has NULL in B by then, which
        // is why both cases expect NULL there.
        RecordingDb rec(db_, c.type);
        auto r = recipe(&rec);
        r->setValue(0, 0, std::string("it's"));
        r->setValue(0, 1, std::string("back\\"));
        // Drops whatever loading recorded, so the log holds the save alone.
        rec.clear();
        ASSERT_TRUE(r->save()) << rec.errMsg;
        const std::vector<std::string> log = rec.statements();
        // One delete plus one insert for each of the three rows.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0], "delete from RCP_1");
        EXPECT_EQ(log[1], c.insert);
    }
}

TEST_F(Recipe, FailedSaveReportsAndKeepsTheStoredRows) {
    auto r = recipe();
    // The recipe accepts this value in memory; only the table's CHECK refuses it, at the insert
    // for row 1.
    ASSERT_TRUE(r->setValue(1, 3, std::string("bad")));
    // Row 0 is written before the failing row, so finding "10" in it afterwards proves that the
    // delete and the first insert were both undone.
    ASSERT_TRUE(r->setValue(0, 0, std::string("changed")));
    EXPECT_FALSE(r->save());
    EXPECT_EQ(scalar("SELECT count(*) FROM RCP_1"), "3");
    EXPECT_EQ(scalar("SELECT A FROM RCP_1 WHERE LID = 1"), "10");

    // Nothing to write with: refused before any statement.
    TRecipe noTable(vm_.get(), "n", "", "", "", db_);
    EXPECT_FALSE(noTable.save());
    TRecipe noColumns(vm_.get(), "n", "MISSING", "", "", db_);
    EXPECT_EQ(noColumns.getColumnCount(), 0);
    EXPECT_FALSE(noColumns.save());
}

TEST_F(Recipe, ConfirmWritesTheSelectedRowIntoTypedVariables) {
    IVariable* ti = vm_->add("ti", 0, R"({"i":"5"})");
    IVariable* tf = vm_->add("tf", 1, "{}");
    IVariable* tv = vm_->add("tv", 2, "{}");
    IVariable* tx = vm_->add("tx", 2, "{}");
    ASSERT_TRUE(ti && tf && tv && tx);
    tx->set("old");
    auto r = recipe();
    // The list form accepts NOCOL although the table lacks it, whereas setColumnVariant refuses
    // such a column.
    auto bindings = pairs({{"LID", "tf"}, {"B", "ti"}, {"A", "tv"}, {"NOCOL", "tx"}});
    ASSERT_TRUE(r->setColumnVariants(bindings));

    EXPECT_FALSE(r->confirm());  // nothing selected
    EXPECT_EQ(tv->toStr(0), "");

    r->setSelectedIndex(1, nullptr);
    // Edited in memory and not saved: confirm takes the row as it stands in the recipe, so ti gets
    // 12 and not the stored 'y'.
    r->setValue(1, 3, std::string("12"));
    ASSERT_TRUE(r->confirm());
    EXPECT_EQ(static_cast<int>(*ti), 12);
    EXPECT_FLOAT_EQ(static_cast<float>(*tf), 2.0f);
    EXPECT_EQ(tv->toStr(0), "20");
    EXPECT_EQ(tx->toStr(0), "");  // the table has no such column

    // Row 0 holds a NULL in B: it arrives as "", which a number variable
    // does not take (it never becomes 1).
    r->setSelectedIndex(0, nullptr);
    ASSERT_TRUE(r->confirm());
    EXPECT_EQ(static_cast<int>(*ti), 12);
    EXPECT_EQ(tv->toStr(0), "10");
}

// A cell its device register cannot hold keeps the whole row back: confirm
// reports failure and names the column, nothing goes to the device and the
// other cells are not written either.
TEST_F(Recipe, ConfirmNamesTheColumnsADeviceRegisterRefused) {
    zel_test::FakeDevice dev(1);
    zel_test::WriteSink sink;
    ASSERT_TRUE(dev.writeSignal.connect(&sink, &zel_test::WriteSink::onWrite, CONNECT_DIRECT));
    auto* setpoint = new data::DInt(17, "setpoint", R"({"c":"4","a":"1"})");
    dev.regVar(setpoint);
    // Registered with the manager as well as the device, so that the binding can find it by name.
    ASSERT_EQ(vm_->reg(setpoint), 1);
    IVariable* tf = vm_->add("tf", 1, "{}");
    ASSERT_NE(tf, nullptr);
    auto r = recipe();
    auto bindings = pairs({{"A", "setpoint"}, {"LID", "tf"}});
    ASSERT_TRUE(r->setColumnVariants(bindings));
    r->setSelectedIndex(1, nullptr);

    r->setValue(1, 0, std::string("77777"));
    // The leftover entry must vanish: confirm replaces the list's content and does not append to
    // it.
    std::vector<std::string> refused{"stale"};
    EXPECT_FALSE(r->confirm(refused));
    EXPECT_EQ(refused, std::vector<std::string>{"A"});
    EXPECT_EQ(sink.count(), 0u);
    EXPECT_FLOAT_EQ(static_cast<float>(*tf), 0.0f);
    EXPECT_FALSE(r->confirm());

    // 65535 is the largest unsigned 16-bit value and still fits, while 77777 above did not.
    r->setValue(1, 0, std::string("65535"));
    EXPECT_TRUE(r->confirm(refused));
    EXPECT_TRUE(refused.empty());
    ASSERT_EQ(sink.count(), 1u);
    EXPECT_EQ(sink.arrivals()[0].copy->toStr(0), "65535");
    EXPECT_FLOAT_EQ(static_cast<float>(*tf), 2.0f);
    // sink is declared after dev and so is destroyed first; the connection ends here while both
    // still exist.
    dev.writeSignal.disconnect(&sink, &zel_test::WriteSink::onWrite);
}

TEST_F(Recipe, BindingsRefuseCollisions) {
    vm_->add("ti", 0, "{}");
    auto r = recipe();
    ASSERT_TRUE(r->setColumnVariant("A", "va"));
    struct Case {
        std::string column, variable;
    };
    // In order: empty column, empty variable, column already bound, variable already bound to A,
    // column not in the table.
    const std::vector<Case> refused = {{"", "vb"}, {"B", ""}, {"A", "vb"}, {"B", "va"}, {"NOCOL", "vb"}};
    for (const Case& c : refused) EXPECT_FALSE(r->setColumnVariant(c.column, c.variable)) << c.column;

    std::vector<KV_Str_Str> none;
    EXPECT_FALSE(r->setColumnVariants(none));
    // One colliding pair refuses the whole list.
    auto mixed = pairs({{"B", "ti"}, {"LNAME", "va"}});
    EXPECT_FALSE(r->setColumnVariants(mixed));
    EXPECT_EQ(r->getColumnVariantType("B"), -1);

    auto ok = pairs({{"B", "ti"}, {"LNAME", "nobody"}});
    ASSERT_TRUE(r->setColumnVariants(ok));
    EXPECT_EQ(r->getColumnVariantType("B"), 0);
    // 60 marks a column bound to a name the manager does not know; -1 means no binding at all.
    EXPECT_EQ(r->getColumnVariantType("LNAME"), 60);
    EXPECT_EQ(r->getColumnVariantType("LID"), -1);
    EXPECT_EQ(r->getColumnVariantType(""), -1);
}

TEST_F(Recipe, SwapAndCopyRows) {
    auto r = recipe();
    const int base = listener_.n;
    // Index 3 equals the row count and is just out of range. The pair 5, 5 shows that equal
    // indices do not skip the range check.
    for (auto bad : std::vector<std::pair<int, int>>{{-1, 0}, {0, 3}, {5, 5}})
        EXPECT_FALSE(r->swapRow(bad.first, bad.second));
    EXPECT_EQ(listener_.n, base);
    EXPECT_EQ(r->getValue(0, "LID"), "1");

    // Swapping a row with itself succeeds and still notifies once.
    ASSERT_TRUE(r->swapRow(1, 1));
    EXPECT_EQ(listener_.n, base + 1);
    ASSERT_TRUE(r->swapRow(0, 2));
    EXPECT_EQ(r->getValue(0, "LNAME"), "third");
    EXPECT_EQ(r->getValue(2, "LNAME"), "first");

    // -1 stands for the selected row, so it fails while nothing is selected. Once row 2 is
    // selected, the same call appends a copy of it as row 3.
    EXPECT_FALSE(r->copyRow(-1));
    EXPECT_FALSE(r->copyRow(3));
    r->setSelectedIndex(2, nullptr);
    ASSERT_TRUE(r->copyRow(-1));
    ASSERT_EQ(r->size(), 4);
    EXPECT_EQ(r->getRow(3), r->getRow(2));
}

TEST_F(Recipe, VariableManagerBuildsRecipesFromTheProjectTables) {
    ASSERT_TRUE(db_->execute("CREATE TABLE S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)"));
    ASSERT_TRUE(db_->execute("CREATE TABLE S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)"));
    // The doubled quote stores the name Mix's, so the lookup by name has to cope with a quote too.
    ASSERT_TRUE(db_->execute("INSERT INTO S_RECIPES VALUES ('1', 'Mix''s', 'RCP_1'), ('2', 'Broken', 'RCP_1')"));
    ASSERT_TRUE(db_->execute("INSERT INTO S_RECIPEVARS VALUES ('1', 'A', 'speed'), ('2', 'A', 'undeclared')"));
    // Added before the recipe, because a recipe bound to an undeclared variable is not built, as
    // "Broken" shows below.
    IVariable* speed = vm_->add("speed", 0, "{}");

    IVariable* v = vm_->add("Mix's", 4, "{}");
    ASSERT_NE(v, nullptr);
    auto* r = dynamic_cast<TRecipe*>(v);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 3);
    EXPECT_EQ(r->getColumnVariantType("A"), 0);
    // Row 2 in key order is LID 3, whose A is '30'.
    r->setSelectedIndex(2, nullptr);
    ASSERT_TRUE(r->confirm());
    EXPECT_EQ(static_cast<int>(*speed), 30);
    EXPECT_EQ(op::RcpMgr::get("Mix's"), r);

    util::DEBUG::set(2, false, false);
    StdoutCapture out;
    EXPECT_EQ(vm_->add("Broken", 4, "{}"), nullptr);
    EXPECT_EQ(vm_->add("Unknown", 4, "{}"), nullptr);
    EXPECT_EQ(op::RcpMgr::get(""), nullptr);
    EXPECT_NE(out.take().find("var[undeclared] not exists."), std::string::npos);
}

}  // namespace
