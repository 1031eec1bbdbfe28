/*
 * Edits the hotspot's settings, stores them for the system service and asks it by message to open
 * or close the hotspot. Edits are checked as they arrive: name, password and gateway by check(),
 * which colours the border, and the two range addresses by rangeEdited(), which replaces one that
 * does not fit. wMButton2 checks again, stores, and only then sends "apopen". The gateway is kept
 * in the environment store and the other settings in the ini file, and onLoad reads them from the
 * same two places. apOn is the page's own record, not the service's answer: onRcvMsg does nothing.
 */
#include "pages/PageWifiAP.h"

#include <cstdio>

#include "base/IPageManager.h"
#include "base/SysMsg.h"
#include "misc/EnvVar.h"
#include "pages/internal/AddressApply.h"
#include "pages/internal/Ipv4Text.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/WifiModule.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/KVUtil.h"
#include "util/internal/IniWrite.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {

constexpr const char* kIniFile = "/customer/wifi.ini";
constexpr int kApLedColour = 0x01A2B1;
constexpr int kFailColour = 0xFF0000;
// The order is fixed by onLoad, which selects index 0 for "12h", 1 for "24h" and 2 otherwise. The
// names are compared there with the stored lease, so a renamed entry has to be renamed in onLoad
// too.
constexpr const char* kLeaseOptions =
    R"([{"id":"1","name":"12h"},{"id":"2","name":"24h"},{"id":"3","name":"infinite"}])";

// 802.11 limits: an SSID of at most 32 bytes, a passphrase of 8 to 63
// printable ASCII characters. Control characters are refused in both, so a
// value cannot start a line of its own in the file the service reads.
constexpr size_t kMaxName = 32;
// Both limits are compared with size(), which counts bytes. Three Chinese characters in UTF-8 make
// 9 bytes and pass this one, but printableAscii then refuses them.
constexpr size_t kMinPassphrase = 8;
constexpr size_t kMaxPassphrase = 63;

// The bytes are taken as unsigned char because UTF-8 bytes from 0x80 up are negative where plain
// char is signed; they would fall below 0x20, and a Chinese name would be refused.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// The accepted bytes run from the space, 0x20, to the tilde, 0x7E. An empty text passes, so the
// length is the caller's to check.
bool printableAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The hotspot's network is the gateway's /24, its range above the gateway.
constexpr const char* kApNetmask = "255.255.255.0";
// In a /24 the host 255 is the broadcast address, so 254 is the last one to hand out. A gateway
// ending in 253 still leaves that one address; a gateway ending in 254 leaves none and is refused.
constexpr int kLastRangeHost = 254;

// A gateway the hotspot can run on: an address of its own within its /24
// (not the network's or its broadcast address, nor loopback, multicast,
// 0.0.0.0 or 255.255.255.255), with at least one address above it for the
// range to hand out.
bool usableApGateway(const std::string& quad) {
    int a, b, c, d;
    // parseIP has to come first: it refuses malformed text before normalIpv4 gets it, and it sets
    // d for the last test.
    return wifi_ap::parseIP(quad, a, b, c, d) && kit::usableAddress(kit::normalIpv4(quad), kApNetmask) &&
           d < kLastRangeHost;
}

// A key that cannot be read gives an empty text unless the reader sets something, as its result is
// not looked at.
std::string iniValue(const char* key) {
    std::string v;
    zel::util::iniFileUtil::readIniValue(key, v, kIniFile);
    return v;
}

}  // namespace

namespace wifi_ap {

// Reads four decimal parts; on malformed text it returns false and leaves the outputs unset, so
// they may be used only after true.
bool parseIP(const std::string& text, int& a, int& b, int& c, int& d) {
    if (!kit::isIpv4Text(text)) return false;
    int parts[4] = {0, 0, 0, 0};
    int i = 0;
    // Relies on isIpv4Text having admitted only digits and three dots; otherwise i could run past
    // the array. The digits of "168" take the part from 1 to 16 to 168.
    for (char ch : text) {
        if (ch == '.')
            ++i;
        else
            parts[i] = parts[i] * 10 + (ch - '0');
    }
    a = parts[0];
    b = parts[1];
    c = parts[2];
    d = parts[3];
    return true;
}

std::string makeIP(int a, int b, int c, int d) {
    // Large enough for any four ints: at most 11 characters each, three dots and the closing zero
    // make 48.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", a, b, c, d);
    return buf;
}

bool isValidIP(const std::string& text) {
    int a, b, c, d;
    return parseIP(text, a, b, c, d);
}

bool validateRange(const std::string& gateway, const std::string& start, const std::string& end) {
    int g[4], s[4], e[4];
    if (!parseIP(gateway, g[0], g[1], g[2], g[3]) || !parseIP(start, s[0], s[1], s[2], s[3]) ||
        !parseIP(end, e[0], e[1], e[2], e[3]))
        return false;
    for (int i = 0; i < 3; ++i)
        if (s[i] != g[i] || e[i] != g[i]) return false;
    return g[3] < s[3] && s[3] <= e[3] && s[3] >= 1 && s[3] <= 254 && e[3] >= 1 && e[3] <= 254;
}

// Proposes the fifty addresses after the gateway, cut off at 254: .100 gives .101 to .150, and
// .230 gives .231 to .254. A malformed gateway leaves start and end as the caller passed them.
void updateRangeByApip(const std::string& gateway, std::string& start, std::string& end) {
    int a, b, c, d;
    if (!parseIP(gateway, a, b, c, d)) return;
    start = makeIP(a, b, c, d + 1 > 254 ? 254 : d + 1);
    end = makeIP(a, b, c, d + 50 > 254 ? 254 : d + 50);
}

}  // namespace wifi_ap

PageWifiAP::PageWifiAP(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageWifiAP::~PageWifiAP() = default;

// Builds one field on wMPanel1. The handler is attached last, after the preset is set, because the
// gateway's handler uses range fields that createParts makes later. check() repeats this style, so
// a change here has to be made there too.
zel::ZELTextArea* PageWifiAP::field(int x, int y, const std::string& text, const std::string& placeholder,
                                    int imeMode, int padTop, void (PageWifiAP::*handler)(uint16_t, zel::LvEvent)) {
    zel::ZELTextArea* f = kit::textField(this, wMPanel1, x, y, 271, 29, imeMode);
    f->setMainArg(x, y, 271, 29, false, true, kit::kAlignCentre, -1, -1, -100000000.0f, 100000000.0f, false);
    f->setMainStyle(7, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kPageBlue, padTop, 0, 4, 4, 255);
    f->setPlaceholderText(placeholder);
    f->setTextValue(text);
    f->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(handler));
    return f;
}

void PageWifiAP::createParts() {
    const int w = screenWidth;
    zel::IRuntime* rt = kit::pageRuntime(this);
    kit::pageFrame(this, kit::kPageBlack);
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 20, screenHeight - 63);

    using zel::util::KVUtil;
    wMText1 = field(146, 17, KVUtil::getVal("WifiAP_DefaultName", "ssw101bap"), "_L(\"ap名称\")", 0, 5,
                    &PageWifiAP::wMText1_vch_cb);
    wMLabel2 = kit::captionLabel(this, wMPanel1, 20, 22, 109, 25, "_L(\"热点名称\")");
    wMText2 = field(146, 58, KVUtil::getVal("WifiAP_DefaultPass", "5813702946"), "_L(\"必须8位+\")", 2, 4,
                    &PageWifiAP::wMText2_vch_cb);
    wMLabel3 = kit::captionLabel(this, wMPanel1, 20, 63, 109, 25, "_L(\"热点密码\")");
    wMLabel4 = kit::captionLabel(this, wMPanel1, 20, 105, 109, 25, "_L(\"设备网关\")");
    // The preset gateway and range agree with each other: .101 to .200 lies above .100 in the same
    // /24, so validateRange accepts them unchanged.
    wMText3 = field(146, 103, "192.168.1.100", "", 3, 4, &PageWifiAP::wMText3_vch_cb);
    wMText6 = field(146, 238, "192.168.1.200", "", 3, 4, &PageWifiAP::wMText6_vch_cb);
    wMLabel7 = kit::captionLabel(this, wMPanel1, 20, 240, 99, 25, "_L(\"分配结束IP\")");
    wMLabel5 = kit::captionLabel(this, wMPanel1, 20, 192, 109, 25, "_L(\"分配起始IP\")");
    wMText4 = field(146, 190, "192.168.1.101", "", 3, 4, &PageWifiAP::wMText4_vch_cb);

    wMButton2 = new zel::ZELButton(rt, wMPanel1, "wMButton2", 0);
    wMButton2->setMainArg(268, 353, 148, 44, true);
    wMButton2->setReleasedArg("_L(\"热点状态\")", kit::kPageBlack, kit::kPageFont, fontSize2, 0);
    wMButton2->setPressedArg("_L(\"热点状态\")", kit::kPageBlack, kit::kPageFont, fontSize3, 0);
    wMButton2->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, kApLedColour, 0, kit::kPageBlack, "");
    wMButton2->setPressedStyle(3, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 0, kApLedColour, 0,
                               kit::kPageBlack, "");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageWifiAP::wMButton2_clk_cb));

    wMLabel6 = kit::captionLabel(this, wMPanel1, 20, 292, 99, 25, "_L(\"IP有效时间\")");
    wMPanel2 = kit::separator(this, wMPanel1, 2, 165, w - 11);

    wMDropdown1 = new zel::ZELDropdown(rt, wMPanel1, "wMDropdown1");
    wMDropdown1->setMainArg(146, 285, 271, 40, kLeaseOptions, 0, LV_DIR_BOTTOM, nullptr, 0, false);
    wMDropdown1->setFonts(kit::kPageBlack, fontSize1, kit::kPageFont, false, kit::kPageWhite, fontSize1,
                          kit::kPageFont, 0, 0);
    wMDropdown1->setMainStyle(8, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kPageBlue, 0, 0);
    wMDropdown1->setListSelectedStyle(0, kApLedColour, kApLedColour, kit::kGradNone, 0, kApLedColour);
    wMDropdown1->getStyle()->pad->setVer(9, 0)->setHor(11, 0);

    wMLed1 = new zel::ZELLed(rt, wMPanel1, "wMLed1");
    wMLed1->setMainArg(158, 364, 26, 26, true, kApLedColour, 9999);
    wMLabel8 = kit::captionLabel(this, wMPanel1, 20, 364, 99, 25, "_L(\"热点模式状态\")");

    title = kit::titleLabel(this, "_L(\"路由模式\")", 96);
    wMButton1 = kit::backButton(this);

    kit::focusList(this, {wMButton1, wMText1, wMText2, wMText3, wMText6, wMText4, wMDropdown1, wMButton2});
}

void PageWifiAP::onLoad() {
    inputValid = true;
    std::string sw;
    // The key is only read on this page; store() does not write it.
    if (!zel::misc::EnvVar::readVar("wifi_apswitch", sw)) {
        // Never switched: the presets stand and the hotspot is off.
        setHotspot(false);
        return;
    }
    setHotspot(sw == "1");
    wMText1->setTextValue(iniValue("wifi:apname"));
    wMText2->setTextValue(iniValue("wifi:appass"));
    std::string gateway;
    // The gateway is read from the environment store and not from the ini file, because store()
    // puts it there.
    zel::misc::EnvVar::readVar("wifi_apgw", gateway);
    wMText3->setTextValue(gateway);
    wMText4->setTextValue(iniValue("wifi:apsip"));
    wMText6->setTextValue(iniValue("wifi:apeip"));
    const std::string lease = iniValue("wifi:aptime");
    // Any lease other than "12h" and "24h", an empty one included, is shown as infinite.
    wMDropdown1->setSelected(lease == "12h" ? 0 : lease == "24h" ? 1 : 2, false);
}

// Keeps the flag and the LED in step. It sends nothing, so the caller adds the request where one
// is needed.
void PageWifiAP::setHotspot(bool on) {
    apOn = on;
    if (on)
        wMLed1->on();
    else
        wMLed1->off();
}

// Checks one field and recolours its border whatever the outcome, so a mended field goes back to
// blue. Returns the message for the user, empty when the field is good; showing it is left to the
// caller.
std::string PageWifiAP::check(Field which) {
    zel::ZELTextArea* f = which == Field::Name ? wMText1 : which == Field::Password ? wMText2 : wMText3;
    const std::string text = f->getText();
    std::string failure;
    switch (which) {
        case Field::Name:
            // An empty name has its own message. The upper limit is in bytes: ten Chinese
            // characters take 30 in UTF-8 and fit, eleven take 33 and do not.
            if (text.empty())
                failure = "_L(\"不能为空\")";
            else if (text.size() > kMaxName || hasControl(text) ||
                     !zel::util::internal::iniValueStorable("wifi:apname", text))
                failure = "_L(\"格式不正确\")";
            break;
        case Field::Password:
            if (text.size() < kMinPassphrase)
                failure = "_L(\"密码必须设置8位以上\")";
            else if (text.size() > kMaxPassphrase || !printableAscii(text) ||
                     !zel::util::internal::iniValueStorable("wifi:appass", text))
                failure = "_L(\"格式不正确\")";
            break;
        case Field::Gateway:
            if (!usableApGateway(text)) failure = "_L(\"格式不正确\")";
            break;
    }
    // Apart from the border colour the arguments match those given in field(), with the top
    // padding of 5 for the name and 4 for the others, so the text does not shift when the colour
    // changes.
    f->setMainStyle(7, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, failure.empty() ? kit::kPageBlue : kFailColour,
                    which == Field::Name ? 5 : 4, 0, 4, 4, 255);
    return failure;
}

void PageWifiAP::wMText1_vch_cb(uint16_t, zel::LvEvent) {
    const std::string failure = check(Field::Name);
    // inputValid holds the outcome of the latest check alone: a good name sets it to true even if
    // the password was refused before. That is why wMButton2_clk_cb goes through the three fields
    // again.
    inputValid = failure.empty();
    if (!inputValid) kit::showMessage(this, failure, wMText1);
}

void PageWifiAP::wMText2_vch_cb(uint16_t, zel::LvEvent) {
    const std::string failure = check(Field::Password);
    inputValid = failure.empty();
    if (!inputValid) kit::showMessage(this, failure, wMText2);
}

void PageWifiAP::wMText3_vch_cb(uint16_t, zel::LvEvent) {
    const std::string failure = check(Field::Gateway);
    inputValid = failure.empty();
    if (!inputValid) {
        kit::showMessage(this, failure, wMText3);
        return;
    }
    const std::string gateway = kit::normalIpv4(wMText3->getText());
    wMText3->setTextValue(gateway);
    std::string start = wMText4->getText(), end = wMText6->getText();
    wifi_ap::updateRangeByApip(gateway, start, end);
    wMText4->setTextValue(start);
    wMText6->setTextValue(end);
}

// Tests both ends together but rewrites only the one just edited, without a message. With gateway
// .100 and range .101 to .200, a start changed to .210 lies above the end and is set back to .101,
// while the end stays .200.
void PageWifiAP::rangeEdited(zel::ZELTextArea* edited) {
    std::string start = wMText4->getText(), end = wMText6->getText();
    if (wifi_ap::validateRange(wMText3->getText(), start, end)) return;
    wifi_ap::updateRangeByApip(wMText3->getText(), start, end);
    edited->setTextValue(edited == wMText4 ? start : end);
}

void PageWifiAP::wMText4_vch_cb(uint16_t, zel::LvEvent) { rangeEdited(wMText4); }

void PageWifiAP::wMText6_vch_cb(uint16_t, zel::LvEvent) { rangeEdited(wMText6); }

// The file is written first, and a failure there skips the gateway. If only the gateway fails, the
// file already holds the new values, but the result is still false and the caller does not start
// the hotspot.
bool PageWifiAP::store() {
    // One replacement of the file, readable by its owner only (it holds the
    // password): the service never reads a new name with an old password.
    // Addresses in plain decimal, as the service's tools read them ("010"
    // would be octal there).
    const bool ok = zel::util::internal::writeIniValues({{"wifi:apname", wMText1->getText()},
                                                         {"wifi:appass", wMText2->getText()},
                                                         {"wifi:apsip", kit::normalIpv4(wMText4->getText())},
                                                         {"wifi:apeip", kit::normalIpv4(wMText6->getText())},
                                                         {"wifi:aptime", wMDropdown1->getSelectedText()}},
                                                        kIniFile, true) == 1 &&
                    zel::misc::EnvVar::writeVar("wifi_apgw", kit::normalIpv4(wMText3->getText()));
    if (!ok) ZLOG(2, "hotspot page: the hotspot settings were not stored in %s; hotspot not started", kIniFile);
    return ok;
}

void PageWifiAP::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    // Stops at the first field that fails, and that field is the one passed to the message box;
    // the later ones are not checked in this press.
    for (Field f : {Field::Name, Field::Password, Field::Gateway}) {
        if (check(f).empty()) continue;
        inputValid = false;
        kit::showMessage(this, "_L(\"有错误信息未经修改！\")",
                         f == Field::Name ? wMText1 : f == Field::Password ? wMText2 : wMText3);
        return;
    }
    inputValid = true;
    std::string flag;
    zel::misc::EnvVar::readVar("e_uwifi", flag);
    if (flag.empty() || flag == "0") {
        kit::showMessage(this, "_L(\"WIFI功能未启用!\")", wMButton2);
        return;
    }
    if (!kit::WifiModule::present()) {
        kit::showMessage(this, "_L(\"WIFI模块未找到!\")", wMButton2);
        setHotspot(false);
        return;
    }
    // Closing needs neither the range nor a store, so it leaves before both and the stored
    // settings stay as they are.
    if (apOn) {
        setHotspot(false);
        zel::SysMsg::send(zel::SysMsg::request("wifi", "apclose"));
        return;
    }
    // Name, password and gateway have passed check(), which refuses empty text, so what this can
    // still catch is an empty range address.
    for (zel::ZELTextArea* f : {wMText1, wMText2, wMText3, wMText4, wMText6}) {
        if (!f->getText().empty()) continue;
        kit::showMessage(this, "_L(\"信息不能为空!\")", wMButton2);
        setHotspot(false);
        return;
    }
    // The range is stored with the gateway: it must fit it.
    const std::string gateway = wMText3->getText();
    if (!wifi_ap::validateRange(gateway, wMText4->getText(), wMText6->getText())) {
        // The field to mend: the last address when the first one fits.
        std::string fitStart, fitEnd;
        // Pairs the typed start with a computed end to find the wrong one. With gateway .100, the
        // range .120 to .90 points to the end, since .120 to .150 fits; .90 to .200 points to the
        // start. A start above the computed end, such as .180, points to the start as well.
        wifi_ap::updateRangeByApip(gateway, fitStart, fitEnd);
        const bool startFits = wifi_ap::validateRange(gateway, wMText4->getText(), fitEnd);
        kit::showMessage(this, "_L(\"有错误信息未经修改！\")", startFits ? wMText6 : wMText4);
        setHotspot(false);
        return;
    }
    if (!store()) {
        kit::showMessage(this, "_L(\"设置失败\")", wMButton2);
        setHotspot(false);
        return;
    }
    // Comes after a successful store(), because the service reads the file: it must find the new
    // values when "apopen" arrives. The LED goes on without waiting for an answer.
    setHotspot(true);
    zel::SysMsg::send(zel::SysMsg::request("wifi", "apopen"));
}

void PageWifiAP::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close("$PageWifiAP");
}

void PageWifiAP::onRcvMsg(std::string) {}
