// test-labels: threads
// test-process: fonts
// The login and logout boxes on the widget kit with clicks, the real
// dialogs and users in the kit's ./data/default.db: which user OK logs in,
// refusals, the order of handlers and callbacks against the login
// variables, the logout text, a logout with nobody logged in, names with
// "_L", geometry, the password field and the page manager's factory slots;
// the user-interface loop during a slow password check.
#include <crypt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/internal/PageLife.h"
#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "support/TestSupport.h"
#include "op/AuthMgr.h"
#include "op/UserLoginBox.h"
#include "op/UserLogoutBox.h"
#include "type/TTable.h"
#include "zel_board_input.h"
#include "widgets/InternalUtil.h"
#include "widgets/ENCODER.h"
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
    zel::ZELButton* ok() const { return okButton; }
};

// Runs the user-interface loop until `answered` holds (bounded): the login
// box's answer arrives from the hash worker through the loop.
bool settle(const std::function<bool()>& answered) {
    return zel_test::waitFor([&] {
        pump();
        return answered();
    }, std::chrono::seconds(60));
}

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
    explicit UserBoxes(lv_coord_t w = 800, lv_coord_t h = 480) : WidgetTest(w, h) {}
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
        ASSERT_TRUE(settle([&] { return alive.expired() || pages().lastBox() != nullptr; }));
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
    // Written by the design tool: the user store itself takes only plain
    // names.
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("INSERT INTO S_USER(UID, UNAME, PWD) VALUES('1', '_L登录', 'pw1')"));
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
    // Passwords are mostly letters: the letter keyboard, not the number pad.
    EXPECT_EQ(pw->getImeMode(), 0);
    pw->addText("ab-é1");
    EXPECT_EQ(pw->getText(), "ab1");
    box->dismiss();
}

TEST_F(UserBoxes, PartsAtRowSix) {
    struct Part {
        int x, y, w, h;
    };
    auto* login = new Login();
    login->show();
    const Part loginParts[] = {{2, 2, 276, 47},   {2, 51, 112, 51},   {116, 58, 148, 46}, {2, 114, 112, 36},
                               {116, 114, 148, 36}, {2, 154, 136, 49}, {142, 154, 136, 49}};
    auto* logout = new Logout();
    ASSERT_EQ(AuthMgr::addUser("5", "eve", "pw5", ""), "5");
    zel::op::User u;
    ASSERT_TRUE(AuthMgr::userAuth("5", "pw5", u));
    logout->show();
    const Part logoutParts[] = {{5, 15, 270, 99}, {10, 114, 120, 50}, {150, 114, 120, 50}};
    struct Box {
        zel::DialogBoxBase* box;
        const Part* parts;
        size_t n;
    };
    for (const Box& b : {Box{login, loginParts, 7}, Box{logout, logoutParts, 3}}) {
        SCOPED_TRACE(b.box->getId());
        zel::ZELWidget* root = b.box->getRootWidget();
        ASSERT_EQ(root->getChildCnt(), b.n);
        for (size_t i = 0; i < b.n; ++i) {
            SCOPED_TRACE(i);
            lv_obj_t* o = root->getChildWidget(static_cast<int>(i))->getObj();
            EXPECT_EQ(lv_obj_get_x(o), b.parts[i].x);
            EXPECT_EQ(lv_obj_get_y(o), b.parts[i].y);
            EXPECT_EQ(lv_obj_get_width(o), b.parts[i].w);
            EXPECT_EQ(lv_obj_get_height(o), b.parts[i].h);
        }
        EXPECT_EQ(root->getChildWidget(static_cast<int>(b.n) - 2)->getId(), "确定按钮");
        EXPECT_EQ(root->getChildWidget(static_cast<int>(b.n) - 1)->getId(), "取消按钮");
    }
    // The user name's caption takes one line in either language, left of
    // the list.
    lv_obj_t* caption = login->getRootWidget()->getChildWidget(1)->getObj();
    const lv_font_t* font = lv_obj_get_style_text_font(caption, LV_PART_MAIN);
    ASSERT_NE(font, nullptr);
    for (const char* text : {"用户名", "Username"}) {
        lv_point_t size;
        lv_txt_get_size(&size, text, font, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
        EXPECT_LE(size.x, lv_obj_get_content_width(caption)) << text;
    }
    login->dismiss();
    logout->dismiss();
}

// A widget that opened the login box goes first: the box is dismissed and
// nothing answers into the widget.
TEST_F(UserBoxes, AWidgetDeletedWhileItsLoginBoxIsOpen) {
    ASSERT_EQ(AuthMgr::addUser("3", "dan", "pw3", ""), "3");
    const uint32_t before = lv_obj_get_child_cnt(lv_scr_act());
    Trace t;
    auto* w = new TestWidget(nullptr, "asks");
    auto* box = new Login();
    box->onEventHandler(1, &t, static_cast<zel::LvEventHandler>(&Trace::key))->onOK([&t] { t.note("ok"); });
    w->holdBox(box);
    box->show();
    delete w;
    pump();  // the main loop's pass frees the box
    EXPECT_EQ(lv_obj_get_child_cnt(lv_scr_act()), before);
    pointer().click(kLoginOk.x, kLoginOk.y);
    pump();
    EXPECT_TRUE(t.log.empty());
}

namespace {
class UserBoxFocus : public UserBoxes {
protected:
    UserBoxFocus() : UserBoxes(0, 0) {}
    void SetUp() override {
        UserBoxes::SetUp();
        zel_simboard_init(800, 480, 0);
        zel::util::ENCODER::enabled = true;
    }
    void TearDown() override {
        zel::util::ENCODER::enabled = false;
        kit().dropDevices();
        zel_simboard_deinit();
        UserBoxes::TearDown();
    }
};

std::vector<lv_obj_t*> groupObjects() {
    std::vector<lv_obj_t*> out;
    lv_group_t* g = get_global_group();
    for (uint32_t i = 1; g && i <= lv_group_get_obj_count(g); ++i) out.push_back(lv_group_get_obj(g, i));
    return out;
}
}  // namespace

TEST_F(UserBoxFocus, TheEncoderGroupHoldsTheBoxsControls) {
    auto* login = new Login();
    login->show();
    zel::ZELWidget* root = login->getRootWidget();
    EXPECT_EQ(groupObjects(),
              (std::vector<lv_obj_t*>{root->getChildWidget(2)->getObj(), root->getChildWidget(4)->getObj(),
                                      root->getChildWidget(5)->getObj(), root->getChildWidget(6)->getObj()}));
    EXPECT_EQ(zel::util::ENCODER::getFocused(), root->getChildWidget(2));
    login->dismiss();

    ASSERT_EQ(AuthMgr::addUser("4", "fay", "pw4", ""), "4");
    zel::op::User u;
    ASSERT_TRUE(AuthMgr::userAuth("4", "pw4", u));
    auto* logout = new Logout();
    logout->show();
    root = logout->getRootWidget();
    EXPECT_EQ(groupObjects(),
              (std::vector<lv_obj_t*>{root->getChildWidget(1)->getObj(), root->getChildWidget(2)->getObj()}));
    EXPECT_EQ(zel::util::ENCODER::getFocused(), root->getChildWidget(1));
    logout->dismiss();
}

namespace {
// The kit's page manager, but its login boxes are real ones.
class RealLogins : public RecPageManager {
public:
    zel::IDialog* getLoginBox(const std::string& title) override {
        return new UserLoginBox(kitRuntime(), nullptr, title);
    }
};

class Clicks : public zel::ZelObject {
public:
    void on(uint16_t, LvEvent) { ++count; }
    int count = 0;
};
}  // namespace

// A button that needs a login asks the real login box; the user is picked,
// the password typed and OK clicked: the authority helper authorizes the
// button and its held click replays. A user outside its groups is told
// "用户无权限！" instead.
TEST_F(UserBoxes, AGuardedButtonReplaysAfterTheLoginBox) {
    const std::string ops = AuthMgr::addGroup("ops");
    ASSERT_FALSE(ops.empty());
    ASSERT_EQ(AuthMgr::addUser("1", "ann", "pw1", ops), "1");
    ASSERT_EQ(AuthMgr::addUser("2", "bob", "pw2", ""), "2");
    RealLogins pm;
    usePageManager(&pm);
    struct Row {
        int row;
        const char* password;
        int clicks;
        const char* message;
    };
    for (const Row& r : {Row{0, "pw1", 1, nullptr}, Row{1, "pw2", 0, "_L(\"用户无权限！\")"}}) {
        SCOPED_TRACE(r.password);
        AuthMgr::userLogout();
        pm.reset();
        zel::ZELButton b(kitRuntime(), nullptr, "guarded", 0);
        b.setMainArg(10, 10, 100, 40, false);
        b.setAuth(true, ops);
        Clicks clicks;
        b.onEventHandler(LV_EVENT_CLICKED, &clicks, static_cast<zel::LvEventHandler>(&Clicks::on));
        pointer().click(60, 30);
        EXPECT_EQ(clicks.count, 0);
        UserLoginBox* login = nullptr;
        lv_obj_t* screen = lv_scr_act();
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(screen); ++i)
            if (auto* l = dynamic_cast<UserLoginBox*>(zel::util::InternalUtil::findWidget(
                    static_cast<void*>(lv_obj_get_child(screen, static_cast<int32_t>(i))))))
                login = l;
        ASSERT_NE(login, nullptr);
        zel::ZELWidget* root = login->getRootWidget();
        static_cast<zel::ZELDropdown*>(root->getChildWidget(2))->setSelected(r.row, true);
        static_cast<zel::ZELTextArea*>(root->getChildWidget(4))->addText(r.password);
        pointer().click(kLoginOk.x, kLoginOk.y);
        ASSERT_TRUE(settle([&] { return clicks.count > 0 || pm.lastBox() != nullptr; }));
        EXPECT_EQ(clicks.count, r.clicks);
        if (r.message) {
            ASSERT_NE(pm.lastBox(), nullptr);
            EXPECT_EQ(pm.lastBox()->text, r.message);
        } else {
            EXPECT_TRUE(pm.boxes.empty());
        }
    }
}

TEST_F(UserBoxes, LogoutCancelKeepsTheUser) {
    ASSERT_EQ(AuthMgr::addUser("8", "gus", "pw8", ""), "8");
    zel::op::User u;
    ASSERT_TRUE(AuthMgr::userAuth("8", "pw8", u));
    Trace t;
    std::weak_ptr<int> alive;
    auto* box = new Logout();
    wire(box, t, &alive);
    box->show();
    pointer().click(kLogoutCancel.x, kLogoutCancel.y);
    EXPECT_EQ(t.log, (std::vector<std::string>{"open uid=8", "key0 uid=8", "cancel uid=8", "dispose uid=8"}));
    EXPECT_TRUE(alive.expired());
}

namespace {
// Stores `password` for `uid` hashed at a cost well above the default, so
// that checking it takes a good part of a second or more.
void slowPassword(const std::string& uid, const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    ASSERT_NE(crypt_gensalt_rn("$y$", 6, nullptr, 0, salt, sizeof salt), nullptr);
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hash = crypt_r(password.c_str(), salt, data.get());
    ASSERT_NE(hash, nullptr);
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("UPDATE S_USER SET PWD = '" + std::string(hash) + "' WHERE UID = '" + uid + "'"));
}

bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(static_cast<lv_obj_t*>(w->getObj()), LV_STATE_DISABLED); }
}  // namespace

// While the slow check runs the loop keeps running: its tasks and the layer's
// timers run, OK and the password field are greyed, a second OK (clicked or
// called) starts nothing; the answer then arrives once, through the loop.
TEST_F(UserBoxes, TheLoopRunsDuringASlowCheck) {
    ASSERT_EQ(AuthMgr::addUser("5", "eve", "pw5", ""), "5");
    struct Row {
        const char* password;
        std::vector<std::string> trace;
        const char* message;
    };
    const Row rows[] = {
        {"pw5", {"open uid=", "key1 uid=5", "ok uid=5", "dispose uid=5"}, nullptr},
        {"pw6", {"open uid="}, "_L(\"验证失败\")"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.password);
        slowPassword("5", "pw5");
        AuthMgr::userLogout();
        pages().reset();
        Trace t;
        std::weak_ptr<int> alive;
        auto* box = new Login();
        wire(box, t, &alive);
        box->show();
        box->password()->addText(r.password);
        pointer().click(kLoginOk.x, kLoginOk.y);
        ASSERT_FALSE(alive.expired());
        EXPECT_TRUE(disabled(box->ok()));
        EXPECT_TRUE(disabled(box->password()));
        pointer().click(kLoginOk.x, kLoginOk.y);
        box->onbtnOKClicked(0xF0, LvEvent{});
        // A task posted now and a layer timer both run before the answer.
        int tasks = 0, ticks = 0;
        std::vector<std::string> seenByTask;
        zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, [&] {
            ++tasks;
            seenByTask = t.log;
        }));
        lv_timer_t* timer = lv_timer_create([](lv_timer_t* tm) { ++*static_cast<int*>(tm->user_data); }, 0, &ticks);
        pump();
        EXPECT_EQ(tasks, 1);
        EXPECT_GE(ticks, 1);
        EXPECT_EQ(seenByTask, std::vector<std::string>{"open uid="});
        ASSERT_TRUE(settle([&] { return alive.expired() || pages().lastBox() != nullptr; }));
        lv_timer_del(timer);
        for (int i = 0; i < 3; ++i) pump();
        EXPECT_EQ(t.log, r.trace);
        if (r.message) {
            ASSERT_EQ(pages().boxes.size(), 1u);
            EXPECT_EQ(pages().lastBox()->text, r.message);
            EXPECT_FALSE(disabled(box->ok()));
            EXPECT_FALSE(disabled(box->password()));
            box->dismiss();
        }
    }
}

// The password shows as bullets only, whether typed on a keypad or added
// by code: as it is typed, while the box checks it (the field greyed) and
// after the refusal, with the layer's timers run in between.
TEST_F(UserBoxes, ThePasswordStaysMaskedWhileItIsChecked) {
    ASSERT_EQ(AuthMgr::addUser("5", "eve", "pw5", ""), "5");
    slowPassword("5", "pw5");
    const std::string masked = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
    for (bool byKeypad : {true, false}) {
        SCOPED_TRACE(byKeypad ? "typed on a keypad" : "added by code");
        pages().reset();
        auto* box = new Login();
        box->show();
        zel::ZELTextArea* pw = box->password();
        const auto drawn = [pw] { return std::string(lv_label_get_text(lv_textarea_get_label(pw->getObj()))); };
        if (byKeypad) {
            lv_group_t* g = lv_group_create();
            lv_group_add_obj(g, pw->getObj());
            lv_group_focus_obj(pw->getObj());
            for (char c : std::string("pw6")) keypad(g).key(static_cast<uint32_t>(c));
        } else {
            pw->addText("pw6");
        }
        ASSERT_EQ(pw->getText(), "pw6");
        EXPECT_EQ(drawn(), masked) << "as it is typed";
        pointer().click(kLoginOk.x, kLoginOk.y);
        ASSERT_TRUE(disabled(pw)) << "the check runs";
        EXPECT_TRUE(pw->getPasswordMode());
        EXPECT_EQ(drawn(), masked) << "while it is checked";
        ASSERT_TRUE(settle([&] { return pages().lastBox() != nullptr; }));
        EXPECT_FALSE(disabled(pw));
        EXPECT_EQ(drawn(), masked) << "after the refusal";
        box->dismiss();
    }
}

// A box closed (Cancel, dismissed) while its check runs drops the answer:
// nobody is logged in and no handler of the closed box runs.
TEST_F(UserBoxes, ABoxClosedDuringTheCheckDropsTheAnswer) {
    ASSERT_EQ(AuthMgr::addUser("5", "eve", "pw5", ""), "5");
    slowPassword("5", "pw5");
    for (bool byCancel : {true, false}) {
        SCOPED_TRACE(byCancel ? "cancel" : "dismiss");
        pages().reset();
        Trace t;
        std::weak_ptr<int> alive;
        auto* box = new Login();
        wire(box, t, &alive);
        box->show();
        box->password()->addText("pw5");
        pointer().click(kLoginOk.x, kLoginOk.y);
        ASSERT_FALSE(alive.expired());
        if (byCancel)
            box->onbtnCancelClicked(0xF1, LvEvent{});
        else
            box->dismiss();
        zel::base::internal::PageLife::sweep();  // the main loop's pass frees it
        EXPECT_TRUE(alive.expired());
        // The worker takes checks in order: a later check's answer comes
        // after the dropped one had its chance.
        bool later = false;
        auto ticket = AuthMgr::userAuthAsync("5", "wrong", [&](bool, const zel::op::User&) { later = true; });
        ASSERT_TRUE(settle([&] { return later; }));
        pump();
        EXPECT_EQ(t.log, (byCancel ? std::vector<std::string>{"open uid=", "key0 uid=", "cancel uid=", "dispose uid="}
                                   : std::vector<std::string>{"open uid=", "dispose uid="}));
        EXPECT_EQ(var(SysVar::UserID), "");
        EXPECT_TRUE(pages().boxes.empty());
    }
}
