// test-labels: threads
// The user list page: the users of the default database numbered 1..n with
// their count, paging by 15 or 20 rows by the screen's height, the view
// S_USER_V it makes once, the selection moved within the page, deleting the
// selected user by its stored id with its memberships, and the sub-pages it
// opened going before it does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PagePicture.h"
#include "UserPageSupport.h"
#include "base/ConfirmDialog.h"

using namespace zel_test;

namespace {

class UserList : public UserPageTest {};

// ---- listing and paging by screen height ---------------------------------------

class UserListHeight : public UserPageTest, public ::testing::WithParamInterface<int> {
protected:
    // googletest sets the parameter before it constructs the fixture, so GetParam() can already be
    // used here to give the base its screen height.
    UserListHeight() : UserPageTest(800, GetParam()) {}
};

TEST_P(UserListHeight, CountsNumbersAndPagesTheUsers) {
    const int h = GetParam();
    // The expected page size changes between 600 and 601, the two heights the suite is
    // instantiated with.
    const int pageSize = h < 601 ? 15 : 20;
    // No user, a single one, and 25, which need two pages at either size: 15 + 10 or 20 + 5.
    for (int users : {0, 1, 25}) {
        SCOPED_TRACE("users " + std::to_string(users));
        sql("DELETE FROM S_USER");
        plainUsers(users);
        PageUserInfo* page = openList();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->wMLabel2->getText(), "( " + std::to_string(users) + " )");
        EXPECT_EQ(page->tv_wMSqliteTable2->getPageSize(), pageSize);
        EXPECT_EQ(page->wMSqliteTable2->getPageSize(), pageSize);

        // Page by page, forward past the end and back past the start: the
        // first column numbers the users, never shows their ids (text order:
        // "10" comes before "2").
        const int pages = users == 0 ? 1 : (users + pageSize - 1) / pageSize;
        // One pass more than there are pages. With 25 users there are two pages, and the passes
        // expect index 0, 1 and 1 again: the click that ends the second pass must not leave the
        // last page.
        for (int i = 0; i <= pages; ++i) {
            const int index = std::min(i, pages - 1);
            SCOPED_TRACE("forward " + std::to_string(i));
            EXPECT_EQ(page->tv_wMSqliteTable2->getPageIndex(), index);
            std::vector<std::string> numbers, ids;
            // The numbers run on across pages: the second page of 15 starts at 16 and stops at 25,
            // the number of users, not at 30. With no users the loop adds nothing and the column
            // must be empty.
            for (int r = index * pageSize + 1; r <= std::min(users, (index + 1) * pageSize); ++r)
                numbers.push_back(std::to_string(r));
            EXPECT_EQ(shownColumn(page, 0), numbers);
            click(page->wMButton2);
        }
        // Again one click more than there are pages, so the surplus ones press back on the first
        // page, which must stay at index 0.
        for (int i = 0; i <= pages; ++i) click(page->wMButton1);
        EXPECT_EQ(page->tv_wMSqliteTable2->getPageIndex(), 0);
        if (users == 25) {
            // Ids sort as texts, so "10" follows "1" and user 10 is in row 1 although its number
            // there is 2. Column 3 of the view carries the id that the first column does not show.
            EXPECT_EQ(page->tv_wMSqliteTable2->getValue(1, 3), "10");
            EXPECT_EQ(page->tv_wMSqliteTable2->getValue(1, 1), "USER10");
            EXPECT_EQ(shownColumn(page, 1)[1], "USER10");
        }
        EXPECT_TRUE(manager().close("$PageUserInfo"));
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenHeights, UserListHeight, ::testing::Values(600, 601));

TEST_F(UserList, MakesItsViewOnceAndReadsThroughIt) {
    const std::string views = "SELECT count(*) FROM sqlite_master WHERE type = 'view' AND name = 'S_USER_V'";
    // Nothing has made the view yet, so the count of 1 after opening comes from the page.
    EXPECT_EQ(file(views), "0\n");
    plainUsers(2);
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(file(views), "1\n");
    EXPECT_EQ(file("SELECT UID, UNAME, id FROM S_USER_V ORDER BY UID"), "1|USER1|1\n2|USER2|2\n");
    EXPECT_TRUE(manager().close("$PageUserInfo"));

    // Opened again: the same view, which follows the table.
    sql("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('0','ZERO','','')");
    page = openList();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(file(views), "1\n");
    // Id "0" sorts ahead of "1", so ZERO comes first while the numbering still starts at 1. A
    // column showing ids would read 0, 1, 2.
    EXPECT_EQ(shownColumn(page, 1), (std::vector<std::string>{"ZERO", "USER1", "USER2"}));
    EXPECT_EQ(shownColumn(page, 0), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(UserList, AUserAddedWithAGroupShowsItsGroup) {
    sql("INSERT INTO S_GRP(GID, GNAME) VALUES('3','operators'), ('4','admins')");
    ASSERT_EQ(zel::op::AuthMgr::addUser("", "ann", pw("ann-pass-7"), "3"), "1");
    // A text that is not a user id, so the wait below ends on any answer, an empty one included,
    // and the check after it then judges the answer.
    std::string added = "(waiting)";
    auto ticket = zel::op::AuthMgr::addUserAsync("", "bob", pw("bob-pass-7"), "4",
                                                 [&](const std::string& uid) { added = uid; });
    // The callback writes to `added` by reference, so it has to be answered while this test runs.
    // Waiting here also fixes the order of the ids: bob has "2" before cy is added and gets "3".
    ASSERT_TRUE(settle([&] { return added != "(waiting)"; }));
    ASSERT_EQ(added, "2");
    ASSERT_EQ(zel::op::AuthMgr::addUser("", "cy", pw("cy-pass-7"), ""), "3");
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shownColumn(page, 1), (std::vector<std::string>{"ann", "bob", "cy"}));
    EXPECT_EQ(shownColumn(page, 2), (std::vector<std::string>{"operators", "admins", ""}));
    pagePicture("user_list_new_members");
}

// ---- the selection ---------------------------------------------------------------

TEST_F(UserList, AnEmptyListAsksForASelectionAndSelectsNothing) {
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    // Delete, edit and rights all need a selected user. Each must answer with the message alone,
    // opening neither a confirmation nor a sub-page.
    for (zel::ZELButton* b : {page->wMButton4, page->wMButton6, page->wMButton7}) {
        click(b);
        EXPECT_EQ(messages(), std::vector<std::string>{"请选择用户！"});
        EXPECT_EQ(topmost<zel::ConfirmDialog>(), nullptr);
        EXPECT_TRUE(page->subPages().empty());
        EXPECT_EQ(page->getLastFocused(), b);
        // Clears the box so that the next button's check finds exactly one message.
        dismissMessages();
    }
    for (zel::ZELButton* b : {page->wMButton8, page->wMButton9}) {
        click(b);
        EXPECT_EQ(page->tv_wMSqliteTable2->getSelectedIndex(), -1);
    }
}

TEST_F(UserList, UpAndDownStayOnThePage) {
    // Two more users than fit on the page, so row 14 is the last of the page but not of the list.
    // Down on it could move on to the second page, and must not.
    plainUsers(17);  // 15 rows on the first page
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    zel::data::TTableView* view = page->tv_wMSqliteTable2;
    struct Step {
        const char* what;
        int before;  // the selection before the press (-1 none)
        bool up;
        int after;
    } const steps[] = {
        {"up with nothing selected", -1, true, 0},     {"down with nothing selected", -1, false, 0},
        {"up on the first row", 0, true, 0},           {"down", 0, false, 1},
        {"up", 5, true, 4},                             {"down on the last row", 14, false, 14},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Each step sets its own starting selection, so the steps do not depend on one another.
        view->setSelectedIndex(s.before, nullptr);
        click(s.up ? page->wMButton8 : page->wMButton9);
        EXPECT_EQ(view->getSelectedIndex(), s.after);
        EXPECT_EQ(page->wMSqliteTable2->getSelectedRow(), s.after) << "the table highlights it";
        EXPECT_EQ(view->getPageIndex(), 0);
    }

    // A tap selects as well; the page that shrank under a selection asks
    // for one again.
    tapUser(page, "USER11");
    // Row 14 is the last of a full page, and will be beyond the end once only five users are left.
    view->setSelectedIndex(14, nullptr);
    // Ids are texts, hence the cast: compared as texts, "10" sorts before "5" and user 10 would
    // stay. Of the 17 users, 1 to 5 remain.
    sqlite3(kDb, "DELETE FROM S_USER WHERE CAST(UID AS INTEGER) > 5");
    // The rows were removed behind the page's back, so the view has to read them again before its
    // size drops to 5.
    view->drawData(true);
    ASSERT_EQ(view->size(), 5);
    click(page->wMButton6);
    EXPECT_EQ(messages(), std::vector<std::string>{"请选择用户！"});
    EXPECT_TRUE(page->subPages().empty());
}

// ---- deleting ----------------------------------------------------------------------

TEST_F(UserList, DeletesTheSelectedUserByIdWithItsMemberships) {
    sql("INSERT INTO S_GRP(GID, GNAME) VALUES('1', 'ops')");
    // One name holds a single quote and another a double quote, so a delete that put the name into
    // its SQL text unescaped could fail or hit the wrong row.
    sql("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('1','ann','','ops'),('2','o''neil','','ops'),"
        "('3','say\"hi','',''),('4','zed','','')");
    sql("INSERT INTO S_GRP_USERS(GID, UID) VALUES('1','1'),('1','2')");
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);

    struct Case {
        const char* name;
        // The cases share one open page and build on each other: Cancel on o'neil must leave all
        // four users, so that OK on the same user has something to delete.
        bool ok;
        const char* users;     // left in S_USER, by UID
        const char* members;   // left in S_GRP_USERS
        const char* count;
    } const cases[] = {
        {"o'neil", false, "1|ann\n2|o'neil\n3|say\"hi\n4|zed\n", "1|1\n1|2\n", "( 4 )"},
        {"o'neil", true, "1|ann\n3|say\"hi\n4|zed\n", "1|1\n", "( 3 )"},
        {"say\"hi", true, "1|ann\n4|zed\n", "1|1\n", "( 2 )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.ok ? " OK" : " Cancel"));
        // Looked up by name each time because rows move up after a delete: say"hi is in row 2 at
        // first and in row 1 once o'neil is gone.
        page->tv_wMSqliteTable2->setSelectedIndex(rowOf(page, c.name), nullptr);
        click(page->wMButton4);
        EXPECT_EQ(dialogText(topmost<zel::ConfirmDialog>()), "确认删除用户?");
        ASSERT_TRUE(answerTopDialog(c.ok));
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(file("SELECT UID, UNAME FROM S_USER ORDER BY UID"), c.users);
        // Only the deleted user's membership may go. Ann belongs to the same group, and her row
        // "1|1" has to last through all the cases.
        EXPECT_EQ(file("SELECT GID, UID FROM S_GRP_USERS ORDER BY UID"), c.members);
        EXPECT_EQ(page->wMLabel2->getText(), c.count);
        // The rows left are numbered again.
        std::vector<std::string> numbers;
        for (int i = 1; i <= page->tv_wMSqliteTable2->size(); ++i) numbers.push_back(std::to_string(i));
        EXPECT_EQ(shownColumn(page, 0), numbers);
    }
    EXPECT_EQ(shownColumn(page, 1), (std::vector<std::string>{"ann", "zed"}));
}

TEST_F(UserList, AUserGoneBeforeOkIsReportedNotDeleted) {
    plainUsers(3);
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    // Row 1 is USER2 with id 2, the user removed below while the confirmation is still open.
    page->tv_wMSqliteTable2->setSelectedIndex(1, nullptr);
    click(page->wMButton4);
    ASSERT_NE(topmost<zel::ConfirmDialog>(), nullptr);
    // Another connection deletes the user meanwhile.
    EXPECT_EQ(file("DELETE FROM S_USER WHERE UID = '2'; SELECT changes()"), "1\n");
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"删除失败"});
    EXPECT_EQ(page->wMLabel2->getText(), "( 2 )") << "read again all the same";
    EXPECT_EQ(shownColumn(page, 1), (std::vector<std::string>{"USER1", "USER3"}));
}

// ---- the sub-pages go before the list -------------------------------------------------

TEST_F(UserList, ClosedUnderAnOpenSubPageTheSubPageGoesFirst) {
    plainUsers(2);
    struct Case {
        const char* what;
        // A pointer to member, since every pass opens a new list page and the button must be taken
        // from that one.
        zel::ZELButton* PageUserInfo::*button;
        bool withBox;  // the sub-page shows a message of its own
    } const cases[] = {
        {"add", &PageUserInfo::wMButton3, false},
        {"add with a message up", &PageUserInfo::wMButton3, true},
        {"edit", &PageUserInfo::wMButton6, false},
        {"rights", &PageUserInfo::wMButton7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageUserInfo* page = openList();
        ASSERT_NE(page, nullptr);
        // Edit and rights would ask for a selection without this; the add cases do not depend on
        // it.
        page->tv_wMSqliteTable2->setSelectedIndex(0, nullptr);
        click(page->*c.button);
        ASSERT_EQ(page->subPages().size(), 1u);
        EXPECT_EQ(count<PageUserAdd>() + count<PageUserAuth>(), 1u);
        // Null for the rights page, which skips the owner and message checks meant for the add and
        // edit page.
        if (auto* add = dynamic_cast<PageUserAdd*>(page->subPages()[0])) {
            EXPECT_EQ(add->owner(), page);
            if (c.withBox) {
                click(add->wMButton1);  // no name in add mode
                EXPECT_EQ(messages(), std::vector<std::string>{"用户名不能为空！"});
            }
        }
        // Closes the list with its sub-page, and in one case that sub-page's message box, still
        // open. None of them may be left afterwards.
        EXPECT_TRUE(manager().close("$PageUserInfo"));
        // Closed pages are freed in a pass of the main loop, so they are counted only after one.
        pump();
        EXPECT_EQ(count<PageUserAdd>() + count<PageUserAuth>(), 0u);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(currentId(), "Home");
    }

    // A sub-page that closes itself lets go of the list.
    PageUserInfo* page = openList();
    ASSERT_NE(page, nullptr);
    click(page->wMButton3);
    ASSERT_EQ(page->subPages().size(), 1u);
    // The sub-page's own button closes it here, not the list. The list stays open and must drop
    // its entry, or it would keep a pointer to a page that is gone.
    click(dynamic_cast<PageUserAdd*>(page->subPages()[0])->wMButton2);
    EXPECT_TRUE(page->subPages().empty());
    EXPECT_EQ(count<PageUserAdd>(), 0u);
}

}  // namespace
