/*
 * Shows the state of the mobile network and asks the system service to change it. A click on the
 * switch leads to startRequest, which sends the message and opens a waiting box; onRcvMsg or
 * onRequestTimedOut then ends the request and corrects the switch where needed. Apart from that,
 * the timer keeps copying the published name and address into the page. pendingBox links these
 * steps and is null when no request waits.
 */
#include "pages/PageFG.h"

#include <vector>

#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "misc/EnvVar.h"
#include "pages/internal/PageKit.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/KVUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

namespace kit = zel::pages::internal;

const char* const PageFG::kEnableKey = "e_u4g";
const char* const PageFG::kSwitchFile = "/customer/wifi.ini";
const char* const PageFG::kSwitchKey = "4G:switch";

namespace {
// Own names: the core's unity batches put several pages in one unit.
namespace page_fg {

constexpr int kTimerEvent = 31;
constexpr int kImeNone = 6;  // pressing the field opens no keys

// Without a variable manager the result is empty, which the callers read as not published.
std::string published(PageSet* page, const std::string& name) {
    std::string value;
    if (zel::IVarManager* vars = kit::pageRuntime(page)->getIVarMgr()) vars->getChar(name, value, false);
    return value;
}

bool fourGEnabled() {
    std::string flag;
    zel::misc::EnvVar::readVar(PageFG::kEnableKey, flag);
    // An unset key counts as disabled, and so does "0"; "1" enables, as does other text such as
    // "00".
    return !flag.empty() && flag != "0";
}

}  // namespace page_fg
}  // namespace

PageFG::PageFG(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// Pairs with the listen call in createParts; a reply arriving later would otherwise reach a
// destroyed page.
PageFG::~PageFG() { zel::SysMsg::unlisten(this, &PageFG::onRcvMsg); }

void PageFG::createParts() {
    using namespace page_fg;
    zel::IRuntime* rt = kit::pageRuntime(this);
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "4G", 96);
    wMButton1 = kit::backButton(this);
    wMPanel1 = kit::contentPanel(this, 9, kit::kBodyTop, screenWidth - 20, screenHeight - kit::kBodyTop);
    kit::captionLabel(this, wMPanel1, 22, 31, 109, 25, "_L(\"开启\")");
    kit::captionLabel(this, wMPanel1, 22, 73, 109, 25, "_L(\"4G网络\")");
    wMText1 = kit::textField(this, wMPanel1, 139, 71, 271, 29, kImeNone);

    wMSwitch1 = new zel::ZELSwitch(rt, wMPanel1, "4G开关");
    wMSwitch1->setMainArg(139, 29, 80, 30, false, true);
    kit::switchLook(wMSwitch1);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this, static_cast<zel::LvEventHandler>(&PageFG::wMSwitch1_clk_cb));

    wMButton5 = new zel::ZELButton(rt, wMPanel1, "网络测试", 0);
    wMButton5->setMainArg(139, 169, 271, 32, true);
    wMButton5->setReleasedArg("_L(\"网络测试\")", kit::kPageBlack, kit::kPageFont, fontSize2, 0);
    wMButton5->setPressedArg("_L(\"网络测试\")", kit::kPageBlack, kit::kPageFont, fontSize3, 0);
    wMButton5->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    wMButton5->setPressedStyle(3, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    wMButton5->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageFG::wMButton5_clk_cb));

    wMLabel4 = kit::captionLabel(this, wMPanel1, 139, 118, 137, 25, "-.-.-.-");

    wMTimer1 = new zel::ZELTimer(rt, this, "wMTimer1", false);
    wMTimer1->onEventHandler(kTimerEvent, this, static_cast<zel::LvEventHandler>(&PageFG::wMTimer1_timer_cb));
    wMTimer1->set(1000, 0, "")->start();

    // Comes after the parts are made, because onRcvMsg writes to the label and the switch without
    // testing them.
    zel::SysMsg::listen(this, &PageFG::onRcvMsg);
    kit::focusList(this, {wMButton1, wMSwitch1, wMButton5});
}

void PageFG::onLoad() {
    // The environment store decides whether the controls work, while the published address decides
    // the switch position, so the two are read apart.
    const bool enabled = page_fg::fourGEnabled();
    wMSwitch1->setEnable(enabled);
    wMButton5->setEnable(enabled);
    // Display only on every device: the service names the network.
    wMText1->setEnable(false);
    // The service publishes an address only while the network is up.
    if (!page_fg::published(this, "$fgip").empty())
        wMSwitch1->on();
    else
        wMSwitch1->off();
}

void PageFG::wMButton5_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton5);
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageNetTest", 0, nullptr);
}

void PageFG::wMSwitch1_clk_cb(uint16_t, zel::LvEvent) {
    // The switch has already moved when this runs, so its position is the state the user asks for.
    const bool on = wMSwitch1->isOn();
    if (!page_fg::fourGEnabled()) {
        // The device never took the new position: show the one it has.
        if (on)
            wMSwitch1->off();
        else
            wMSwitch1->on();
        kit::showMessage(this, "_L(\"4G功能未启用!\")", wMSwitch1);
        return;
    }
    if (on) {
        startRequest("up", "_L(\"开启中...\")");
        return;
    }
    // Only switching off is stored; switching on just sends its request. A failed write is logged
    // and the down request still goes out.
    if (!zel::util::iniFileUtil::writeIniValue(kSwitchKey, "0", kSwitchFile))
        ZLOG(2, "4G page: \"%s\" = 0 not stored in %s; the service may bring 4G up at its next start", kSwitchKey,
             kSwitchFile);
    startRequest("down", "_L(\"关闭中...\")");
}

void PageFG::startRequest(const std::string& op, const std::string& waitingText) {
    wMLabel4->setText(waitingText);
    wMText1->setTextValue("");
    if (!zel::SysMsg::send(zel::SysMsg::request("4G", op)))
        ZLOG(2, "4G page: the \"%s\" request was not sent", op.c_str());
    // The box of an earlier request goes before pendingBox is overwritten, or the page would lose
    // its pointer to it.
    closePendingBox();
    setLastFocused(wMSwitch1);
    // Captured by value below, as op is a reference that may be gone when the time-out comes.
    const bool up = op == "up";
    pendingBox = kit::showWaitingBox(this, waitingText, kReplyTimeoutMs, [this, up] { onRequestTimedOut(up); });
}

void PageFG::onRequestTimedOut(bool wasUp) {
    pendingBox = nullptr;  // gone by itself
    // Puts the published address back in place of the waiting text. Only a failed start moves the
    // switch, since after "down" it already stands at off.
    wMLabel4->setText(page_fg::published(this, "$fgip"));
    if (wasUp) wMSwitch1->off();
    kit::showMessage(this, "_L(\"操作超时\")", wMSwitch1);
}

void PageFG::closePendingBox() {
    zel::IDialog* box = pendingBox;
    // Cleared before the dismissal, so code run by it finds no pending box. keepsBox then guards
    // against a pointer to a box that the page has already let go.
    pendingBox = nullptr;
    if (box && kit::keepsBox(this, box)) box->dismiss();
}

void PageFG::wMTimer1_timer_cb(uint16_t, zel::LvEvent) {
    wMText1->setTextValue(page_fg::published(this, "$fgssid"));
    const std::string ip = page_fg::published(this, "$fgip");
    // Set only when it differs, so an unchanged address is not written to the label on every tick.
    if (wMLabel4->getText() != ip) wMLabel4->setText(ip);
}

void PageFG::onRcvMsg(std::string reply) {
    std::vector<zel::KV_Str_Str> fields;
    if (!zel::SysMsg::readReply(reply, "4G", fields)) return;
    const std::string t = zel::util::KVUtil::getVal(fields, "t");
    const bool up = t == "up";
    // Replies about other "4G" operations are dropped here, before the waiting box is closed.
    if (!up && t != "down") return;
    closePendingBox();
    wMLabel4->setText(up ? "_L(\"开启中...\")" : "_L(\"关闭中...\")");
    const std::string result = zel::util::KVUtil::getVal(fields, "result");
    if (result == "success") {
        wMLabel4->setText(up ? "_L(\"移动网络开启\")" : "_L(\"移动网络已关闭\")");
    } else if (result == "fail") {
        wMLabel4->setText("");
        if (up) wMSwitch1->off();
        // A failure the service does not explain is still said.
        const std::string msg = zel::util::KVUtil::getVal(fields, "msg");
        kit::showMessage(this, !msg.empty() ? msg : up ? "_L(\"打开失败\")" : "_L(\"关闭失败\")", wMSwitch1);
    }
}
