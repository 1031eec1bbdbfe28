// Binding a recipe (or any registered variable) to a table widget: only a
// widget of the table type takes it, and only a variable the project
// declared. Until the table widget itself is built, a test widget of the
// table type stands in for it.
#include <gtest/gtest.h>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "op/RcpMgr.h"
#include "type/TInt.h"
#include "widgets/ZELWidgetTypes.h"

namespace {

class Typed : public zel_test::TestWidget {
public:
    Typed(const std::string& id, uint8_t type) : TestWidget(nullptr, id) { setType(type); }
};

class RecipeBind : public zel_test::WidgetTest {};

TEST_F(RecipeBind, OnlyTablesTakeDeclaredVariables) {
    auto* v = new zel::data::TInt("rcpBound");
    vars()->reg(v);
    Typed table("tbl", zel::WidgetType::Table);
    Typed label("lbl", zel::WidgetType::Label);
    EXPECT_FALSE(zel::op::RcpMgr::bind(nullptr, "rcpBound"));
    EXPECT_FALSE(zel::op::RcpMgr::bind(&label, "rcpBound"));
    EXPECT_EQ(label.getVariable(), nullptr);
    EXPECT_FALSE(zel::op::RcpMgr::bind(&table, "undeclared"));
    EXPECT_EQ(table.getVariable(), nullptr);
    EXPECT_TRUE(zel::op::RcpMgr::bind(&table, "rcpBound"));
    EXPECT_EQ(table.getVariable(), v);
    table.disBindData();
}

}  // namespace
