// test-labels: threads
// The cloud page against the fake system service over the runtime's own
// link and a real settings file: which flag values allow switching, that
// the switch is stored before the service is asked and moves back when it
// cannot be, the published state, and saving: every key in order, owner
// only, refused values leaving the file as it was, passwords never shown
// and kept when left empty.
#include "pages/PageWeb.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ServicePageSupport.h"
#include "util/IniFileUtil.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

using zel_test::pump;
using zel_test::waitFor;
using zel::sysfake::Action;

namespace {

// The tests compare whole request strings, so the member order c, p, t and the absence of any
// further member are part of what is checked.
const std::string kStart = R"({"c":"call","p":"cloud","t":"start"})";
const std::string kStop = R"({"c":"call","p":"cloud","t":"stop"})";

class CloudPage : public zel_test::ServicePageTest {
protected:
    // ASSERT_TRUE needs a function returning void. A failed write returns from this helper alone;
    // the calling test runs on, already marked as failed.
    static void setFlag(const std::string& v) { ASSERT_TRUE(zel::misc::EnvVar::writeVar(PageWeb::kEnableKey, v)); }
    // Asks LVGL itself, not the page's passwordsHidden, so the visibility test can hold the two
    // against each other.
    static bool hidden(zel::ZELTextArea* f) { return lv_textarea_get_password_mode(f->getObj()); }

    // A function that returns a value can use EXPECT but not ASSERT, so callers must check the
    // pointer before they use it.
    PageWeb* openWeb() {
        PageWeb* page = openPage<PageWeb>("$PageWeb");
        EXPECT_NE(page, nullptr);
        return page;
    }
    // The read's result is ignored; a key the read does not fill comes back as "(none)", which
    // tells it apart from a stored empty value.
    static std::string stored(const std::string& key) {
        std::string v = "(none)";
        zel::util::iniFileUtil::readIniValue(key, v, PageWeb::kConfFile);
        return v;
    }
    std::string confPath() const { return folder().file("customer/ucloud.conf"); }
    // What the fields, switch and save allow, in one text ("e" enabled,
    // "d" disabled): five fields, visibility switch, save.
    static std::string editable(PageWeb* p) {
        // The order of the list gives each letter its place: letter six is wMSwitch1, letter seven
        // wMButton2. wMSwitch2, wMButton6 and wMButton1 are not in it, so tests that care about
        // them ask separately.
        std::string out;
        for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{p->wMText1, p->wMText2, p->wMText3, p->wMText4,
                                                                p->wMText5, p->wMSwitch1, p->wMButton2})
            out += disabled(w) ? 'd' : 'e';
        return out;
    }
    // texts needs at least five entries, since the loop indexes it without looking at its size.
    static void fill(PageWeb* p, const std::vector<std::string>& texts) {
        zel::ZELTextArea* fields[] = {p->wMText1, p->wMText2, p->wMText3, p->wMText4, p->wMText5};
        for (size_t i = 0; i < 5; ++i) fields[i]->setText(texts[i]);
    }
    // Checks of messages() expect an exact list, so a box left over from one step would spoil the
    // next comparison. The pump lets the dismissals take effect.
    void closeMessages() {
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        zel_test::pump();
    }
};

TEST_F(CloudPage, TheFlagAllowsSwitchingAndARefusalMovesTheSwitchBack) {
    // The settings file lies in this folder; without it the switch could not be stored and the
    // allowed cases would be refused for the wrong reason.
    makeCustomerFolder();
    struct Case {
        const char* flag;
        bool sends;
    } const cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}};
    // "yes" is there to show that the flag is not simply compared with "1"; the refusing values
    // are the empty one and "0".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("e_ucloud \"") + c.flag + "\"");
        // The case "1" leaves the stored switch at "1". Without this reset the "yes" case would
        // open already switched on, and its click would ask for a stop instead of a start.
        ASSERT_TRUE(zel::util::iniFileUtil::writeIniValue("cloud:switch", "0", PageWeb::kConfFile));
        // The page has to open with the flag on, or the switch would be disabled. The flag under
        // test is written afterwards, so the page must read it again at the click.
        setFlag("1");
        PageWeb* page = openWeb();
        ASSERT_NE(page, nullptr);
        fake().clearRequests();
        setFlag(c.flag);
        click(page->wMSwitch2);
        // Traced for "0": the click turns the switch on, the page refuses, so no request goes out,
        // the switch is off again, the file still holds "0" and the message shows. For "1": one
        // start request, switch on, "1" stored, no message.
        EXPECT_EQ(sentUntilProbe(), c.sends ? std::vector<std::string>{kStart} : std::vector<std::string>{});
        EXPECT_EQ(page->wMSwitch2->isOn(), c.sends);
        EXPECT_EQ(stored("cloud:switch"), c.sends ? "1" : "0");
        EXPECT_EQ(messages(), c.sends ? std::vector<std::string>{} : std::vector<std::string>{"功能未启用!"});
        closeMessages();
        click(page->wMButton1);
        ASSERT_EQ(currentId(), "Home");
    }
    // Without the flag at opening nothing but back is usable.
    setFlag("0");
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(editable(page), "ddddddd");
    EXPECT_TRUE(disabled(page->wMSwitch2));
    EXPECT_TRUE(disabled(page->wMButton6));
    EXPECT_FALSE(disabled(page->wMButton1));
}

TEST_F(CloudPage, SwitchingStoresFirstThenAsksAndShowsThePublishedState) {
    makeCustomerFolder();
    setFlag("1");
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(editable(page), "eeeeeee");
    // The scripted answer publishes state 2 and nothing more, so the label can be checked at this
    // stage before the test itself pushes state 4.
    fake().script("cloud", "start", {Action::state(R"({"$cloudstatus":2})")});
    click(page->wMSwitch2);
    EXPECT_EQ(stored("cloud:switch"), "1");
    // While the switch is on the settings are locked; switching off below unlocks them again.
    EXPECT_EQ(editable(page), "ddddddd");
    EXPECT_FALSE(disabled(page->wMButton6)) << "the test stays usable";
    EXPECT_EQ(requestsAfter(1), std::vector<std::string>{kStart});
    // Two steps in this order: first the state has to arrive over the link, then nextSecond gives
    // the page the time to redraw its label from it.
    ASSERT_TRUE(waitFor([&] { return published("$cloudstatus") == "2"; }));
    nextSecond();
    EXPECT_EQ(page->wMLabel3->getText(), "连接中");
    fake().push(Action::state(R"({"$cloudstatus":4})").packet());
    ASSERT_TRUE(waitFor([&] { return published("$cloudstatus") == "4"; }));
    nextSecond();
    EXPECT_EQ(page->wMLabel3->getText(), "已连接");

    click(page->wMSwitch2);
    EXPECT_EQ(stored("cloud:switch"), "0");
    EXPECT_EQ(editable(page), "eeeeeee");
    ASSERT_TRUE(waitFor([&] { return published("$cloudstatus") == "5"; }));
    nextSecond();
    EXPECT_EQ(page->wMLabel3->getText(), "未连接");
    // The requests are not cleared in this test, so the list covers both clicks and would show a
    // duplicate or a stray one.
    EXPECT_EQ(fake().requests(), (std::vector<std::string>{kStart, kStop})) << "one request each, none empty";

    // Only 2, 4 and 5 have a text in this test; the values around and between them must clear the
    // label, not leave the text of the state before. They are set directly, without the service.
    for (int state : {0, 1, 3, 6, -1}) {
        vars()->setInt("$cloudstatus", state, false);
        nextSecond();
        EXPECT_EQ(page->wMLabel3->getText(), "") << state;
    }
}

TEST_F(CloudPage, ASwitchThatCannotBeStoredMovesBackAndAsksNothing) {
    setFlag("1");  // no "customer" folder
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    // The flag is on, so what stops the switch here can only be the failed store, which has a
    // message of its own.
    click(page->wMSwitch2);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    EXPECT_FALSE(page->wMSwitch2->isOn());
    EXPECT_EQ(editable(page), "eeeeeee");
    EXPECT_EQ(sentUntilProbe(), std::vector<std::string>{});
}

TEST_F(CloudPage, TheStoredSwitchAndSettingsShowAtOpening) {
    makeCustomerFolder();
    setFlag("1");
    // Written to the file before the page exists, so what the fields show must have come from
    // there. The stored switch "1" also has to lock the fields at opening.
    for (const auto& kv : std::vector<std::pair<std::string, std::string>>{
             {"cloud:server", "mqtt.example.net"}, {"cloud:code", "panel-7"}, {"cloud:uname", "ops"},
             {"cloud:pwd", "s3cret"}, {"cloud:vncpwd", "vnc!"}, {"cloud:switch", "1"}})
        ASSERT_TRUE(zel::util::iniFileUtil::writeIniValue(kv.first, kv.second, PageWeb::kConfFile));
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wMSwitch2->isOn());
    EXPECT_EQ(editable(page), "ddddddd");
    EXPECT_EQ(page->wMText1->getText(), "mqtt.example.net");
    EXPECT_EQ(page->wMText2->getText(), "panel-7");
    EXPECT_EQ(page->wMText3->getText(), "ops");
    EXPECT_EQ(page->wMText4->getText(), "") << "stored passwords are never read back";
    EXPECT_EQ(page->wMText5->getText(), "");
    EXPECT_EQ(sentUntilProbe(), std::vector<std::string>{}) << "opening asks the service nothing";
}

TEST_F(CloudPage, SaveWritesEveryKeyInOrderOwnerOnlyAndKeepsUnshownPasswords) {
    makeCustomerFolder();
    setFlag("1");
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    // The values hold characters an ini file commonly gives a meaning: ";" and "#" for comments,
    // "=" as separator, and a leading blank that is easily trimmed. They must read back unchanged.
    fill(page, {"mqtt.example.net", "a;b", " x", "p#1", "v=2"});
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    closeMessages();

    const std::string text = zel_test::readFile(confPath());
    size_t last = 0;
    for (const char* key : {"server", "code", "uname", "pwd", "vncpwd"}) {
        // The line break before the key keeps "pwd" from matching inside "vncpwd". It also puts
        // the first match above 0, so the comparison with last holds for "server" too.
        const size_t at = text.find(std::string("\n") + key + " ");
        ASSERT_NE(at, std::string::npos) << key << " in\n" << text;
        EXPECT_GT(at, last) << key << " in order";
        last = at;
    }
    struct stat st {};
    ASSERT_EQ(::stat(confPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stored("cloud:server"), "mqtt.example.net");
    EXPECT_EQ(stored("cloud:code"), "a;b") << "the device name";
    EXPECT_EQ(stored("cloud:uname"), " x");
    EXPECT_EQ(stored("cloud:pwd"), "p#1");
    EXPECT_EQ(stored("cloud:vncpwd"), "v=2");

    // A value that would start a line of its own, or that the file cannot
    // hold as it is: the field is named, nothing written, not even the
    // fields before it.
    const std::string before = zel_test::readFile(confPath());
    // The bad value is in the third field, while the first two get new valid ones. A save that
    // wrote field by field would change server and code before it failed, and the file comparison
    // would show it.
    for (const char* bad : {"evil\n[cloud]\nswitch = 1", "tab\there", "\"it's\""}) {
        SCOPED_TRACE(bad);
        fill(page, {"new.example.net", "panel", bad, "", ""});
        click(page->wMButton2);
        EXPECT_EQ(messages(), std::vector<std::string>{"用户名：格式不正确"});
        closeMessages();
        EXPECT_EQ(zel_test::readFile(confPath()), before);
    }
    // Quotes alone are stored as typed.
    fill(page, {"mqtt.example.net", "a;b", "quo\"te 'x'", "", ""});
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    closeMessages();
    // Both kinds of quote are accepted here because they stand inside the value; the refused
    // "it's" above also begins and ends with a double quote.
    EXPECT_EQ(stored("cloud:uname"), "quo\"te 'x'");
    fill(page, {"mqtt.example.net", "a;b", " x", "", ""});
    click(page->wMButton2);
    closeMessages();

    // Reopened: what is stored shows, not the passwords; saving with the
    // password fields empty keeps them.
    click(page->wMButton1);
    page = openWeb();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMText1->getText(), "mqtt.example.net");
    EXPECT_EQ(page->wMText2->getText(), "a;b");
    EXPECT_EQ(page->wMText3->getText(), " x");
    EXPECT_EQ(page->wMText4->getText(), "");
    EXPECT_EQ(page->wMText5->getText(), "");
    // One field changes, yet the save goes through with both password fields empty, so the
    // passwords expected below are still those of the first save.
    page->wMText1->setText("other.example.net");
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    EXPECT_EQ(stored("cloud:server"), "other.example.net");
    EXPECT_EQ(stored("cloud:pwd"), "p#1");
    EXPECT_EQ(stored("cloud:vncpwd"), "v=2");
}

TEST_F(CloudPage, TheVisibilitySwitchShowsAndHidesBothPasswords) {
    makeCustomerFolder();
    setFlag("1");
    PageWeb* page = openWeb();
    ASSERT_NE(page, nullptr);
    // The state is checked before the click, so the first round proves that a new page starts
    // hidden, and the next two prove one click each way.
    for (bool expectHidden : {true, false, true}) {
        EXPECT_EQ(hidden(page->wMText4), expectHidden);
        EXPECT_EQ(hidden(page->wMText5), expectHidden);
        EXPECT_EQ(page->passwordsHidden, expectHidden ? 1 : 0);
        click(page->wMSwitch1);
    }
}

}  // namespace
