// test-labels: threads
// The Wi-Fi network list page against the fake system service over the real
// link: scan reports pushed by the service, the saved-networks file the
// service keeps, connect through the password prompt and forget through the
// confirm box.
#include <json-c/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "base/SysLinkTestSupport.h"
#include "base/UbusHelper.h"
#include "core/ZelLooper.h"
#include "pages/PagePrompt.h"
#include "pages/PageWifiTest.h"
#include "util/Debug.h"
#include "widgets/BUTTONER.h"
#include "widgets/ZELList.h"
#include "zel_sysservice_fake.h"

using namespace zel_test;
using zel::sysfake::FakeService;

namespace {

std::string text(zel::IVarManager* vars, const std::string& name) {
    zel::IVariable* v = vars->get(name);
    return v ? v->toStr(0) : std::string();
}

// A scan report with the "list" member given as JSON text.
std::string scan(const std::string& list, const std::string& result = "success") {
    return R"({"c":"call","p":"wifi","t":"scan","result":")" + result + R"(","list":)" + list + "}";
}

// Members of the "m" object of a request text.
std::string member(const std::string& request, const char* key) {
    json_object* root = json_tokener_parse(request.c_str());
    json_object* m = nullptr;
    json_object* v = nullptr;
    std::string out = "<none>";
    if (root && json_object_object_get_ex(root, "m", &m) && json_object_object_get_ex(m, key, &v))
        out = json_object_get_string(v);
    json_object_put(root);
    return out;
}

}  // namespace

class WifiListPage : public PageTest {
protected:
    explicit WifiListPage(bool board = false) : PageTest(800, 480, board) {}

    void SetUp() override {
        PageTest::SetUp();
        drainSndMsgQueue();
        vars_ = kitVars();
        // The kit's variables outlive each test.
        for (const std::string& name : {zel::constant::SysVar::WifiSsid, zel::constant::SysVar::RcvMsg})
            vars_->setChar(name, "", false);
        rt_.vars = vars_;
        rt_.address = folder().file("sys.sock");
        fake_ = std::make_unique<FakeService>(rt_.address, folder().path());
        ::mkdir(folder().file("customer").c_str(), 0755);
        ASSERT_TRUE(fake_->start());
        link_ = std::make_unique<zel::UbusHelper>(&rt_);
        ASSERT_EQ(link_->start(), 1);
        ASSERT_TRUE(fake_->waitForClient());
    }
    void TearDown() override {
        link_->quit();
        link_.reset();
        fake_->stop();
        drainSndMsgQueue();
        PageTest::TearDown();
    }

    // Pumps the user-interface thread until `cond` holds (bounded).
    bool until(const std::function<bool()>& cond) {
        return waitFor([&] {
            pump();
            return cond();
        });
    }
    PageWifiTest* openPage() { return open<PageWifiTest>("$PageWifiTest"); }
    // Pushes a report and waits until the page has handled it: the service
    // sends `then` afterwards, a status report the page ignores, and the
    // link sets "$rcvmsg" in order.
    bool pushAndApply(const std::string& report) {
        if (!fake_->push(report)) return false;
        const std::string marker = R"({"c":"call","p":"wifi","t":"status","status":")" + std::to_string(++marks_) + "\"}";
        if (!fake_->push(marker)) return false;
        zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
        return until([&] { return text(vars_, "$rcvmsg") == marker && looper->pending() == 0; });
    }
    std::string savedFile() { return fake_->wifiSavedFile(); }

    zel::IVarManager* vars_ = nullptr;
    LinkRuntime rt_;
    std::unique_ptr<FakeService> fake_;
    std::unique_ptr<zel::UbusHelper> link_;
    // Across tests: "$rcvmsg" outlives each test's page and link.
    static inline int marks_ = 0;
};

TEST_F(WifiListPage, BuiltEmptyAndTwoScreensHigh) {
    PageWifiTest* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(currentId(), "$PageWifiTest");
    EXPECT_EQ(page->wMList1->getOptionCount(), 0);
    EXPECT_EQ(page->wMList2->getOptionCount(), 0);
    EXPECT_EQ(page->pendingBox, nullptr);
    EXPECT_EQ(page->savedListPath, folder().path() + "/customer/wifi_networks.conf");
    EXPECT_EQ(page->savedListPath, savedFile()) << "the page reads where the service writes";
    lv_obj_update_layout(page->getObj());
    EXPECT_EQ(coordsOf(page->wMButton4).y2, 2 * 480 - 132 + 44);
    EXPECT_EQ(coordsOf(page).y2 - coordsOf(page).y1 + 1, 480);
    for (zel::ZELButton* b : {page->wMButton2, page->wMButton5}) EXPECT_EQ(b->getButtonerCode(), 241);
    EXPECT_EQ(page->wMButton3->getButtonerCode(), 0);
}

// Scan reports: what each does to the lists and the screen.
TEST_F(WifiListPage, ScanReports) {
    struct Case {
        const char* what;
        std::string report;
        std::vector<std::string> ids, names;  // scanned list afterwards
        std::vector<std::string> messages;
    };
    const std::vector<std::string> beforeNames{"Old-1", "Old-2"};
    const std::vector<Case> cases = {
        {"empty name dropped, numbers kept", scan(R"([{"ssid":"A"},{"ssid":"\"\""},{"ssid":"C"}])"),
         {"1", "3"}, {"A", "C"}, {}},
        {"empty text dropped", scan(R"([{"ssid":""},{"bssid":"x","ssid":"B"}])"), {"2"}, {"B"}, {}},
        {"no name dropped", scan(R"([{"bssid":"x"},{"ssid":"B"}])"), {"2"}, {"B"}, {}},
        {"escaped name decoded", scan(R"([{"ssid":"\\xe5\\x8a\\x9e\\xe5\\x85\\xac\\xe5\\xae\\xa4"}])"), {"1"},
         {"办公室"}, {}},
        {"other elements skipped", scan(R"([1,{"ssid":"A"},"x"])"), {"1"}, {"A"}, {}},
        {"no elements", scan("[]"), {}, {}, {}},
        {"list no array", scan(R"({"ssid":"A"})"), {"1", "2"}, beforeNames, {}},
        {"list a number", scan("7"), {"1", "2"}, beforeNames, {}},
        {"error", R"({"c":"call","p":"wifi","t":"scan","result":"error","msg":"scan busy"})", {"1", "2"},
         beforeNames, {"scan busy"}},
        {"fail, radio off", R"({"c":"call","p":"wifi","t":"scan","result":"fail","status":0,"msg":"x"})",
         {"1", "2"}, beforeNames, {"WIFI未开启"}},
        {"fail, other", R"({"c":"call","p":"wifi","t":"scan","result":"fail","status":"3","msg":"no radio"})",
         {"1", "2"}, beforeNames, {"no radio"}},
        {"fail without a message", R"({"c":"call","p":"wifi","t":"scan","result":"fail","status":"3"})", {"1", "2"},
         beforeNames, {"扫描失败"}},
        {"error without a message", R"({"c":"call","p":"wifi","t":"scan","result":"error"})", {"1", "2"},
         beforeNames, {"扫描失败"}},
        {"another area", R"({"c":"call","p":"4G","t":"scan","result":"success","list":[{"ssid":"A"}]})",
         {"1", "2"}, beforeNames, {}},
        {"another operation", R"({"c":"call","p":"wifi","t":"status","result":"success","list":[{"ssid":"A"}]})",
         {"1", "2"}, beforeNames, {}},
    };
    writeFile(savedFile(), "network={\n\tssid=\"Saved\"\n}\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageWifiTest* page = openPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"Old-1"},{"ssid":"Old-2"}])")));
        ASSERT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Saved"});
        writeFile(savedFile(), "network={\n\tssid=\"Saved\"\n}\nnetwork={\n\tssid=\"New\"\n}\n");

        ASSERT_TRUE(pushAndApply(c.report));
        EXPECT_EQ(page->wMList1->getIds(), c.ids);
        EXPECT_EQ(page->wMList1->getNames(), c.names);
        EXPECT_EQ(messages(), c.messages);
        // The saved list is read again only after a successful report.
        const bool reread = c.ids != std::vector<std::string>{"1", "2"} || c.names != beforeNames;
        EXPECT_EQ(page->wMList2->getNames().size(), reread ? 2u : 1u);
        for (auto* box : onScreen<zel::MsgBox>()) box->dismiss();
        click(page->wMButton2);
        ASSERT_EQ(currentId(), "Home");
        writeFile(savedFile(), "network={\n\tssid=\"Saved\"\n}\n");
    }
}

// The selection is the network: a scan that moves it keeps it, one that
// drops it leaves nothing selected; the saved list keeps its selection the
// same way when the file is read again.
TEST_F(WifiListPage, SelectionFollowsTheNetworkAcrossScans) {
    PageWifiTest* page = openPage();
    ASSERT_NE(page, nullptr);
    struct Step {
        const char* scan;
        const char* saved;  // the file read after the scan
        int scannedRow;     // selected afterwards, -1 none
        int savedRow;
    } const steps[] = {
        // B and S2 selected before the first step.
        {R"([{"ssid":"C"},{"ssid":"A"},{"ssid":"B"}])", "S0,S1,S2", 2, 2},
        {R"([{"ssid":"B"},{"ssid":"D"}])", "S2,S1", 0, 0},
        {R"([{"ssid":"D"},{"ssid":"E"},{"ssid":"F"}])", "S1,S3", -1, -1},
    };
    writeFile(savedFile(), "network={\nssid=\"S1\"\n}\nnetwork={\nssid=\"S2\"\n}\n");
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"A"},{"ssid":"B"},{"ssid":"C"}])")));
    click(page->wMButton9);
    click(page->wMButton9);
    ASSERT_EQ(page->wMList1->getSelectedText(), "B");
    click(page->wMButton11);
    click(page->wMButton11);
    ASSERT_EQ(page->wMList2->getSelectedText(), "S2");
    for (const Step& st : steps) {
        SCOPED_TRACE(st.scan);
        std::string file;
        std::string names = st.saved;
        for (size_t at = 0; at != std::string::npos;) {
            const size_t comma = names.find(',', at);
            file += "network={\nssid=\"" + names.substr(at, comma == std::string::npos ? comma : comma - at) +
                    "\"\n}\n";
            at = comma == std::string::npos ? comma : comma + 1;
        }
        writeFile(savedFile(), file);
        ASSERT_TRUE(pushAndApply(scan(st.scan)));
        for (auto [list, row] : {std::pair{page->wMList1, st.scannedRow}, std::pair{page->wMList2, st.savedRow}}) {
            if (row >= 0) {
                EXPECT_EQ(list->getSelectedIndex(), row);
                EXPECT_EQ(list->getSelectedText(), list == page->wMList1 ? "B" : "S2");
            }
        }
        if (st.scannedRow < 0) {
            click(page->wMButton1);
            EXPECT_EQ(messages(), std::vector<std::string>{"请选择要连接的WIFI"}) << "the selected network is gone";
            ASSERT_TRUE(answerTopDialog(true));
        }
        if (st.savedRow < 0) {
            click(page->wMButton4);
            EXPECT_EQ(messages(), std::vector<std::string>{"请选择要忘记的WIFI"}) << "the selected network is gone";
            ASSERT_TRUE(answerTopDialog(true));
        }
    }
    click(page->wMButton9);
    EXPECT_EQ(page->wMList1->getSelectedText(), "D") << "down from no selection";
}

// The password typed for a network goes to that network: a scan that
// reorders the list while the prompt is open changes nothing.
TEST_F(WifiListPage, APasswordGoesToTheNetworkItWasAskedFor) {
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"Alpha-Home"},{"ssid":"Beta-Cafe"}])")));
    click(page->wMButton9);
    ASSERT_EQ(page->wMList1->getSelectedText(), "Alpha-Home");
    click(page->wMButton1);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"Beta-Cafe"},{"ssid":"Gamma"}])")));
    type(prompt->wMText1, "alpha123", false);
    click(prompt->wMButton1);
    ASSERT_TRUE(fake_->waitForRequests(1));
    const std::vector<std::string> sent = fake_->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(member(sent[0], "ssid"), "Alpha-Home") << "the chosen network, though the scan no longer shows it";
    EXPECT_EQ(member(sent[0], "pwd"), "alpha123");
}

// A name holding a zero byte is shown with "?" and asked for as the service
// wrote it; cut at the byte it would be another network's name.
TEST_F(WifiListPage, ANameWithAZeroByteIsConnectedByItsWholeName) {
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"Lab\\x00Net"},{"ssid":"Lab"}])")));
    EXPECT_EQ(page->wMList1->getNames(), (std::vector<std::string>{"Lab?Net", "Lab"}));
    click(page->wMButton9);
    click(page->wMButton1);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    type(prompt->wMText1, "lab12345", false);
    click(prompt->wMButton1);
    ASSERT_TRUE(fake_->waitForRequests(1));
    EXPECT_EQ(member(fake_->requests()[0], "ssid"), "Lab\\x00Net");
}

// A row the user taps is the selection the buttons act on.
TEST_F(WifiListPage, TappedRowIsTheSelection) {
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"A"},{"ssid":"B"},{"ssid":"C"}])")));
    lv_obj_t* third = lv_obj_get_child(page->wMList1->getObj(), 2);
    lv_obj_scroll_to_view_recursive(third, LV_ANIM_OFF);
    lv_obj_update_layout(lv_scr_act());
    lv_area_t a;
    lv_obj_get_coords(third, &a);
    pointer().click(static_cast<lv_coord_t>((a.x1 + a.x2) / 2), static_cast<lv_coord_t>((a.y1 + a.y2) / 2));
    pump();
    ASSERT_EQ(page->wMList1->getSelectedIndex(), 2);
    click(page->wMButton8);
    EXPECT_EQ(page->wMList1->getSelectedText(), "B");
}

// The service reports a scan by itself as the radio comes on and every 10 s
// while it is on: the page shows each report.
TEST_F(WifiListPage, ScansTheServiceReportsByItself) {
    using std::chrono::milliseconds;
    PageWifiTest* page = openPage();
    ASSERT_NE(page, nullptr);
    fake_->setWifiScan({"Alpha", "Beta"});
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("wifi", "open")));
    ASSERT_TRUE(until([&] { return page->wMList1->getNames() == std::vector<std::string>{"Alpha", "Beta"}; }));
    ASSERT_TRUE(fake_->wifiRadioOn());

    const std::string idle = R"({"c":"call","p":"wifi","t":"status","status":"3"})";
    struct Step {
        const char* what;
        const char* request;  // a Wi-Fi request sent first, or null,
        const char* answered;  // and the last reply to it
        int64_t ms;           // then the fake's Wi-Fi clock moved on
        std::vector<std::string> scan;  // the fake's list meanwhile
        bool on;  // the radio
        size_t pushed;
        std::vector<std::string> shown;  // the scanned list afterwards
    };
    const Step steps[] = {
        {"before the period ends", nullptr, nullptr, 9999, {"Gamma"}, true, 0, {"Alpha", "Beta"}},
        {"the period ends", nullptr, nullptr, 1, {"Gamma"}, true, 1, {"Gamma"}},
        {"the next period", nullptr, nullptr, 10000, {"Delta", "Epsilon"}, true, 1, {"Delta", "Epsilon"}},
        {"radio off", "close", R"({"c":"call","p":"wifi","t":"status","status":"2"})", 60000, {"Zeta"}, false, 0,
         {"Delta", "Epsilon"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.request) {
            // The answer ends with its status report.
            ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("wifi", s.request)));
            ASSERT_TRUE(until([&] { return text(vars_, "$rcvmsg") == s.answered; }));
        }
        EXPECT_EQ(fake_->wifiRadioOn(), s.on);
        fake_->setWifiScan(s.scan);
        EXPECT_EQ(fake_->advanceWifiClock(milliseconds(s.ms)), s.pushed);
        // Reports pushed before the marker are applied when it has come.
        ASSERT_TRUE(pushAndApply(idle));
        EXPECT_EQ(page->wMList1->getNames(), s.shown);
    }
}

// Each report reaches the page as its own copy: two that arrive before the
// user-interface thread runs are both handled, in order.
TEST_F(WifiListPage, TwoReportsQueuedTogetherAreBothHandled) {
    PageWifiTest* page = openPage();
    RepliesEmitted emitted;
    ASSERT_TRUE(fake_->push(R"({"c":"call","p":"wifi","t":"scan","result":"error","msg":"first"})"));
    ASSERT_TRUE(fake_->push(scan(R"([{"ssid":"second"}])")));
    ASSERT_TRUE(waitFor([&] { return emitted.count >= 2; }));
    pump();
    EXPECT_EQ(messages(), std::vector<std::string>{"first"});
    EXPECT_EQ(page->wMList1->getNames(), std::vector<std::string>{"second"});
}

// Up and down in both lists.
TEST_F(WifiListPage, MovingTheSelection) {
    PageWifiTest* page = openPage();
    writeFile(savedFile(), "network={\nssid=\"S1\"\n}\nnetwork={\nssid=\"S2\"\n}\n");
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"A"},{"ssid":"B"},{"ssid":"C"}])")));
    struct Part {
        zel::ZELList* list;
        zel::ZELButton *up, *down;
        int rows;
    };
    for (const Part& p : {Part{page->wMList1, page->wMButton8, page->wMButton9, 3},
                          Part{page->wMList2, page->wMButton10, page->wMButton11, 2}}) {
        ASSERT_EQ(p.list->getOptionCount(), p.rows);
        click(p.up);
        EXPECT_EQ(p.list->getSelectedIndex(), 0) << "up with nothing selected";
        click(p.up);
        EXPECT_EQ(p.list->getSelectedIndex(), 0) << "up on row 0";
        for (int i = 1; i < p.rows; ++i) click(p.down);
        EXPECT_EQ(p.list->getSelectedIndex(), p.rows - 1);
        click(p.down);
        EXPECT_EQ(p.list->getSelectedIndex(), p.rows - 1) << "down on the last row";
        click(p.up);
        EXPECT_EQ(p.list->getSelectedIndex(), p.rows - 2);
    }
    PageWifiTest* again = nullptr;
    click(page->wMButton2);
    again = openPage();
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"A"},{"ssid":"B"}])")));
    click(again->wMButton9);
    EXPECT_EQ(again->wMList1->getSelectedIndex(), 0) << "down with nothing selected";
}

TEST_F(WifiListPage, ConnectNeedsRowsAndASelection) {
    PageWifiTest* page = openPage();
    click(page->wMButton1);
    EXPECT_EQ(messages(), std::vector<std::string>{"WIFI列表为空"});
    ASSERT_TRUE(answerTopDialog(true));
    ASSERT_TRUE(pushAndApply(fake_->wifiScanReport()));
    click(page->wMButton1);
    EXPECT_EQ(messages(), std::vector<std::string>{"请选择要连接的WIFI"});
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(topmost<PagePrompt>(), nullptr);
    EXPECT_EQ(currentId(), "$PageWifiTest");
    EXPECT_TRUE(fake_->requests().empty());
}

// The password goes from the prompt to the service and nowhere else.
TEST_F(WifiListPage, ConnectSendsTheTypedPasswordOnce) {
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(fake_->wifiScanReport()));
    ASSERT_EQ(page->wMList1->getNames(),
              (std::vector<std::string>{"ZEL-Office", "办公室", "Guest-5G"}));
    click(page->wMButton9);
    click(page->wMButton9);
    ASSERT_EQ(page->wMList1->getSelectedText(), "办公室");
    click(page->wMButton1);
    PagePrompt* prompt = topmost<PagePrompt>();
    ASSERT_NE(prompt, nullptr);
    const std::string password = "pa\"ss\\word";
    // The on-screen keys have no double quote: "pa" is typed, the rest
    // added at the cursor as a key would.
    type(prompt->wMText1, "pa", false);
    prompt->wMText1->addText("\"ss\\word");
    ASSERT_EQ(prompt->wMText1->getText(), password);

    const int levelBefore = zel::util::DEBUG::level();
    zel::util::DEBUG::set(9, true);
    std::string out, err;
    {
        StdoutCapture capOut(1);
        StdoutCapture capErr(2);
        click(prompt->wMButton1);
        ASSERT_TRUE(fake_->waitForRequests(1));
        ASSERT_TRUE(until([&] { return text(vars_, "$wifissid") == "办公室"; }));
        out = capOut.take();
        err = capErr.take();
    }
    zel::util::DEBUG::set(levelBefore, false);

    const std::vector<std::string> sent = fake_->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(member(sent[0], "ssid"), "办公室");
    EXPECT_EQ(member(sent[0], "pwd"), password);
    EXPECT_EQ(member(sent[0], "auth"), "0");
    EXPECT_EQ(text(vars_, zel::constant::SysVar::SndMsg), "");
    EXPECT_EQ(currentId(), "Home");
    EXPECT_EQ(topmost<PagePrompt>(), nullptr);
    EXPECT_EQ(out.find("ss\\word"), std::string::npos) << out;
    EXPECT_EQ(err.find("ss\\word"), std::string::npos) << err;
    EXPECT_EQ(out.find("ss\\\\word"), std::string::npos) << out;
    EXPECT_EQ(err.find("ss\\\\word"), std::string::npos) << err;

    // The service saved it where the page reads.
    EXPECT_EQ(fake_->wifiConnected(), "办公室");
    PageWifiTest* again = openPage();
    ASSERT_NE(again, nullptr);
    click(again->wMButton3);
    EXPECT_EQ(again->wMList2->getNames(), std::vector<std::string>{"办公室"});
}

TEST_F(WifiListPage, ClosingThePageClosesItsPrompt) {
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(fake_->wifiScanReport()));
    click(page->wMButton9);
    click(page->wMButton1);
    ASSERT_NE(topmost<PagePrompt>(), nullptr);
    manager().close("$PageWifiTest");
    pump();
    EXPECT_EQ(topmost<PagePrompt>(), nullptr);
    EXPECT_EQ(currentId(), "Home");
}

TEST_F(WifiListPage, ForgetRemovesEveryEntryOfTheName) {
    writeFile(savedFile(),
              "network={\n\tssid=\"Dup\"\n\tpsk=\"11111111\"\n}\n"
              "network={\n\tssid=\"Other\"\n}\n"
              "network={\n\tssid=\"Dup\"\n\tpsk=\"22222222\"\n}\n");
    PageWifiTest* page = openPage();
    ASSERT_TRUE(pushAndApply(fake_->wifiScanReport()));
    ASSERT_EQ(page->wMList2->getNames(), (std::vector<std::string>{"Dup", "Other", "Dup"}));

    // Nothing selected: the message, no question, no request.
    click(page->wMButton4);
    EXPECT_EQ(messages(), std::vector<std::string>{"请选择要忘记的WIFI"});
    ASSERT_TRUE(answerTopDialog(true));
    page->ok(0, zel::LvEvent());
    EXPECT_EQ(page->wMList2->getOptionCount(), 3) << "forget without a selection";

    click(page->wMButton11);
    ASSERT_EQ(page->wMList2->getSelectedText(), "Dup");
    click(page->wMButton4);
    EXPECT_EQ(dialogText(topmost<zel::DialogBoxBase>()), "确认忘记该WIFI吗？");
    ASSERT_TRUE(answerTopDialog(false));
    EXPECT_EQ(page->wMList2->getOptionCount(), 3) << "cancelled";
    click(page->wMButton4);
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Other"});

    ASSERT_TRUE(fake_->waitForRequests(1));
    ASSERT_TRUE(until([&] { return text(vars_, "$rcvmsg").find("\"forget\"") != std::string::npos; }));
    const std::vector<std::string> sent = fake_->requests();
    ASSERT_EQ(sent.size(), 1u) << "one request: neither the unselected forget nor the cancelled one sent";
    EXPECT_EQ(member(sent[0], "ssid"), "Dup");
    EXPECT_NE(text(vars_, "$rcvmsg").find("success"), std::string::npos);
    click(page->wMButton3);
    EXPECT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Other"});
    EXPECT_EQ(readFile(savedFile()).find("Dup"), std::string::npos);
}

// A forget asked for a network that a later reading of the file no longer
// holds says so and sends nothing.
TEST_F(WifiListPage, ForgettingANetworkThatIsGoneSaysSo) {
    writeFile(savedFile(), "network={\n\tssid=\"Old\"\n}\nnetwork={\n\tssid=\"Keep\"\n}\n");
    PageWifiTest* page = openPage();
    click(page->wMButton3);
    click(page->wMButton11);
    ASSERT_EQ(page->wMList2->getSelectedText(), "Old");
    click(page->wMButton4);
    ASSERT_EQ(dialogText(topmost<zel::DialogBoxBase>()), "确认忘记该WIFI吗？");
    // Meanwhile the service forgot it, and a scan report reads the file.
    writeFile(savedFile(), "network={\n\tssid=\"Keep\"\n}\n");
    ASSERT_TRUE(pushAndApply(scan(R"([{"ssid":"A"}])")));
    ASSERT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Keep"});
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"该WIFI已不存在"});
    EXPECT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Keep"});
    EXPECT_TRUE(fake_->requests().empty());
}

// A saved block without a name is not a row: the rows after it still
// forget the network they show.
TEST_F(WifiListPage, ASavedEntryWithoutANameShiftsNoRow) {
    writeFile(savedFile(), "network={\n\tpsk=\"11111111\"\n}\nnetwork={\n\tssid=\"Mine\"\n}\n");
    PageWifiTest* page = openPage();
    click(page->wMButton3);
    ASSERT_EQ(page->wMList2->getNames(), std::vector<std::string>{"Mine"});
    click(page->wMButton11);
    ASSERT_EQ(page->wMList2->getSelectedText(), "Mine");
    click(page->wMButton4);
    ASSERT_TRUE(answerTopDialog(true));
    ASSERT_TRUE(fake_->waitForRequests(1));
    const std::vector<std::string> sent = fake_->requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(member(sent[0], "ssid"), "Mine");
}

// Refresh reads the file again; a file that cannot be read leaves the list.
TEST_F(WifiListPage, RefreshKeepsTheListWhenTheFileCannotBeRead) {
    PageWifiTest* page = openPage();
    writeFile(savedFile(), "network={\nssid=\"One\"\n}\n");
    click(page->wMButton3);
    ASSERT_EQ(page->wMList2->getNames(), std::vector<std::string>{"One"});
    std::string big = "network={\nssid=\"Big\"\n}\n";
    big.resize(2 * 1024 * 1024, '#');
    for (const std::string& content : {std::string(), big}) {
        if (content.empty())
            ::unlink(savedFile().c_str());
        else
            writeFile(savedFile(), content);
        StdoutCapture err(2);
        click(page->wMButton3);
        EXPECT_NE(err.take().find("Failed to open file"), std::string::npos);
        EXPECT_EQ(page->wMList2->getNames(), std::vector<std::string>{"One"});
        ASSERT_EQ(page->savedNetworks.size(), 1u);
    }
}

TEST_F(WifiListPage, CancelButtonsCloseAndLateRepliesTouchNothing) {
    for (int which = 0; which < 2; ++which) {
        PageWifiTest* page = openPage();
        ASSERT_NE(page, nullptr);
        click(which == 0 ? page->wMButton2 : page->wMButton5);
        EXPECT_EQ(currentId(), "Home");
    }
    // A report queued for a page that goes before it runs.
    openPage();
    RepliesEmitted emitted;
    ASSERT_TRUE(fake_->push(scan(R"([{"ssid":"late"}])")));
    ASSERT_TRUE(waitFor([&] { return emitted.count >= 1; }));
    manager().close("$PageWifiTest");
    pump();
    pump();
    EXPECT_EQ(currentId(), "Home");
    EXPECT_TRUE(messages().empty());
}

class WifiListPageBoard : public WifiListPage {
protected:
    WifiListPageBoard() : WifiListPage(true) {}
    void TearDown() override {
        zel::util::BUTTONER::enabled = false;
        WifiListPage::TearDown();
    }
};

TEST_F(WifiListPageBoard, HardwareCancelClosesThePage) {
    zel::util::BUTTONER::enableButtoner(true);
    // The button device reports id 0 once after it is switched on.
    advance(zel::lvkit::kReadPeriod);
    advance(zel::lvkit::kReadPeriod);
    ASSERT_NE(openPage(), nullptr);
    zel::util::BUTTONER::sendCode(241);
    for (int i = 0; i < 4 && currentId() != "Home"; ++i) {
        advance(zel::lvkit::kReadPeriod);
        pump();
    }
    EXPECT_EQ(currentId(), "Home");
}
