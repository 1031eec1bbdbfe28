// test-labels: threads
// The group rights sub-page: the user's groups and the others in group-id
// order, "<<" and ">>" moving the selected group with the user list's group
// column following, a page without a user doing nothing, and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UserPageSupport.h"

using namespace zel_test;

namespace {

class UserRights : public UserPageTest {
protected:
    void SetUp() override {
        UserPageTest::SetUp();
        // Ids sort as texts: 1, 10, 2.
        sql("INSERT INTO S_GRP(GID, GNAME) VALUES('2', 'ops'), ('10', 'admin'), ('1', 'guest')");
        sql("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('1','ANN','',''),('2','BOB','','')");
    }
    // Taps the list's item `name`.
    void pick(zel::ZELList* list, const std::string& name) {
        const std::vector<std::string> names = list->getNames();
        const auto it = std::find(names.begin(), names.end(), name);
        ASSERT_NE(it, names.end()) << name;
        lv_obj_t* item = lv_obj_get_child(list->getObj(), static_cast<int32_t>(it - names.begin()));
        lv_obj_update_layout(item);
        lv_area_t a;
        lv_obj_get_coords(item, &a);
        pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
        pump();
        ASSERT_EQ(list->getSelectedText(), name);
    }
};

TEST_F(UserRights, MovesTheSelectedGroupAndTheListFollows) {
    PageUserInfo* list = openList();
    ASSERT_NE(list, nullptr);
    list->tv_wMSqliteTable2->setSelectedIndex(1, nullptr);
    click(list->wMButton7);
    auto* rights = topmost<PageUserAuth>();
    ASSERT_NE(rights, nullptr);
    EXPECT_EQ(rights->owner(), list);
    EXPECT_EQ(rights->userId(), "2");
    EXPECT_EQ(rights->wMLabel4->getText(), "BOB");

    struct Step {
        const char* what;
        bool into;  // "<<", else ">>"
        const char* group;
        std::vector<std::string> mine, others;
        const char* column;  // BOB's groups as the list shows them
    } const steps[] = {
        {"at first", true, nullptr, {}, {"guest", "admin", "ops"}, ""},
        {"into ops", true, "ops", {"ops"}, {"guest", "admin"}, "ops"},
        {"into guest", true, "guest", {"guest", "ops"}, {"admin"}, "guest,ops"},
        {"out of ops", false, "ops", {"guest"}, {"admin", "ops"}, "guest"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.group) {
            pick(s.into ? rights->wMList2 : rights->wMList1, s.group);
            click(s.into ? rights->wMButton3 : rights->wMButton1);
        }
        EXPECT_EQ(rights->wMList1->getNames(), s.mine);
        EXPECT_EQ(rights->wMList2->getNames(), s.others);
        EXPECT_EQ(list->tv_wMSqliteTable2->getValue(1, 2), s.column);
        EXPECT_EQ(shownColumn(list, 2)[1], s.column);
    }
    EXPECT_EQ(file("SELECT GID, UID FROM S_GRP_USERS"), "1|2\n");
    // Nothing selected after a move: the buttons do nothing.
    click(rights->wMButton3);
    click(rights->wMButton1);
    EXPECT_EQ(file("SELECT GID, UID FROM S_GRP_USERS"), "1|2\n");

    click(rights->wMButton2);
    EXPECT_EQ(count<PageUserAuth>(), 0u);
    EXPECT_TRUE(list->subPages().empty());
}

TEST_F(UserRights, WithoutAUserTheListsStayEmptyAndTheButtonsDoNothing) {
    PageUserInfo* list = openList();
    ASSERT_NE(list, nullptr);
    auto* rights = new PageUserAuth(kitRuntime(), nullptr, "");
    rights->show();
    rights->setEdit(list, "", "BOB");
    EXPECT_EQ(rights->owner(), list);
    EXPECT_EQ(rights->wMLabel4->getText(), "");
    for (zel::ZELList* l : {rights->wMList1, rights->wMList2}) EXPECT_EQ(l->getOptionCount(), 0);
    click(rights->wMButton3);
    click(rights->wMButton1);
    EXPECT_EQ(file("SELECT count(*) FROM S_GRP_USERS"), "0\n");
    // Attached by setEdit: the list closes it.
    EXPECT_TRUE(manager().close("$PageUserInfo"));
    pump();  // the main loop's pass frees what closed
    EXPECT_EQ(count<PageUserAuth>(), 0u);
}

}  // namespace
