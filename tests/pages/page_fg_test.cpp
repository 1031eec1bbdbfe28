// test-labels: threads
// The 4G page against the fake system service over the runtime's own link:
// which flag values allow a request, one request per switch change, what
// the replies, the published state and the time-out show, what switching
// off stores, and that nothing reaches a page closed while it waits.
#include "pages/PageFG.h"

#include <string>
#include <vector>

#include "ServicePageSupport.h"
#include "util/IniFileUtil.h"
#include "widgets/ZELSwitch.h"

using zel_test::pump;
using zel_test::waitFor;
using zel::sysfake::Action;

namespace {

// Requests are compared as whole strings, so these two pin the exact text, key order included,
// that the page puts on the link.
const std::string kUp = R"({"c":"call","p":"4G","t":"up"})";
const std::string kDown = R"({"c":"call","p":"4G","t":"down"})";

// Shared steps for the 4G page tests: set the enabling flag, open the page, start a request that
// stays unanswered, and read back the stored switch.
class FourGPage : public zel_test::ServicePageTest {
protected:
    void SetUp() override {
        ServicePageTest::SetUp();
        makeCustomerFolder();
    }
    // A failed ASSERT here returns from this helper only; the test is marked failed but its body
    // runs on.
    static void setFlag(const std::string& v) { ASSERT_TRUE(zel::misc::EnvVar::writeVar(PageFG::kEnableKey, v)); }

    // Only EXPECT fits here, because ASSERT cannot be used in a function returning a value.
    // Callers therefore check for null themselves before using the page.
    PageFG* openFG() {
        PageFG* page = openPage<PageFG>("$PageFG");
        EXPECT_NE(page, nullptr);
        return page;
    }
    // Shows a waiting box for a request the silent fake never answers and
    // arms the clock after the box's time-out.
    void silentUp(PageFG* page) {
        // Scripted before the click, so the request already finds the silent answer waiting.
        fake().script("4G", "up", {Action::silence()});
        click(page->wMSwitch1);
        ASSERT_NE(page->pendingBox, nullptr);
        rearm();
    }
    static std::string stored4GSwitch() {
        // The marker survives when the key is missing, which tells a switch that was never stored
        // from a stored "0".
        std::string v = "(none)";
        zel::util::iniFileUtil::readIniValue(PageFG::kSwitchKey, v, PageFG::kSwitchFile);
        return v;
    }
};

TEST_F(FourGPage, TheFlagAllowsTheRequestAndARefusalMovesTheSwitchBack) {
    // Empty and "0" count as off. "yes" shows that the value need not be "1" to allow the request.
    struct Case {
        const char* flag;
        bool sends;
    } const cases[] = {{"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("e_u4g \"") + c.flag + "\"");
        // Each case opens with the flag on, so the switch is enabled and the click gets as far as
        // the check made at request time. Opening with "0" would only test the disabled control.
        setFlag("1");
        PageFG* page = openFG();
        ASSERT_NE(page, nullptr);
        fake().clearRequests();
        // Changed after the page enabled its controls.
        setFlag(c.flag);
        click(page->wMSwitch1);
        EXPECT_EQ(sentUntilProbe(), c.sends ? std::vector<std::string>{kUp} : std::vector<std::string>{});
        if (c.sends) {
            ASSERT_TRUE(pumpUntil([&] { return page->pendingBox == nullptr; }));
            EXPECT_TRUE(page->wMSwitch1->isOn());
            // The address is published apart from the reply. Waiting for it here keeps a late
            // publication from undoing the reset at the end of the loop, which would start the
            // next page with 4G on.
            ASSERT_TRUE(waitFor([&] { return !published("$fgip").empty(); }));
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{"4G功能未启用!"});
            EXPECT_FALSE(page->wMSwitch1->isOn()) << "back where it was";
            EXPECT_EQ(page->pendingBox, nullptr);
        }
        // Any message left open would cover the page and catch the click on the button that leads
        // back to Home.
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        click(page->wMButton1);
        ASSERT_EQ(currentId(), "Home");
        vars()->setChar("$fgip", "", false);  // the next page starts with 4G off
    }
}

TEST_F(FourGPage, WithoutTheFlagTheControlsStayDisabled) {
    for (const char* flag : {"", "0"}) {
        SCOPED_TRACE(flag);
        setFlag(flag);
        PageFG* page = openFG();
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(disabled(page->wMSwitch1));
        EXPECT_TRUE(disabled(page->wMButton5));
        click(page->wMSwitch1);
        EXPECT_FALSE(page->wMSwitch1->isOn());
        EXPECT_EQ(sentUntilProbe(), std::vector<std::string>{});
        click(page->wMButton1);
        fake().clearRequests();
    }
    // The controls take their state from the flag when the page opens, so the enabled case needs a
    // newly opened page.
    setFlag("1");
    PageFG* page = openFG();
    EXPECT_FALSE(disabled(page->wMSwitch1));
    EXPECT_FALSE(disabled(page->wMButton5));
    EXPECT_TRUE(disabled(page->wMText1)) << "the network name is display only";
}

TEST_F(FourGPage, UpShowsTheWaitThenTheReplyThenThePublishedState) {
    setFlag("1");
    PageFG* page = openFG();
    ASSERT_NE(page, nullptr);
    // With the fake silent, the test pushes the reply and the state itself and can look at the
    // page between the stages.
    fake().script("4G", "up", {Action::silence()});
    click(page->wMSwitch1);
    EXPECT_EQ(requestsAfter(1), std::vector<std::string>{kUp});
    EXPECT_EQ(page->wMLabel4->getText(), "开启中...");
    EXPECT_EQ(messages(), std::vector<std::string>{"开启中..."});
    EXPECT_EQ(buttonWithCode(topmost<zel::MsgBox>(), 240), nullptr) << "the user cannot close the box";

    fake().push(Action::reply("4G", "up", "success").packet());
    ASSERT_TRUE(pumpUntil([&] { return page->pendingBox == nullptr; }));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(page->wMLabel4->getText(), "移动网络开启");

    fake().push(Action::state(R"({"$fgip":"10.64.0.2","$fgssid":"ZEL-4G"})").packet());
    // The state arrives asynchronously. Without this wait the refresh in the next step could run
    // before the address is there.
    ASSERT_TRUE(waitFor([&] { return published("$fgssid") == "ZEL-4G"; }));
    nextSecond();
    EXPECT_EQ(page->wMLabel4->getText(), "10.64.0.2");
    EXPECT_EQ(page->wMText1->getText(), "ZEL-4G");

    // Another area's reply changes nothing; a result other than success or
    // fail leaves the interim text until a refresh finds another address.
    fake().push(R"({"c":"call","p":"wifi","t":"up","result":"fail","msg":"wifi"})");
    // Pushed after the wifi failure on the same link, so once this reply's text shows, the wifi
    // one has been passed over too, and the empty message list covers both.
    fake().push(Action::reply("4G", "up", "busy").packet());
    ASSERT_TRUE(pumpUntil([&] { return page->wMLabel4->getText() == "开启中..."; }));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_EQ(published("$rcvmsg"), Action::reply("4G", "up", "busy").packet()) << "the page leaves it alone";
    nextSecond();
    EXPECT_EQ(page->wMLabel4->getText(), "10.64.0.2");
    EXPECT_EQ(fake().requests(), std::vector<std::string>{kUp}) << "one request, none empty";
}

TEST_F(FourGPage, AFailedUpTurnsTheSwitchOffAndShowsTheMessage) {
    struct Case {
        const char* msg;
        const char* shown;
    } const cases[] = {
        {"no SIM", "no SIM"},
        // Without the service's own words the page says it failed.
        {"", "打开失败"},
    };
    setFlag("1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        fake().clearRequests();
        PageFG* page = openFG();
        ASSERT_NE(page, nullptr);
        fake().script("4G", "up", {Action::reply("4G", "up", "fail", c.msg)});
        click(page->wMSwitch1);
        ASSERT_TRUE(pumpUntil([&] { return messages() == std::vector<std::string>{c.shown}; }));
        EXPECT_EQ(page->pendingBox, nullptr);
        EXPECT_EQ(page->wMLabel4->getText(), "");
        EXPECT_FALSE(page->wMSwitch1->isOn());
        // The page moves the switch back itself after the failure. That change must not count as a
        // user's switch-off, or a "down" would follow the "up" here.
        EXPECT_EQ(sentUntilProbe(), std::vector<std::string>{kUp}) << "turning it off sent nothing";
        ASSERT_TRUE(answerTopDialog(true));
        ASSERT_TRUE(manager().close("$PageFG"));
    }
}

TEST_F(FourGPage, AFailedDownWithoutAMessageSaysItFailed) {
    // An address published before opening makes the page start with the switch on, so the click
    // below asks for "down".
    vars()->setChar("$fgip", "10.64.0.2", false);
    setFlag("1");
    PageFG* page = openFG();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->wMSwitch1->isOn());
    fake().script("4G", "down", {Action::reply("4G", "down", "fail")});
    click(page->wMSwitch1);
    ASSERT_TRUE(pumpUntil([&] { return page->pendingBox == nullptr; }));
    EXPECT_EQ(messages(), std::vector<std::string>{"关闭失败"});
}

TEST_F(FourGPage, ASilentServiceTimesOutAfterThirtySeconds) {
    setFlag("1");
    PageFG* page = openFG();
    ASSERT_NE(page, nullptr);
    silentUp(page);
    // Two steps pin the limit from both sides: one second short of it the waiting box is still up,
    // and the last second replaces it with the time-out message.
    advance(PageFG::kReplyTimeoutMs - 1000);
    EXPECT_EQ(messages(), std::vector<std::string>{"开启中..."});
    advance(1000);
    EXPECT_EQ(page->pendingBox, nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>{"操作超时"});
    EXPECT_FALSE(page->wMSwitch1->isOn());
    EXPECT_EQ(page->wMLabel4->getText(), "") << "the published address again";
}

TEST_F(FourGPage, DownStoresTheSwitchAndEachChangeSendsOneRequest) {
    // Published before the page opens: it starts on and asks for nothing.
    vars()->setChar("$fgip", "10.64.0.2", false);
    setFlag("1");
    PageFG* page = openFG();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_EQ(sentUntilProbe(), std::vector<std::string>{});
    EXPECT_EQ(stored4GSwitch(), "(none)");
    // Starts the count afresh, so the four requests checked at the end are exactly those of the
    // four clicks below.
    fake().clearRequests();

    click(page->wMSwitch1);
    ASSERT_TRUE(pumpUntil([&] { return page->pendingBox == nullptr; }));
    EXPECT_EQ(page->wMLabel4->getText(), "移动网络已关闭");
    EXPECT_EQ(stored4GSwitch(), "0");
    ASSERT_TRUE(waitFor([&] { return published("$fgip").empty(); }));

    // The switch is off now, so three more clicks send up, down, up. With the first click that
    // makes four requests, and the odd number leaves the switch on.
    for (int i = 0; i < 3; ++i) {
        click(page->wMSwitch1);
        // Each reply must be in before the next click, since the waiting box covers the switch
        // until then.
        ASSERT_TRUE(pumpUntil([&] { return page->pendingBox == nullptr; }));
    }
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_EQ(requestsAfter(4), (std::vector<std::string>{kDown, kUp, kDown, kUp}));
}

TEST_F(FourGPage, NothingReachesAPageClosedWhileItWaits) {
    setFlag("1");
    PageFG* page = openFG();
    ASSERT_NE(page, nullptr);
    silentUp(page);
    // The box covers the page: something else closes it (a page switch).
    ASSERT_TRUE(manager().close("$PageFG"));
    ASSERT_EQ(currentId(), "Home");
    EXPECT_TRUE(messages().empty()) << "the box went with the page";
    fake().push(Action::reply("4G", "up", "fail", "late").packet());
    // Proves that the late reply reached the runtime. Without it the final check could pass merely
    // because nothing had arrived yet.
    ASSERT_TRUE(waitFor([&] { return published("$rcvmsg").find("late") != std::string::npos; }));
    pump();
    // Runs past the closed box's time-out and then one more refresh, so a timer outliving the page
    // would show itself as a message.
    advance(PageFG::kReplyTimeoutMs);
    nextSecond();
    EXPECT_TRUE(messages().empty());
}

}  // namespace
