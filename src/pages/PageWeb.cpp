/*
 * Edits the cloud connection's settings, switches the service on and off and shows its state.
 * createParts builds the form and starts the timer, and onLoad fills it from the configuration
 * file. An environment variable decides whether the service can be used at all, and the switch
 * decides whether the fields can be edited: they are locked while it is on. Switching stores the
 * new position before it asks the service to start or stop, and the timer reads the service's
 * state from a shared variable.
 */
#include "pages/PageWeb.h"

#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "misc/EnvVar.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/internal/IniWrite.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELTimer.h"

namespace kit = zel::pages::internal;

const char* const PageWeb::kEnableKey = "e_ucloud";
const char* const PageWeb::kConfFile = "/customer/ucloud.conf";

namespace {
// Own names: the core's unity batches put several pages in one unit.
namespace page_web {

constexpr int kTimerEvent = 31;
constexpr int kImeKeys = 2;
constexpr int kPressedTeal = 0x01A2B1;

// The five fields in page order: the key each is stored under, its caption.
struct FieldText {
    const char* key;
    const char* caption;
};
// The order must match wMText1 to wMText5, because createParts and the save handler pair them by
// index. The two passwords have to stay at indexes 3 and 4, where saving treats an empty text
// differently.
const FieldText kFields[] = {{"cloud:server", "_L(\"服务器地址\")"},
                             {"cloud:code", "_L(\"设备名称\")"},
                             {"cloud:uname", "_L(\"用户名\")"},
                             {"cloud:pwd", "_L(\"密  码\")"},
                             {"cloud:vncpwd", "_L(\"VNC密码\")"}};

bool cloudEnabled() {
    std::string flag;
    zel::misc::EnvVar::readVar(PageWeb::kEnableKey, flag);
    // An unset or empty variable and exactly "0" mean off. Other text means on, even "00".
    return !flag.empty() && flag != "0";
}

std::string stored(const std::string& key) {
    std::string value;
    zel::util::iniFileUtil::readIniValue(key, value, PageWeb::kConfFile);
    return value;
}

zel::ZELButton* lightButton(PageSet* page, zel::ZELWidget* parent, const std::string& id, int y,
                            const std::string& title, bool beep) {
    // The pressed style is left to the caller, since the two buttons made here differ in it.
    auto* button = new zel::ZELButton(kit::pageRuntime(page), parent, id, 0);
    button->setMainArg(150, y, 271, 32, beep);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize2, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize3, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    return button;
}

}  // namespace page_web
}  // namespace

// Passwords start hidden, which fits the visibility switch starting in its off position.
PageWeb::PageWeb(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name), passwordsHidden(1) {}

PageWeb::~PageWeb() = default;

void PageWeb::createParts() {
    using namespace page_web;
    zel::IRuntime* rt = kit::pageRuntime(this);
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "_L(\"物联网\")", 96);
    wMButton1 = kit::backButton(this);
    wMPanel1 = kit::contentPanel(this, 9, 53, screenWidth - 18, screenHeight - 63);

    // Collects the left-hand captions as they are made, so that fitCaptionColumn can later fit the
    // whole column and the widgets beside it together.
    std::vector<zel::ZELLabel*> captions{kit::captionLabel(this, wMPanel1, 22, 19, 130, 25, "_L(\"启用\")")};
    wMSwitch2 = new zel::ZELSwitch(rt, wMPanel1, "启用开关");
    wMSwitch2->setMainArg(150, 17, 80, 30, false, true);
    kit::switchLook(wMSwitch2);
    wMSwitch2->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageWeb::wMSwitch2_clk_cb));
    wMLabel3 = kit::captionLabel(this, wMPanel1, 250, 19, 150, 25, "");

    // Holds the addresses of the members, so the loop can store each new field in its own member.
    zel::ZELTextArea** const slots[] = {&wMText1, &wMText2, &wMText3, &wMText4, &wMText5};
    int y = 55;
    for (size_t i = 0; i < std::size(slots); ++i) {
        captions.push_back(kit::captionLabel(this, wMPanel1, 22, y, 130, 25, kFields[i].caption));
        *slots[i] = kit::textField(this, wMPanel1, 150, y - 2, 271, 29, kImeKeys);
        // The rows fall at 55, 95, 135, 175 and 215, which leaves y at 255, the fixed place of the
        // next caption. Another field would mean moving everything below.
        y += 40;
    }

    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 255, 130, 25, "_L(\"密码可见\")"));
    wMSwitch1 = new zel::ZELSwitch(rt, wMPanel1, "密码可见开关");
    wMSwitch1->setMainArg(150, 253, 80, 30, false, true);
    kit::switchLook(wMSwitch1);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageWeb::wMSwitch1_clk_cb));

    wMButton2 = lightButton(this, wMPanel1, "保存设置", 293, "_L(\"保存设置\")", false);
    wMButton2->setPressedStyle(50, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kPressedTeal, 0,
                               kit::kPageBlack, "");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageWeb::wMButton2_clk_cb));

    wMPanel2 = kit::separator(this, wMPanel1, 0, 340, screenWidth - 18);
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 360, 130, 25, "_L(\"服务器连接测试\")"));
    wMButton6 = lightButton(this, wMPanel1, "测试连接", 360, "_L(\"测试连接\")", true);
    wMButton6->setPressedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    wMButton6->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageWeb::wMButton6_clk_cb));

    kit::fitCaptionColumn(captions,
                          {wMSwitch2, wMLabel3, wMText1, wMText2, wMText3, wMText4, wMText5, wMSwitch1, wMButton2, wMButton6},
                          kit::innerWidth(wMPanel1) - 22);

    wMTimer1 = new zel::ZELTimer(rt, this, "wMTimer1", false);
    wMTimer1->onEventHandler(kTimerEvent, this, static_cast<zel::LvEventHandler>(&PageWeb::wMTimer1_timer_cb));
    // The state is polled, so the text beside the switch can lag behind the service by up to one
    // period.
    wMTimer1->set(1000, 0, "")->start();

    kit::focusList(this, {wMButton1, wMSwitch2, wMText1, wMText2, wMText3, wMText4, wMText5, wMSwitch1, wMButton2,
                          wMButton6});
}

void PageWeb::onLoad() {
    using page_web::stored;
    // Applies the flag instead of resetting it, so a repeated load keeps the visibility chosen.
    // The password texts are not filled in, only the three plain fields are.
    wMText4->setPasswordMode(passwordsHidden != 0);
    wMText5->setPasswordMode(passwordsHidden != 0);
    wMText1->setText(stored("cloud:server"));
    wMText2->setText(stored("cloud:code"));
    wMText3->setText(stored("cloud:uname"));
    if (stored("cloud:switch") == "1")
        wMSwitch2->on();
    else
        wMSwitch2->off();
    const bool enabled = page_web::cloudEnabled();
    wMSwitch2->setEnable(enabled);
    wMButton6->setEnable(enabled);
    // Reads the switch, so it must follow the lines that set it. With the feature enabled, a
    // stored "1" locks the fields and another value frees them; with it disabled, the switch, the
    // test button and the fields are all locked.
    setEditable(enabled && !wMSwitch2->isOn());
}

void PageWeb::setEditable(bool editable) {
    // The service switch and the test button are left out on purpose: the switch must stay usable
    // while the fields are locked, or the service could not be turned off again.
    for (zel::ZELWidget* w : std::initializer_list<zel::ZELWidget*>{wMText1, wMText2, wMText3, wMText4, wMText5,
                                                                     wMSwitch1, wMButton2})
        w->setEnable(editable);
}

bool PageWeb::store(const std::string& key, const std::string& value) {
    // Only a result of 1 counts as stored.
    return zel::util::internal::writeIniValue(key, value, kConfFile, true) == 1;
}

void PageWeb::wMSwitch2_clk_cb(uint16_t, zel::LvEvent) {
    // The switch has already moved when this runs, so this is the new position. moveBack keeps it
    // by value, because the switch changes again while it is being restored.
    const bool on = wMSwitch2->isOn();
    auto moveBack = [this, on] {
        if (on)
            wMSwitch2->off();
        else
            wMSwitch2->on();
    };
    // Asked again at the press, as the variable may have changed since the page was loaded.
    if (!page_web::cloudEnabled()) {
        moveBack();
        kit::showMessage(this, "_L(\"功能未启用!\")", wMSwitch2);
        return;
    }
    // The service starts from the stored position: without it stored, the
    // connection is left as it is.
    if (!store("cloud:switch", on ? "1" : "0")) {
        moveBack();
        kit::showMessage(this, "_L(\"设置失败\")", wMSwitch2);
        return;
    }
    // On locks the fields, off frees them. From here on the position is stored, so a request that
    // cannot be sent is only logged and the switch stays where it is.
    setEditable(!on);
    if (!zel::SysMsg::send(zel::SysMsg::request("cloud", on ? "start" : "stop")))
        ZLOG(2, "cloud page: the \"%s\" request was not sent", on ? "start" : "stop");
}

void PageWeb::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    using page_web::kFields;
    // The fields are locked while the service is on, and this holds the same rule for the save
    // itself.
    if (wMSwitch2->isOn()) return;
    zel::ZELTextArea* const fields[] = {wMText1, wMText2, wMText3, wMText4, wMText5};
    // Every field is checked before anything is written, and all are
    // written in one go: the file never pairs new settings with old ones.
    std::vector<std::pair<std::string, std::string>> settings;
    for (size_t i = 0; i < std::size(fields); ++i) {
        const std::string text = fields[i]->getText();
        // An empty password field keeps the stored password: the page never
        // shows it, so leaving the field alone must not wipe it.
        if (i >= 3 && text.empty()) continue;
        std::string why;
        // The first value that cannot be stored ends the save with the file untouched, and the
        // message names its caption.
        if (!zel::util::internal::iniValueStorable(kFields[i].key, text, &why)) {
            ZLOG(2, "cloud page: the value of %s %s; nothing saved", kFields[i].key, why.c_str());
            kit::showMessage(this, kit::unstorableField(this, kFields[i].caption), fields[i]);
            return;
        }
        settings.emplace_back(kFields[i].key, text);
    }
    const bool saved = zel::util::internal::writeIniValues(settings, kConfFile, true) == 1;
    kit::showMessage(this, saved ? "_L(\"保存成功！\")" : "_L(\"设置失败\")", wMButton2);
}

void PageWeb::wMSwitch1_clk_cb(uint16_t, zel::LvEvent) {
    // Flips the flag without reading the switch: the first change turns 1 into 0 and shows both
    // passwords, the next one hides them again.
    passwordsHidden = passwordsHidden ? 0 : 1;
    wMText4->setPasswordMode(passwordsHidden != 0);
    wMText5->setPasswordMode(passwordsHidden != 0);
}

void PageWeb::wMButton6_clk_cb(uint16_t, zel::LvEvent) {
    setLastFocused(wMButton6);
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->open("$PageNetTest", 0, nullptr);
}

void PageWeb::wMTimer1_timer_cb(uint16_t, zel::LvEvent) {
    // Stays 0 when there is no variable manager, which gives an empty text below, as does any
    // state other than 2, 4 and 5.
    int state = 0;
    if (zel::IVarManager* vars = kit::pageRuntime(this)->getIVarMgr())
        vars->getInt("$cloudstatus", state, false);
    const char* text = state == 2   ? "_L(\"连接中\")"
                       : state == 4 ? "_L(\"已连接\")"
                       : state == 5 ? "_L(\"未连接\")"
                                    : "";
    // Compared first, so an unchanged state does not set the label again on every tick.
    if (wMLabel3->getTag() != text) wMLabel3->setText(text);
}
