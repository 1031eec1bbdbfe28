/*
 * Switches the radio of "wlan0" by messages to the system service and sets its address by direct
 * calls. A press of wMButton6 sends "open" or "close" and puts up a waiting box; the reply reaches
 * onRcvMsg, which takes the box down and shows the result, or the box runs out and the page
 * reports a timeout. These paths share wifiOn, which the two-second poll tests before it refreshes
 * the network name and address. The fixed address takes its own path: the fields are checked,
 * applied to the interface and stored last. createParts must run before onLoad, which fills the
 * widgets without testing them for null.
 */
#include "pages/PageWifi.h"

#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "misc/EnvVar.h"
#include "misc/internal/EnvVarStore.h"
#include "misc/EthInf.h"
#include "pages/internal/AddressApply.h"
#include "pages/internal/Ipv4Text.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "pages/internal/WifiModule.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLed.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

namespace kit = zel::pages::internal;

namespace {

constexpr const char* kWifi = "wlan0";
constexpr int kPollMs = 2000;
constexpr int kWifiPollEvent = 31;
// Time limit of the waiting box; when it runs out with no reply, the callback given in wait()
// runs.
constexpr int kReplyTimeoutMs = 30000;
constexpr int kWifiLedColour = 0x01A2B1;

// What a "status" report's code shows; empty for a code the page does not
// know.
const char* statusText(const std::string& code) {
    // Indexed by the digit of the code, so the order matters: "0" gives the first text and "6" the
    // last. A text added at the end needs the upper bound of the check below raised with it.
    static const char* const texts[] = {"_L(\"WIFI上电中\")", "_L(\"WIFI初始化失败\")", "_L(\"已关闭\")",
                                        "_L(\"已打开\")",     "_L(\"未连接\")",         "_L(\"连接中\")",
                                        "_L(\"已连接\")"};
    // The length counts as well as the digit: an empty code is refused, and so is "10", which
    // would otherwise be read as "1".
    if (code.size() != 1 || code[0] < '0' || code[0] > '6') return "";
    return texts[code[0] - '0'];
}

// Unset, empty and "0" mean off, and any other value means on. The flag starts out empty, so a
// read that sets nothing also counts as off.
bool featureEnabled() {
    std::string flag;
    zel::misc::EnvVar::readVar("e_uwifi", flag);
    return !flag.empty() && flag != "0";
}

// The result of readVar is not looked at: a read that sets nothing gives an empty text, which
// onLoad shows as a blank field or takes as "switch not on".
std::string storedWifiKey(const char* key) {
    std::string v;
    zel::misc::EnvVar::readVar(key, v);
    return v;
}

}  // namespace

PageWifi::PageWifi(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// Undoes the listen() of createParts, so that no reply is delivered to a page that is gone.
PageWifi::~PageWifi() { zel::SysMsg::unlisten(this, &PageWifi::onRcvMsg); }

// The button is placed on wMPanel1, so the panel must exist first, and the caller attaches the
// click handler. With whitePressed the pressed face turns white; without it the face stays the
// same grey and only the caption changes, from fontSize2 to fontSize3.
zel::ZELButton* PageWifi::panelButton(const std::string& id, int x, int y, int w, int h, const std::string& title,
                                      bool whitePressed, bool beep) {
    auto* button = new zel::ZELButton(kit::pageRuntime(this), wMPanel1, id, 0);
    button->setMainArg(x, y, w, h, beep);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, fontSize2, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, fontSize3, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, kWifiLedColour, 0, kit::kPageBlack, "");
    const int pressed = whitePressed ? kit::kPageWhite : kit::kButtonGrey;
    button->setPressedStyle(whitePressed ? 3 : 5, 255, pressed, pressed, kit::kGradNone, 0, kWifiLedColour, 0,
                            kit::kPageBlack, "");
    return button;
}

void PageWifi::createParts() {
    using zel::LvEventHandler;
    const int w = screenWidth;
    kit::pageFrame(this, kit::kPageBlack);
    wMLabel1 = kit::titleLabel(this, "WIFI", 96);
    wMButton1 = kit::backButton(this);
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 20, screenHeight - 63);

    // Collected as they are made, because fitCaptionColumn below needs the captions together with
    // the controls that stand beside them.
    std::vector<zel::ZELLabel*> captions{kit::captionLabel(this, wMPanel1, 22, 19, 109, 25, "_L(\"开启\")"),
                                         kit::captionLabel(this, wMPanel1, 22, 56, 109, 25, "_L(\"当前连接\")")};
    wMButton2 = panelButton("", 284, 88, 126, 32, "_L(\"重新扫描...\")", false, true);
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<LvEventHandler>(&PageWifi::wMButton2_clk_cb));
    ssidField = kit::textField(this, wMPanel1, 139, 53, 271, 29, 6);
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 195, 109, 25, "_L(\"IP地址\")"));
    ipField = kit::textField(this, wMPanel1, 139, 193, 271, 29, 2);
    // Made by the caption helper but kept out of captions: it shows a value, so it is passed to
    // fitCaptionColumn among the controls.
    statusLabel = kit::captionLabel(this, wMPanel1, 139, 91, 137, 25, "-.-.-.-");
    kit::separator(this, wMPanel1, 11, 133, w - 11);
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 233, 109, 25, "_L(\"子网掩码\")"));
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 269, 109, 25, "_L(\"网关\")"));
    maskField = kit::textField(this, wMPanel1, 139, 230, 271, 29, 2);
    gatewayField = kit::textField(this, wMPanel1, 139, 267, 271, 29, 2);
    wMButton5 = panelButton("", 139, 308, 271, 32, "_L(\"确定\")", false, true);
    wMButton5->onEventHandler(LV_EVENT_CLICKED, this, static_cast<LvEventHandler>(&PageWifi::wMButton5_clk_cb));
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 157, 109, 25, "_L(\"设置固定IP\")"));
    wMSwitch4 = new zel::ZELSwitch(kit::pageRuntime(this), wMPanel1, "");
    wMSwitch4->setMainArg(139, 155, 80, 30, false, false);
    kit::switchLook(wMSwitch4);
    wMSwitch4->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<LvEventHandler>(&PageWifi::wMSwitch4_clk_cb));
    wMButton7 = panelButton("", 139, 386, 271, 32, "_L(\"网络测试\")", true, true);
    wMButton7->onEventHandler(LV_EVENT_CLICKED, this, static_cast<LvEventHandler>(&PageWifi::wMButton7_clk_cb));
    wMButton8 = panelButton("", 139, 435, 271, 32, "_L(\"路由模式\")", true, true);
    wMButton8->onEventHandler(LV_EVENT_CLICKED, this, static_cast<LvEventHandler>(&PageWifi::wMButton8_clk_cb));
    wMButton6 = panelButton("wMButton6", 140, 18, 78, 28, "_L(\"WIFI状态\")", true, false);
    wMButton6->onEventHandler(LV_EVENT_CLICKED, this, static_cast<LvEventHandler>(&PageWifi::wMButton6_clk_cb));
    wMLed1 = new zel::ZELLed(kit::pageRuntime(this), wMPanel1, "wMLed1");
    wMLed1->setMainArg(248, 20, 24, 24, false, kWifiLedColour, 9999);

    kit::fitCaptionColumn(captions,
                          {ssidField, ipField, statusLabel, maskField, gatewayField, wMButton5, wMSwitch4, wMButton7,
                           wMButton8, wMButton6, wMLed1, wMButton2},
                          kit::innerWidth(wMPanel1) - 22);

    kit::focusList(this, {wMButton1, wMButton6, wMButton2, wMSwitch4, ipField, maskField, gatewayField, wMButton5,
                          wMButton7});
    // Registered once the widgets exist, because onRcvMsg writes to statusLabel, ssidField and
    // wMButton2 without testing them.
    zel::SysMsg::listen(this, &PageWifi::onRcvMsg);

    // Started once and left running when the radio is switched: the handler returns at once while
    // wifiOn is false.
    wMTimer1 = new zel::ZELTimer(kit::pageRuntime(this), this, "", false);
    wMTimer1->onEventHandler(kWifiPollEvent, this, static_cast<LvEventHandler>(&PageWifi::wMTimer1_timer_cb));
    wMTimer1->set(kPollMs, 0, "")->start();
}

void PageWifi::onLoad() {
    const bool enabled = featureEnabled();
    std::string ssid;
    if (zel::IVarManager* vars = kit::pageRuntime(this) ? kit::pageRuntime(this)->getIVarMgr() : nullptr)
        vars->getChar(zel::constant::SysVar::WifiSsid, ssid, false);
    // The service is not asked for the state here. Either sign is enough to show the radio as on:
    // a network name in the system variable or an address on "wlan0".
    setRadio(!ssid.empty() || !wifiAddress().empty());

    // Has to come before isOn() is read below, since the restored switch decides whether the three
    // address fields can be edited.
    if (storedWifiKey("wifi_ip_on") == "1") wMSwitch4->on();
    ipField->setTextValue(storedWifiKey("wifi_ip"));
    maskField->setTextValue(storedWifiKey("wifi_mask"));
    gatewayField->setTextValue(storedWifiKey("wifi_gateway"));

    ssidField->setEnable(false);
    for (zel::ZELWidget* control : {static_cast<zel::ZELWidget*>(wMButton6), static_cast<zel::ZELWidget*>(wMSwitch4),
                                    static_cast<zel::ZELWidget*>(wMButton5), static_cast<zel::ZELWidget*>(wMButton7)})
        control->setEnable(enabled);
    // The network list needs the radio as well as the feature; afterwards the replies to "open"
    // and "close" enable or disable this button.
    wMButton2->setEnable(enabled && wifiOn);
    const bool fixed = wMSwitch4->isOn();
    for (zel::ZELTextArea* f : {ipField, maskField, gatewayField}) f->setEnable(fixed);
}

// Keeps the flag and the LED in step. It sends nothing; the request to the service is left to the
// caller.
void PageWifi::setRadio(bool on) {
    wifiOn = on;
    if (on)
        wMLed1->on();
    else
        wMLed1->off();
}

// Empty stands for "no address": a failed query clears whatever it may have written, so callers
// need to test for empty only.
std::string PageWifi::wifiAddress() {
    std::string address;
    if (zel::misc::EthInf::getLocalIP(kWifi, address) != 0) address.clear();
    return address;
}

void PageWifi::message(const std::string& text, zel::ZELWidget* lastFocused) {
    kit::showMessage(this, text, lastFocused ? lastFocused : wMButton6);
}

// On failure it has already told the user and set the radio state to off, so a caller just
// returns.
bool PageWifi::moduleFound() {
    if (kit::WifiModule::present()) return true;
    message("_L(\"WIFI模块未找到!\")", wMButton6);
    setRadio(false);
    return false;
}

// Replaces any earlier box, so pendingBox refers to the latest request. On a timeout, opening
// tells which request went unanswered: an "open" was shown as on before the reply and has to be
// taken back, while a "close" was already shown as off.
void PageWifi::wait(const std::string& text, bool opening) {
    dropPendingBox();
    pendingBox = kit::showWaitingBox(this, text, kReplyTimeoutMs, [this, opening] {
        // The box is already gone; the page is still here (it dismisses
        // its boxes, and with them this call, when it goes).
        pendingBox = nullptr;
        statusLabel->setText("");
        message("_L(\"操作超时\")", wMButton6);
        if (opening) setRadio(false);
    });
}

// The member is cleared before dismiss(), so whatever the dismissal sets off finds no pending box.
// A box the page no longer keeps is forgotten without being touched.
void PageWifi::dropPendingBox() {
    zel::IDialog* box = pendingBox;
    pendingBox = nullptr;
    if (box && kit::keepsBox(this, box)) box->dismiss();
}

// Toggles from wifiOn, the page's own belief, and shows the new state before the service has
// answered. A failed or missing answer to "open" later sets it back to off.
void PageWifi::wMButton6_clk_cb(uint16_t, zel::LvEvent) {
    if (!featureEnabled()) {
        message("_L(\"WIFI功能未启用!\")", wMButton6);
        return;
    }
    if (!wifiOn) {
        if (!moduleFound()) return;
        wifiOn = true;
        // Name and address are set to empty before the request goes out. The poll shows this
        // variable, and "status" reports are ignored while "wlan0" has an address, so values left
        // from the last connection would pass for the new one.
        if (zel::IVarManager* vars = kit::pageRuntime(this) ? kit::pageRuntime(this)->getIVarMgr() : nullptr)
            vars->setChar(zel::constant::SysVar::WifiSsid, "", false);
        zel::misc::EthInf::setLocalIP(kWifi, "");
        statusLabel->setText("_L(\"开启中...\")");
        ssidField->setTextValue("");
        setRadio(true);
        zel::SysMsg::send(zel::SysMsg::request("wifi", "open"));
        wait("_L(\"开启中...\")", true);
        return;
    }
    wifiOn = false;
    statusLabel->setText("_L(\"关闭中...\")");
    ssidField->setTextValue("");
    // Without a module no "close" is sent and no box is put up, as there would be no answer to
    // wait for.
    if (!moduleFound()) return;
    setRadio(false);
    zel::SysMsg::send(zel::SysMsg::request("wifi", "close"));
    wait("_L(\"关闭中...\")", false);
}

// Sorts replies by their "t" field and does not compare them with the outstanding request: an
// "open" or "close" reply takes down whichever box is up, while "status" and "connect" leave it
// standing.
void PageWifi::onRcvMsg(std::string reply) {
    std::vector<zel::KV_Str_Str> f;
    if (!zel::SysMsg::readReply(reply, "wifi", f)) return;
    using zel::util::KVUtil;
    const std::string t = KVUtil::getVal(f, "t");
    const std::string result = KVUtil::getVal(f, "result");
    std::string msg = KVUtil::getVal(f, "msg");
    // A failure the service does not explain is still said.
    if (msg.empty())
        msg = t == "open" ? "_L(\"打开失败\")" : t == "close" ? "_L(\"关闭失败\")" : "_L(\"连接失败\")";
    if (t == "open" || t == "close") {
        dropPendingBox();
        // A result that is neither "success" nor "fail" has only taken the box down; label, button
        // and radio state stay as they were.
        if (result == "success") {
            statusLabel->setText(t == "open" ? "_L(\"WIFI打开\")" : "_L(\"WIFI已关闭\")");
            wMButton2->setEnable(t == "open");
        } else if (result == "fail") {
            statusLabel->setText("");
            wMButton2->setEnable(false);
            if (t == "open") {
                // The radio did not come on: the page says so.
                setRadio(false);
                ssidField->setTextValue("");
            }
            message(msg, wMButton6);
        }
    } else if (t == "status") {
        // Once "wlan0" has an address the label belongs to it. A late report would overwrite the
        // address until the next poll put it back.
        if (!wifiAddress().empty()) return;
        const char* text = statusText(KVUtil::getVal(f, "status"));
        // An unknown code gives an empty text, and the label then keeps what it showed.
        if (*text) statusLabel->setText(text);
    } else if (t == "connect" && result == "fail") {
        // Only a failed connect is handled here; a successful one shows through the poll, once the
        // name and the address are there.
        statusLabel->setText("");
        ssidField->setTextValue("");
        message(msg, wMButton1);
    }
}

void PageWifi::wMTimer1_timer_cb(uint16_t, zel::LvEvent) {
    if (!wifiOn) return;
    std::string ssid;
    if (zel::IVarManager* vars = kit::pageRuntime(this) ? kit::pageRuntime(this)->getIVarMgr() : nullptr)
        vars->getChar(zel::constant::SysVar::WifiSsid, ssid, false);
    // Without a network name the address is not looked up, so statusLabel keeps the service's last
    // report.
    if (ssid.empty()) {
        ssidField->setTextValue("");
        return;
    }
    ssidField->setTextValue(ssid);
    const std::string address = wifiAddress();
    // While the network has given no address yet, the status text stays; the first poll after the
    // address arrives replaces it.
    if (!address.empty()) statusLabel->setText(address);
}

void PageWifi::wMButton5_clk_cb(uint16_t, zel::LvEvent) {
    using zel::misc::EnvVar;
    using zel::misc::EthInf;
    // Switch off means DHCP. The setting is stored first, and a failed store skips the DHCP call,
    // so the interface is not moved to DHCP while the store still asks for the fixed address.
    // Success shows no message.
    if (!wMSwitch4->isOn()) {
        const bool stored = EnvVar::writeVar("wifi_ip_on", "0");
        if (!stored || EthInf::callDHCP(kWifi) != 0) {
            ZLOG(2, "Wi-Fi page: DHCP on %s %s", kWifi, stored ? "was not started" : "setting was not stored");
            message("_L(\"设置失败\")", wMButton5);
        }
        return;
    }
    const std::string address = ipField->getText();
    const std::string netmask = maskField->getText();
    const std::string gateway = gatewayField->getText();
    if (!kit::isIpv4Text(address)) {
        message("_L(\"IP格式不正确！\")", ipField);
        return;
    }
    if (!kit::isNetmaskText(netmask)) {
        message(kit::translate(this, "_L(\"子网掩码格式不正确\")") + "！", maskField);
        return;
    }
    if (!kit::isIpv4Text(gateway)) {
        message(kit::translate(this, "_L(\"网关格式不正确\")") + "！", gatewayField);
        return;
    }
    // The check, the apply and the store below all use these plain decimal forms, so that what is
    // stored is what was applied. The netmask goes on as typed.
    const std::string ip = kit::normalIpv4(address);
    const std::string gw = kit::normalIpv4(gateway);
    // Well formed, but an address the panel would be cut off by (its
    // subnet's broadcast address, loopback...): the field's own mistake,
    // refused before anything runs.
    if (!kit::usableAddress(ip, netmask)) {
        ZLOG(2, "Wi-Fi page: %s/%s is no host address of its subnet; nothing applied", ip.c_str(), netmask.c_str());
        message("_L(\"IP地址不可用\")", ipField);
        return;
    }
    // An empty text means success. On any other result nothing is stored, so the next start still
    // finds the former settings.
    if (!kit::applyIpv4(kWifi, ip, netmask, gw).empty()) {
        ZLOG(2, "Wi-Fi page: the fixed address of %s was not applied", kWifi);
        message("_L(\"设置失败\")", wMButton5);
        return;
    }
    // One unit: a switch stored on with the old address (or the address
    // without its netmask) would be applied at the next start.
    const bool kept = zel::misc::internal::writeEnvVars(
        {{"wifi_ip_on", "1"}, {"wifi_ip", ip}, {"wifi_mask", netmask}, {"wifi_gateway", gw}});
    if (!kept) {
        // The address is in place; only the next start will not know it.
        ZLOG(2, "Wi-Fi page: the fixed address of %s is applied but not stored", kWifi);
        message("_L(\"已设置，但未保存\")", wMButton5);
        return;
    }
    message("_L(\"设置成功\")", wMButton5);
}

// Only opens or locks the fields; nothing is applied or stored until wMButton5 is pressed.
void PageWifi::wMSwitch4_clk_cb(uint16_t, zel::LvEvent) {
    const bool on = wMSwitch4->isOn();
    for (zel::ZELTextArea* f : {ipField, maskField, gatewayField}) f->setEnable(on);
}

void PageWifi::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close("$PageWifi");
}

void PageWifi::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton2);
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageWifiTest", 0, nullptr);
}

void PageWifi::wMButton8_clk_cb(uint16_t, zel::LvEvent) {
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageWifiAP", 0, nullptr);
}

void PageWifi::wMButton7_clk_cb(uint16_t, zel::LvEvent) {
    // Asks the interface and not statusLabel, which may hold a status text instead of an address.
    if (wifiAddress().empty()) {
        message("_L(\"IP地址为空\")", wMButton7);
        return;
    }
    setLastFocused(wMButton7);
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageNetTest", 0, nullptr);
}
