// The settings password page: a code set where none was kept, changed with
// the old one, refused entries with their messages, the show switch, the
// six-character limit, and the reset to no code; afterwards the settings
// gate asks for exactly the code the page stored. The codes are typed
// through the on-screen keys and never reach the output.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "misc/EnvVar.h"
#include "pages/PageCode.h"
#include "pages/PagePrompt.h"
#include "pages/PageSysInfo.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "widgets/ZELSwitch.h"

using namespace zel_test;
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
        for (const char* code : {"4321", "2468", "1357", "9753", "123456"})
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
        return dynamic_cast<PageCode*>(current());
    }
    // Types the new code and its confirmation, and asks to store them.
    void enter(PageCode* p, const std::string& old, const std::string& fresh, const std::string& confirmation) {
        if (!old.empty()) type(p->wMText1, old);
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
        EXPECT_EQ(messages(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(page->wMText1->getText(), c.left);
        dismissMessages();
    }

    // A field left empty: no question, nothing stored.
    page->wMText1->setText("");
    enter(page, "2468", "9753", "");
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

    // The new code edited after its confirmation was checked: OK checks
    // again and stores nothing.
    type(page->wMText2, "97531");
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"新密码与确认密码不一致!"});
    EXPECT_EQ(stored(), before);
    dismissMessages();

    page->wMText2->setText("");
    type(page->wMText2, "9753");
    click(page->wMButton1);
    ASSERT_TRUE(answerTopDialog(true));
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

}  // namespace
