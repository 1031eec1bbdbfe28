// Binding a recipe (or any registered variable) to a table widget: only a
// widget of the table type takes it, and only a variable the project
// declared: a test widget of the table type, then the table widget itself,
// also through its own rcpBind, with a real recipe.
#include <gtest/gtest.h>

#include <memory>

#include "RecipeKit.h"
#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "op/RcpMgr.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetTypes.h"

namespace {

// A bare test widget that carries whatever type it is given. It is no real table, so a successful
// bind shows that the type value alone decides.
class Typed : public zel_test::TestWidget {
public:
    Typed(const std::string& id, uint8_t type) : TestWidget(nullptr, id) { setType(type); }
};

class RecipeBind : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The font is made after the base SetUp and released before the base TearDown, so it lives
        // only while the base fixture is up.
        font_ = std::make_unique<zel_test::BuiltinDefaultFont>();
    }
    void TearDown() override {
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<zel_test::BuiltinDefaultFont> font_;
};

TEST_F(RecipeBind, OnlyTablesTakeDeclaredVariables) {
    // The raw pointer is kept to compare with what the widget reports; the test does not delete
    // the variable after registering it.
    auto* v = new zel::data::TInt("rcpBound");
    vars()->reg(v);
    Typed table("tbl", zel::WidgetType::Table);
    Typed label("lbl", zel::WidgetType::Label);
    // The refusals come first, each leaving getVariable null, so the later success cannot be a
    // leftover binding.
    EXPECT_FALSE(zel::op::RcpMgr::bind(nullptr, "rcpBound"));
    EXPECT_FALSE(zel::op::RcpMgr::bind(&label, "rcpBound"));
    EXPECT_EQ(label.getVariable(), nullptr);
    EXPECT_FALSE(zel::op::RcpMgr::bind(&table, "undeclared"));
    EXPECT_EQ(table.getVariable(), nullptr);
    EXPECT_TRUE(zel::op::RcpMgr::bind(&table, "rcpBound"));
    EXPECT_EQ(table.getVariable(), v);
    // Unbound explicitly, before the local widget is destroyed at the end of the scope.
    table.disBindData();
}

TEST_F(RecipeBind, RealTableWidgetTakesADeclaredTable) {
    auto* t = new zel::data::TTable("rcpTable", "", "");
    // The column has the same name as the widget's column below, which is how "first" gets into
    // cell (0, 0).
    t->addColumn("NAME", "", 0);
    t->addRow(std::vector<std::string>{"first"});
    vars()->reg(t);
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
    table.setMainArg(0, 0, 300, 200, "NAME,N,80", 3, true, 4);
    EXPECT_FALSE(zel::op::RcpMgr::bind(&table, "undeclared"));
    // Before any bind the widget shows a table of its own, so a refused bind must leave that one
    // in place rather than null.
    EXPECT_EQ(table.getVariable(), table.getData()) << "the inner table stays bound";
    EXPECT_TRUE(zel::op::RcpMgr::bind(&table, "rcpTable"));
    EXPECT_EQ(table.getVariable(), t);
    EXPECT_EQ(table.bodyGrid()->getCellValue(0, 0), "first");
    table.disBindData();
}

TEST_F(RecipeBind, FullTableWidgetTakesDeclaredVariablesOnly) {
    // The recipe has one item, A, and one record, "first" with the value 7. The kit is declared
    // before the table, so it is destroyed after it.
    zel_test::KitRecipe kit("rcpBindFull", {{"A", "rcpBindVar", 1}}, {{"first", "7"}});
    auto* v = new zel::data::TInt("rcpBoundFull");
    vars()->reg(v);
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
    table.setMainArg(0, 0, 300, 200, "LNAME,N,80;A,A,60", 3, true, 4);
    zel::data::TTable* inner = table.getData();
    Typed label("lbl", zel::WidgetType::Label);
    EXPECT_FALSE(zel::op::RcpMgr::bind(&label, "rcpBoundFull"));
    EXPECT_EQ(label.getVariable(), nullptr);
    EXPECT_FALSE(zel::op::RcpMgr::bind(&table, "undeclared"));
    EXPECT_EQ(table.rcpBind("undeclared"), 0);
    EXPECT_EQ(table.getVariable(), inner) << "the inner table stays bound";
    EXPECT_TRUE(zel::op::RcpMgr::bind(&table, "rcpBoundFull"));
    EXPECT_EQ(table.getVariable(), v);
    // The bound variable is a TInt and not a table, so getData has nothing to return, and rcpAdd
    // refuses for want of a recipe.
    EXPECT_EQ(table.getData(), nullptr);
    EXPECT_EQ(table.rcpAdd(), 0) << "no recipe";

    zel::data::TRecipe* recipe = kit.get();
    ASSERT_NE(recipe, nullptr);
    // The recipe replaces the bound TInt directly, with no unbinding in between.
    EXPECT_EQ(table.rcpBind("rcpBindFull"), 1);
    EXPECT_EQ(table.getVariable(), recipe);
    // The grid is filled by the bind itself: the record's name in column 0 and its value for A in
    // column 1.
    EXPECT_EQ(table.bodyGrid()->getCellValue(0, 0), "first");
    EXPECT_EQ(table.bodyGrid()->getCellValue(0, 1), "7");
    // The same call returned 0 while the TInt was bound.
    EXPECT_EQ(table.rcpAdd(), 1);
    table.disBindData();
}

}  // namespace
