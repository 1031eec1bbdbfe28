// test-labels: threads
// The settings gate in front of the built-in pages: no settings password,
// no question; with one, opening by name shows the password prompt, and
// only the right password typed there opens the page. The gate stays open
// while a page it let through lives. Nothing typed reaches the log or the
// configuration store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PagePicture.h"
#include "PageTestSupport.h"
#include "pages/PagePrompt.h"
#include "pages/PageSetting.h"
#include "pages/PageSysInfo.h"
#include "pages/internal/SettingsGate.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::pages::internal::SettingsGate;

namespace {

class Gate : public PageTest {
protected:
    void TearDown() override {
        zel::util::DEBUG::set(0, false, false);
        PageTest::TearDown();
    }
    static void storePassword(const std::string& code) { ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", code)); }
    // Types `text` into the prompt's field through the on-screen keys,
    // answers the prompt and runs the loop until the typed password has
    // been checked.
    void typeIntoPrompt(PagePrompt* prompt, const std::string& text, bool ok) {
        click(prompt->wMText1);
        ASSERT_FALSE(lv_obj_has_flag(zel_ime_get_def(), LV_OBJ_FLAG_HIDDEN)) << "the keys are shown";
        for (char c : text) ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), std::string(1, c).c_str())) << c;
        ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), LV_SYMBOL_OK));
        click(ok ? prompt->wMButton1 : prompt->wMButton2);
        ASSERT_TRUE(settle([] { return !SettingsGate::prompting(); }));
    }
};

TEST_F(Gate, OpensWithoutAPasswordAndAsksForOneWhenItIsKept) {
    // As long as a code may be, and one character more.
    const std::string longest(SettingsGate::kMaxPasswordLength, '5');
    const std::string tooLong = longest + "5";
    struct Case {
        const char* what;
        std::string stored;    // "" none
        const char* typed;     // null: no prompt expected
        bool ok;               // OK, else Cancel
        bool opens;
        std::vector<std::string> messages;
    } const cases[] = {
        {"no password", "", nullptr, true, true, {}},
        {"wrong password", "2468", "1357", true, false, {"密码错误"}},
        {"right password", "2468", "2468", true, true, {}},
        {"cancelled", "2468", "2468", false, false, {}},
        {"the longest code", longest, longest.c_str(), true, true, {}},
        {"too long: cut at the longest a code may be", longest, tooLong.c_str(), true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        storePassword(c.stored);
        zel::IPage* opened = manager().open("$PageSetting", 0, nullptr);
        if (!c.typed) {
            EXPECT_NE(dynamic_cast<PageSetting*>(opened), nullptr);
            EXPECT_EQ(topmost<PagePrompt>(), nullptr);
        } else {
            EXPECT_EQ(opened, nullptr);
            EXPECT_EQ(currentId(), "Home");
            // Asked again meanwhile: still one prompt.
            EXPECT_EQ(manager().open("$PageSetting", 0, nullptr), nullptr);
            ASSERT_EQ(onScreen<PagePrompt>().size(), 1u);
            PagePrompt* prompt = topmost<PagePrompt>();
            EXPECT_EQ(prompt->wMLabel1->getText(), "请输入设置密码");
            EXPECT_TRUE(prompt->wMText1->getPasswordMode());
            typeIntoPrompt(prompt, c.typed, c.ok);
            EXPECT_EQ(topmost<PagePrompt>(), nullptr) << "the prompt went";
        }
        EXPECT_EQ(currentId(), c.opens ? "$PageSetting" : "Home");
        EXPECT_EQ(messages(), c.messages);
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        if (c.opens) {
            EXPECT_TRUE(manager().close("$PageSetting"));
        }
        EXPECT_EQ(SettingsGate::livePages(), 0);
    }
}

TEST_F(Gate, StaysOpenWhileAPageItLetThroughLivesAndClosesAfterTheLast) {
    storePassword("2468");
    EXPECT_EQ(manager().open("$PageSetting", 0, nullptr), nullptr);
    typeIntoPrompt(topmost<PagePrompt>(), "2468", true);
    auto* menu = dynamic_cast<PageSetting*>(current());
    ASSERT_NE(menu, nullptr);

    // From the menu: no second question.
    click(menu->wMButton2);
    auto* info = dynamic_cast<PageSysInfo*>(current());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(topmost<PagePrompt>(), nullptr);
    EXPECT_EQ(SettingsGate::livePages(), 2);

    click(info->wMButton1);
    EXPECT_EQ(SettingsGate::livePages(), 1);
    click(menu->wMButton1);
    EXPECT_EQ(SettingsGate::livePages(), 0);
    EXPECT_EQ(currentId(), "Home");

    // Project code asking now gets nothing until the password is typed.
    EXPECT_EQ(manager().open("$PageSysInfo", 0, nullptr), nullptr);
    ASSERT_NE(topmost<PagePrompt>(), nullptr);
    typeIntoPrompt(topmost<PagePrompt>(), "2468", true);
    EXPECT_EQ(currentId(), "$PageSysInfo") << "the name asked for opens";
}

// Written into the store in clear by hand, a code may be longer than a new
// one may be: typed whole, on the keys and on a keypad, it opens the pages,
// also once it is kept as a hash.
TEST_F(Gate, AClearCodeLongerThanANewOneOpensThePages) {
    storePassword("8642097");
    EXPECT_EQ(manager().open("$PageSetting", 0, nullptr), nullptr);
    ASSERT_NE(topmost<PagePrompt>(), nullptr);
    typeIntoPrompt(topmost<PagePrompt>(), "8642097", true);
    EXPECT_EQ(currentId(), "$PageSetting") << "typed on the keys";
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(manager().close("$PageSetting"));

    EXPECT_EQ(manager().open("$PageSetting", 0, nullptr), nullptr);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, prompt->wMText1->getObj());
    lv_group_add_obj(g, prompt->wMButton1->getObj());
    lv_group_focus_obj(prompt->wMText1->getObj());
    zel::lvkit::FakeKeypad& kp = keypad();
    lv_indev_set_group(kp.indev(), g);
    for (char k : std::string("8642097")) {
        kp.key(static_cast<uint32_t>(k));
        pump();
    }
    pagePicture("settings_gate_long_code");
    kp.key(LV_KEY_NEXT);
    pump();
    kp.key(LV_KEY_ENTER);
    pump();
    lv_indev_set_group(kp.indev(), nullptr);
    ASSERT_TRUE(settle([] { return !SettingsGate::prompting(); }));
    EXPECT_EQ(currentId(), "$PageSetting") << "typed on a keypad";
    EXPECT_TRUE(messages().empty());
}

TEST_F(Gate, TheTypedPasswordReachesNeitherTheLogNorTheStore) {
    storePassword("864213");
    zel::util::DEBUG::set(3, true, false);
    std::string log;
    {
        StdoutCapture out;
        for (const char* typed : {"975310", "864213"}) {
            manager().open("$PageSetting", 0, nullptr);
            PagePrompt* prompt = topmost<PagePrompt>();
            ASSERT_NE(prompt, nullptr);
            typeIntoPrompt(prompt, typed, true);
        }
        log = out.take();
    }
    zel::util::DEBUG::set(0, false, false);
    EXPECT_EQ(currentId(), "$PageSetting");
    for (const char* secret : {"975310", "864213"}) EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_NE(log.find("Cann't find page[$PageSetting]"), std::string::npos) << "the deferred open names the page";
    EXPECT_EQ(zel::util::KVUtil::getVal("InputDialogString", "(none)"), "(none)");
}

}  // namespace
