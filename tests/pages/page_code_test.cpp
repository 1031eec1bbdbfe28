// test-labels: threads
// The settings password page: a code set where none was kept, changed with
// the old one, refused entries with their messages, the show switch, the
// six-character limit, and the reset to no code; afterwards the settings
// gate asks for exactly the code the page stored. The codes are typed
// through the on-screen keys or a hardware keypad, are checked when an
// entry ends, never per key, and on the hash worker while the loop keeps
// running; they never reach the output.
#include <gtest/gtest.h>

#include <crypt.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "misc/EnvVar.h"
#include "pages/PageCode.h"
#include "pages/PagePrompt.h"
#include "pages/PageSysInfo.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "pages/internal/CfgCodeCheck.h"
#include "pages/internal/SettingsGate.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "widgets/ZELSwitch.h"

using namespace zel_test;
using zel::pages::internal::SettingsGate;
using zel::util::Util;

namespace {

class CodePage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        zel::util::DEBUG::set(3, true, false);
        out_ = std::make_unique<StdoutCapture>();
    }
    void TearDown() override {
        PageTest::TearDown();
        const std::string printed = out_->take();
        out_.reset();
        zel::util::DEBUG::set(0, false, false);
        // The failures of the test itself went to the captured output.
        if (HasFailure()) std::fprintf(stderr, "%s", printed.c_str());
        for (const char* code : {"4321", "2468", "1357", "9753", "123456", "8642097"})
            EXPECT_EQ(printed.find(code), std::string::npos) << "printed: " << code;
    }

    static std::string stored() {
        std::string v;
        if (!zel::misc::EnvVar::readVar("cfgpwd", v)) v.clear();
        return v;
    }
    static bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }
    static std::vector<std::string> entries(PageCode* p) {
        return {p->wMText1->getText(), p->wMText2->getText(), p->wMText3->getText()};
    }
    // The question on top (confirm boxes are dialogs, not messages).
    static std::string question() { return dialogText(topmost<zel::DialogBoxBase>()); }
    void dismissMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }
    // Opens the page through the settings gate, which asks for `code`.
    PageCode* openPast(const std::string& code) {
        EXPECT_EQ(manager().open("$PageCode", 0, nullptr), nullptr);
        PagePrompt* prompt = topmost<PagePrompt>();
        if (!prompt) return nullptr;
        type(prompt->wMText1, code);
        click(prompt->wMButton1);
        EXPECT_TRUE(settle([] { return !SettingsGate::prompting(); }));
        return dynamic_cast<PageCode*>(current());
    }

    // Runs the loop until the page's check of a code has answered.
    void checked(PageCode* p) { ASSERT_TRUE(settle([p] { return !p->isChecking(); })); }
    // Types the new code and its confirmation, and asks to store them.
    void enter(PageCode* p, const std::string& old, const std::string& fresh, const std::string& confirmation) {
        if (!old.empty()) {
            type(p->wMText1, old);
            checked(p);
        }
        type(p->wMText2, fresh);
        type(p->wMText3, confirmation);
    }

private:
    std::unique_ptr<StdoutCapture> out_;
};

TEST_F(CodePage, SetsACodeWhereNoneWasKept) {
    auto* page = open<PageCode>("$PageCode");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(disabled(page->wMText1)) << "no code kept: the old one is not asked for";
    for (zel::ZELTextArea* f : {page->wMText1, page->wMText2, page->wMText3}) EXPECT_TRUE(f->getPasswordMode());

    enter(page, "", "4321", "4329");
    EXPECT_EQ(messages(), std::vector<std::string>{"新密码与确认密码不一致!"});
    EXPECT_EQ(entries(page), (std::vector<std::string>{"", "4321", ""}));
    dismissMessages();

    type(page->wMText3, "4321");
    EXPECT_TRUE(messages().empty());
    click(page->wMButton1);
    EXPECT_EQ(question(), "确认覆盖原密码吗？");
    ASSERT_TRUE(answerTopDialog(true));
    checked(page);
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_EQ(entries(page), (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(disabled(page->wMText1));
    EXPECT_EQ(stored().compare(0, 3, "$y$"), 0);
    EXPECT_EQ(stored().find("4321"), std::string::npos);
    dismissMessages();

    // Once every built-in page is closed the gate asks for the new code.
    ASSERT_TRUE(manager().close("$PageCode"));
    EXPECT_EQ(manager().open("$PageSysInfo", 0, nullptr), nullptr);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    type(prompt->wMText1, "4321");
    click(prompt->wMButton1);
    ASSERT_TRUE(settle([] { return !SettingsGate::prompting(); }));
    EXPECT_EQ(currentId(), "$PageSysInfo");
}

TEST_F(CodePage, RefusesAWrongOrMissingOldCode) {
    ASSERT_TRUE(Util::changeCfgPassword("", "2468"));
    const std::string before = stored();
    auto* page = openPast("2468");
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(disabled(page->wMText1));
    struct Case {
        const char* typed;
        const char* message;
        const char* left;
    } const cases[] = {
        {"", "原密码不可为空!", ""},
        {"1357", "原密码不一致!", ""},
        {"24680", "原密码不一致!", ""},
        {"2468", nullptr, "2468"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page->wMText1->setText("");
        type(page->wMText1, c.typed);
        checked(page);
        EXPECT_EQ(messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(page->wMText1->getText(), c.left);
        dismissMessages();
    }

    // A field left empty: no question, nothing stored.
    page->wMText1->setText("");
    enter(page, "2468", "9753", "");
    checked(page);
    dismissMessages();
    click(page->wMButton1);
    EXPECT_EQ(messages(), std::vector<std::string>{"有密码为空值!"});
    EXPECT_EQ(onScreen<zel::DialogBoxBase>().size(), 1u) << "no question";
    dismissMessages();

    // Cancel keeps the code.
    type(page->wMText3, "9753");
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(false));
    EXPECT_EQ(stored(), before);

    // The new code edited after its confirmation was checked: the confirm
    // button checks again and asks nothing.
    type(page->wMText2, "97531");
    click(page->wMButton1);
    EXPECT_EQ(messages(), std::vector<std::string>{"新密码与确认密码不一致!"});
    EXPECT_EQ(onScreen<zel::DialogBoxBase>().size(), 1u) << "no question";
    EXPECT_EQ(page->wMText3->getText(), "");
    dismissMessages();
    // Edited while the question is open: its OK checks again and stores
    // nothing.
    type(page->wMText3, "97531");
    click(page->wMButton1);
    EXPECT_EQ(question(), "确认覆盖原密码吗？");
    page->wMText2->setText("9753");
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"新密码与确认密码不一致!"});
    EXPECT_FALSE(page->isChecking());
    EXPECT_EQ(stored(), before);
    dismissMessages();

    type(page->wMText3, "9753");
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(true));
    checked(page);
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_TRUE(Util::checkPassword("9753"));
    EXPECT_FALSE(Util::checkPassword("2468"));
}

TEST_F(CodePage, CodesHoldSixCharactersAndTheSwitchShowsThem) {
    ASSERT_TRUE(Util::changeCfgPassword("", "2468"));
    auto* page = openPast("2468");
    ASSERT_NE(page, nullptr);
    type(page->wMText2, "1234567");
    EXPECT_EQ(page->wMText2->getText(), "123456");
    for (bool on : {true, false}) {
        click(page->wMSwitch1);
        EXPECT_EQ(page->wMSwitch1->isOn(), on);
        for (zel::ZELTextArea* f : {page->wMText1, page->wMText2, page->wMText3})
            EXPECT_EQ(f->getPasswordMode(), !on);
    }
}

TEST_F(CodePage, ResetLeavesNoCode) {
    ASSERT_TRUE(Util::changeCfgPassword("", "2468"));
    auto* page = openPast("2468");
    ASSERT_NE(page, nullptr);
    click(page->wMButton2);
    EXPECT_EQ(question(), "确认恢复为默认密码吗？");
    ASSERT_TRUE(answerTopDialog(false));
    EXPECT_TRUE(Util::hasCfgPassword()) << "Cancel keeps the code";

    click(page->wMButton2);
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_FALSE(Util::hasCfgPassword());
    EXPECT_TRUE(disabled(page->wMText1));
    dismissMessages();
    ASSERT_TRUE(manager().close("$PageCode"));
    EXPECT_NE(dynamic_cast<PageSysInfo*>(manager().open("$PageSysInfo", 0, nullptr)), nullptr);
    EXPECT_EQ(topmost<PagePrompt>(), nullptr);
}

// A clear code stored by hand that is longer than a new one may be opens
// the page and is typed whole as the old code; the new one keeps the limit.
TEST_F(CodePage, ALongerStoredCodeIsTypedWholeAndANewOneKeepsTheLimit) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", "8642097"));
    auto* page = openPast("8642097");
    ASSERT_NE(page, nullptr);
    enter(page, "8642097", "1357913", "1357913");
    EXPECT_TRUE(messages().empty()) << "the old code was taken whole";
    EXPECT_EQ(page->wMText1->getText(), "8642097");
    EXPECT_EQ(page->wMText2->getText(), "135791") << "a new code has at most 6 characters";
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(true));
    checked(page);
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_TRUE(Util::checkPassword("135791"));
}

// A hardware keypad reports every key; the code is checked once the field
// is left, so a code typed key by key into each field is taken.
TEST_F(CodePage, AKeypadTypesACodeIntoEachField) {
    ASSERT_TRUE(Util::changeCfgPassword("", "2468"));
    auto* page = openPast("2468");
    ASSERT_NE(page, nullptr);
    lv_group_t* g = lv_group_create();
    for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{page->wMText1, page->wMText2, page->wMText3, page->wMButton1})
        lv_group_add_obj(g, w->getObj());
    lv_group_focus_obj(page->wMText1->getObj());
    zel::lvkit::FakeKeypad& kp = keypad();
    lv_indev_set_group(kp.indev(), g);
    struct Step {
        zel::ZELTextArea* field;
        const char* code;
    } const steps[] = {{page->wMText1, "2468"}, {page->wMText2, "9753"}, {page->wMText3, "9753"}};
    for (const Step& st : steps) {
        SCOPED_TRACE(st.code);
        ASSERT_EQ(lv_group_get_focused(g), st.field->getObj());
        for (const char* k = st.code; *k; ++k) {
            kp.key(static_cast<uint32_t>(*k));
            pump();
            EXPECT_FALSE(page->isChecking()) << "a key checks nothing";
        }
        kp.key(LV_KEY_NEXT);
        pump();
        checked(page);
        EXPECT_TRUE(messages().empty());
        EXPECT_EQ(st.field->getText(), st.code);
    }
    ASSERT_EQ(lv_group_get_focused(g), page->wMButton1->getObj());
    kp.key(LV_KEY_ENTER);
    pump();
    lv_indev_set_group(kp.indev(), nullptr);
    EXPECT_EQ(question(), "确认覆盖原密码吗？");
    ASSERT_TRUE(answerTopDialog(true));
    checked(page);
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_TRUE(Util::checkPassword("9753"));

    // A wrong old code typed the same way is refused once, when left.
    dismissMessages();
    g = lv_group_create();
    lv_group_add_obj(g, page->wMText1->getObj());
    lv_group_add_obj(g, page->wMText2->getObj());
    lv_group_focus_obj(page->wMText1->getObj());
    lv_indev_set_group(kp.indev(), g);
    for (char k : std::string("1357")) kp.key(static_cast<uint32_t>(k));
    pump();
    EXPECT_TRUE(messages().empty());
    kp.key(LV_KEY_NEXT);
    pump();
    checked(page);
    lv_indev_set_group(kp.indev(), nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"原密码不一致!"});
    EXPECT_EQ(page->wMText1->getText(), "");
}

namespace {
// A code stored as a hash at a cost well above the default, so that
// checking it takes a good part of a second or more.
std::string slowHash(const std::string& code) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 8, nullptr, 0, salt, sizeof salt)) return std::string();
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* hash = crypt_r(code.c_str(), salt, data.get());
    return hash ? hash : std::string();
}

// Runs the loop once and tells whether a task posted before it and a timer
// of the graphics layer both ran.
bool loopRuns() {
    int tasks = 0, ticks = 0;
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, [&] { ++tasks; }));
    lv_timer_t* timer = lv_timer_create([](lv_timer_t* t) { ++*static_cast<int*>(t->user_data); }, 0, &ticks);
    pump();
    lv_timer_del(timer);
    return tasks == 1 && ticks >= 1;
}
}  // namespace

// While a code is checked the loop keeps running: the gate's prompt and the
// page's old code, the change, each on the hash worker; the page greys its
// form and takes no second press meanwhile.
TEST_F(CodePage, NoCodeCheckRunsOnTheLoopsThread) {
    const std::string hash = slowHash("2468");
    ASSERT_FALSE(hash.empty());
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", hash));

    EXPECT_EQ(manager().open("$PageCode", 0, nullptr), nullptr);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    type(prompt->wMText1, "2468");
    click(prompt->wMButton1);
    EXPECT_TRUE(SettingsGate::prompting()) << "the gate's check runs";
    EXPECT_TRUE(loopRuns());
    ASSERT_TRUE(settle([] { return !SettingsGate::prompting(); }));
    auto* page = dynamic_cast<PageCode*>(current());
    ASSERT_NE(page, nullptr);

    type(page->wMText1, "2468");
    ASSERT_TRUE(page->isChecking());
    for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{page->wMText1, page->wMText2, page->wMText3,
                                                          page->wMButton1, page->wMButton2})
        EXPECT_TRUE(disabled(w));
    EXPECT_TRUE(loopRuns());
    page->wMButton2_clk_cb(LV_EVENT_CLICKED, zel::LvEvent());
    EXPECT_TRUE(onScreen<zel::DialogBoxBase>().empty()) << "no question while the check runs";
    checked(page);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(disabled(page->wMButton1));

    type(page->wMText2, "9753");
    type(page->wMText3, "9753");
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(true));
    ASSERT_TRUE(page->isChecking());
    EXPECT_TRUE(loopRuns());
    page->wMButton1_clk_cb(LV_EVENT_CLICKED, zel::LvEvent());
    EXPECT_TRUE(onScreen<zel::DialogBoxBase>().empty()) << "a second OK starts nothing";
    checked(page);
    EXPECT_EQ(messages(), std::vector<std::string>{"修改成功"});
    EXPECT_TRUE(Util::checkPassword("9753"));
}

// A page closed while its check runs never sees the answer.
TEST_F(CodePage, APageClosedDuringTheCheckDropsTheAnswer) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("cfgpwd", slowHash("2468")));
    auto* page = openPast("2468");
    ASSERT_NE(page, nullptr);
    type(page->wMText1, "1357");
    ASSERT_TRUE(page->isChecking());
    ASSERT_TRUE(manager().close("$PageCode"));
    // The worker takes checks in order: a later answer comes after the
    // dropped one had its chance.
    bool later = false;
    auto ticket = zel::pages::internal::checkCfgCode("x", [&](bool) { later = true; });
    ASSERT_TRUE(settle([&] { return later; }));
    pump();
    EXPECT_TRUE(messages().empty());
}

}  // namespace
