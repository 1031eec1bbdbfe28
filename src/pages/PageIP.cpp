/*
 * Shows and changes the IPv4 settings of two Ethernet ports. createParts builds the fields and
 * attaches the handlers, onLoad fills the fields, and each OK handler hands its port's three texts
 * to regex_test and calls apply only when that returns true. Both pick their widgets by port
 * number, so one body of code serves both ports. createParts has to run before onLoad or a
 * handler, which use the widget pointers without testing them.
 */
#include "pages/PageIP.h"

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "misc/EnvVar.h"
#include "misc/EthInf.h"
#include "pages/internal/AddressApply.h"
#include "pages/internal/Ipv4Text.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {

constexpr int kKeyboardMode = 2;
// Read in onLoad and written in apply, for port 1 only; both need the same key, or the page would
// not show the gateway it stored.
constexpr const char* kGatewayKey = "gateway";

// Any number but 1 gives "eth1", the same rule by which regex_test and apply choose port 2's
// fields.
const char* interfaceOf(int port) { return port == 1 ? "eth0" : "eth1"; }

// The getter's result code is dropped: the text starts empty, so a getter that writes nothing
// yields an empty field.
std::string read(int (*get)(const std::string&, std::string&), const char* name) {
    std::string value;
    get(name, value);
    return value;
}

}  // namespace

PageIP::PageIP(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageIP::~PageIP() = default;

// `released` and `pressed` are font sizes for the two states, not colours. The width of 271
// matches the text fields, and the caller attaches the click handler.
zel::ZELButton* PageIP::panelButton(int x, int y, const std::string& title, int released, int pressed) {
    auto* button = new zel::ZELButton(kit::pageRuntime(this), wMPanel1, "", 0);
    button->setMainArg(x, y, 271, 32, true);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, released, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, pressed, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0x01A2B1, 0, kit::kPageBlack, "");
    button->setPressedStyle(3, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 0, 0x01A2B1, 0,
                            kit::kPageBlack, "");
    return button;
}

void PageIP::createParts() {
    const int w = screenWidth;
    kit::pageFrame(this, kit::kPageBlack, 255, kit::kScrollbarWhenCut);
    wMLabel1 = kit::titleLabel(this, "_L(\"以太网\")", 96);
    wMButton3 = kit::backButton(this);
    // 800 high whatever the screen: a short screen scrolls the page.
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 20, 800);

    const char* captions[] = {"_L(\"IP地址\")", "_L(\"子网掩码\")", "_L(\"网关地址\")"};
    std::vector<zel::ZELLabel*> captionColumn{kit::captionLabel(this, wMPanel1, 22, 8, 109, 25, "_L(\"网口1\")")};
    // Addresses of the member pointers, so that the loop can store each new field in its own
    // member.
    zel::ZELTextArea** port1[] = {&wMText1, &wMText2, &wMText3};
    for (int i = 0; i < 3; ++i) {
        // Rows step by 46: 46, 92 and 138, which puts the OK button at 184 on the next step.
        const int y = 46 + 46 * i;
        captionColumn.push_back(kit::captionLabel(this, wMPanel1, 22, y, 109, 25, captions[i]));
        *port1[i] = kit::textField(this, wMPanel1, 139, y, 271, 29, kKeyboardMode);
    }
    wMButton4 = panelButton(139, 184, "_L(\"确定\")", fontSize2, fontSize3);
    wMButton4->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageIP::wMButton4_clk_cb));
    kit::separator(this, wMPanel1, 12, 233, w - 30);

    captionColumn.push_back(kit::captionLabel(this, wMPanel1, 22, 240, 109, 25, "_L(\"网口2\")"));
    zel::ZELTextArea** port2[] = {&wMText4, &wMText5, &wMText6};
    for (int i = 0; i < 3; ++i) {
        const int y = 274 + 46 * i;
        captionColumn.push_back(kit::captionLabel(this, wMPanel1, 22, y, 109, 25, captions[i]));
        *port2[i] = kit::textField(this, wMPanel1, 139, y, 271, 26, kKeyboardMode);
        if (i < 2) (*port2[i])->setFont(kit::kPageBlack, 16, kit::kPageFont, 0);
    }
    wMButton9 = panelButton(139, 409, "_L(\"确定\")", 16, 16);
    wMButton9->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageIP::wMButton9_clk_cb));
    kit::separator(this, wMPanel1, 12, 460, w - 30);
    wMButton7 = panelButton(139, 481, "_L(\"网络测试\")", fontSize2, fontSize3);
    wMButton7->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageIP::wMButton7_clk_cb));

    // Takes the captions and controls of both ports, so it has to follow their creation. 22 is the
    // captions' left edge.
    kit::fitCaptionColumn(captionColumn, {wMText1, wMText2, wMText3, wMButton4, wMText4, wMText5, wMText6, wMButton9, wMButton7},
                          kit::innerWidth(wMPanel1) - 22);

    kit::focusList(this, {wMButton3, wMText1, wMText2, wMText3, wMButton4, wMText4, wMText5, wMText6, wMButton9,
                          wMButton7});
}

void PageIP::onLoad() {
    using zel::misc::EthInf;
    wMText1->setTextValue(read(&EthInf::getLocalIP, "eth0"));
    wMText2->setTextValue(read(&EthInf::getLocalNetmask, "eth0"));
    std::string gateway;
    // Port 1's gateway comes from the stored variable and not from the interface, unlike port 2's
    // below.
    zel::misc::EnvVar::readVar(kGatewayKey, gateway);
    wMText3->setTextValue(gateway);
    wMText4->setTextValue(read(&EthInf::getLocalIP, "eth1"));
    wMText5->setTextValue(read(&EthInf::getLocalNetmask, "eth1"));
    wMText6->setTextValue(read(&EthInf::getLocalGateway, "eth1"));
}

void PageIP::wMButton7_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton7);
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageNetTest", 0, nullptr);
}

void PageIP::wMButton4_clk_cb(uint16_t, zel::LvEvent) {
    // apply reads the fields again instead of taking the texts checked here; the two agree because
    // both run within this one handler call.
    if (regex_test(wMText1->getText(), wMText2->getText(), wMText3->getText(), 1)) apply(1);
}

void PageIP::wMButton9_clk_cb(uint16_t, zel::LvEvent) {
    if (regex_test(wMText4->getText(), wMText5->getText(), wMText6->getText(), 2)) apply(2);
}

bool PageIP::regex_test(const std::string& address, const std::string& netmask, const std::string& gateway,
                        int port) {
    const bool first = port == 1;
    const std::string prefix = "[" + kit::translate(this, first ? "_L(\"网口1\")" : "_L(\"网口2\")") + "]";
    zel::ZELTextArea* fields[] = {first ? wMText1 : wMText4, first ? wMText2 : wMText5, first ? wMText3 : wMText6};
    if (!kit::isIpv4Text(address)) {
        kit::showMessage(this, prefix + kit::translate(this, "_L(\"IP地址格式有误\")"), fields[0]);
        return false;
    }
    if (!kit::isNetmaskText(netmask)) {
        kit::showMessage(this, prefix + kit::translate(this, "_L(\"子网掩码有误\")"), fields[1]);
        return false;
    }
    // Well formed, but a value the panel would be cut off by (its subnet's
    // broadcast address, loopback, a gateway outside the subnet...): the
    // field's own mistake, refused before anything runs.
    const std::string plain = kit::normalIpv4(address);
    if (!kit::usableAddress(plain, netmask)) {
        ZLOG(2, "Ethernet page: %s %s/%s is no host address of its subnet; nothing applied", prefix.c_str(),
             plain.c_str(), netmask.c_str());
        kit::showMessage(this, prefix + kit::translate(this, "_L(\"IP地址不可用\")"), fields[0]);
        return false;
    }
    // The form is tested first, so normalIpv4 is called only on well-formed text. Both kinds of
    // failure show the same message, but only a well-formed, unusable gateway is logged.
    if (!kit::isIpv4Text(gateway) || !kit::usableGateway(kit::normalIpv4(gateway), plain, netmask)) {
        if (kit::isIpv4Text(gateway))
            ZLOG(2, "Ethernet page: %s gateway %s cannot serve %s/%s; nothing applied", prefix.c_str(),
                 kit::normalIpv4(gateway).c_str(), plain.c_str(), netmask.c_str());
        kit::showMessage(this, prefix + kit::translate(this, "_L(\"网关格式错误\")"), fields[2]);
        return false;
    }
    return true;
}

void PageIP::apply(int port) {
    const bool first = port == 1;
    const char* name = interfaceOf(port);
    const std::string address = kit::normalIpv4((first ? wMText1 : wMText4)->getText());
    const std::string netmask = (first ? wMText2 : wMText5)->getText();
    const std::string gateway = kit::normalIpv4((first ? wMText3 : wMText6)->getText());
    // An empty result means success; otherwise the text names the setting that failed, which goes
    // to the log while the user sees a general failure.
    const std::string failed = kit::applyIpv4(name, address, netmask, gateway);
    if (!failed.empty()) {
        ZLOG(2, "Ethernet page: the %s of %s was not set", failed.c_str(), name);
        kit::showMessage(this, "_L(\"设置失败\")", first ? wMButton4 : wMButton9);
        return;
    }
    // `first` is tested before the write, so port 2 never touches the stored gateway. Storing
    // comes after applying, so nothing is stored when applyIpv4 reports a failure.
    if (first && !zel::misc::EnvVar::writeVar(kGatewayKey, gateway)) {
        // The values are in place; the page shows the gateway stored.
        ZLOG(2, "Ethernet page: the gateway of %s is set but not stored", name);
        kit::showMessage(this, "_L(\"已设置，但未保存\")", wMButton4);
        return;
    }
    kit::showMessage(this, "_L(\"设置成功\")", first ? wMButton4 : wMButton9);
}
