// test-labels: threads
// The login and logout boxes on the widget kit with clicks, the real
// dialogs and users in the kit's ./data/default.db: which user OK logs in,
// refusals, the order of handlers and callbacks against the login
// variables, the logout text, a logout with nobody logged in, names with
// "_L", geometry, the password field and the page manager's factory slots.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "op/AuthMgr.h"
#include "op/UserLoginBox.h"
#include "op/UserLogoutBox.h"
#include "type/TTable.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
using zel::LvEvent;
using zel::constant::SysVar;
using zel::op::AuthMgr;
using zel::op::UserLoginBox;
using zel::op::UserLogoutBox;

namespace {

[[maybe_unused]] const bool kBuiltInFonts = (installBuiltInFonts(), true);

// Centres on the 800 x 480 screen (row 6, panel at 260, 152).
const lv_point_t kLoginOk{260 + 2 + 68, 152 + 154 + 24};
const lv_point_t kLoginCancel{260 + 142 + 68, 152 + 154 + 24};
const lv_point_t kLogoutOk{260 + 10 + 60, 152 + 114 + 25};
const lv_point_t kLogoutCancel{260 + 150 + 60, 152 + 114 + 25};

// The parts of the login box.
class Login : public UserLoginBox {
public:
    explicit Login(const std::string& title = "") : UserLoginBox(kitRuntime(), nullptr, title) {}
    zel::ZELDropdown* users() const { return userDropdown; }
    zel::ZELTextArea* password() const { return passwordArea; }
    zel::ZELPanel* panel() const { return rootPanel; }
};

class Logout : public UserLogoutBox {
public:
    explicit Logout(const std::string& title = "") : UserLogoutBox(kitRuntime(), nullptr, title) {}
    zel::ZELLabel* message() const { return messageLabel; }
};

// What happened, in order; `vars` is the login variables' text at each step.
class Trace : public zel::ZelObject {
public:
    void key(uint16_t k, LvEvent) { note("key" + std::to_string(k)); }
    void note(const std::string& what) {
        log.push_back(what + " uid=" + kitVars()->get(SysVar::UserID)->toStr(0));
    }
    std::vector<std::string> log;
};

class UserBoxes : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        AuthMgr::userLogout();
        for (const zel::op::User& u : AuthMgr::getUserLists()) AuthMgr::delUser(u.uid);
    }
    void TearDown() override {
        AuthMgr::userLogout();
        for (const zel::op::User& u : AuthMgr::getUserLists()) AuthMgr::delUser(u.uid);
        WidgetTest::TearDown();
    }
    // Registers every handler and callback on `box`, tracing into `t`.
    static void wire(zel::IDialog* box, Trace& t, std::weak_ptr<int>* alive) {
        auto sentinel = std::make_shared<int>(0);
        if (alive) *alive = sentinel;
        box->onEventHandler(1, &t, static_cast<zel::LvEventHandler>(&Trace::key))
            ->onEventHandler(0, &t, static_cast<zel::LvEventHandler>(&Trace::key))
            ->onOK([&t] { t.note("ok"); })
            ->onCancel([&t] { t.note("cancel"); })
            ->onOpen([&t] { t.note("open"); })
            ->onDispose([&t, sentinel] { t.note("dispose"); });
    }
    std::string var(const std::string& name) { return kitVars()->get(name)->toStr(0); }
};

}  // namespace

TEST_F(UserBoxes, LoginOkAndItsRefusals) {
    struct Row {
        const char* what;
        bool users;
        const char* password;
        std::string message;            // the message box shown ("" none)
        std::vector<std::string> trace;  // after the click
    };
    const Row rows[] = {
        {"first user in UID text order", true, "pw10", "",
         {"open uid=", "key1 uid=10", "ok uid=10", "dispose uid=10"}},
        {"wrong password", true, "pw2", "_L(\"验证失败\")", {"open uid="}},
        {"no user", false, "pw10", "_L(\"请选择用户！\")", {"open uid="}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.users) {
            ASSERT_EQ(AuthMgr::addUser("2", "bob", "pw2", ""), "2");
            ASSERT_EQ(AuthMgr::addUser("10", "ann", "pw10", ""), "10");
        }
        pages().reset();
        Trace t;
        std::weak_ptr<int> alive;
        auto* box = new Login();
        wire(box, t, &alive);
        box->show();
        EXPECT_EQ(box->getId(), "UserLoginBox");
        box->password()->addText(r.password);
        pointer().click(kLoginOk.x, kLoginOk.y);
        EXPECT_EQ(t.log, r.trace);
        if (r.message.empty()) {
            EXPECT_TRUE(alive.expired());
            EXPECT_EQ(var(SysVar::UserName), "ann");
        } else {
            ASSERT_NE(pages().lastBox(), nullptr);
            EXPECT_EQ(pages().lastBox()->kind, "message");
            EXPECT_EQ(pages().lastBox()->text, r.message);
            EXPECT_FALSE(alive.expired());
            EXPECT_EQ(var(SysVar::UserID), "");
            EXPECT_EQ(var(SysVar::UserGrp), "");
            box->dismiss();
        }
        AuthMgr::userLogout();
        for (const zel::op::User& u : AuthMgr::getUserLists()) AuthMgr::delUser(u.uid);
    }
}

TEST_F(UserBoxes, CancelRunsKeyZeroThenCancelThenDispose) {
    Trace t;
    std::weak_ptr<int> alive;
    auto* box = new Login("t");
    wire(box, t, &alive);
    box->show();
    pointer().click(kLoginCancel.x, kLoginCancel.y);
    EXPECT_EQ(t.log, (std::vector<std::string>{"open uid=", "key0 uid=", "cancel uid=", "dispose uid="}));
    EXPECT_TRUE(alive.expired());
}

TEST_F(UserBoxes, LogoutShowsTheUserAndLogsOutAfterTheCallbacks) {
    ASSERT_EQ(AuthMgr::addUser("7", "carl", "pw7", ""), "7");
    zel::op::User u;
    ASSERT_TRUE(AuthMgr::userAuth("7", "pw7", u));
    Trace t;
    std::weak_ptr<int> alive;
    auto* box = new Logout("title");
    wire(box, t, &alive);
    box->show();
    EXPECT_EQ(box->getId(), "UserLogoutBox");
    EXPECT_EQ(box->message()->getText(), "确认注销用户？\ncarl");
    pointer().click(kLogoutOk.x, kLogoutOk.y);
    EXPECT_EQ(t.log, (std::vector<std::string>{"open uid=7", "key1 uid=7", "ok uid=7", "dispose uid="}));
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(var(SysVar::UserName), "");
}

// Nobody logged in: the box is never displayed; its close comes on the next
// pass of the loop, with the dispose callback only.
TEST_F(UserBoxes, LogoutWithNobodyLoggedInClosesOnTheNextPass) {
    const uint32_t before = lv_obj_get_child_cnt(lv_scr_act());
    Trace t;
    std::weak_ptr<int> alive;
    auto* box = new Logout();
    wire(box, t, &alive);
    box->show();
    EXPECT_FALSE(alive.expired());
    EXPECT_TRUE(lv_obj_has_flag(box->getObj(), LV_OBJ_FLAG_HIDDEN));
    pump();
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(t.log, (std::vector<std::string>{"open uid=", "dispose uid="}));
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before);

    // A dismiss() before that pass closes it at once; the posted close goes
    // with the box.
    Trace t2;
    auto* early = new Logout();
    wire(early, t2, nullptr);
    early->show();
    early->dismiss();
    pump();
    EXPECT_EQ(t2.log, (std::vector<std::string>{"open uid=", "dispose uid="}));
}

TEST_F(UserBoxes, NamesWithTheTranslationMark) {
    ASSERT_EQ(AuthMgr::addUser("1", "_L登录", "pw1", ""), "1");
    ASSERT_EQ(AuthMgr::addUser("2", "plain", "pw2", ""), "2");
    for (const char* lang : {"en_US", "zh_CN"}) {
        SCOPED_TRACE(lang);
        kitVars()->get(SysVar::Language)->set(std::string(lang));
        auto* box = new Login();
        box->show();
        zel::data::TTable* table = box->users()->getData();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->size(), 2);
        EXPECT_EQ(table->getValue(0, 1), std::string(lang) == "en_US" ? "Login" : "登录");
        EXPECT_EQ(table->getValue(1, 1), "plain");
        box->dismiss();
    }
    kitVars()->get(SysVar::Language)->set(std::string("zh_CN"));
}

TEST_F(UserBoxes, GeometryAndThePasswordField) {
    auto* box = new Login();
    box->show();
    lv_obj_t* panel = box->panel()->getObj();
    EXPECT_EQ(lv_obj_get_x(panel), 260);
    EXPECT_EQ(lv_obj_get_y(panel), 152);
    EXPECT_EQ(lv_obj_get_width(panel), 280);
    EXPECT_EQ(lv_obj_get_height(panel), 206);
    zel::ZELTextArea* pw = box->password();
    EXPECT_EQ(pw->getId(), "密码输入框");
    EXPECT_EQ(box->users()->getId(), "用户下拉框");
    EXPECT_TRUE(pw->getPasswordMode());
    EXPECT_EQ(pw->getAcceptedChars(), "0123456789_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    pw->addText("ab-é1");
    EXPECT_EQ(pw->getText(), "ab1");
    box->dismiss();
}
