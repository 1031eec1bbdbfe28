// test-labels: threads
// The user edit sub-page: a user added with a hashed password through the
// keys, the refusals that keep the page and its entries, the characters the
// fields take, and in edit mode the password set without the old one only
// while the page asks for it, a refused change keeping the page. No
// password reaches the output or the operation log (the fixture checks).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "UserPageSupport.h"
#include "util/KVUtil.h"

using namespace zel_test;
using zel::op::AuthMgr;

namespace {

class UserAdd : public UserPageTest {
protected:
    // The list with PageUserAdd opened by `button` over the selected row.
    PageUserAdd* openAdd(PageUserInfo*& list, zel::ZELButton* PageUserInfo::*button, int row = -1) {
        list = openList();
        if (!list) return nullptr;
        if (row >= 0) list->tv_wMSqliteTable2->setSelectedIndex(row, nullptr);
        click(list->*button);
        auto* add = topmost<PageUserAdd>();
        EXPECT_NE(add, nullptr);
        return add;
    }
    static std::vector<std::string> entries(PageUserAdd* add) {
        return {add->wMText1->getText(), add->wMText2->getText(), add->wMText3->getText()};
    }
    bool login(const std::string& uid, const std::string& password) {
        zel::op::User u;
        return AuthMgr::userAuth(uid, password, u);
    }
    static bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }
};

TEST_F(UserAdd, AddsAUserWithAHashedPassword) {
    PageUserInfo* list = nullptr;
    PageUserAdd* add = openAdd(list, &PageUserInfo::wMButton3);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEdit());
    EXPECT_EQ(add->wMText1->getImeMode(), 1);
    EXPECT_EQ(add->wMText2->getImeMode(), 2);
    EXPECT_TRUE(add->wMText2->getPasswordMode());
    EXPECT_TRUE(add->wMText3->getPasswordMode());
    type(add->wMText1, "OP7");
    type(add->wMText2, pw("4711"));
    // The last entry is still open when OK is tapped.
    type(add->wMText3, pw("4711"), false);
    click(add->wMButton1);

    ASSERT_TRUE(settle([&] { return count<PageUserAdd>() == 0u; }));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(list->wMLabel2->getText(), "( 1 )");
    EXPECT_EQ(shownColumn(list, 1), std::vector<std::string>{"OP7"});
    EXPECT_EQ(file("SELECT UID, UNAME, substr(PWD, 1, 3), instr(PWD, '4711') FROM S_USER"), "1|OP7|$y$|0\n");
    EXPECT_TRUE(login("1", "4711"));
}

TEST_F(UserAdd, RefusalsKeepThePageAndItsEntries) {
    sql("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) VALUES('5','ANN','','')");
    struct Case {
        const char* what;
        const char* name;
        const char* password;
        const char* confirmation;
        const char* message;
        zel::ZELTextArea* PageUserAdd::*focused;
    } const cases[] = {
        {"no name", "", "90817", "90817", "用户名不能为空！", &PageUserAdd::wMText1},
        {"passwords differ", "BOB", "90817", "90818", "密码不一致！", &PageUserAdd::wMText2},
        {"name taken", "ANN", "90817", "90817", "用户名已存在", &PageUserAdd::wMText1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageUserInfo* list = nullptr;
        PageUserAdd* add = openAdd(list, &PageUserInfo::wMButton3);
        ASSERT_NE(add, nullptr);
        if (*c.name) type(add->wMText1, c.name);
        type(add->wMText2, pw(c.password));
        type(add->wMText3, pw(c.confirmation));
        click(add->wMButton1);
        ASSERT_TRUE(settle([&] { return !add->isChecking(); }));
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(add->getLastFocused(), add->*c.focused);
        ASSERT_EQ(topmost<PageUserAdd>(), add) << "the page stays";
        EXPECT_EQ(entries(add), (std::vector<std::string>{c.name, c.password, c.confirmation}));
        EXPECT_EQ(file("SELECT UID, UNAME FROM S_USER"), "5|ANN\n");
        dismissMessages();
        click(add->wMButton2);
        EXPECT_EQ(count<PageUserAdd>(), 0u);
        EXPECT_TRUE(manager().close("$PageUserInfo"));
    }
}

TEST_F(UserAdd, TheFieldsTakeOnlyLettersDigitsAndUnderscores) {
    PageUserInfo* list = nullptr;
    PageUserAdd* add = openAdd(list, &PageUserInfo::wMButton3);
    ASSERT_NE(add, nullptr);
    for (zel::ZELTextArea* f : {add->wMText1, add->wMText2, add->wMText3}) {
        EXPECT_EQ(f->getAcceptedChars(), PageUserAdd::kAcceptedChars);
        // "-" has a key; a keypad sends "é" and "_".
        type(f, "1-2");
        lv_group_t* g = lv_group_create();
        lv_group_add_obj(g, f->getObj());
        lv_group_focus_obj(f->getObj());
        zel::lvkit::FakeKeypad& kp = keypad();
        lv_indev_set_group(kp.indev(), g);
        kp.key(0xA9C3);  // "é", its UTF-8 bytes packed first byte lowest
        kp.key('_');
        lv_indev_set_group(kp.indev(), nullptr);
        EXPECT_EQ(f->getText(), "12_");
    }
}

TEST_F(UserAdd, EditSetsThePasswordWithoutTheOldOneOnlyFromThePage) {
    ASSERT_EQ(AuthMgr::addUser("", "BOB", pw("1111"), ""), "1");
    PageUserInfo* list = nullptr;
    PageUserAdd* edit = openAdd(list, &PageUserInfo::wMButton6, 0);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isEdit());
    EXPECT_EQ(edit->wMText1->getText(), "BOB");
    EXPECT_TRUE(lv_obj_has_state(edit->wMText1->getObj(), LV_STATE_DISABLED));
    type(edit->wMText2, pw("2222"));
    type(edit->wMText3, pw("2222"));
    click(edit->wMButton1);
    ASSERT_TRUE(settle([&] { return count<PageUserAdd>() == 0u; }));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(login("1", "2222"));
    EXPECT_FALSE(login("1", "1111"));
    // The page held the right for its one call only.
    EXPECT_FALSE(AuthMgr::changePwd("BOB", "", pw("3333"), "3333"));
    EXPECT_TRUE(login("1", "2222"));

    // A user deleted meanwhile: the change is refused and the page stays.
    list->tv_wMSqliteTable2->setSelectedIndex(0, nullptr);
    click(list->wMButton6);
    edit = topmost<PageUserAdd>();
    ASSERT_NE(edit, nullptr);
    type(edit->wMText2, pw("4444"));
    type(edit->wMText3, "4444");
    EXPECT_EQ(file("DELETE FROM S_USER; SELECT changes()"), "1\n");
    click(edit->wMButton1);
    ASSERT_TRUE(settle([&] { return !edit->isChecking(); }));
    EXPECT_EQ(messages(), std::vector<std::string>{"修改失败"});
    ASSERT_EQ(topmost<PageUserAdd>(), edit);
    EXPECT_EQ(edit->getLastFocused(), edit->wMText2);
}

// The new password is hashed off the loop, when a user is added as when a
// password is changed: until the answer OK and the fields are greyed and a
// second OK starts nothing; the answer comes through the loop. A page closed
// meanwhile drops it: nothing is stored.
TEST_F(UserAdd, HashesOffTheLoopAndAClosedPageDropsTheAnswer) {
    ASSERT_EQ(AuthMgr::addUser("", "BOB", pw("1111"), ""), "1");
    for (const bool adding : {false, true}) {
        for (const bool closeFirst : {false, true}) {
            SCOPED_TRACE(std::string(adding ? "add" : "edit") + (closeFirst ? ", closed meanwhile" : ", answered"));
            PageUserInfo* list = nullptr;
            PageUserAdd* page =
                adding ? openAdd(list, &PageUserInfo::wMButton3) : openAdd(list, &PageUserInfo::wMButton6, 0);
            ASSERT_NE(page, nullptr);
            if (adding) type(page->wMText1, "CAROL");
            type(page->wMText2, pw("5555"));
            type(page->wMText3, "5555");
            // Called, not clicked: a click pumps the loop, and the answer must
            // not arrive before the page is looked at.
            page->wMButton1_clk_cb(0, zel::LvEvent{});
            ASSERT_TRUE(page->isChecking());
            for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(page->wMButton1), static_cast<zel::ZELWidget*>(page->wMText1),
                                      static_cast<zel::ZELWidget*>(page->wMText2), static_cast<zel::ZELWidget*>(page->wMText3)})
                EXPECT_TRUE(disabled(w));
            page->wMButton1_clk_cb(0, zel::LvEvent{});
            const char* uid = adding ? "2" : "1";
            if (closeFirst) {
                page->wMButton2_clk_cb(0, zel::LvEvent{});
                EXPECT_EQ(count<PageUserAdd>(), 0u);
                // The worker takes jobs in order: once a later one is
                // answered, the dropped one has been through the loop too.
                bool later = false;
                bool answered = false;
                AuthMgr::changePwdAsync("NOBODY", "x", "y", "y", [&](bool ok) {
                    later = ok;
                    answered = true;
                });
                ASSERT_TRUE(settle([&] { return answered; }));
                EXPECT_FALSE(later);
                EXPECT_TRUE(messages().empty());
                if (adding)
                    EXPECT_EQ(file("SELECT COUNT(*) FROM S_USER WHERE UNAME = 'CAROL'"), "0\n");
                else
                    EXPECT_TRUE(login(uid, "1111")) << "the closed page's change was dropped";
            } else {
                ASSERT_TRUE(settle([&] { return count<PageUserAdd>() == 0u; }));
                EXPECT_TRUE(messages().empty());
                EXPECT_TRUE(login(uid, "5555"));
                if (adding)
                    ASSERT_TRUE(AuthMgr::delUser(uid));
                else
                    ASSERT_TRUE(AuthMgr::changePwd("BOB", "5555", "1111", "1111"));
            }
            EXPECT_TRUE(manager().close("$PageUserInfo"));
        }
    }
}

}  // namespace
