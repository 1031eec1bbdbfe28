// test-labels: threads
// The OTA update page against the fake system service over the real link:
// the option lists and the timed/periodic pair, the OTA switch, the stored
// settings (owner-only file, password never shown again), the manual update
// and the service's reports (one installation question per finished
// download), the package checks the service makes before it reports ready
// and before it applies, and that nothing acts once the page is gone.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "PagePicture.h"
#include "PageTestSupport.h"
#include "base/Constants.h"
#include "base/ConfirmDialog.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/ProgressDialog.h"
#include "base/SysMsg.h"
#include "base/UbusHelper.h"
#include "base/internal/RuntimeLink.h"
#include "base/internal/SndMsgQueue.h"
#include "misc/EnvVar.h"
#include "pages/PageOTA.h"
#include "platform/sysservice/OtaPackages.h"
#include "util/IniFileUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "zel_sysservice_fake.h"

using namespace zel_test;
using zel::constant::SysVar;

namespace {

// sodium_bin2hex writes two digits per byte and a terminating zero, so the buffer is 2 * n + 1
// long and the last character is dropped again. A 32-byte public key becomes a string of 64
// characters.
std::string hex(const unsigned char* bytes, size_t n) {
    std::string out(2 * n + 1, '\0');
    sodium_bin2hex(&out[0], out.size(), bytes, n);
    out.pop_back();
    return out;
}

// A key pair of the tests.
struct Keys {
    // Raw bytes as libsodium fills them. Packages are signed with sk, while pk goes to the device
    // as hex text through publicHex().
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // The pair is random, so two Keys objects stand for two unrelated signers. libsodium has to be
    // initialised first; SetUp does that before a test body can declare a Keys.
    Keys() { crypto_sign_keypair(pk, sk); }
    std::string publicHex() const { return hex(pk, sizeof pk); }
};

// Looks at the state flag of the widget's own LVGL object, which is what the page sets when it
// turns input on or off.
bool enabled(zel::ZELWidget* w) { return !lv_obj_has_state(w->getObj(), LV_STATE_DISABLED); }

// What typing leaves in a field (a password field keeps the text apart
// from what it shows).
void typed(zel::ZELTextArea* field, const char* text) { lv_textarea_set_text(field->getObj(), text); }

// Reads the list by selecting each option in turn and asking for its text. The selection found at
// the start is put back, so a test can still check the initial index afterwards.
std::vector<std::string> dropdownTexts(zel::ZELDropdown* d) {
    std::vector<std::string> out;
    const int keep = d->getSelectedIndex();
    for (int i = 0; i < d->getOptionCnt(); ++i) {
        d->setSelected(i, false);
        out.push_back(d->getSelectedText());
    }
    d->setSelected(keep, false);
    return out;
}

// Each test runs the real page and the real link against a fake service that works in the test's
// temporary folder. "$otastatus" is the meeting point: the service reports progress and outcomes
// through it, the page reacts on the user-interface thread, and the tests wait on it. The usual
// path is publish(), readyPage(), startDownload(), then step() for each later report.
class OtaPage : public PageTest {
protected:
    void SetUp() override {
        // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1
        // on failure. From the second test in one process on, 1 is the normal answer.
        ASSERT_GE(sodium_init(), 0);
        PageTest::SetUp();
        // mkdir makes one level at a time, so "/customer" has to come before the two folders
        // inside it.
        for (const char* d : {"/customer", "/customer/ota", "/customer/ota-server"})
            ASSERT_EQ(::mkdir((folder().path() + d).c_str(), 0755), 0) << d;
        // The outgoing queue is global and outlives a fixture, so leftovers of an earlier test are
        // dropped before this test's link starts.
        drain();
        // The status variable and the static do_first outlast a page. Both go back to 0 so that no
        // test depends on the one that ran before it.
        vars()->setInt(SysVar::OTAStatus, 0, false);
        PageOTA::do_first = 0;
        fake_.reset(new zel::sysfake::FakeService(folder().file("sys.sock"), folder().path()));
        // The OTA work is set up so that a test decides when the next report comes, by calling
        // stepOta().
        fake_->serveOta(false);
        fake_->installHostStandIns();
        ASSERT_TRUE(fake_->start());
        // The link learns the socket path from this parameter, so it is set before the link
        // starts. The path is pasted into the JSON as it is and must hold no quote or backslash.
        zel_test::kitRuntime()->setParameter(R"({"sysservice":")" + fake_->socketPath() + R"("})");
        link_ = zel::base::internal::RuntimeLink::of(zel_test::kitRuntime());
        ASSERT_NE(link_, nullptr);
        ASSERT_EQ(link_->start(), 1);
        // Until the link has connected, a pushed state packet has nobody to go to; the tests push
        // and count requests from their first lines on.
        ASSERT_TRUE(fake_->waitForClient());
    }
    void TearDown() override {
        // GoogleTest runs TearDown after a failed SetUp too, so link_ can still be null, for
        // instance when the fake service did not start. The link quits before the service it talks
        // to is stopped.
        if (link_) link_->quit();
        fake_->stop();
        fake_.reset();
        drain();
        PageTest::TearDown();
        // The test's own queued reports go with the looper's next run.
        pump();
    }
    // Takes messages until the queue has none left and throws them away.
    static void drain() {
        std::string t;
        while (zel::base::internal::SndMsgQueue::global().take(t)) {
        }
    }
    static zel::IVarManager* vars() { return zel_test::kitRuntime()->getIVarMgr(); }
    // Reads the variable directly, without running the page's handlers. The result can therefore
    // be ahead of what the page has reacted to; several tests rely on that gap to queue reports.
    // If nothing is read, the answer is 0.
    static int status() {
        int v = 0;
        vars()->getInt(SysVar::OTAStatus, v, false);
        return v;
    }
    std::string root() const { return folder().path(); }
    // The folder as the test process sees it. The page and the service are given
    // "/customer/ota-server", which the fake service looks up below root().
    std::string serverDir() const { return root() + "/customer/ota-server"; }

    // A package signed with `keys`, version `version` (offered as `served`,
    // or as `version`); the device key `device` (or `keys`) and the
    // installed version beside it.
    void publish(const Keys& keys, const std::string& package, const std::string& version,
                 const std::string& installed = "1.0.0", const std::string& served = std::string(),
                 const Keys* device = nullptr) {
        // A failed assertion here ends this function and not the calling test, because
        // GoogleTest's ASSERT macros just return.
        ASSERT_TRUE(zel::sysfake::publishOtaPackage(serverDir(), package, version, keys.sk, served));
        // The key file holds the hex form with a newline. Passing another pair as `device` gives a
        // package whose signature does not match the device's key.
        writeFile(root() + "/customer/ota/ota_pub.key", (device ? device : &keys)->publicHex() + "\n");
        writeFile(root() + "/customer/ota/installed_version", installed + "\n");
    }
    std::string installed() const { return readFile(root() + "/customer/ota/installed_version"); }

    // The OTA operations the service received so far. A marker request
    // goes last and is waited for, so nothing still on its way is missed.
    std::vector<std::string> sent() {
        // The count is taken before the marker goes out, so that the wait asks for one request
        // more than had arrived by then.
        const size_t before = fake_->requests().size();
        zel::SysMsg::send(zel::SysMsg::request("test", "marker"));
        EXPECT_TRUE(fake_->waitForRequests(before + 1));
        std::vector<std::string> out;
        // The list covers everything since the last clearRequests(), so operations from earlier
        // calls show up again. Markers of earlier calls are still in it as well, which is why they
        // are skipped by text.
        for (const std::string& r : fake_->requests()) {
            if (r.find("\"marker\"") != std::string::npos) continue;
            // The pattern is five characters long, so the value starts at t + 5 and ends before
            // the next quote. A request holding "p":"OTA" and "t":"download" adds "download".
            const size_t t = r.find("\"t\":\"");
            if (r.find("\"p\":\"OTA\"") != std::string::npos && t != std::string::npos)
                out.push_back(r.substr(t + 5, r.find('"', t + 5) - t - 5));
        }
        return out;
    }

    // Runs the user-interface thread until `$otastatus` holds `value` and
    // every report queued for it ran. The link applies packets in order, so
    // once a later marker report is applied the change of `$otastatus` has
    // been handed to its receivers.
    void reach(int value) {
        // The status has to stay at `value` until this wait sees it. If it already holds the
        // value, the wait ends at once, so a test that wants to see a fresh report starts from a
        // different number.
        ASSERT_TRUE(runUntil([&] { return status() == value; })) << "status " << status() << " not " << value;
        // The counter makes each marker new ("mark-1", "mark-2"), so the text left by an earlier
        // call cannot end the wait below too early.
        const std::string mark = "mark-" + std::to_string(++marks_);
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$fgip":")" + mark + R"("}})"));
        ASSERT_TRUE(runUntil([&] {
            std::string ip;
            vars()->getChar(SysVar::FG_IP, ip, false);
            return ip == mark;
        }));
        // The marker shows that the packets were applied; the handlers they queued may still be
        // waiting. The looper is run until its queue is empty, and once more for what those
        // handlers set off.
        runUntil([] { return zel::ZelLooper::currentLooper()->pending() == 0; });
        pump();
    }
    // The service's next report, run through.
    void step(int expected) {
        // stepOta() is false when the service has nothing further to report, as after a cancel, so
        // a step too many fails here and not in a timeout.
        ASSERT_TRUE(fake_->stepOta());
        reach(expected);
    }

    PageOTA* openPage() { return open<PageOTA>("$PageOTA"); }
    // A manual download with `left` in "$otastatus" before it, run until
    // its first report (0) opened the progress box.
    void startDownload(PageOTA* page, int left) {
        // `left` must differ from 0. Otherwise reach(0) would be satisfied by the old value,
        // before the service had reported anything.
        vars()->setInt(SysVar::OTAStatus, left, false);
        pump();
        click(page->wMButton2);
        // Takes away the "升级中..." message, so that a later messages() shows just the outcome.
        dismissMessages();
        reach(0);
    }
    // A verified 2.0.0 downloaded over 1.0.0: the installation question is
    // open.
    PageOTA* askedToInstall(const Keys& keys) {
        publish(keys, "firmware image 2.0.0", "2.0.0");
        // This function returns a value, so the ASSERT macros cannot be used in it. A null result
        // carries the failure, and callers check for it.
        PageOTA* page = readyPage();
        if (!page) return nullptr;
        startDownload(page, 5);
        // 100 stands for a finished and verified download; it is the report that makes the page
        // ask.
        for (int v : {20, 40, 60, 80, 100}) step(v);
        EXPECT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
        return page;
    }
    void dismissMessages() {
        // Tests call this between two messages() checks, because a box that stays open would be
        // listed again by the next one.
        for (zel::MsgBox* box : onScreen<zel::MsgBox>()) box->dismiss();
        pump();
    }
    // Settings for a download: OTA on, the server folder named.
    PageOTA* readyPage() {
        // The switch refuses to go on without this device flag, and the page also uses it when it
        // loads, so it is written before the page opens.
        EXPECT_TRUE(zel::misc::EnvVar::writeVar("e_uota", "1"));
        PageOTA* page = openPage();
        if (!page) return nullptr;
        // A test that calls this in a loop finds the switch already on from the settings saved in
        // the round before. Clicking it then would turn it off.
        if (!page->wMSwitch1->isOn()) click(page->wMSwitch1);
        page->wMText1->setTextValue("/customer/ota-server");
        click(page->wMButton3);
        dismissMessages();
        // Without this wait the "config" request could arrive after the caller's clearRequests()
        // and turn up among the operations the test compares.
        sent();  // the "config" has arrived
        return page;
    }
    static std::string stored(const char* key) {
        // The starting text survives when the key or the whole settings file is missing, so a test
        // can tell "never stored" from "stored empty".
        std::string v = "(none)";
        zel::util::iniFileUtil::readIniValue(std::string("ota:") + key, v, PageOTA::kSettingsFile);
        return v;
    }
    // The host path of the settings file, for tests that write, stat, compare or delete it;
    // stored() reads it under the name the page uses.
    std::string settingsPath() const { return root() + "/customer/ota.conf"; }

    std::unique_ptr<zel::sysfake::FakeService> fake_;
    // Belongs to the runtime and is not deleted here; TearDown just tells it to quit.
    zel::UbusHelper* link_ = nullptr;
    // Number of the last marker reach() pushed; it goes up and is not reset within a test.
    int marks_ = 0;
};

TEST_F(OtaPage, OptionListsAndTheTimedPeriodicPair) {
    PageOTA* page = openPage();
    ASSERT_NE(page, nullptr);
    std::vector<std::string> hours, minutes;
    // Values below ten get a leading zero: 7 becomes "07", 12 stays "12". The index therefore
    // equals the hour or minute, which later tests use when they select 7 and 45 for "07:45".
    for (int i = 0; i < 24; ++i) hours.push_back((i < 10 ? "0" : "") + std::to_string(i));
    for (int i = 0; i < 60; ++i) minutes.push_back((i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(dropdownTexts(page->wMDropdown1), hours);
    EXPECT_EQ(dropdownTexts(page->wMDropdown2), minutes);
    // There are 26 entries: steps of 5 up to "60" at index 11, steps of 60 up to "600" at index
    // 20, then steps of 600. Other tests select by index, 12 for "120" and 25 for "3600", so a
    // changed list has to be followed there.
    EXPECT_EQ(dropdownTexts(page->wMDropdown3),
              (std::vector<std::string>{"05", "10", "15", "20", "25", "30", "35", "40", "45", "50", "55", "60",
                                        "120", "180", "240", "300", "360", "420", "480", "540", "600", "1200",
                                        "1800", "2400", "3000", "3600"}));
    for (zel::ZELDropdown* d : {page->wMDropdown1, page->wMDropdown2, page->wMDropdown3})
        EXPECT_EQ(d->getSelectedIndex(), 0);
    // Loaded: the text fields off and the password masked; the rest on.
    EXPECT_FALSE(enabled(page->wMText1));
    EXPECT_FALSE(enabled(page->wMText3));
    EXPECT_TRUE(page->wMText3->getPasswordMode());
    // On a first load the update button takes input although the OTA switch is off. Turning the
    // switch on and off again does disable it, as the next test shows.
    EXPECT_TRUE(enabled(page->wMButton2));

    // One click and the state of both switches and their dropdowns after it.
    struct Step {
        zel::ZELSwitch* clicked;
        bool timed, periodic, hourOn, intervalOn;
    };
    // Before either is clicked all three dropdowns take input.
    EXPECT_TRUE(enabled(page->wMDropdown1) && enabled(page->wMDropdown2) && enabled(page->wMDropdown3));
    // After the first click exactly one of the two switches is on: turning one on turns the other
    // off, and turning one off turns the other on. The steps build on each other, so their order
    // matters; the third clicks the switch the second left on.
    const Step steps[] = {
        {page->wMSwitch3, true, false, true, false},   // timed on
        {page->wMSwitch4, false, true, false, true},   // periodic on
        {page->wMSwitch4, true, false, true, false},   // periodic off
        {page->wMSwitch3, false, true, false, true},   // timed off
    };
    int n = 0;
    // The hour and minute lists follow the timed switch and the interval list follows the periodic
    // one; n names the failing step.
    for (const Step& s : steps) {
        click(s.clicked);
        EXPECT_EQ(page->wMSwitch3->isOn(), s.timed) << n;
        EXPECT_EQ(page->wMSwitch4->isOn(), s.periodic) << n;
        EXPECT_EQ(enabled(page->wMDropdown1), s.hourOn) << n;
        EXPECT_EQ(enabled(page->wMDropdown2), s.hourOn) << n;
        EXPECT_EQ(enabled(page->wMDropdown3), s.intervalOn) << n;
        ++n;
    }
}

TEST_F(OtaPage, TheOtaSwitchNeedsTheDeviceFunction) {
    struct Case {
        const char* stored;  // null: no entry
        bool allowed;
    } const cases[] = {{nullptr, false}, {"0", false}, {"1", true}};
    // The order counts: the case without an entry comes first, since the later ones write the
    // entry and nothing removes it.
    for (const Case& c : cases) {
        if (c.stored) {
            ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", c.stored));
        }
        PageOTA* page = openPage();
        ASSERT_NE(page, nullptr);
        click(page->wMSwitch1);
        if (!c.allowed) {
            // The page itself puts the switch back after the click, so the refusal leaves the
            // fields as they were on loading.
            EXPECT_FALSE(page->wMSwitch1->isOn()) << "back to off";
            EXPECT_EQ(messages(), std::vector<std::string>{"功能未启用!"});
            EXPECT_FALSE(enabled(page->wMText1));
        } else {
            EXPECT_TRUE(page->wMSwitch1->isOn());
            EXPECT_TRUE(messages().empty());
            for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{page->wMText1, page->wMText2, page->wMText3,
                                                                  page->wMSwitch2, page->wMSwitch5, page->wMButton2})
                EXPECT_TRUE(enabled(w));
            // The second click turns the OTA off again, and the same six widgets have to follow,
            // the update button included.
            click(page->wMSwitch1);
            for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{page->wMText1, page->wMText2, page->wMText3,
                                                                  page->wMSwitch2, page->wMSwitch5, page->wMButton2})
                EXPECT_FALSE(enabled(w));
        }
        dismissMessages();
        // Closing and pumping makes the next round open a new page, which reads the flag again.
        manager().close("$PageOTA");
        pump();
    }
}

TEST_F(OtaPage, TheDeviceFlagWinsOverAStoredEnable) {
    // Written directly and not through the page, which would not let the switch go on without the
    // flag. This is how a stored enable can meet a device whose function is off.
    writeFile(settingsPath(), "[ota]\nenable = 1\nserver = /customer/ota-server\n");
    struct Case {
        const char* flag;
        bool on;
    } const cases[] = {{"", false}, {"0", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", c.flag));
        PageOTA* page = openPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->wMSwitch1->isOn(), c.on);
        // All six widgets follow the switch as loaded, without a click.
        for (zel::ZELWidget* w : std::vector<zel::ZELWidget*>{page->wMText1, page->wMText2, page->wMText3,
                                                              page->wMSwitch2, page->wMSwitch5, page->wMButton2})
            EXPECT_EQ(enabled(w), c.on);
        // The stored server is shown in each case. The flag decides whether the field takes input,
        // not what it holds.
        EXPECT_EQ(page->wMText1->getText(), "/customer/ota-server");
        manager().close("$PageOTA");
        pump();
    }
}

TEST_F(OtaPage, SaveStoresTheSettingsOwnerOnlyAndTellsTheService) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", "1"));
    // One save: what is entered, the message expected, and what the settings file holds if the
    // save goes through.
    struct Case {
        bool otaOn;
        const char* server;
        int schedule;  // 0 none, 1 timed at 07:45, 2 every 120 minutes
        const char* message;
        const char* mode;
        const char* scheduleText;
        bool written;
    } const cases[] = {
        {true, "", 0, "服务器地址不能为空！", "", "", false},
        {false, "", 0, "保存成功！", "0", "", true},
        {true, "/customer/ota-server", 1, "保存成功！", "1", "07:45", true},
        {true, "/customer/ota-server", 2, "保存成功！", "2", "120", true},
        {true, "/srv\nx", 0, "服务器地址：格式不正确", "", "", false},
    };
    // An empty server is refused while the OTA is on and accepted while it is off. The schedule is
    // stored as text in the form its mode needs: "07:45" for mode 1, "120" for mode 2, nothing for
    // mode 0. The address with a newline is refused, as it would not fit on one line of the INI
    // file.
    for (const Case& c : cases) {
        ::unlink(settingsPath().c_str());
        // With the settings file gone as well, each case opens a page whose switch is off, so the
        // single click below is enough to turn it on.
        fake_->clearRequests();
        PageOTA* page = openPage();
        ASSERT_NE(page, nullptr);
        if (c.otaOn) click(page->wMSwitch1);
        page->wMText1->setTextValue(c.server);
        page->wMText2->setTextValue("ota-user");
        // Typed through LVGL, because a password field keeps its real text apart from the dots it
        // shows.
        typed(page->wMText3, "s3cret");
        if (c.schedule == 1) {
            click(page->wMSwitch3);
            page->wMDropdown1->setSelected(7, false);
            page->wMDropdown2->setSelected(45, false);
        } else if (c.schedule == 2) {
            click(page->wMSwitch4);
            // Index 12 of the interval list is "120".
            page->wMDropdown3->setSelected(12, false);
        }
        click(page->wMButton3);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.server;
        if (c.written) {
            // Exactly one request: a save tells the service to read its settings and starts no
            // update.
            EXPECT_EQ(sent(), std::vector<std::string>{"config"});
            struct stat st {};
            ASSERT_EQ(::stat(settingsPath().c_str(), &st), 0);
            // The mask leaves the permission bits. 0600 lets the owner read and write and gives
            // nobody else access, since the password is stored in plain text.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_EQ(stored("enable"), c.otaOn ? "1" : "0");
            EXPECT_EQ(stored("server"), c.server);
            EXPECT_EQ(stored("uname"), "ota-user");
            EXPECT_EQ(stored("pwd"), "s3cret");
            EXPECT_EQ(stored("unattended"), "0");
            EXPECT_EQ(stored("mode"), c.mode);
            EXPECT_EQ(stored("schedule"), c.scheduleText);
        } else {
            EXPECT_TRUE(sent().empty()) << c.server;
            // The settings file was deleted at the start of the round, so "(none)" shows that the
            // refused save wrote no server.
            EXPECT_EQ(stored("server"), "(none)");
        }
        dismissMessages();
        manager().close("$PageOTA");
        pump();
    }
}

// A field the settings file cannot hold is named, and nothing of the save
// is stored: the file keeps every key as it was (the OTA switch too, which
// comes first) and the service is not told. Quotes of either kind in a
// password are stored as typed.
TEST_F(OtaPage, ARefusedSaveNamesTheFieldAndStoresNothing) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", "1"));
    PageOTA* page = openPage();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch1);
    page->wMText1->setTextValue("/customer/ota-server");
    page->wMText2->setTextValue("ota-user");
    // Both kinds of quote inside the text are accepted. The refused server below, "it's" within
    // double quotes, differs in that it begins and ends with a quote.
    typed(page->wMText3, "pa\"ss'word");
    click(page->wMButton3);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    EXPECT_EQ(stored("pwd"), "pa\"ss'word");
    dismissMessages();
    EXPECT_EQ(sent(), std::vector<std::string>{"config"});
    // The whole text is kept for comparison, so a change to any key shows, even one the test does
    // not name.
    const std::string before = readFile(settingsPath());

    click(page->wMSwitch1);  // off: "enable" would change first
    struct Case {
        zel::ZELTextArea* field;
        const char* text;
        const char* message;
    } const cases[] = {
        {page->wMText2, "ota\nuser", "用户名：格式不正确"},
        {page->wMText1, "\"it's\"", "服务器地址：格式不正确"},
        {page->wMText3, "'both\" ", "密码：格式不正确"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        fake_->clearRequests();
        // Each round first enters values that differ from the stored ones, then spoils one field.
        // Had the page stored the good fields before meeting the bad one, the comparison with
        // `before` would fail.
        page->wMText1->setTextValue("/customer/other");
        page->wMText2->setTextValue("other-user");
        typed(page->wMText3, "");
        // The password goes in by typed() here too; the other two fields take setTextValue().
        if (c.field == page->wMText3)
            typed(c.field, c.text);
        else
            c.field->setTextValue(c.text);
        click(page->wMButton3);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        dismissMessages();
        EXPECT_EQ(readFile(settingsPath()), before);
        EXPECT_TRUE(sent().empty());
    }
}

TEST_F(OtaPage, ReopeningShowsTheStoredSettingsButNeverThePassword) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", "1"));
    PageOTA* page = openPage();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch1);
    click(page->wMSwitch5);
    page->wMText1->setTextValue("/customer/ota-server");
    page->wMText2->setTextValue("ota-user");
    typed(page->wMText3, "s3cret");
    click(page->wMSwitch3);
    page->wMDropdown1->setSelected(23, false);
    page->wMDropdown2->setSelected(5, false);
    click(page->wMButton3);
    dismissMessages();
    manager().close("$PageOTA");
    pump();

    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wMSwitch1->isOn());
    EXPECT_TRUE(enabled(page->wMText1));
    EXPECT_EQ(page->wMText1->getText(), "/customer/ota-server");
    EXPECT_EQ(page->wMText2->getText(), "ota-user");
    // The field comes back empty although a password is stored. That is why an empty field has to
    // mean "unchanged" when the page is saved again.
    EXPECT_EQ(page->wMText3->getText(), "");
    EXPECT_TRUE(page->wMText3->getPasswordMode());
    EXPECT_TRUE(page->wMSwitch5->isOn());
    EXPECT_TRUE(page->wMSwitch3->isOn());
    EXPECT_FALSE(page->wMSwitch4->isOn());
    EXPECT_EQ(page->wMDropdown1->getSelectedText(), "23");
    EXPECT_EQ(page->wMDropdown2->getSelectedText(), "05");
    // The timed mode was stored, so the interval list is off from the start, with no click on
    // either switch.
    EXPECT_FALSE(enabled(page->wMDropdown3));

    // Saving with the field empty keeps the stored password.
    click(page->wMSwitch4);
    // Index 25, the last entry, is "3600".
    page->wMDropdown3->setSelected(25, false);
    click(page->wMButton3);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    EXPECT_EQ(stored("pwd"), "s3cret");
    EXPECT_EQ(stored("mode"), "2");
    EXPECT_EQ(stored("schedule"), "3600");
    dismissMessages();
    manager().close("$PageOTA");
    pump();
    page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->wMSwitch4->isOn());
    EXPECT_EQ(page->wMDropdown3->getSelectedText(), "3600");
}

TEST_F(OtaPage, ManualUpdate) {
    fake_->handle("OTA", "", nullptr);  // the service stays silent here
    PageOTA* page = openPage();
    ASSERT_NE(page, nullptr);
    zel::IVariable* var = vars()->get(SysVar::OTAStatus);
    // Counted with the page open but before it listens, so that the one connection a download adds
    // can be told from those already there.
    const size_t baseline = var->changed.connectionCount();

    // An update already waiting installs at once, without the server.
    vars()->setInt(SysVar::OTAStatus, 200, false);
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"设备重启中.."});
    EXPECT_EQ(sent(), std::vector<std::string>{"upgrade"});
    // Installing needs no progress reports, so the page does not connect to the status on this
    // path.
    EXPECT_FALSE(page->isListening());
    dismissMessages();

    // While the status is 200 a click installs; back at 0 the same button takes the download path.
    vars()->setInt(SysVar::OTAStatus, 0, false);
    pump();
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"服务器地址不能为空！"});
    // Still the one "upgrade" from before: the click without a server sent nothing.
    EXPECT_EQ(sent(), std::vector<std::string>{"upgrade"});
    dismissMessages();

    page->wMText1->setTextValue("/customer/ota-server");
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"升级中..."});
    EXPECT_EQ(sent(), (std::vector<std::string>{"upgrade", "download"}));
    EXPECT_TRUE(page->isListening());
    EXPECT_EQ(var->changed.connectionCount(), baseline + 1);
    // 1 means that the next report has to open the progress box; once the box is open the value is
    // 2.
    EXPECT_EQ(PageOTA::do_first, 1);
    dismissMessages();

    // The service is silent, so the test sets the value itself, and the page reacts as it would to
    // a report.
    vars()->setInt(SysVar::OTAStatus, 30, false);
    reach(30);
    ASSERT_EQ(onScreen<zel::ProgressDialog>().size(), 1u);
    EXPECT_EQ(PageOTA::do_first, 2);

    // Again (the progress box covers the button: its handler directly): a
    // second download, no second connection, and the next report opens a
    // progress box again.
    const size_t withBox = var->changed.connectionCount();
    page->wMButton2_clk_cb(LV_EVENT_CLICKED, zel::LvEvent());
    pump();
    EXPECT_EQ(sent(), (std::vector<std::string>{"upgrade", "download", "download"}));
    EXPECT_EQ(var->changed.connectionCount(), withBox);
    EXPECT_EQ(PageOTA::do_first, 1);
    dismissMessages();
    // 31 and not 30 again, because the variable already holds 30 and the page reacts to a change.
    vars()->setInt(SysVar::OTAStatus, 31, false);
    reach(31);
    // The box of the first download was never closed, so the new one is the second on screen.
    EXPECT_EQ(onScreen<zel::ProgressDialog>().size(), 2u);
}

TEST_F(OtaPage, AVerifiedDownloadAsksOnceAndInstallsTheCopy) {
    Keys keys;
    publish(keys, "firmware image 2.0.0", "2.0.0");
    PageOTA* page = readyPage();
    ASSERT_NE(page, nullptr);
    // Drops the "config" sent by readyPage(), so that the list at the end holds just the download
    // and the installation.
    fake_->clearRequests();
    vars()->setInt(SysVar::OTAStatus, 5, false);  // a value left from before
    pump();
    click(page->wMButton2);
    dismissMessages();
    reach(0);
    ASSERT_EQ(onScreen<zel::ProgressDialog>().size(), 1u) << "the first report opens the progress box";
    for (int v : {20, 40, 60, 80}) {
        step(v);
        EXPECT_EQ(onScreen<zel::ProgressDialog>().size(), 1u);
        // The figure in the box follows each report; the box is updated and not opened again.
        EXPECT_NE(dialogText(topmost<zel::ProgressDialog>()).find(std::to_string(v)), std::string::npos) << v;
    }
    EXPECT_TRUE(onScreen<zel::ConfirmDialog>().empty());

    // Two reports are queued before the user-interface thread runs them;
    // both read 100.
    ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":99}})"));
    // waitFor() leaves the user-interface thread's work undone, unlike runUntil(). The reports for
    // 99 and 100 therefore both wait, and as the handler reads the variable when it runs, it meets
    // 100 twice and must ask once.
    ASSERT_TRUE(waitFor([] { return status() == 99; }));
    ASSERT_TRUE(fake_->stepOta());
    ASSERT_TRUE(waitFor([] { return status() == 100; }));
    reach(100);
    EXPECT_TRUE(onScreen<zel::ProgressDialog>().empty()) << "the progress box closed itself at 100";
    ASSERT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
    EXPECT_EQ(dialogText(topmost<zel::ConfirmDialog>()), "是否安装更新？");

    // The folder changes after the check: the verified copy is applied.
    writeFile(serverDir() + "/package.bin", "something else entirely");
    writeFile(serverDir() + "/version", "9.9.9\n");
    // By now the folder holds other bytes and the version "9.9.9". An installed version of 2.0.0
    // afterwards shows that the folder was not read again.
    ASSERT_TRUE(answerTopDialog(true));
    EXPECT_EQ(messages(), std::vector<std::string>{"设备重启中.."});
    EXPECT_EQ(sent(), (std::vector<std::string>{"download", "upgrade"}));
    // After a successful installation the service sets the status back to 0.
    reach(0);
    EXPECT_EQ(installed(), "2.0.0\n");
    EXPECT_EQ(fake_->platformRequests(), std::vector<std::string>{"reboot "});
    // The private copy is removed once it has been applied.
    EXPECT_FALSE(::access((root() + "/customer/ota/download.bin").c_str(), F_OK) == 0);
}

TEST_F(OtaPage, ReportsThatPileUpAskOnce) {
    PageOTA* page = readyPage();
    ASSERT_NE(page, nullptr);
    // Replaced after readyPage(), so the "config" was still handled in the usual way.
    fake_->handle("OTA", "", nullptr);  // the test sends the reports itself
    click(page->wMButton2);
    dismissMessages();
    // The page's thread is held while the whole download is reported (in
    // steps of 10: fewer changes than the link keeps for a busy thread, so
    // each is set before the thread runs).
    for (int v = 0; v <= 100; v += 10)
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":)" + std::to_string(v) + "}}"));
    ASSERT_TRUE(waitFor([] { return status() == 100; }));
    // The first value the page ever reads is already 100, so opening the progress box, closing it
    // and asking all have to come out of that one value.
    reach(100);
    EXPECT_TRUE(onScreen<zel::ProgressDialog>().empty()) << "no box left at 100 for ever";
    ASSERT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
    EXPECT_EQ(dialogText(topmost<zel::ConfirmDialog>()), "是否安装更新？");
    // The same end reported again asks nothing more.
    ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":200}})"));
    // 200 also stands for an update ready to install. The page counts it as the end it has already
    // asked about.
    reach(200);
    EXPECT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
    EXPECT_TRUE(page->isListening());
}

TEST_F(OtaPage, ACancelRacingTheEndIsSettledByTheServicesLastReport) {
    // The service has the last word: 0 means that the cancel won and no question may stay, 100
    // that the download was finished and one question is due.
    struct Case {
        int last;  // the service's report after the cancel
        size_t questions;
    } const cases[] = {{0, 0u}, {100, 1u}};
    fake_->handle("OTA", "", nullptr);  // the test sends the reports itself
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        PageOTA* page = readyPage();
        ASSERT_NE(page, nullptr);
        fake_->clearRequests();
        click(page->wMButton2);
        dismissMessages();
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":80}})"));
        reach(80);
        ASSERT_EQ(onScreen<zel::ProgressDialog>().size(), 1u);
        // The download ends while the user cancels: the end is reported
        // before the cancel reaches the service.
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":100}})"));
        // The end is in the variable but the page has not run its handler, so the progress box is
        // still there to be cancelled.
        ASSERT_TRUE(waitFor([] { return status() == 100; }));
        ASSERT_TRUE(answerTopDialog(false));
        reach(100);
        EXPECT_EQ(sent(), (std::vector<std::string>{"download", "cancel"}));
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otastatus":)" + std::to_string(c.last) + "}}"));
        // In the second case the status is 100 already. Here the marker inside reach() is what
        // shows that the repeated report has been applied.
        reach(c.last);
        EXPECT_EQ(onScreen<zel::ConfirmDialog>().size(), c.questions);
        EXPECT_TRUE(onScreen<zel::ProgressDialog>().empty());
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) box->dismiss();
        manager().close("$PageOTA");
        pump();
    }
}

TEST_F(OtaPage, OutcomesThatInstallNothing) {
    Keys keys;
    // One thing wrong per round; everything else is a package that would install.
    enum class Fault { ByteChanged, NoKey, SameVersion };
    struct Case {
        Fault fault;
        int outcome;
        const char* message;
        // For a wrong configuration (-2) the page leaves the progress box open; the two other
        // outcomes close it.
        bool progressLeftOpen;
    } const cases[] = {
        {Fault::ByteChanged, -1, "package does not match its signed hash", false},
        {Fault::NoKey, -2, "OTA配置不正确", true},
        {Fault::SameVersion, 300, "已是最新版本", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        // Publishing again rewrites the package, the key and the installed version, which undoes
        // the fault of the round before.
        publish(keys, "firmware image 2.0.0", "2.0.0");
        // The same length as the signed image with one character changed, so the size cannot give
        // it away and the hash has to.
        if (c.fault == Fault::ByteChanged) writeFile(serverDir() + "/package.bin", "firmware image 2.0.1");
        if (c.fault == Fault::NoKey) ::unlink((root() + "/customer/ota/ota_pub.key").c_str());
        // Without a newline, unlike the text publish() writes, so the check at the end of the
        // round compares it without one.
        if (c.fault == Fault::SameVersion) writeFile(root() + "/customer/ota/installed_version", "2.0.0");
        PageOTA* page = readyPage();
        ASSERT_NE(page, nullptr);
        fake_->clearRequests();
        startDownload(page, 7);
        for (int v : {20, 40, 60, 80}) step(v);
        // The outcome takes the place of the 100 that would follow 80: the check comes after the
        // whole package was fetched.
        step(c.outcome);
        EXPECT_FALSE(page->isListening());
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(onScreen<zel::ProgressDialog>().size(), c.progressLeftOpen ? 1u : 0u);
        EXPECT_TRUE(onScreen<zel::ConfirmDialog>().empty());
        EXPECT_FALSE(::access((root() + "/customer/ota/download.bin").c_str(), F_OK) == 0);
        if (c.outcome == -1) {
            // Answering the failure message brings the status back to 0, ready for the next round.
            ASSERT_TRUE(answerTopDialog(true));
            reach(0);
        }
        // Just the download: the page asks for no installation, and sends no cancel either.
        EXPECT_EQ(sent(), std::vector<std::string>{"download"});
        EXPECT_EQ(readFile(root() + "/customer/ota/installed_version"), c.fault == Fault::SameVersion ? "2.0.0" : "1.0.0\n");
        EXPECT_TRUE(fake_->platformRequests().empty());
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) box->dismiss();
        manager().close("$PageOTA");
        pump();
    }
}

TEST_F(OtaPage, OnlyASignedNewerPackageInstalls) {
    // `device` is the signer whose public key is installed; `other` is a signer the device does
    // not know.
    Keys device, other;
    int n = 0;
    for (const OtaPackage& c : otaPackages()) {
        SCOPED_TRACE(n++);
        writeFile(root() + "/customer/ota/ota_pub.key", device.publicHex() + "\n");
        installCase(root(), c);
        // publishCase() makes fatal assertions of its own. Without this wrapper a failure there
        // would end that function, and the round would go on with a package only half published.
        ASSERT_NO_FATAL_FAILURE(publishCase(serverDir(), c, device.sk, other.sk));
        PageOTA* page = readyPage();
        ASSERT_NE(page, nullptr);
        // The list of platform requests grows over the rounds, so each round counts from here.
        const size_t reboots = fake_->platformRequests().size();
        startDownload(page, 7);
        for (int v : {20, 40, 60, 80}) step(v);
        step(c.outcome);
        // Stays "(none)" if the variable cannot be read, which then differs from an expected empty
        // reason.
        std::string reason = "(none)";
        vars()->getChar(SysVar::OTAMsg, reason, false);
        EXPECT_EQ(reason, c.message) << "the service's reason, or none";
        if (c.outcome == 100) {
            ASSERT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
            ASSERT_TRUE(answerTopDialog(true));
            EXPECT_EQ(messages(), std::vector<std::string>{"设备重启中.."});
            reach(0);
        } else {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << "the page shows the refusal";
            EXPECT_TRUE(onScreen<zel::ConfirmDialog>().empty());
            ASSERT_TRUE(answerTopDialog(true));
            reach(0);
            // Asked to install all the same: nothing verified, nothing applied.
            ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "upgrade")));
            // The request goes past the page, straight to the service, which must refuse by itself
            // and not count on the page having held back.
            reach(-1);
        }
        // A null installedAfter means that no version is installed, for which the text read is
        // empty.
        EXPECT_EQ(installed(), c.installedAfter ? std::string(c.installedAfter) + "\n" : std::string());
        EXPECT_EQ(fake_->platformRequests().size() - reboots, c.outcome == 100 ? 1u : 0u);
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) box->dismiss();
        manager().close("$PageOTA");
        pump();
    }
}

TEST_F(OtaPage, AFailureWithoutAReasonStillSaysTheUpdateFailed) {
    // The language is set before the page opens, and both the page and the fallback message are
    // checked in it.
    for (const char* language : {"zh_CN", "en_US"}) {
        SCOPED_TRACE(language);
        zel_test::kitRuntime()->setLanguage(language);
        PageOTA* page = readyPage();
        ASSERT_NE(page, nullptr);
        startDownload(page, 7);
        // The reason is emptied in the same packet that reports the failure, so no text left by an
        // earlier failure can be shown in its place.
        ASSERT_TRUE(fake_->push(R"({"c":"state","v":{"$otamag":"","$otastatus":-1}})"));
        reach(-1);
        EXPECT_EQ(messages(), std::vector<std::string>{std::string(language) == "zh_CN" ? "升级失败" : "Update failed"});
        EXPECT_FALSE(page->isListening());
        pagePicture(std::string("ota_failed_without_reason_") + language);
        for (zel::DialogBoxBase* box : onScreen<zel::DialogBoxBase>()) box->dismiss();
        manager().close("$PageOTA");
        pump();
    }
    // The runtime is shared with the other tests, which compare the Chinese texts.
    zel_test::kitRuntime()->setLanguage("zh_CN");
}

TEST_F(OtaPage, TheServiceRefusesACopyChangedAfterItsCheck) {
    Keys keys;
    PageOTA* page = askedToInstall(keys);
    ASSERT_NE(page, nullptr);
    // The private copy is changed between the check and the installation.
    writeFile(root() + "/customer/ota/download.bin", "firmware image 2.0.0 plus something");
    ASSERT_TRUE(answerTopDialog(true));
    reach(-1);
    EXPECT_EQ(installed(), "1.0.0\n");
    EXPECT_TRUE(fake_->platformRequests().empty());
    // The page announces the restart as soon as the user agrees. The service's refusal comes
    // later, so both messages are on screen.
    EXPECT_EQ(messages(), (std::vector<std::string>{"设备重启中..", "package does not match its signed hash"}));
    EXPECT_FALSE(page->isListening());
}

TEST_F(OtaPage, CancelInTheProgressBoxStopsTheDownload) {
    Keys keys;
    publish(keys, "firmware image 2.0.0", "2.0.0");
    PageOTA* page = readyPage();
    ASSERT_NE(page, nullptr);
    fake_->clearRequests();
    startDownload(page, 5);
    step(20);
    ASSERT_EQ(onScreen<zel::ProgressDialog>().size(), 1u);
    ASSERT_TRUE(answerTopDialog(false));
    // The page sends the cancel itself when the box is answered with no; the service then confirms
    // it with 0.
    EXPECT_EQ(sent(), (std::vector<std::string>{"download", "cancel"}));
    reach(0);
    EXPECT_FALSE(fake_->stepOta()) << "nothing more of that download";
    EXPECT_TRUE(page->isListening()) << "a later end is still reported";
    EXPECT_TRUE(onScreen<zel::ProgressDialog>().empty());
}

TEST_F(OtaPage, ACancelAfterTheEndLeavesNothingToInstall) {
    Keys keys;
    ASSERT_NE(askedToInstall(keys), nullptr);
    // A cancel sent before the question was seen: the service settles it.
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "cancel")));
    reach(0);
    EXPECT_TRUE(onScreen<zel::ConfirmDialog>().empty()) << "the question is withdrawn";
    EXPECT_FALSE(::access((root() + "/customer/ota/download.bin").c_str(), F_OK) == 0);
    ASSERT_TRUE(zel::SysMsg::send(zel::SysMsg::request("OTA", "upgrade")));
    // The cancel removed the verified copy, so a request to install ends in a failure and not in
    // an update.
    reach(-1);
    EXPECT_EQ(installed(), "1.0.0\n");
    EXPECT_TRUE(fake_->platformRequests().empty());
}

TEST_F(OtaPage, TheServiceChecksTheSettingsItIsToldToReadAgain) {
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uota", "1"));
    PageOTA* page = openPage();
    ASSERT_NE(page, nullptr);
    click(page->wMSwitch1);
    // SetUp makes no such folder. The page can still store the address, since it checks the form
    // of the text and not whether the folder exists.
    page->wMText1->setTextValue("/customer/no-such-folder");
    click(page->wMButton3);
    EXPECT_EQ(messages(), std::vector<std::string>{"保存成功！"});
    // The save itself succeeds; the service's verdict on the settings comes separately, as status
    // -2.
    reach(-2);
}

TEST_F(OtaPage, NothingActsOnceThePageIsGone) {
    Keys keys;
    publish(keys, "firmware image 2.0.0", "2.0.0");
    PageOTA* page = readyPage();
    ASSERT_NE(page, nullptr);
    zel::IVariable* var = vars()->get(SysVar::OTAStatus);
    // Taken with the page open, so it includes what the page itself has connected. After closing,
    // the count may be lower but not higher; one more would be a connection left pointing at a
    // page that is gone.
    const size_t baseline = var->changed.connectionCount();
    click(page->wMButton2);
    dismissMessages();
    reach(0);
    for (int v : {20, 40, 60, 80}) step(v);
    // Closed while listening, with a report queued for it.
    ASSERT_TRUE(fake_->stepOta());
    ASSERT_TRUE(waitFor([] { return status() == 100; }));
    manager().close("$PageOTA");
    reach(100);
    EXPECT_TRUE(onScreen<zel::DialogBoxBase>().empty());
    EXPECT_LE(var->changed.connectionCount(), baseline);

    // Closed while the installation question is open: the box goes with it.
    vars()->setInt(SysVar::OTAStatus, 3, false);
    pump();
    page = readyPage();
    ASSERT_NE(page, nullptr);
    click(page->wMButton2);
    dismissMessages();
    reach(0);
    for (int v : {20, 40, 60, 80}) step(v);
    step(100);
    ASSERT_EQ(onScreen<zel::ConfirmDialog>().size(), 1u);
    manager().close("$PageOTA");
    pump();
    EXPECT_TRUE(onScreen<zel::DialogBoxBase>().empty());
    // A value that means "ready to install" to an open page; with the page closed nobody may react
    // to it.
    vars()->setInt(SysVar::OTAStatus, 200, false);
    pump();
    EXPECT_TRUE(onScreen<zel::DialogBoxBase>().empty());
    // Two verified downloads were on offer, but nobody agreed to either, so the old version stays.
    EXPECT_EQ(installed(), "1.0.0\n");
}

}  // namespace
