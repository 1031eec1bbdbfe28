// test-labels: threads
// The Wi-Fi page and the USB module probe: the state button against the
// fake system service over the real link (requests, waiting box, replies,
// time-out), status reports and the poll, the fixed address applied to the
// fake's "wlan0" and stored only on success, DHCP, and a page closed while
// its waiting box is open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "WifiPageSupport.h"
#include "base/internal/ReplyMailbox.h"
#include "misc/EthInf.h"
#include "misc/internal/EnvVarStore.h"
#include "base/IDevicePlatform.h"
#include "pages/PagePrompt.h"
#include "pages/PageWifi.h"
#include "pages/PageWifiTest.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/WifiModule.h"
#include "support/RefusingPlatform.h"
#include "widgets/ZELList.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;
namespace kit = zel::pages::internal;
using kit::WifiModule;

namespace {

// ---- the module probe ----------------------------------------------------------

struct RunnerScript {
    int status = 0;
    std::string output;
    std::vector<std::string> argv;
    int timeoutMs = 0;
};
RunnerScript g_run;

int scriptedRunner(const char*, const std::vector<std::string>& argv, const std::vector<uint8_t>&, char* const*,
                   int timeoutMs, std::string& output) {
    g_run.argv = argv;
    g_run.timeoutMs = timeoutMs;
    output = g_run.output;
    return g_run.status;
}

TEST(WifiModule, LsusbListingAndStatusDecide) {
    struct Case {
        int status;
        const char* output;
        bool present;
    } const cases[] = {
        {0, "Bus 001 Device 003: ID a69c:8d81 Wi-Fi\n", true},
        {0, "Bus 001 Device 002: ID 0bda:8179\n", true},
        {0, "Bus 001 Device 002: ID 0bda:0179\nBus 001 Device 001: ID 1d6b:0002\n", true},
        {0, "Bus 001 Device 001: ID 1d6b:0002 Linux Foundation 2.0 root hub\n", false},
        {0, "", false},
        {-1, "ID 0bda:8179", false},  // could not run, or timed out
        {1, "ID 0bda:8179", false},   // failed
    };
    WifiModule::Probe probeBefore = WifiModule::installProbe(nullptr);
    WifiModule::Runner before = WifiModule::installRunner(&scriptedRunner);
    for (const Case& c : cases) {
        g_run = RunnerScript{c.status, c.output, {}, 0};
        EXPECT_EQ(WifiModule::present(), c.present) << c.status << " " << c.output;
        EXPECT_EQ(g_run.argv, std::vector<std::string>{"lsusb"});
        EXPECT_EQ(g_run.timeoutMs, 3000);
    }
    WifiModule::installRunner(before);
    WifiModule::installProbe(probeBefore);
    EXPECT_EQ(WifiModule::findModule("ID a69c:8d81 ID 0bda:0179"), 1) << "the Part's order of preference";
}

// ---- the page ------------------------------------------------------------------

class WifiPage : public WifiPageTest {
protected:
    PageWifi* openWifi() { return openPage<PageWifi>("$PageWifi"); }
    static bool disabled(zel::ZELWidget* w) { return lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }
    static bool ledOn(PageWifi* p) { return p->wMLed1->getBrightness() == 255; }
    bool boxOpen(PageWifi* p) { return p->pendingBox && kit::keepsBox(p, p->pendingBox); }
    // Clicks the state button and waits until the fake has the request.
    void press(PageWifi* p) {
        const size_t before = fake_->requests().size();
        click(p->wMButton6);
        ASSERT_TRUE(waitForRequests(before + 1));
    }
    // True once a reply holding "marker" reached "$rcvmsg", with what the
    // service sent before it delivered: the link sets "$rcvmsg" before it
    // queues the reply, so one more pass runs everything queued earlier.
    bool markerSeen() {
        const bool seen = until([&] {
            std::string v;
            kitVars()->getChar("$rcvmsg", v, false);
            return v.find("marker") != std::string::npos;
        });
        pump();
        return seen;
    }
    std::string ssid() {
        std::string v;
        kitVars()->getChar("$wifissid", v, false);
        return v;
    }
};

TEST_F(WifiPage, OpensShowingTheFeatureTheRadioAndTheStoredAddress) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uwifi", "0"));
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(page->wMButton6), static_cast<zel::ZELWidget*>(page->wMSwitch4),
                              static_cast<zel::ZELWidget*>(page->wMButton5), static_cast<zel::ZELWidget*>(page->wMButton7),
                              static_cast<zel::ZELWidget*>(page->wMButton2)})
        EXPECT_TRUE(disabled(w));
    EXPECT_FALSE(page->wifiOn);
    // Pressed anyway (a key of the page): only the message.
    page->wMButton6_clk_cb(7, zel::LvEvent());
    pump();
    EXPECT_EQ(messages(), std::vector<std::string>{"WIFI功能未启用!"});
    EXPECT_FALSE(page->wifiOn);
    EXPECT_EQ(page->statusLabel->getText(), "-.-.-.-");
    EXPECT_TRUE(wifiRequests().empty());
    ASSERT_TRUE(manager().close("$PageWifi"));

    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uwifi", "1"));
    for (auto kv : {std::pair<const char*, const char*>{"wifi_ip_on", "1"}, {"wifi_ip", "192.168.5.9"},
                    {"wifi_mask", "255.255.255.0"}, {"wifi_gateway", "192.168.5.1"}})
        ASSERT_TRUE(zel::misc::EnvVar::writeVar(kv.first, kv.second));
    kitVars()->setChar("$wifissid", "lab", false);
    page = openWifi();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wifiOn);
    EXPECT_TRUE(ledOn(page));
    for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(page->wMButton6), static_cast<zel::ZELWidget*>(page->wMSwitch4),
                              static_cast<zel::ZELWidget*>(page->wMButton5), static_cast<zel::ZELWidget*>(page->wMButton7),
                              static_cast<zel::ZELWidget*>(page->ipField)})
        EXPECT_FALSE(disabled(w));
    EXPECT_TRUE(page->wMSwitch4->isOn());
    EXPECT_EQ(page->ipField->getText(), "192.168.5.9");
    EXPECT_EQ(page->maskField->getText(), "255.255.255.0");
    EXPECT_EQ(page->gatewayField->getText(), "192.168.5.1");
}

TEST_F(WifiPage, SwitchingOnAndOffThroughTheService) {
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);

    // No module: nothing is asked.
    setModule(false);
    click(page->wMButton6);
    EXPECT_EQ(messages(), std::vector<std::string>{"WIFI模块未找到!"});
    EXPECT_FALSE(page->wifiOn);
    EXPECT_FALSE(ledOn(page));
    EXPECT_TRUE(wifiRequests().empty());
    dismissMessages();

    // On: the request, the waiting box; the reply removes it.
    setModule(true);
    fake_->script("wifi", "open", {zel::sysfake::Action::reply("wifi", "open", "success")});
    kitVars()->setChar("$wifissid", "old", false);
    press(page);
    EXPECT_EQ(wifiRequests(), std::vector<std::string>{R"({"c":"call","p":"wifi","t":"open"})"});
    EXPECT_EQ(ssid(), "");
    EXPECT_TRUE(page->wifiOn);
    EXPECT_TRUE(ledOn(page));
    ASSERT_TRUE(until([&] { return page->pendingBox == nullptr; }));
    EXPECT_TRUE(messages().empty()) << "the waiting box is gone";
    EXPECT_EQ(page->statusLabel->getText(), "WIFI打开");
    EXPECT_FALSE(disabled(page->wMButton2));

    // Off.
    press(page);
    EXPECT_EQ(wifiRequests().back(), R"({"c":"call","p":"wifi","t":"close"})");
    ASSERT_TRUE(until([&] { return page->pendingBox == nullptr && page->statusLabel->getText() != "关闭中..."; }));
    // The fake's status report "2" follows its reply.
    ASSERT_TRUE(until([&] { return page->statusLabel->getText() == "已关闭"; }));
    EXPECT_FALSE(page->wifiOn);
    EXPECT_FALSE(ledOn(page));
    EXPECT_TRUE(disabled(page->wMButton2));
}

TEST_F(WifiPage, AFailedOrUnansweredOpenLeavesTheRadioOff) {
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);

    zel::sysfake::FakeService::WifiSettings s;
    s.openFailure = "no radio";
    fake_->setWifi(s);
    press(page);
    ASSERT_TRUE(until([&] { return !messages().empty() && page->pendingBox == nullptr; }));
    EXPECT_EQ(messages(), std::vector<std::string>{"no radio"});
    EXPECT_FALSE(page->wifiOn);
    EXPECT_FALSE(ledOn(page));
    EXPECT_EQ(page->statusLabel->getText(), "");
    dismissMessages();

    // "error": the box goes, nothing else changes.
    fake_->setWifi({});
    fake_->script("wifi", "open", {zel::sysfake::Action::reply("wifi", "open", "error")});
    page->statusLabel->setText("before");
    press(page);
    ASSERT_TRUE(until([&] { return page->pendingBox == nullptr; }));
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(page->statusLabel->getText(), "开启中...");
    EXPECT_TRUE(page->wifiOn);
    // A second reply to it finds no box and only applies its result.
    fake_->push(R"({"c":"call","p":"wifi","t":"open","result":"success"})");
    ASSERT_TRUE(until([&] { return page->statusLabel->getText() == "WIFI打开"; }));

    // Silent: after 30 s the box goes by itself.
    fake_->unscript("wifi", "open");
    s = {};
    s.silent = true;
    fake_->setWifi(s);
    page->wifiOn = false;
    press(page);
    ASSERT_TRUE(boxOpen(page));
    rearm();
    advance(29500);
    EXPECT_TRUE(boxOpen(page)) << "not before its time";
    advance(1000);
    ASSERT_TRUE(until([&] { return page->pendingBox == nullptr; }));
    EXPECT_EQ(messages(), std::vector<std::string>{"操作超时"});
    EXPECT_EQ(page->statusLabel->getText(), "");
    EXPECT_FALSE(page->wifiOn);
    EXPECT_FALSE(ledOn(page));
}

// A failure the service gives no words for is still said.
TEST_F(WifiPage, AFailureWithoutAMessageShowsThePagesOwnText) {
    struct Case {
        const char* op;
        bool radioOn;  // before the state button, for open and close
        const char* shown;
    } const cases[] = {
        {"open", false, "打开失败"},
        {"close", true, "关闭失败"},
        {"connect", true, "连接失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        PageWifi* page = openWifi();
        ASSERT_NE(page, nullptr);
        const std::string op = c.op;
        if (op == "connect") {
            fake_->push(R"({"c":"call","p":"wifi","t":"connect","result":"fail"})");
            ASSERT_TRUE(until([&] { return !messages().empty(); }));
        } else {
            page->wifiOn = c.radioOn;
            fake_->script("wifi", op, {zel::sysfake::Action::reply("wifi", op, "fail")});
            press(page);
            ASSERT_TRUE(until([&] { return page->pendingBox == nullptr && !messages().empty(); }));
            fake_->unscript("wifi", op);
        }
        EXPECT_EQ(messages(), std::vector<std::string>{c.shown});
        dismissMessages();
        ASSERT_TRUE(manager().close("$PageWifi"));
    }
}

TEST_F(WifiPage, StatusReportsAndThePoll) {
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    auto status = [&](const char* code) {
        fake_->push(std::string(R"({"c":"call","p":"wifi","t":"status","status":")") + code + "\"}");
        fake_->push(R"({"c":"call","p":"wifi","t":"marker"})");
    };
    // Each report is followed by a marker reply, so its handling is done
    // when the marker has reached "$rcvmsg".
    auto settle = [&] { return markerSeen(); };
    status("3");
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->statusLabel->getText(), "已打开");
    kitVars()->setChar("$rcvmsg", "", false);
    status("7");
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->statusLabel->getText(), "已打开");

    // With an address the reports are not shown; the poll shows it.
    ASSERT_EQ(zel::misc::EthInf::setLocalIP("wlan0", "192.168.8.20"), 0);
    kitVars()->setChar("$rcvmsg", "", false);
    status("5");
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->statusLabel->getText(), "已打开");

    page->wifiOn = true;
    kitVars()->setChar("$wifissid", "plant-net", false);
    advance(2000);
    EXPECT_EQ(page->ssidField->getText(), "plant-net");
    EXPECT_EQ(page->statusLabel->getText(), "192.168.8.20");
    kitVars()->setChar("$wifissid", "", false);
    page->statusLabel->setText("kept");
    advance(2000);
    EXPECT_EQ(page->ssidField->getText(), "");
    EXPECT_EQ(page->statusLabel->getText(), "kept");
}

// The service answers the page's "open" and then floods the link with
// other replies while the user-interface thread is held: the answer still
// reaches the page, which shows the radio on and never times out, and no
// more than the mailbox's bounds wait for it meanwhile.
TEST_F(WifiPage, AnAnswerSurvivesAFloodWhileThePageIsHeld) {
    struct Flood {
        const char* what;
        std::string reply;
        int count;
        const char* shown;  // the status text once everything is delivered
    } const floods[] = {
        {"replies of the 4G area", R"({"c":"call","p":"4G","t":"up","result":"success"})", 65, "WIFI打开"},
        {"Wi-Fi status reports", R"({"c":"call","p":"wifi","t":"status","status":"5"})", 65, "连接中"},
        {"replies past the byte bound",
         R"({"c":"call","p":"4G","t":"down","result":"fail","msg":")" + std::string(32 * 1024, 'x') + "\"}", 40,
         "WIFI打开"},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.what);
        PageWifi* page = openWifi();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(disabled(page->wMButton2));
        std::vector<zel::sysfake::Action> answer = {zel::sysfake::Action::reply("wifi", "open", "success")};
        for (int i = 0; i < flood.count; ++i) answer.push_back(zel::sysfake::Action::send(flood.reply));
        fake_->script("wifi", "open", answer);
        // Made after the page: once it has counted a reply, the page's
        // mailbox holds it.
        RepliesEmitted emitted;
        // The state button's handler alone: nothing of the loop runs until
        // the whole answer is in.
        page->wMButton6_clk_cb(LV_EVENT_CLICKED, zel::LvEvent{});
        ASSERT_TRUE(zel_test::waitFor([&] { return emitted.count.load() == flood.count + 1; },
                                      std::chrono::seconds(10)));
        const auto load = zel::base::internal::repliesWaitingFor(page);
        EXPECT_LE(load.replies, zel::SysMsg::kMaxWaitingReplies);
        EXPECT_LE(load.bytes, zel::SysMsg::kMaxWaitingBytes);
        EXPECT_GT(load.replies, 0u);

        ASSERT_TRUE(until([&] { return page->pendingBox == nullptr; }));
        rearm();
        advance(31000);
        EXPECT_TRUE(messages().empty()) << messages().front();
        EXPECT_TRUE(page->wifiOn);
        EXPECT_TRUE(ledOn(page));
        EXPECT_FALSE(disabled(page->wMButton2)) << "the answer enabled the network list";
        EXPECT_EQ(page->statusLabel->getText(), flood.shown);
        fake_->unscript("wifi", "open");
        dismissMessages();
        ASSERT_TRUE(manager().close("$PageWifi"));
    }

    // The same for a "connect" (sent by the network list), whose refusal
    // the Wi-Fi page shows.
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    std::vector<zel::sysfake::Action> answer = {
        zel::sysfake::Action::reply("wifi", "connect", "fail", "wrong password")};
    for (int i = 0; i < 65; ++i) answer.push_back(zel::sysfake::Action::send(floods[0].reply));
    fake_->script("wifi", "connect", answer);
    RepliesEmitted emitted;
    ASSERT_TRUE(zel::SysMsg::send(
        zel::SysMsg::request("wifi", "connect", {{"ssid", "ZEL-Office"}, {"pwd", "office42"}, {"auth", "0"}}), true));
    ASSERT_TRUE(zel_test::waitFor([&] { return emitted.count.load() == 66; }, std::chrono::seconds(10)));
    EXPECT_LE(zel::base::internal::repliesWaitingFor(page).replies, zel::SysMsg::kMaxWaitingReplies);
    ASSERT_TRUE(until([&] { return !messages().empty(); }));
    EXPECT_EQ(messages(), std::vector<std::string>{"wrong password"});
}

// A network joined on the network list page shows on the Wi-Fi page when
// it polls: the name the service reports connected and the address it got.
TEST_F(WifiPage, AConnectFromTheNetworkListShowsInThePoll) {
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    press(page);
    ASSERT_TRUE(until([&] { return page->statusLabel->getText() == "已打开"; }));
    click(page->wMButton2);
    ASSERT_EQ(currentId(), "$PageWifiTest");
    auto* list = dynamic_cast<PageWifiTest*>(current());
    ASSERT_NE(list, nullptr);
    // The radio's first report went by before the list opened; the next
    // one, 10 s on, fills it.
    EXPECT_EQ(list->wMList1->getOptionCount(), 0);
    ASSERT_EQ(fake_->advanceWifiClock(std::chrono::seconds(10)), 1u);
    ASSERT_TRUE(until([&] { return list->wMList1->getOptionCount() == 3; }));
    click(list->wMButton9);
    ASSERT_EQ(list->wMList1->getSelectedText(), "ZEL-Office");
    click(list->wMButton1);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    type(prompt->wMText1, "office42", false);
    click(prompt->wMButton1);
    ASSERT_TRUE(until([&] { return ssid() == "ZEL-Office"; }));
    EXPECT_EQ(currentId(), "$PageWifi");
    EXPECT_EQ(fake_->wifiConnected(), "ZEL-Office");
    // The service's last report of the connection: status "6".
    ASSERT_TRUE(until([&] {
        std::string v;
        kitVars()->getChar("$rcvmsg", v, false);
        return v == R"({"c":"call","p":"wifi","t":"status","status":"6"})";
    }));
    std::string leased;
    ASSERT_EQ(zel::misc::EthInf::getLocalIP("wlan0", leased), 0);
    ASSERT_FALSE(leased.empty());

    rearm();
    advance(2000);
    EXPECT_EQ(page->ssidField->getText(), "ZEL-Office");
    EXPECT_EQ(page->statusLabel->getText(), leased);
}

// Refuses every change to an interface.
using Refusing = zel_test::RefusingPlatform;

TEST_F(WifiPage, FixedAddressAndDhcp) {
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch4);
    ASSERT_TRUE(page->wMSwitch4->isOn());
    EXPECT_FALSE(disabled(page->ipField));
    struct Case {
        const char* ip;
        const char* mask;
        const char* gw;
        const char* message;
        int field;  // 0 address, 1 netmask, 2 gateway
    } const cases[] = {
        {"256.1.1.1", "255.255.255.0", "192.168.1.1", "IP格式不正确！", 0},
        {"1.2.3", "255.255.255.0", "192.168.1.1", "IP格式不正确！", 0},
        {"192.168.1.10", "255.255.255.1", "192.168.1.1", "子网掩码格式不正确！", 1},
        {"192.168.1.10", "255.0.255.0", "192.168.1.1", "子网掩码格式不正确！", 1},
        {"192.168.1.10", "255.255.255.128", "192.168.1", "网关格式不正确！", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        page->ipField->setTextValue(c.ip);
        page->maskField->setTextValue(c.mask);
        page->gatewayField->setTextValue(c.gw);
        click(page->wMButton5);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        zel::ZELTextArea* fields[] = {page->ipField, page->maskField, page->gatewayField};
        EXPECT_EQ(page->getLastFocused(), fields[c.field]);
        dismissMessages();
    }
    EXPECT_EQ(stored("wifi_ip_on"), "(none)");

    // A refused change stores nothing.
    page->ipField->setTextValue("192.168.001.010");
    page->maskField->setTextValue("0.0.0.0");
    page->gatewayField->setTextValue("192.168.001.001");
    Refusing refusing;
    zel::IDevicePlatform* before = zel::installDevicePlatform(&refusing);
    click(page->wMButton5);
    zel::installDevicePlatform(before);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    EXPECT_EQ(stored("wifi_ip_on"), "(none)");
    EXPECT_EQ(stored("wifi_ip"), "(none)");
    dismissMessages();

    // Applied, but the store's folder is a file: said so, and the address
    // stays.
    page->maskField->setTextValue("255.255.255.0");
    envStoreUnwritable(true);
    click(page->wMButton5);
    envStoreUnwritable(false);
    EXPECT_EQ(messages(), std::vector<std::string>{"已设置，但未保存"});
    std::string applied;
    ASSERT_EQ(zel::misc::EthInf::getLocalIP("wlan0", applied), 0);
    EXPECT_EQ(applied, "192.168.1.10");
    EXPECT_EQ(stored("wifi_ip"), "(none)");
    dismissMessages();

    click(page->wMButton5);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功"});
    std::string ip;
    ASSERT_EQ(zel::misc::EthInf::getLocalIP("wlan0", ip), 0);
    EXPECT_EQ(ip, "192.168.1.10");
    EXPECT_EQ((std::vector<std::string>{stored("wifi_ip_on"), stored("wifi_ip"), stored("wifi_mask"),
                                        stored("wifi_gateway")}),
              (std::vector<std::string>{"1", "192.168.1.10", "255.255.255.0", "192.168.1.1"}));
    dismissMessages();
    ASSERT_TRUE(manager().close("$PageWifi"));

    page = openWifi();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wMSwitch4->isOn());
    EXPECT_EQ(page->ipField->getText(), "192.168.1.10");
    EXPECT_EQ(page->gatewayField->getText(), "192.168.1.1");

    // Off: DHCP, whatever the fields hold.
    click(page->wMSwitch4);
    EXPECT_TRUE(disabled(page->ipField));
    page->ipField->setTextValue("nonsense");
    click(page->wMButton5);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(stored("wifi_ip_on"), "0");
    const std::vector<std::string> calls = fake_->ethCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "callDHCP wlan0"), 1);

    // A DHCP client that cannot start is reported.
    before = zel::installDevicePlatform(&refusing);
    click(page->wMButton5);
    zel::installDevicePlatform(before);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
}

// Well formed, but the panel would be cut off by it: the address field's
// own message in the panel's language, nothing asked of the interface and
// nothing stored.
// The fixed address is stored as one unit, all four keys or none, with a
// store that fails after its first write: a small tmpfs (in a mount
// namespace of the test thread's own) where a second write, or one that
// grows the store past a page, finds no room. Stored apart, the switch
// would be on with no address, or with the old one, at the next start.
TEST_F(WifiPage, AFixedAddressIsStoredWholeOrNotAtAll) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a mount namespace of its own";
    // Opened with the Wi-Fi feature on in the fixture's store.
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch4);
    ASSERT_TRUE(page->wMSwitch4->isOn());
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const int hostNs = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(hostNs, 0);
    // This thread moves; the process's other threads stay where they are.
    if (::unshare(CLONE_NEWNS) != 0) {
        ::close(hostNs);
        GTEST_SKIP() << "no mount namespace of its own";
    }
    ASSERT_EQ(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0);
    const std::string small = folder().file("small");
    ASSERT_EQ(::mkdir(small.c_str(), 0700), 0);
    const std::string path = small + "/envvar.json";
    const std::string before = zel::misc::internal::setEnvVarPath(path);
    struct Row {
        const char* what;
        const char* size;  // of the tmpfs
        bool full;         // the store holds an older address and fills its page but a few bytes
        const char* message;
        std::vector<std::string> stored;  // wifi_ip_on, wifi_ip, wifi_mask, wifi_gateway afterwards
    } const rows[] = {
        {"a store with room for one write", "4k", false, "设置成功",
         {"1", "192.168.1.10", "255.255.255.0", "192.168.1.1"}},
        {"a store that cannot grow past its page", "8k", true, "已设置，但未保存",
         {"0", "10.0.0.20", "255.0.0.0", "10.0.0.1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, (std::string("size=") + r.size).c_str()), 0);
        if (r.full) {
            using zel::misc::EnvVar;
            for (const auto& kv : std::vector<std::pair<const char*, const char*>>{
                     {"wifi_ip_on", "0"}, {"wifi_ip", "10.0.0.20"}, {"wifi_mask", "255.0.0.0"},
                     {"wifi_gateway", "10.0.0.1"}})
                ASSERT_TRUE(EnvVar::writeVar(kv.first, kv.second));
            // Padded to 4,095 bytes: a write that keeps its size fits, one
            // that grows it (a longer address) does not.
            ASSERT_TRUE(EnvVar::writeVar("pad", ""));
            const size_t bare = readFile(path).size();
            ASSERT_LT(bare, 4095u);
            ASSERT_TRUE(EnvVar::writeVar("pad", std::string(4095 - bare, 'p')));
            ASSERT_EQ(readFile(path).size(), 4095u);
        }
        page->ipField->setTextValue("192.168.1.10");
        page->maskField->setTextValue("255.255.255.0");
        page->gatewayField->setTextValue("192.168.1.1");
        click(page->wMButton5);
        EXPECT_EQ(messages(), std::vector<std::string>{r.message});
        dismissMessages();
        EXPECT_EQ((std::vector<std::string>{stored("wifi_ip_on"), stored("wifi_ip"), stored("wifi_mask"),
                                            stored("wifi_gateway")}),
                  r.stored);
        ASSERT_EQ(::umount(small.c_str()), 0);
    }
    zel::misc::internal::setEnvVarPath(before);
    // The namespace and its mounts go with the last reference.
    EXPECT_EQ(::setns(hostNs, CLONE_NEWNS), 0);
    EXPECT_EQ(::chdir(cwd), 0);
    ::close(hostNs);
}

TEST_F(WifiPage, AnAddressThatCutsThePanelOffIsTheFieldsOwnMistake) {
    struct Row {
        const char* language;
        const char* ip;
        const char* mask;
        const char* message;
    } const rows[] = {
        {"zh_CN", "192.168.1.255", "255.255.255.0", "IP地址不可用"},
        {"zh_CN", "192.168.1.0", "255.255.255.0", "IP地址不可用"},
        // The subnet of the netmask typed: .7 is 192.168.1.4/30's broadcast.
        {"zh_CN", "192.168.1.7", "255.255.255.252", "IP地址不可用"},
        {"en_US", "127.0.0.5", "255.0.0.0", "This IP address cannot be used"},
        {"es_ES", "0.0.0.0", "255.255.255.0", "Esta dirección IP no se puede usar"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.language) + " " + r.ip + "/" + r.mask);
        zel_test::kitRuntime()->setLanguage(r.language);
        PageWifi* page = openWifi();
        ASSERT_NE(page, nullptr);
        if (!page->wMSwitch4->isOn()) click(page->wMSwitch4);
        ASSERT_TRUE(page->wMSwitch4->isOn());
        const size_t calls = fake_->ethCalls().size();
        page->ipField->setTextValue(r.ip);
        page->maskField->setTextValue(r.mask);
        page->gatewayField->setTextValue("192.168.1.1");
        click(page->wMButton5);
        EXPECT_EQ(messages(), std::vector<std::string>{r.message});
        EXPECT_EQ(page->getLastFocused(), page->ipField);
        const std::vector<std::string> after = fake_->ethCalls();
        for (size_t i = calls; i < after.size(); ++i) EXPECT_NE(after[i].rfind("set", 0), 0u) << after[i];
        EXPECT_EQ(stored("wifi_ip_on"), "(none)");
        dismissMessages();
        ASSERT_TRUE(manager().close("$PageWifi"));
    }
    zel_test::kitRuntime()->setLanguage("zh_CN");
}

TEST_F(WifiPage, ClosedWithItsWaitingBoxOpen) {
    fake_->script("wifi", "open", {});
    PageWifi* page = openWifi();
    ASSERT_NE(page, nullptr);
    press(page);
    ASSERT_TRUE(boxOpen(page));
    rearm();
    ASSERT_TRUE(manager().close("$PageWifi"));
    pump();
    EXPECT_TRUE(messages().empty()) << "the box went with the page";
    fake_->push(R"({"c":"call","p":"wifi","t":"open","result":"fail","msg":"late"})");
    fake_->push(R"({"c":"call","p":"wifi","t":"marker"})");
    ASSERT_TRUE(markerSeen());
    advance(31000);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(currentId(), "Home");
}

}  // namespace
