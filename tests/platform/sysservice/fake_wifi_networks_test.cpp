// test-labels: threads
// The fake system service's Wi-Fi networks over the real link: the scan
// report, connect and forget, and the saved-networks file they keep.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/Constants.h"
#include "base/SysLinkTestSupport.h"
#include "base/SysMsg.h"
#include "misc/EthInf.h"
#include "pages/internal/WifiList.h"

using namespace zel_test;
using zel::SysMsg;
using zel::sysfake::Action;
using std::chrono::milliseconds;

namespace {

// Registers itself for as long as it lives, so no pointer to a dead listener stays with SysMsg. As
// a member of the fixture it is built before SetUp connects, and so is already listening when the
// first packet can come.
class Listener : public ReplyListener {
public:
    Listener() { SysMsg::listen(this, &ReplyListener::onRcvMsg); }
    ~Listener() override { SysMsg::unlisten(this, &ReplyListener::onRcvMsg); }
};

std::string connectRequest(const std::string& ssid, const std::string& pwd) {
    return SysMsg::request("wifi", "connect", {{"ssid", ssid}, {"pwd", pwd}, {"auth", "0"}});
}
std::string forgetRequest(const std::string& ssid) { return SysMsg::request("wifi", "forget", {{"ssid", ssid}}); }
// The code goes in as a JSON string, not a number: status("3") ends in "status":"3"}.
std::string status(const std::string& code) {
    return R"({"c":"call","p":"wifi","t":"status","status":")" + code + "\"}";
}
// One message for all the refusals below, so a reply does not tell an unknown name from a bad
// password.
const std::string kAuthFailed =
    R"({"c":"call","p":"wifi","t":"connect","result":"fail","msg":"authentication failed"})";
const std::string kForgotten = R"({"c":"call","p":"wifi","t":"forget","result":"success"})";

// Reads the file with the application's own parser, so what the fake writes is also checked to be
// readable by the pages. Names come in file order with duplicates kept.
std::vector<std::string> savedNames(const std::string& file) {
    std::vector<PageWifiTest::WifiNetwork> nets;
    zel::pages::internal::read_wifi_list(file, nets);
    std::vector<std::string> out;
    for (const auto& n : nets) out.emplace_back(n.ssid);
    return out;
}

class FakeWifi : public SysLinkTest {
protected:
    void SetUp() override {
        SysLinkTest::SetUp();
        connect();
    }
    // Sends `request` and runs the looper until `n` replies have come.
    void ask(const std::string& request, size_t n) {
        // `n` is the total since the test began, not the number this request adds, because
        // l_.replies is not cleared. A failed ASSERT here leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(SysMsg::send(request));
        ASSERT_TRUE(runUntil([&] { return l_.replies.size() >= n; })) << request;
    }
    Listener l_;
};

TEST_F(FakeWifi, ScanReportWritesOtherBytesAsEscapes) {
    // The JSON holds an escaped backslash before each xNN, so a parser yields the text \xe5 and
    // not the byte.
    EXPECT_EQ(fake_->wifiScanReport(),
              R"({"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":"ZEL-Office"},)"
              R"({"ssid":"\\xe5\\x8a\\x9e\\xe5\\x85\\xac\\xe5\\xae\\xa4"},{"ssid":"Guest-5G"}]})");
    // A literal backslash is escaped too, as \x5c, which keeps it apart from an escape's own. An
    // escape is exactly two digits long: in a\x5cb the b is again part of the name.
    fake_->setWifiScan({"a\\b", "tab\there"});
    ASSERT_TRUE(fake_->pushWifiScan());
    ASSERT_TRUE(runUntil([&] { return l_.replies.size() == 1; }));
    EXPECT_EQ(l_.replies[0],
              R"({"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":"a\\x5cb"},{"ssid":"tab\\x09here"}]})");
}

// The radio's own scan reports: one after each "open" the fake grants, then
// one for each 10 s of its Wi-Fi clock until a "close" it grants; none while
// it is off, and none for answers a script gave.
TEST_F(FakeWifi, RadioReportsScansWhileItIsOn) {
    fake_->script("wifi", "probe", {Action::reply("wifi", "probe", "success")});
    const std::string probed = R"({"c":"call","p":"wifi","t":"probe","result":"success"})";
    const std::string opened = R"({"c":"call","p":"wifi","t":"open","result":"success"})";
    const std::string closed = R"({"c":"call","p":"wifi","t":"close","result":"success"})";
    const std::string scanA = R"({"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":"A"}]})";
    const std::string scanB = R"({"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":"B"}]})";
    auto request = [](const char* t) { return [t] { ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", t))); }; };
    // Builds a step that moves the clock by `ms` and expects `pushed` reports from that move. The
    // values are captured by copy since the step runs after this call has returned.
    auto advance = [this](int64_t ms, size_t pushed) {
        return [this, ms, pushed] { EXPECT_EQ(fake_->advanceWifiClock(milliseconds(ms)), pushed) << ms; };
    };
    // Starts from default settings, so anything set earlier through setWifi is reset as well.
    auto setWifi = [this](const char* openFailure) {
        zel::sysfake::FakeService::WifiSettings s;
        s.openFailure = openFailure;
        fake_->setWifi(s);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> seen;  // what reached the application
        bool on;                        // the radio afterwards
    };
    fake_->setWifiScan({"A"});
    // The rows share one radio and one clock, so their order matters: each starts where the one
    // before left off. 9999 ms and then 1 ms make up the first full period.
    const std::vector<Step> steps = {
        {"off at the start", advance(60000, 0), {}, false},
        {"open", request("open"), {opened, status("3"), scanA}, true},
        {"within the first period", advance(9999, 0), {}, true},
        {"the period ends", advance(1, 1), {scanA}, true},
        {"the list as it is when due",
         [&] {
             // The list changes before the report is due, and the report carries B: names are
             // taken when it is sent, not when the period starts.
             fake_->setWifiScan({"B"});
             advance(10000, 1)();
         },
         {scanB}, true},
        {"two periods at once", advance(25000, 2), {scanB, scanB}, true},
        {"open again: a new period", [&] {
             // The 25 s before gave two reports and left 5 s over; 4 s more make 9 s, just short
             // of a report. The open restarts the period, so the 6 s of the next row, which would
             // have passed the old end, bring nothing.
             advance(4000, 0)();
             request("open")();
         },
         {opened, status("3"), scanB}, true},
        {"the old period's end is no report", advance(6000, 0), {}, true},
        {"close", request("close"), {closed, status("2")}, false},
        {"off", advance(60000, 0), {}, false},
        {"a refused open", [&] {
             setWifi("no radio");
             request("open")();
         },
         {R"({"c":"call","p":"wifi","t":"open","result":"fail","msg":"no radio"})"}, false},
        {"still off", advance(60000, 0), {}, false},
        {"a scripted open", [&] {
             // The refusal is lifted first, so that the script alone decides the answer. It sends
             // the same success text as a granted open, yet the radio stays off and neither status
             // nor scan follows.
             setWifi("");
             fake_->script("wifi", "open", {Action::reply("wifi", "open", "success")});
             request("open")();
         },
         {opened}, false},
        {"off after it", advance(60000, 0), {}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = l_.replies.size();
        step.act();
        // The fake answers in order: once the probe is answered, everything
        // the step caused has arrived.
        ASSERT_TRUE(SysMsg::send(SysMsg::request("wifi", "probe")));
        // The size check is needed: the last reply may still be the previous step's probe answer,
        // which would end the wait at once.
        ASSERT_TRUE(runUntil([&] { return l_.replies.size() > before && l_.replies.back() == probed; }));
        const auto from = l_.replies.begin() + static_cast<std::ptrdiff_t>(before);
        // Leaves out the probe's own answer. Comparing the whole list also catches a report too
        // many.
        EXPECT_EQ(std::vector<std::string>(from, l_.replies.end() - 1), step.seen);
        EXPECT_EQ(fake_->wifiRadioOn(), step.on);
    }

    // Paced by the steady clock: the thread starts and ends with the radio
    // on, and the fake's clock still moves by hand.
    fake_->unscript("wifi", "open");
    const size_t before = l_.replies.size();
    // Three replies are due: the result, the status and the first scan.
    ask(SysMsg::request("wifi", "open"), before + 3);
    fake_->paceWifiScans(true);
    fake_->paceWifiScans(true);
    // A move of exactly one period crosses one period end, wherever in the period the clock
    // stands.
    EXPECT_EQ(fake_->advanceWifiClock(milliseconds(10000)), 1u);
    fake_->paceWifiScans(false);
    EXPECT_TRUE(fake_->wifiRadioOn());
    fake_->paceWifiScans(true);  // ended with the fake
}

TEST_F(FakeWifi, ConnectNeedsAScannedNetworkAndAPasswordOf8To63Bytes) {
    struct Case {
        std::string ssid, pwd;
    };
    // The lengths lie just outside the bounds, 7 and 64 bytes. The last password has 9 bytes, so
    // it is refused for its newline, which would break the line-based saved file.
    const std::vector<Case> refused = {
        {"ZEL-Office", "1234567"},           {"ZEL-Office", std::string(64, 'p')},
        {"Elsewhere", "12345678"},           {"", "12345678"},
        {"ZEL-Office", "1234\n5678"},
    };
    size_t n = 0;
    for (const Case& c : refused) {
        ask(connectRequest(c.ssid, c.pwd), ++n);
        EXPECT_EQ(l_.replies.back(), kAuthFailed) << c.ssid << " " << c.pwd;
    }
    EXPECT_EQ(text(zel::constant::SysVar::WifiSsid), "");
    struct stat st {};
    EXPECT_NE(::stat(fake_->wifiSavedFile().c_str(), &st), 0) << "nothing saved";

    fake_->installHostStandIns();
    const std::string office = "\xE5\x8A\x9E\xE5\x85\xAC\xE5\xAE\xA4";
    // The name is sent as raw bytes, not in the escaped form of the scan report. 63 bytes is the
    // longest password accepted, and n is 5 here, so the wait is for seven replies.
    ask(connectRequest(office, std::string(63, 'k')), n + 2);
    EXPECT_EQ(std::vector<std::string>(l_.replies.end() - 2, l_.replies.end()),
              (std::vector<std::string>{status("5"), status("6")}));
    EXPECT_EQ(text(zel::constant::SysVar::WifiSsid), office);
    EXPECT_EQ(fake_->wifiConnected(), office);
    std::string ip;
    EXPECT_EQ(zel::misc::EthInf::getLocalIP("wlan0", ip), 0);
    EXPECT_FALSE(ip.empty());

    ASSERT_EQ(::stat(fake_->wifiSavedFile().c_str(), &st), 0);
    // The file holds passwords in plain text, so its owner alone may read it. The mask drops the
    // file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(fake_->wifiSavedFile()),
              "network={\n\tssid=\"" + office + "\"\n\tpsk=\"" + std::string(63, 'k') + "\"\n}\n");
}

// Forget removes every block of the name and keeps the rest of the file as
// it was; forgetting the connected network disconnects it first.
TEST_F(FakeWifi, ForgetRemovesTheNamesBlocks) {
    fake_->installHostStandIns();
    const std::string file = fake_->wifiSavedFile();
    ::mkdir((fake_->root()).c_str(), 0755);
    ::mkdir((fake_->root() + "/customer").c_str(), 0755);
    // The two Dup blocks are not adjacent and differ in content, so forgetting must go by name and
    // look past the first match. The leading line belongs to no block and has to survive.
    writeFile(file,
              "ctrl_interface=/var/run/wpa_supplicant\n"
              "network={\n\tssid=\"Dup\"\n}\n"
              "network={\n\tssid=\"Keep\"\n\tbssid=00:11:22:33:44:55\n}\n"
              "network={\n\tssid=\"Dup\"\n\tdisabled=1\n}\n");
    size_t n = 0;
    ask(connectRequest("Guest-5G", "guest-pass"), n += 2);
    // Connecting adds its block at the end and leaves the others alone, duplicates included.
    ASSERT_EQ(savedNames(file), (std::vector<std::string>{"Dup", "Keep", "Dup", "Guest-5G"}));

    ask(forgetRequest("Dup"), ++n);
    EXPECT_EQ(l_.replies.back(), kForgotten);
    EXPECT_EQ(savedNames(file), (std::vector<std::string>{"Keep", "Guest-5G"}));
    // A prefix check: Keep's block must follow the first line directly, with nothing left of the
    // removed Dup block between them.
    EXPECT_EQ(readFile(file).rfind("ctrl_interface=/var/run/wpa_supplicant\nnetwork={\n\tssid=\"Keep\"", 0), 0u);
    EXPECT_EQ(fake_->wifiConnected(), "Guest-5G");

    // Two replies this time, as the network is connected: the disconnect status comes before the
    // result. Forgetting Dup gave the result alone.
    ask(forgetRequest("Guest-5G"), n += 2);
    EXPECT_EQ(std::vector<std::string>(l_.replies.end() - 2, l_.replies.end()),
              (std::vector<std::string>{status("4"), kForgotten}));
    // The variable travels apart from the replies and may be emptied after them, so the test waits
    // for it.
    ASSERT_TRUE(runUntil([&] { return text(zel::constant::SysVar::WifiSsid).empty(); }));
    EXPECT_EQ(fake_->wifiConnected(), "");
    std::string ip;
    EXPECT_NE(zel::misc::EthInf::getLocalIP("wlan0", ip), 0);
    EXPECT_EQ(savedNames(file), std::vector<std::string>{"Keep"});

    ask(forgetRequest("Nobody"), ++n);
    EXPECT_EQ(l_.replies.back(), R"({"c":"call","p":"wifi","t":"forget","result":"fail","msg":"no such network"})");
}

}  // namespace
