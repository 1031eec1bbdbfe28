// test-labels: threads
// The hotspot page: the address helpers on strict dotted quads, the field
// checks (each field checked again at the state button), the presets from
// the configuration store, what is stored (the ini file the service reads,
// owner-only) and the requests the fake system service receives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "PagePicture.h"
#include "WifiPageSupport.h"
#include "pages/PageWifiAP.h"
#include "util/IniFileUtil.h"
#include "util/KVUtil.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELTextArea.h"

using namespace zel_test;

namespace {

TEST(HotspotAddressHelpers, StrictQuadsAndRanges) {
    // The range starts one above the gateway and ends fifty above it, both capped at 254: 100
    // gives 101 to 150, 230 would end at 280 and is cut to 254, and 254 leaves start and end at
    // 254, the gateway itself.
    struct Range {
        const char* gateway;
        const char* start;
        const char* end;
    } const ranges[] = {
        {"192.168.1.100", "192.168.1.101", "192.168.1.150"},
        {"10.0.0.230", "10.0.0.231", "10.0.0.254"},
        {"10.0.0.254", "10.0.0.254", "10.0.0.254"},
    };
    for (const Range& r : ranges) {
        // The placeholder texts prove that both ends are overwritten for a readable gateway; the
        // "keep" pair below proves that neither is touched for an unreadable one.
        std::string start = "x", end = "y";
        wifi_ap::updateRangeByApip(r.gateway, start, end);
        EXPECT_EQ(start, r.start) << r.gateway;
        EXPECT_EQ(end, r.end) << r.gateway;
    }
    std::string start = "keep", end = "keep";
    wifi_ap::updateRangeByApip("1.2.3", start, end);
    EXPECT_EQ(start + end, "keepkeep");

    // A plain scan with %d would take the signs, the leading blank and the trailing text, so these
    // rows pin the stricter reading.
    for (const char* bad : {"1.2.3.4x", "1.2.3.300", "-1.2.3.4", " 1.2.3.4", "+1.2.3.4", "1.2.3.4 ", "1.2.3", ""})
        EXPECT_FALSE(wifi_ap::isValidIP(bad)) << bad;
    EXPECT_TRUE(wifi_ap::isValidIP("1.2.3.4"));
    int a = 0, b = 0, c = 0, d = 0;
    // A leading zero does not mean octal: "010" is 10, not 8. makeIP then writes the numbers
    // without leading zeros, which is how typed addresses become plain.
    ASSERT_TRUE(wifi_ap::parseIP("010.0.2.255", a, b, c, d));
    EXPECT_EQ(wifi_ap::makeIP(a, b, c, d), "10.0.2.255");

    // validateRange gets the raw texts and must refuse unreadable ones itself, as in the last row.
    // An end of 255 is refused as well, though parseIP accepts 255 as a number.
    struct Check {
        const char* gateway;
        const char* start;
        const char* end;
        bool ok;
    } const checks[] = {
        {"192.168.1.100", "192.168.1.101", "192.168.1.150", true},
        {"192.168.1.100", "192.168.1.100", "192.168.1.150", false},  // not above the gateway
        {"192.168.1.100", "192.168.2.150", "192.168.1.150", false},  // another network
        {"192.168.1.100", "192.168.1.160", "192.168.1.150", false},  // out of order
        {"192.168.1.100", "192.168.1.101", "192.168.1.255", false},
        {"192.168.1.100", "-192.168.1.101", "192.168.1.150", false},
    };
    for (const Check& k : checks) EXPECT_EQ(wifi_ap::validateRange(k.gateway, k.start, k.end), k.ok) << k.start;
}

class HotspotPage : public WifiPageTest {
protected:
    void SetUp() override {
        WifiPageTest::SetUp();
        // The hotspot settings go into this folder, and making it needs the test folder that the
        // base SetUp provides. One test below removes it again to make storing fail.
        ASSERT_EQ(::mkdir(folder().file("customer").c_str(), 0755), 0);
    }
    PageWifiAP* openAP() { return openPage<PageWifiAP>("$PageWifiAP"); }
    // With 32-bit colours the full value also carries the alpha byte; the mask drops it so that
    // the result compares with plain RGB. Red 0xFF0000 marks a failed check, 0x0080FF a passed
    // one.
    static uint32_t border(zel::ZELTextArea* f) {
        return lv_obj_get_style_border_color(f->getObj(), LV_PART_MAIN).full & 0xFFFFFFu;
    }
    // Only full brightness counts as on; a dimmed LED would read as off.
    static bool ledOn(PageWifiAP* p) { return p->wMLed1->getBrightness() == 255; }
    // Reads the file the page writes, not what the page shows. A key the read does not fill comes
    // back as "(none)".
    std::string ini(const char* key) {
        std::string v = "(none)";
        zel::util::iniFileUtil::readIniValue(key, v, "/customer/wifi.ini");
        return v;
    }
};

TEST_F(HotspotPage, EveryFieldIsCheckedAgainAtTheStateButton) {
    PageWifiAP* page = openAP();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->apOn) << "never switched";
    EXPECT_FALSE(ledOn(page));
    EXPECT_EQ(page->wMText1->getText(), "ssw101bap");

    // Seven characters, one short of the minimum of eight.
    type(page->wMText2, "1234567");
    EXPECT_EQ(messages(), std::vector<std::string>{"密码必须设置8位以上"});
    EXPECT_EQ(border(page->wMText2), 0xFF0000u);
    dismissMessages();
    type(page->wMText1, "lab");
    EXPECT_TRUE(messages().empty());
    // inputValid holds the result of the latest check alone: the good name sets it to true while
    // the password is still too short. That is why the button cannot rely on it and has to check
    // the fields again.
    EXPECT_TRUE(page->inputValid) << "the last check passed";
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"有错误信息未经修改！"});
    EXPECT_EQ(border(page->wMText2), 0xFF0000u);
    EXPECT_EQ(border(page->wMText1), 0x0080FFu);
    EXPECT_TRUE(wifiRequests().empty());
    dismissMessages();

    // Values no keys type: the handlers see them as an edit would.
    struct Case {
        // Field and handler are pointers to members, so one loop can drive three fields; a row
        // must pair a field with its own handler.
        zel::ZELTextArea* PageWifiAP::*field;
        void (PageWifiAP::*handler)(uint16_t, zel::LvEvent);
        // The rows sit on both sides of the limits: a name of 32 characters passes and 33 fails, a
        // password of 63 passes and 64 fails. Non-ASCII text is accepted in the name but not in
        // the password. A line break is refused because it would start a new key in the settings
        // file.
        std::string text;
        const char* message;  // "" passes
    } const cases[] = {
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, std::string(33, 'n'), "格式不正确"},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, std::string(32, 'n'), ""},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, "a\tb", "格式不正确"},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, "x\nappass = y", "格式不正确"},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, "", "不能为空"},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, "车间 7", ""},
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, std::string(64, 'p'), "格式不正确"},
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, std::string(63, 'p'), ""},
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, "passwordé", "格式不正确"},
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, "", "密码必须设置8位以上"},
        // Quotes are stored as typed, except both kinds where the value
        // needs quoting, which the settings file cannot hold.
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, "say \"hi\" it's", ""},
        {&PageWifiAP::wMText2, &PageWifiAP::wMText2_vch_cb, "\"say it's\"", "格式不正确"},
        {&PageWifiAP::wMText1, &PageWifiAP::wMText1_vch_cb, "'lab\"", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "-1.2.3.4", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "1.2.3.4x", "格式不正确"},
        // The network's own and its broadcast address are no gateway.
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "192.168.1.0", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "192.168.1.255", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "0.0.0.0", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "255.255.255.255", "格式不正确"},
        // Nor is an address that is never the device's own, or one that
        // leaves no address above it for the range.
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "127.0.0.1", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "224.0.0.1", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "192.168.1.254", "格式不正确"},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "192.168.1.253", ""},
        {&PageWifiAP::wMText3, &PageWifiAP::wMText3_vch_cb, "192.168.1.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        zel::ZELTextArea* f = page->*c.field;
        f->setTextValue(c.text);
        (page->*c.handler)(28, zel::LvEvent());
        pump();
        // The first character of message decides: for "" it is the terminating zero, so no box and
        // the normal border are expected.
        EXPECT_EQ(messages(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(border(f), *c.message ? 0xFF0000u : 0x0080FFu);
        // Taken before the messages are dismissed, so that the box is still there for the picture.
        if (std::string(c.text) == "192.168.1.254") zel_test::pagePicture("hotspot_gateway_without_range");
        dismissMessages();
    }

    // A passing gateway recomputes the range; a range edit out of it is
    // put back.
    page->wMText3->setTextValue("010.0.0.230");
    page->wMText3_vch_cb(28, zel::LvEvent());
    EXPECT_EQ(page->wMText3->getText(), "10.0.0.230");
    EXPECT_EQ(page->wMText4->getText(), "10.0.0.231");
    EXPECT_EQ(page->wMText6->getText(), "10.0.0.254");
    page->wMText4->setTextValue("10.0.0.230");
    page->wMText4_vch_cb(28, zel::LvEvent());
    EXPECT_EQ(page->wMText4->getText(), "10.0.0.231");
    page->wMText6->setTextValue("10.0.1.240");
    page->wMText6_vch_cb(28, zel::LvEvent());
    EXPECT_EQ(page->wMText6->getText(), "10.0.0.254");
    EXPECT_EQ(page->wMText4->getText(), "10.0.0.231");
}

TEST_F(HotspotPage, SwitchingStoresTheSettingsAndAsksTheService) {
    PageWifiAP* page = openAP();
    ASSERT_NE(page, nullptr);
    // The blank in the name and the quote in the password must survive the way into the file and
    // back.
    page->wMText1->setTextValue("plant 7");
    page->wMText2->setTextValue("s3\"cret-pass");
    page->wMDropdown1->setSelected(1, false);
    click(page->wMButton2);
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(wifiRequests(), std::vector<std::string>{R"({"c":"call","p":"wifi","t":"apopen"})"});
    EXPECT_TRUE(page->apOn);
    EXPECT_TRUE(ledOn(page));
    // The test never typed the addresses, so these are the page's presets; the preset end of 200
    // is not the 150 that updateRangeByApip would work out from this gateway. The gateway goes
    // into the variable store, the rest into the ini file.
    EXPECT_EQ((std::vector<std::string>{ini("wifi:apname"), ini("wifi:appass"), ini("wifi:apsip"), ini("wifi:apeip"),
                                        ini("wifi:aptime"), stored("wifi_apgw")}),
              (std::vector<std::string>{"plant 7", "s3\"cret-pass", "192.168.1.101", "192.168.1.200", "24h",
                                        "192.168.1.100"}));
    struct stat st {};
    ASSERT_EQ(::stat(folder().file("customer/wifi.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The service writes this value after the request has reached it, so the test waits for it
    // before closing; the page opened next has to come up switched on.
    ASSERT_TRUE(until([&] { return stored("wifi_apswitch") == "1"; })) << "the service keeps the state";
    ASSERT_TRUE(manager().close("$PageWifiAP"));

    page = openAP();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->apOn);
    EXPECT_TRUE(ledOn(page));
    EXPECT_EQ(page->wMText1->getText(), "plant 7");
    EXPECT_EQ(page->wMDropdown1->getSelectedText(), "24h");

    // Off: no emptiness check.
    page->wMText4->setTextValue("");
    // The empty start address does not stop switching off, while the same field makes the next
    // attempt to switch on fail.
    click(page->wMButton2);
    ASSERT_TRUE(waitForRequests(2));
    EXPECT_EQ(wifiRequests().back(), R"({"c":"call","p":"wifi","t":"apclose"})");
    EXPECT_FALSE(page->apOn);
    EXPECT_FALSE(ledOn(page));
    // Switching on again with the empty field is refused.
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"信息不能为空!"});
    EXPECT_FALSE(page->apOn);
    ASSERT_TRUE(until([&] { return stored("wifi_apswitch") == "0"; }));
    // Still the open and the close from before: the refused attempt sent nothing.
    EXPECT_EQ(fake_->requests().size(), 2u);
}

// Switching on: the range is checked with the gateway, and every address is
// stored in plain decimal.
TEST_F(HotspotPage, TheRangeIsCheckedAndAddressesStoredPlain) {
    struct Case {
        const char* gateway;
        const char* start;
        const char* end;
        const char* message;  // "" switches on
        // The field that must have the focus after a refusal, which tells the user where the
        // mistake is; null for the row that succeeds.
        zel::ZELTextArea* PageWifiAP::*focus;
        std::vector<std::string> stored;  // apsip, apeip, wifi_apgw
    };
    // A start above the end is blamed on the start, and an end in another network on the end. A
    // bad gateway is blamed on the gateway even where the range would not fit it either. In the
    // last row "010" and "10" are the same network, because both are read as decimal 10.
    const std::vector<Case> cases = {
        {"192.168.1.100", "192.168.1.100", "192.168.1.150", "有错误信息未经修改！", &PageWifiAP::wMText4, {}},
        {"192.168.1.100", "192.168.1.101", "192.168.2.150", "有错误信息未经修改！", &PageWifiAP::wMText6, {}},
        {"192.168.1.100", "192.168.1.160", "192.168.1.150", "有错误信息未经修改！", &PageWifiAP::wMText4, {}},
        {"192.168.1.255", "192.168.1.101", "192.168.1.150", "有错误信息未经修改！", &PageWifiAP::wMText3, {}},
        {"127.0.0.1", "127.0.0.2", "127.0.0.51", "有错误信息未经修改！", &PageWifiAP::wMText3, {}},
        {"224.0.0.1", "224.0.0.2", "224.0.0.51", "有错误信息未经修改！", &PageWifiAP::wMText3, {}},
        {"192.168.1.254", "192.168.1.254", "192.168.1.254", "有错误信息未经修改！", &PageWifiAP::wMText3, {}},
        {"192.168.010.100", "192.168.010.150", "192.168.10.200", "", nullptr,
         {"192.168.10.150", "192.168.10.200", "192.168.10.100"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gateway) + " " + c.start + " " + c.end);
        PageWifiAP* page = openAP();
        ASSERT_NE(page, nullptr);
        // The row that switches on has to stay last: it stores a range and makes the service keep
        // the hotspot on, so a row after it would fail here or at the "(none)" check below.
        ASSERT_FALSE(page->apOn);
        page->wMText3->setTextValue(c.gateway);
        page->wMText4->setTextValue(c.start);
        page->wMText6->setTextValue(c.end);
        // The fake keeps its requests from row to row, so each row counts from where it began.
        const size_t sentBefore = fake_->requests().size();
        click(page->wMButton2);
        if (*c.message) {
            EXPECT_EQ(messages(), std::vector<std::string>{c.message});
            EXPECT_EQ(page->getLastFocused(), page->*c.focus);
            EXPECT_FALSE(page->apOn);
            EXPECT_EQ(fake_->requests().size(), sentBefore) << "nothing asked of the service";
            EXPECT_EQ(ini("wifi:apsip"), "(none)");
            dismissMessages();
        } else {
            EXPECT_TRUE(messages().empty());
            EXPECT_TRUE(page->apOn);
            EXPECT_EQ((std::vector<std::string>{ini("wifi:apsip"), ini("wifi:apeip"), stored("wifi_apgw")}), c.stored);
            ASSERT_TRUE(waitForRequests(sentBefore + 1));
        }
        ASSERT_TRUE(manager().close("$PageWifiAP"));
    }
}

TEST_F(HotspotPage, NothingIsSentWhenTheSettingsCannotBeStored) {
    // rmdir works only on an empty folder, so this has to come before anything is saved.
    ASSERT_EQ(::rmdir(folder().file("customer").c_str()), 0);
    PageWifiAP* page = openAP();
    ASSERT_NE(page, nullptr);
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    EXPECT_FALSE(page->apOn);
    EXPECT_FALSE(ledOn(page));
    // The gateway is kept in a different store from the ini file, so this shows that a failed ini
    // write leaves that one alone too.
    EXPECT_EQ(stored("wifi_apgw"), "(none)");
    dismissMessages();

    // Without the feature or the module nothing is tried either.
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uwifi", "0"));
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"WIFI功能未启用!"});
    dismissMessages();
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("e_uwifi", "1"));
    setModule(false);
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"WIFI模块未找到!"});
    // Nothing cleared the list, so this covers all three clicks.
    EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(HotspotPage, StoredLeaseAndPresetsFromTheConfigurationStore) {
    zel::util::KVUtil::setVal("WifiAP_DefaultName", "line-3");
    zel::util::KVUtil::setVal("WifiAP_DefaultPass", "line-3-pass");
    PageWifiAP* page = openAP();
    // The usual presets are put back before the first assertion that could end the test, because
    // other tests rely on "ssw101bap". The page read its presets while opening and keeps showing
    // "line-3".
    zel::util::KVUtil::setVal("WifiAP_DefaultName", "ssw101bap");
    zel::util::KVUtil::setVal("WifiAP_DefaultPass", "5813702946");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMText1->getText(), "line-3");
    EXPECT_EQ(page->wMText2->getText(), "line-3-pass");
    ASSERT_TRUE(manager().close("$PageWifiAP"));

    // Once a switch state is stored, even "0", the page shows stored settings instead of presets,
    // which is why the gateway, never stored here, comes up empty below.
    ASSERT_TRUE(zel::misc::EnvVar::writeVar("wifi_apswitch", "0"));
    for (const char* lease : {"", "6h", "12h"}) {
        ASSERT_EQ(zel::util::iniFileUtil::writeIniValue("wifi:aptime", lease, "/customer/wifi.ini"), 1);
        page = openAP();
        ASSERT_NE(page, nullptr);
        // A lease the list does not offer, such as "6h", or an empty one falls back to "infinite";
        // "12h" is found and selected.
        EXPECT_EQ(page->wMDropdown1->getSelectedText(), std::string(lease) == "12h" ? "12h" : "infinite") << lease;
        EXPECT_EQ(page->wMText3->getText(), "") << "no stored gateway";
        // The empty gateway is not counted as a failed check merely by opening the page.
        EXPECT_TRUE(page->inputValid);
        ASSERT_TRUE(manager().close("$PageWifiAP"));
    }
}

}  // namespace
