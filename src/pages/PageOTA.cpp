/*
 * Shows and stores the settings of the OTA service and drives a manual update from download to
 * installation. Loading fills the dropdowns first and then applies the stored settings; saving
 * checks the whole set, writes it in one go and then notifies the service. A manual update
 * connects the page to the OTA status variable, and the queued handler turns its values into a
 * progress box, an install question or a final message. do_first, asked_, listening_ and the two
 * box pointers hold the stage of that sequence, and the destructor ends the connection.
 */
#include "pages/PageOTA.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/Constants.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "misc/EnvVar.h"
#include "op/OTAEvent.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "util/internal/IniWrite.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

// Stage of the manual update: 0 none requested, 1 requested with no progress or ready report
// handled yet, 2 such a report handled. It is static, so the value outlives a page object; each
// manual download sets it back to 1.
uint8_t PageOTA::do_first = 0;
const char* const PageOTA::kSettingsFile = "/customer/ota.conf";

namespace {
// Own names: the core's unity batches put several pages in one unit.
namespace ota_page {

constexpr int kBoxGrey = 0xC0C0C0;
constexpr int kBoxBorder = 0x808080;
constexpr int kImeAnyText = 0;
// One status variable carries both progress and these codes. The handler treats other values from
// 0 up as a download under way, so the "latest" code, being positive too, has to be tested before
// the general case. Negative values other than the two below are ignored.
constexpr int kStatusLatest = 300;
constexpr int kStatusReady = 100;
constexpr int kStatusWaiting = 200;
constexpr int kStatusFailed = -1;
constexpr int kStatusBadConfig = -2;

const char* const kServerMissing = "_L(\"服务器地址不能为空！\")";
const char* const kRestarting = "_L(\"设备重启中..\")";

// The width is a minimum, not a limit: 7 gives "07" and 120 stays "120". Sixteen characters hold a
// 32-bit int with its sign and terminator.
std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Both ends are included. With first = 0 the row index equals the number, so row 8 of the hours is
// "08".
std::vector<std::string> numberTexts(int first, int last) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) out.push_back(twoDigits(n));
    return out;
}

// Minutes between automatic updates.
const std::vector<std::string>& intervalTexts() {
    // Built on the first call and kept, so the returned reference stays valid. The 26 rows are
    // "05" to "60" in steps of 5 (rows 0 to 11), "120" to "600" in steps of 60 (rows 12 to 20) and
    // five longer intervals (rows 21 to 25). A row's text is also what gets stored as the
    // schedule, so changing a text makes settings already saved with it unmatchable.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        for (int m = 5; m <= 60; m += 5) out.push_back(twoDigits(m));
        for (int m = 120; m <= 600; m += 60) out.push_back(std::to_string(m));
        for (int m : {1200, 1800, 2400, 3000, 3600}) out.push_back(std::to_string(m));
        return out;
    }();
    return texts;
}

// The options of a dropdown: the same text as id and name.
std::string optionsOf(const std::vector<std::string>& texts) {
    // The rows keep the order of the texts, which lets an index from indexOf on the same list
    // serve as the dropdown's selection.
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (const std::string& t : texts) rows.push_back({{"id", t}, {"name", t}});
    std::string json;
    zel::util::Util::convertArrayToJson(rows, json);
    return json;
}

// The match is on exact text: "05" is found among the intervals but "5" is not. The result is -1
// when nothing matches, and callers must test for it before selecting a row.
int indexOf(const std::vector<std::string>& texts, const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return static_cast<int>(i);
    return -1;
}

// Reading and writing both build their keys here, "enable" becoming "ota:enable", so the two sides
// cannot drift apart.
std::string settingKey(const char* key) { return std::string("ota:") + key; }

// Any result other than 1 counts as not read. Only the read of "enable" is checked; for the other
// keys the caller works with whatever the string then holds, which starts out empty.
bool readSetting(const char* key, std::string& value) {
    return zel::util::iniFileUtil::readIniValue(settingKey(key), value, PageOTA::kSettingsFile) == 1;
}

zel::ZELLabel* caption(PageSet* page, zel::ZELWidget* parent, int x, int y, int w, int h, const std::string& text) {
    return kit::captionLabel(page, parent, x, y, w, h, text);
}

zel::ZELSwitch* otaSwitch(PageSet* page, zel::ZELWidget* parent, const std::string& id, int x, int y) {
    auto* sw = new zel::ZELSwitch(kit::pageRuntime(page), parent, id);
    sw->setMainArg(x, y, 75, 31, false, true);
    kit::switchLook(sw);
    return sw;
}

zel::ZELButton* lightButton(PageSet* page, zel::ZELWidget* parent, const std::string& id, int y,
                            const std::string& title) {
    // The height follows the font, two sizes plus 4, so a size of 20 gives 44. The pressed look
    // switches to fontSize3 for the title and leaves the colours as they are.
    auto* button = new zel::ZELButton(kit::pageRuntime(page), parent, id, 0);
    button->setMainArg(139, y, 271, 2 * page->fontSize2 + 4, false);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize2, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize3, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    button->setPressedStyle(3, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    return button;
}

zel::ZELPanel* boxPanel(PageSet* page, zel::ZELWidget* parent, int y, int h) {
    auto* panel = new zel::ZELPanel(kit::pageRuntime(page), parent, "");
    panel->setMainArg(22, y, 388, h, 0);
    panel->setMainStyle(10, kBoxGrey, kBoxGrey, kit::kGradNone, 255, 1, kBoxBorder, "");
    return panel;
}

// padVer differs by box: the hour and minute lists use 9 and the interval list 7. The list starts
// as an empty JSON array; onLoad supplies the rows.
zel::ZELDropdown* dropdown(PageSet* page, zel::ZELWidget* parent, const std::string& id, int x, int y, int padVer) {
    auto* d = new zel::ZELDropdown(kit::pageRuntime(page), parent, id);
    d->setMainArg(x, y, 110, 40, "[]", 0, LV_DIR_BOTTOM, "↓", 0, false);
    d->setFonts(kit::kPageBlack, page->fontSize1, kit::kPageFont, false, kit::kPageWhite, page->fontSize1,
                kit::kPageFont, 0, 0);
    d->setMainStyle(8, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kLineGrey, 0, 0);
    d->setListSelectedStyle(0, kit::kPageBlue, kit::kPageBlue, kit::kGradNone, 0, kit::kPageBlue);
    d->getStyle()->pad->setVer(padVer, 0)->setHor(11, 0);
    return d;
}

// Whether the device offers the OTA function at all.
bool otaOnDevice() {
    // An unset or empty variable and the exact text "0" mean no OTA function. Any other text, even
    // "00", counts as having it.
    std::string enabled;
    zel::misc::EnvVar::readVar("e_uota", enabled);
    return !enabled.empty() && enabled != "0";
}

}  // namespace ota_page
}  // namespace

PageOTA::PageOTA(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

// The status variable belongs to the runtime's variable manager, not to the page, so the
// connection has to be cut before the page's memory goes.
PageOTA::~PageOTA() { stopListening(); }

void PageOTA::createParts() {
    using namespace ota_page;
    zel::IRuntime* rt = kit::pageRuntime(this);
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "OTA", 83, 27);
    // No hardware-button code and no beep, unlike the usual back button.
    wMButton4 = kit::greyButton(this, this, "", w - 110, 9, 100, 35, "_L(\"返回\")");
    wMButton4->setMainArg(w - 110, 9, 100, 35, false);
    wMButton4->setPressedStyle(3, 255, 0xACACAC, kit::kPageWhite, kit::kGradNone, 0, 0x01A2B1, 0, kit::kPageBlack, "");
    wMButton4->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageOTA::wMButton4_clk_cb));

    wMPanel1 = kit::contentPanel(this, 9, 53, w - 18, h - 63);
    // Collects the captions that stand to the left of a field, for the column fit at the end. The
    // headings inside the two grey boxes and the section heading are left out because they do not
    // share that column.
    std::vector<zel::ZELLabel*> captions{caption(this, wMPanel1, 22, 29, 130, 27, "_L(\"OTA开启\")")};
    wMSwitch1 = otaSwitch(this, wMPanel1, "OTA开启", 139, 25);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageOTA::wMSwitch1_clk_cb));
    captions.push_back(caption(this, wMPanel1, 22, 71, 130, 29, "_L(\"服务器地址\")"));
    wMText1 = kit::textField(this, wMPanel1, 139, 71, 271, 29, ota_page::kImeAnyText);
    captions.push_back(caption(this, wMPanel1, 22, 109, 130, 29, "_L(\"用户名\")"));
    wMText2 = kit::textField(this, wMPanel1, 139, 109, 271, 29, ota_page::kImeAnyText);
    captions.push_back(caption(this, wMPanel1, 22, 146, 130, 29, "_L(\"密码\")"));
    wMText3 = kit::textField(this, wMPanel1, 139, 146, 271, 29, ota_page::kImeAnyText);
    wMText3->setPasswordMode(true);
    captions.push_back(caption(this, wMPanel1, 22, 192, 130, 27, "_L(\"密码显示\")"));
    wMSwitch2 = otaSwitch(this, wMPanel1, "密码显示", 139, 190);
    wMSwitch2->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageOTA::wMSwitch2_clk_cb));
    captions.push_back(caption(this, wMPanel1, 22, 243, 130, 27, "_L(\"无人值守\")"));
    wMSwitch5 = otaSwitch(this, wMPanel1, "无人值守", 139, 241);
    wMButton2 = lightButton(this, wMPanel1, "手动更新", 290, "_L(\"手动更新\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageOTA::wMButton2_clk_cb));

    kit::separator(this, wMPanel1, 22, 347, w - 60);
    // A heading with the row to itself.
    kit::fitText(caption(this, wMPanel1, 22, 361, 161, 27, "_L(\"自动更新设置\")"), kit::innerWidth(wMPanel1) - 44);
    captions.push_back(caption(this, wMPanel1, 22, 396, 130, 27, "_L(\"定时更新\")"));
    wMSwitch3 = otaSwitch(this, wMPanel1, "定时更新", 139, 394);
    wMSwitch3->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageOTA::wMSwitch3_clk_cb));
    // Holds the hour and minute of the timed update; the lower box holds the interval of the
    // periodic one. chooseTimed enables the lists of one box and disables those of the other.
    wMPanel2 = boxPanel(this, wMPanel1, 436, 100);
    caption(this, wMPanel2, 114, 10, 66, 27, "_L(\"时\")");
    wMDropdown1 = dropdown(this, wMPanel2, "时", 70, 45, 9);
    caption(this, wMPanel2, 252, 10, 66, 27, "_L(\"分\")");
    wMDropdown2 = dropdown(this, wMPanel2, "分", 208, 45, 9);
    captions.push_back(caption(this, wMPanel1, 22, 555, 125, 27, "_L(\"周期更新\")"));
    wMSwitch4 = otaSwitch(this, wMPanel1, "周期更新", 139, 553);
    wMSwitch4->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageOTA::wMSwitch4_clk_cb));
    wMPanel3 = boxPanel(this, wMPanel1, 601, 74);
    caption(this, wMPanel3, 88, 23, 43, 27, "_L(\"每隔\")");
    wMDropdown3 = dropdown(this, wMPanel3, "每隔", 130, 18, 7);
    caption(this, wMPanel3, 263, 23, 66, 27, "_L(\"分\")");
    wMButton3 = lightButton(this, wMPanel1, "保存设置", 695, "_L(\"保存设置\")");
    wMButton3->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageOTA::wMButton3_clk_cb));
    (void)rt;
    // Runs after all parts exist, since it takes the captions and the fields beside them together.
    // A new row in this column has to be added to both lists.
    kit::fitCaptionColumn(captions,
                          {wMSwitch1, wMText1, wMText2, wMText3, wMSwitch2, wMSwitch5, wMButton2, wMSwitch3, wMSwitch4,
                           wMButton3},
                          kit::innerWidth(wMPanel1) - 22);

    // The list follows the page from top to bottom, so a part inserted between two rows belongs at
    // the same place here.
    kit::focusList(this, {wMButton4, wMSwitch1, wMText1, wMText2, wMText3, wMSwitch2, wMSwitch5, wMButton2, wMSwitch3,
                          wMDropdown1, wMDropdown2, wMSwitch4, wMDropdown3, wMButton3});
}

void PageOTA::onLoad() {
    using namespace ota_page;
    // The rows must be in place before loadSettings selects among them by index. Each list starts
    // at row 0, which is what shows when no stored value matches.
    wMDropdown1->setOptions(optionsOf(numberTexts(0, 23)), 0);
    wMDropdown2->setOptions(optionsOf(numberTexts(0, 59)), 0);
    wMDropdown3->setOptions(optionsOf(intervalTexts()), 0);
    // The text fields start disabled and loadSettings enables them only when OTA is stored as on
    // and the device offers it. With nothing stored they stay disabled until the user turns the
    // switch on.
    wMText1->setEnable(false);
    wMText2->setEnable(false);
    wMText3->setEnable(false);
    wMText3->setPasswordMode(true);
    loadSettings();
}

void PageOTA::loadSettings() {
    using namespace ota_page;
    std::string enable;
    // "enable" doubles as the sign that settings exist, because saving always writes it. Without
    // it the rest is not looked at, even if other keys are present.
    if (!readSetting("enable", enable)) return;  // nothing stored yet
    std::string server, user, unattended, mode, schedule;
    readSetting("server", server);
    readSetting("uname", user);
    readSetting("unattended", unattended);
    readSetting("mode", mode);
    readSetting("schedule", schedule);
    // The password is never shown again.
    wMText1->setTextValue(server);
    wMText2->setTextValue(user);
    if (unattended == "1")
        wMSwitch5->on();
    else
        wMSwitch5->off();
    // A stored "enable" counts only where the device has the function.
    const bool on = enable == "1" && otaOnDevice();
    if (on)
        wMSwitch1->on();
    else
        wMSwitch1->off();
    enableOtaFields(on);
    // "1" is a time of day and "2" an interval. With "0", or no mode at all, neither branch runs
    // and the two switches and their lists keep the state they had.
    if (mode == "1") {
        chooseTimed(true);
        // "08:30" splits at index 2 into "08" and "30", which are rows 8 and 30. The halves are
        // applied separately: "8:30" leaves the hour list at its first row and still sets the
        // minute.
        const size_t colon = schedule.find(':');
        if (colon != std::string::npos) {
            const int hour = indexOf(numberTexts(0, 23), schedule.substr(0, colon));
            const int minute = indexOf(numberTexts(0, 59), schedule.substr(colon + 1));
            if (hour >= 0) wMDropdown1->setSelected(hour, false);
            if (minute >= 0) wMDropdown2->setSelected(minute, false);
        }
    } else if (mode == "2") {
        chooseTimed(false);
        const int interval = indexOf(intervalTexts(), schedule);
        if (interval >= 0) wMDropdown3->setSelected(interval, false);
    }
}

void PageOTA::enableOtaFields(bool on) {
    // The casts give the braced list a single element type, which the loop needs to deduce it. The
    // save button is not in the list, so that switching OTA off can itself be saved.
    for (zel::ZELWidget* w : {static_cast<zel::ZELWidget*>(wMText1), static_cast<zel::ZELWidget*>(wMText2),
                              static_cast<zel::ZELWidget*>(wMText3), static_cast<zel::ZELWidget*>(wMSwitch2),
                              static_cast<zel::ZELWidget*>(wMSwitch5), static_cast<zel::ZELWidget*>(wMButton2)})
        w->setEnable(on);
}

// After this call exactly one of the two schedule switches is on, and only the lists of that one
// accept input. Turning one switch off therefore turns the other on.
void PageOTA::chooseTimed(bool timed) {
    if (timed) {
        wMSwitch3->on();
        wMSwitch4->off();
    } else {
        wMSwitch3->off();
        wMSwitch4->on();
    }
    wMDropdown1->setEnable(timed);
    wMDropdown2->setEnable(timed);
    wMDropdown3->setEnable(!timed);
}

void PageOTA::wMSwitch1_clk_cb(uint16_t, zel::LvEvent) {
    // The event arrives after the switch has flipped, so this is the state the user has just asked
    // for.
    const bool on = wMSwitch1->isOn();
    if (!ota_page::otaOnDevice()) {
        // The device has no OTA function: the switch goes back.
        if (on)
            wMSwitch1->off();
        else
            wMSwitch1->on();
        kit::showMessage(this, "_L(\"功能未启用!\")", wMSwitch1);
        return;
    }
    enableOtaFields(on);
}

// Showing the password is the reverse of password mode: switch on, mode off. Only the typed text
// is affected, as the stored password is not loaded into the field.
void PageOTA::wMSwitch2_clk_cb(uint16_t, zel::LvEvent) { wMText3->setPasswordMode(!wMSwitch2->isOn()); }

void PageOTA::wMSwitch3_clk_cb(uint16_t, zel::LvEvent) { chooseTimed(wMSwitch3->isOn()); }

// The sense is inverted against the timed switch: turning this one on passes false and selects the
// periodic update, turning it off passes true and selects the timed one.
void PageOTA::wMSwitch4_clk_cb(uint16_t, zel::LvEvent) { chooseTimed(!wMSwitch4->isOn()); }

void PageOTA::wMButton3_clk_cb(uint16_t, zel::LvEvent) {
    using namespace ota_page;
    // "0" remains only when neither schedule switch is on, and the schedule is then stored empty.
    // Should both ever be on, the periodic mode wins because it is tested last.
    std::string mode = "0";
    if (wMSwitch3->isOn()) mode = "1";
    if (wMSwitch4->isOn()) mode = "2";
    std::string schedule;
    if (mode == "1")
        schedule = wMDropdown1->getSelectedText() + ":" + wMDropdown2->getSelectedText();
    else if (mode == "2")
        schedule = wMDropdown3->getSelectedText();
    const std::string server = wMText1->getText();
    const std::string user = wMText2->getText();
    const std::string password = wMText3->getText();
    const bool on = wMSwitch1->isOn();
    // An empty server is refused only with OTA on; with it off the settings are stored as they
    // are.
    if (on && server.empty()) {
        kit::showMessage(this, kServerMissing, wMButton3);
        return;
    }
    // Ties a setting to the field the user would have to correct. The pointers are borrowed from
    // string literals and the page's parts, and entries live only for this call.
    struct Entry {
        const char* key;
        std::string value;
        const char* caption;  // of the field it comes from; null for a switch or a choice
        zel::ZELWidget* field;
    };
    std::vector<Entry> entries = {{"enable", on ? "1" : "0", nullptr, nullptr},
                                  {"server", server, "_L(\"服务器地址\")", wMText1},
                                  {"uname", user, "_L(\"用户名\")", wMText2}};
    // An empty field keeps the stored password: the page never shows it.
    if (!password.empty()) entries.push_back({"pwd", password, "_L(\"密码\")", wMText3});
    entries.push_back({"unattended", wMSwitch5->isOn() ? "1" : "0", nullptr, nullptr});
    entries.push_back({"mode", mode, nullptr, nullptr});
    entries.push_back({"schedule", schedule, nullptr, nullptr});
    // Every field is checked before anything is written, and all go in one
    // replacement of the file: the service never reads a new switch with
    // the old server.
    std::vector<std::pair<std::string, std::string>> settings;
    // The first value that cannot be stored ends the save before the file is touched. A text field
    // is named in the message and gets the message attached to it; an entry without a field falls
    // back to the general failure text and the save button.
    for (const Entry& e : entries) {
        std::string why;
        if (!zel::util::internal::iniValueStorable(settingKey(e.key), e.value, &why)) {
            ZLOG(2, "OTA page: the setting \"%s\" %s; nothing stored, the service was not told", e.key, why.c_str());
            kit::showMessage(this, e.caption ? kit::unstorableField(this, e.caption) : "_L(\"设置失败\")",
                             e.field ? e.field : wMButton3);
            return;
        }
        settings.emplace_back(settingKey(e.key), e.value);
    }
    // Only a result of 1 counts as stored. On any other the service is not notified, so it is not
    // told to take up settings that did not reach the file.
    if (zel::util::internal::writeIniValues(settings, PageOTA::kSettingsFile, true) != 1) {
        ZLOG(2, "%s", "OTA page: the settings were not stored; the service was not told");
        kit::showMessage(this, "_L(\"设置失败\")", wMButton3);
        return;
    }
    // Comes after the write because the service takes its settings from the file, not from this
    // call, which carries none.
    zel::op::OTAEvent::getInstance(kit::pageRuntime(this))->Config_Event();
    kit::showMessage(this, "_L(\"保存成功！\")", wMButton3);
}

int PageOTA::otaStatus() {
    zel::IRuntime* rt = kit::pageRuntime(this);
    zel::IVarManager* vars = rt ? rt->getIVarMgr() : nullptr;
    // Without a variable manager the status reads as 0, which is neither ready nor waiting nor a
    // failure.
    int value = 0;
    if (vars) vars->getInt(zel::constant::SysVar::OTAStatus, value, false);
    return value;
}

void PageOTA::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    using namespace ota_page;
    zel::op::OTAEvent* ota = zel::op::OTAEvent::getInstance(kit::pageRuntime(this));
    // An update that is already waiting for installation is not downloaded again: the press goes
    // straight to the upgrade, without a server check or a question.
    if (otaStatus() == kStatusWaiting) {
        kit::showMessage(this, kRestarting, wMButton2);
        ota->Upgrade_Event();
        return;
    }
    if (wMText1->getText().empty()) {
        kit::showMessage(this, kServerMissing, wMButton2);
        return;
    }
    kit::showMessage(this, "_L(\"升级中...\")", wMButton2);
    // Arms the status handler, which ignores values from 0 up, except "latest", while this is 0.
    // It has to be set before the download is requested, or the first report could be dropped.
    do_first = 1;
    // A new download: its first report opens a progress box whatever the
    // last one was, and its end may be asked about again. An earlier
    // progress box stays until it closes itself.
    asked_ = false;
    progress_ = nullptr;
    // Listening first: the service may answer before this handler returns.
    listen();
    ota->Download_Event();
}

void PageOTA::listen() {
    // A second press during a download comes through here again; connecting twice would run the
    // handler twice for each change.
    if (listening_) return;
    zel::IRuntime* rt = kit::pageRuntime(this);
    zel::IVarManager* vars = rt ? rt->getIVarMgr() : nullptr;
    zel::IVariable* status = vars ? vars->get(zel::constant::SysVar::OTAStatus) : nullptr;
    // Without the variable only the display is lost: the caller still requests the download, but
    // no progress box or install question will appear.
    if (!status) {
        ZLOG(3, "%s", "OTA page: no \"$otastatus\" variable; the update's progress is not followed");
        return;
    }
    // Queued delivery runs the handler later rather than inside the code that changes the
    // variable. The variable is remembered because the disconnect must address the same one.
    status->changed.connect(this, &PageOTA::onTimeChanged, zel::CONNECT_QUEUED);
    status_ = status;
    listening_ = true;
}

void PageOTA::stopListening() {
    // Makes repeated calls harmless: the end of an update, a declined question and the destructor
    // may each call this, and status_ is valid only while listening_ is true.
    if (!listening_) return;
    // Reports still queued for the page go with the connection.
    status_->changed.disconnect(this, &PageOTA::onTimeChanged);
    status_ = nullptr;
    listening_ = false;
}

void PageOTA::askToInstall() {
    using namespace ota_page;
    // One question per download. A status of 100 followed by 200 is ready both times, but the
    // second finds asked_ set and does nothing. Only a new manual update clears it.
    if (asked_) return;
    asked_ = true;
    // A box opened at 100 would wait for a change that never comes.
    if (kit::keepsBox(this, progress_)) progress_->dismiss();
    progress_ = nullptr;
    zel::op::OTAEvent* ota = zel::op::OTAEvent::getInstance(kit::pageRuntime(this));
    // Both answers clear question_ so that the handler does not dismiss a box that is gone.
    // Accepting leaves the page listening, so a failure during installation is still reported;
    // declining stops listening.
    question_ = kit::askToConfirm(
        this, "_L(\"是否安装更新？\")",
        [this, ota] {
            question_ = nullptr;
            kit::showMessage(this, kRestarting, wMButton2);
            ota->Upgrade_Event();
        },
        [this] {
            question_ = nullptr;
            stopListening();
        });
}

void PageOTA::onTimeChanged(zel::ZelObject*, zel::IVariable*) {
    using namespace ota_page;
    // Covers a report that runs after the page has stopped following the update, so it cannot open
    // another box.
    if (!listening_) return;
    // Reports queued while the user-interface thread was busy all read the
    // latest value: the page acts on that value, not on their number.
    const int value = otaStatus();
    zel::IPageManager* pm = kit::pageManager(this);
    if (value == kStatusLatest) {
        stopListening();
        kit::showMessage(this, "_L(\"已是最新版本\")", wMButton2);
    } else if (value >= 0) {
        const bool ready = value == kStatusReady || value == kStatusWaiting;
        // For reports 0, 40, 100 the first opens the progress box and returns, the second changes
        // nothing here because the box was given the variable itself, and the third asks to
        // install. If the first report is already 100, the box is skipped and the question comes
        // at once.
        if (do_first == 1) {
            do_first = 2;
            if (!ready) {
                zel::op::OTAEvent* ota = zel::op::OTAEvent::getInstance(kit::pageRuntime(this));
                zel::IDialog* box = pm ? pm->getProgressBox("_L(\"进度：\")", 1, zel::constant::SysVar::OTAStatus) : nullptr;
                if (box) {
                    // It closes itself at 100 or more and at -1.
                    box->onOK([this] { progress_ = nullptr; });
                    // Cancelling is only a request to the service. The page goes on listening, so
                    // the status that follows is still handled.
                    box->onCancel([this, ota] {
                        progress_ = nullptr;
                        ota->Cancel_Event();
                    });
                    progress_ = kit::showKeptBox(this, box);
                }
                return;
            }
        } else if (do_first != 2) {
            return;
        }
        if (ready) {
            askToInstall();
        } else if (kit::keepsBox(this, question_)) {
            // The service is no longer ready (a cancel it settled): nothing
            // is left to install.
            question_->dismiss();
            question_ = nullptr;
        }
    } else if (value == kStatusFailed) {
        // Listening ends before the box opens, so the reset to 0 made by its OK button does not
        // come back to this page as a progress report.
        stopListening();
        std::string text;
        zel::IRuntime* rt = kit::pageRuntime(this);
        zel::IVarManager* vars = rt ? rt->getIVarMgr() : nullptr;
        if (vars) vars->getChar(zel::constant::SysVar::OTAMsg, text, false);
        // A service that gave no reason still gets a box that says something.
        if (text.empty()) text = "_L(\"升级失败\")";
        zel::IDialog* box = pm ? pm->getMessageBox(text, 0) : nullptr;
        if (box) {
            // Clears the failure from the shared variable once the user has seen it. The callback
            // holds the variable manager and not the page, so it does not depend on the page's
            // members.
            box->onOK([vars] {
                if (vars) vars->setInt(zel::constant::SysVar::OTAStatus, 0, false);
            });
            setLastFocused(wMButton2);
            kit::showKeptBox(this, box);
        }
    } else if (value == kStatusBadConfig) {
        stopListening();
        kit::showMessage(this, "_L(\"OTA配置不正确\")", wMButton2);
    }
}

void PageOTA::wMButton4_clk_cb(uint16_t, zel::LvEvent) {
    // Does not stop listening or cancel a download; the connection is released when the page
    // object is destroyed.
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close("$PageOTA");
}
