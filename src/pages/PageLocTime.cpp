/*
 * Sets the clock and the time zone, and switches automatic synchronisation on or off. onLoad fills
 * the widgets made by createParts from one reading of the clock and the state in force; showMode
 * followed by relayout changes between the manual and the automatic view. Two shared values in
 * GlobalStatic link the page to the synchronisation: rtc_sync_state says whether it is on,
 * rtc_sync_flag carries a request and its outcome, which a timer polls. The rollers do not run
 * with the clock; they are refreshed on load, after a zone change and on leaving automatic mode.
 */
#include "pages/PageLocTime.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/GlobalStatic.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/IniFileUtil.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELLayout.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELSwitch.h"
#include "widgets/ZELTimer.h"

namespace kit = zel::pages::internal;

// The switch is stored here when it changes; the page takes what it shows from rtc_sync_state and
// does not read the file back.
const char* const PageLocTime::kSwitchFile = "/customer/wifi.ini";
const char* const PageLocTime::kSwitchKey = "rtc_sync:switch";

namespace {
// Own names: the core's unity batches put several pages in one unit.
namespace loc_time {

constexpr int kRollerBlue = 0x2966CC;
constexpr int kListTeal = 0x01A2B1;
constexpr int kTimerEvent = 31;
constexpr unsigned char kFlowColumn = 1;
constexpr int kFirstYear = 2020;
constexpr int kLastYear = 2050;
constexpr int kZoneRows = 25;       // UTC-12 .. UTC+12
constexpr int kDefaultZoneRow = 20;  // UTC+8
// Used by createParts and again by relayout. The outcome labels, at y 38 and 30 high, end exactly
// at 68.
constexpr int kButtonRowHeight = 68;
// Outcomes the poll looks for in rtc_sync_flag; the request written by the sync button is 1 and
// matches neither.
constexpr uint8_t kFlagSucceeded = 2;
constexpr uint8_t kFlagFailed = 255;

std::string twoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// The options of a roller or dropdown: the same text as id and name.
std::string optionsOf(const std::vector<std::string>& texts) {
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    for (const std::string& t : texts) rows.push_back({{"id", t}, {"name", t}});
    std::string json;
    zel::util::Util::convertArrayToJson(rows, json);
    return json;
}

// `last` is included, so 1 to 31 gives 31 rows. Rows follow the number order, so a row's value is
// its index plus `first`; the code that reads and sets the rollers relies on this.
std::string numberRows(int first, int last, bool pad) {
    std::vector<std::string> texts;
    for (int n = first; n <= last; ++n) texts.push_back(pad ? twoDigits(n) : std::to_string(n));
    return optionsOf(texts);
}

std::string zoneRows() {
    std::vector<std::string> texts;
    for (int i = 0; i < kZoneRows; ++i) {
        // Row 0 is "UTC-12", row 12 plain "UTC" and row 20 "UTC+8". The sign stands in the
        // literal, so the number is made positive first.
        const int hours = i - 12;
        texts.push_back(hours == 0 ? std::string("UTC") : (hours > 0 ? "UTC+" : "UTC-") + std::to_string(std::abs(hours)));
    }
    return optionsOf(texts);
}

// A row panel of the column, in the content panel's look.
zel::ZELPanel* rowPanel(PageSet* page, zel::ZELWidget* parent, int h) {
    auto* panel = new zel::ZELPanel(kit::pageRuntime(page), parent, "");
    // Position 0, 0 because the flex column set in relayout places the rows.
    panel->setMainArg(0, 0, page->screenWidth - 18, h, 0);
    panel->setMainStyle(10, kit::kPanelGrey, kit::kPageWhite, kit::kGradNone, 255, 0, kit::kLineGrey, "");
    return panel;
}

zel::ZELRoller* timeRoller(PageSet* page, zel::ZELWidget* parent, const std::string& id, int x, int y,
                           const std::string& options) {
    auto* roller = new zel::ZELRoller(kit::pageRuntime(page), parent, id);
    roller->setMainArg(x, y, 109, 100, 0, options, 0, false);
    roller->setMainStyle(5, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 255, 1, kit::kLineGrey, 0,
                         kit::kPageBlack);
    roller->setSelectedStyle(0, kRollerBlue, kRollerBlue, kit::kGradNone, 255);
    roller->setFontStyle(kit::kPageBlack, page->fontSize3, kit::kPageFont, kit::kPageWhite, page->fontSize2,
                         kit::kPageFont, 0, 0);
    return roller;
}

// Both buttons made here sit at the same place in one row, so showMode has to keep just one of
// them visible.
zel::ZELButton* rowButton(PageSet* page, zel::ZELWidget* parent, const std::string& id, const std::string& title) {
    auto* button = new zel::ZELButton(kit::pageRuntime(page), parent, id, 0);
    button->setMainArg(26, 0, 345, 32, true);
    button->setReleasedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize2, 0);
    button->setPressedArg(title, kit::kPageBlack, kit::kPageFont, page->fontSize2, 0);
    button->setReleasedStyle(5, 255, kit::kButtonGrey, kit::kButtonGrey, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    button->setPressedStyle(50, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kListTeal, 0,
                            kit::kPageBlack, "");
    return button;
}

// The row of `roller` whose text is `text`; -1 when none.
int rowWithText(zel::ZELRoller* roller, const std::string& text) {
    // The text is read from the selected row, so the search selects the rows one after another and
    // puts the old selection back at the end.
    const int keep = roller->getSelectedIndex();
    int found = -1;
    for (int i = 0; i < roller->getOptionCnt() && found < 0; ++i) {
        roller->setSelected(i, false);
        if (roller->getSelectedText() == text) found = i;
    }
    roller->setSelected(keep, false);
    return found;
}

// The local time's fields, from one reading of the clock: read field by
// field, a second's turn between two reads (the year's last, at worst) would
// mix two times, and a confirm would set the mix.
struct LocalNow {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

LocalNow readNow() {
    LocalNow now;
    const std::string text = zel::util::DateUtil::getTimeString("%Y %m %d %H %M %S");
    // A field that cannot be parsed keeps its 0. %d reads "08" as decimal 8, where %i would take
    // the leading zero as octal.
    std::sscanf(text.c_str(), "%d %d %d %d %d %d", &now.year, &now.month, &now.day, &now.hour, &now.minute,
                &now.second);
    return now;
}

// The rollers show `now`; a row a roller does not have leaves its selection.
void setDateTimeControl(PageLocTime* page, const LocalNow& now) {
    page->yearRoller->setSelected(rowWithText(page->yearRoller, std::to_string(now.year)), false);
    // Month and day rows start at 1, so their index is one less than the value, while the others
    // start at 0: 7 March 09:05 selects rows 2 and 6, then 9 and 5.
    page->monthRoller->setSelected(now.month - 1, false);
    page->dayRoller->setSelected(now.day - 1, false);
    page->hourRoller->setSelected(now.hour, false);
    page->minuteRoller->setSelected(now.minute, false);
    page->secondRoller->setSelected(now.second, false);
}

void setDateTimeControl(PageLocTime* page) { setDateTimeControl(page, readNow()); }

// The zone row of the zone in force (UTC+8 when it has none).
int zoneInForceRow() {
    const int z = zel::util::DateUtil::getTimezone();
    // The value read counts opposite to the rows: -8 gives 12 + 8 = 20, "UTC+8", and 0 gives row
    // 12. Values outside -12 to 12 take the default row.
    return z >= -12 && z <= 12 ? 12 - z : kDefaultZoneRow;
}

}  // namespace loc_time
}  // namespace

PageLocTime::PageLocTime(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageLocTime::~PageLocTime() = default;

void PageLocTime::createParts() {
    using namespace loc_time;
    zel::IRuntime* rt = kit::pageRuntime(this);
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 18, h - 63);

    autoRow = rowPanel(this, wMPanel1, 47);
    zel::ZELLabel* autoCaption = kit::captionLabel(this, autoRow, 23, 19, 109, 25, "_L(\"自动设置时间\")");
    wMSwitch1 = new zel::ZELSwitch(rt, autoRow, "自动");
    wMSwitch1->setMainArg(139, 17, 80, 30, false, true);
    kit::switchLook(wMSwitch1);
    wMSwitch1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageLocTime::wMSwitch1_clk_cb));

    dateTimeRow = rowPanel(this, wMPanel1, 290);
    kit::captionLabel(this, dateTimeRow, 23, 0, 109, 25, "_L(\"年\")");
    kit::captionLabel(this, dateTimeRow, 144, 0, 109, 25, "_L(\"月\")");
    kit::captionLabel(this, dateTimeRow, 268, 0, 109, 25, "_L(\"日\")");
    kit::captionLabel(this, dateTimeRow, 23, 145, 108, 25, "_L(\"小时\")");
    kit::captionLabel(this, dateTimeRow, 152, 145, 100, 25, "_L(\"分钟\")");
    kit::captionLabel(this, dateTimeRow, 275, 145, 112, 25, "_L(\"秒\")");
    // Year and month rows are filled by onLoad.
    yearRoller = timeRoller(this, dateTimeRow, "年", 23, 24, "[]");
    monthRoller = timeRoller(this, dateTimeRow, "月", 144, 24, "[]");
    dayRoller = timeRoller(this, dateTimeRow, "日", 268, 24, numberRows(1, 31, true));
    hourRoller = timeRoller(this, dateTimeRow, "时", 23, 169, numberRows(0, 23, true));
    minuteRoller = timeRoller(this, dateTimeRow, "分", 147, 169, numberRows(0, 59, true));
    secondRoller = timeRoller(this, dateTimeRow, "秒", 268, 169, numberRows(0, 59, true));

    zoneRow = rowPanel(this, wMPanel1, 34);
    zel::ZELLabel* zoneCaption = kit::captionLabel(this, zoneRow, 23, 5, 108, 25, "_L(\"时区\")");
    wMDropdown2 = new zel::ZELDropdown(rt, zoneRow, "时区下拉框");
    wMDropdown2->setMainArg(131, 0, 240, 34, zoneRows(), kDefaultZoneRow, LV_DIR_BOTTOM, "↓", 0, false);
    wMDropdown2->setFonts(kit::kPageBlack, fontSize3, kit::kPageFont, false, kit::kPageWhite, fontSize3,
                          kit::kPageFont, 0, 0);
    wMDropdown2->setMainStyle(8, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 2, kit::kLineGrey, 0, 0);
    wMDropdown2->setListSelectedStyle(0, kListTeal, kListTeal, kit::kGradNone, 0, kListTeal);
    wMDropdown2->getStyle()->pad->setVer(6, 0)->setHor(11, 0);
    wMDropdown2->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                                static_cast<zel::LvEventHandler>(&PageLocTime::wMDropdown2_vch_cb));

    // The two captions lie in different row panels; passing them in one call fits them as one
    // column. 23 is their left edge.
    kit::fitCaptionColumn({autoCaption, zoneCaption}, {wMSwitch1, wMDropdown2}, kit::innerWidth(zoneRow) - 23);

    buttonRow = rowPanel(this, wMPanel1, kButtonRowHeight);
    wMButton2 = rowButton(this, buttonRow, "确定按钮", "_L(\"确定\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageLocTime::wMButton2_clk_cb));
    wMButton3 = rowButton(this, buttonRow, "立即同步按钮", "_L(\"立即同步\")");
    wMButton3->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageLocTime::wMButton3_clk_cb));
    // Both outcome labels take the same place, so at most one may be visible; the poll hides one
    // whenever it shows the other.
    syncOkLabel = kit::textLabel(this, buttonRow, 26, 38, 345, 30, "_L(\"时间同步成功\")", kit::kPageBlack, fontSize1,
                                 kit::kAlignCentre);
    syncFailedLabel = kit::textLabel(this, buttonRow, 26, 38, 345, 30, "_L(\"时间同步失败\")", kit::kPageBlack,
                                     fontSize1, kit::kAlignCentre);

    wMLabel1 = kit::titleLabel(this, "_L(\"日期/时间\")", 96);
    wMButton4 = kit::backButton(this);

    wMTimer1 = new zel::ZELTimer(rt, this, "wMTimer1", false);
    wMTimer1->onEventHandler(kTimerEvent, this, static_cast<zel::LvEventHandler>(&PageLocTime::wMTimer1_timer_cb));
    // The tick handler uses the outcome labels, so they are created before the timer starts.
    wMTimer1->set(1000, 0, "")->start();

    kit::focusList(this, {wMButton4, wMSwitch1, yearRoller, monthRoller, dayRoller, hourRoller, minuteRoller,
                          secondRoller, wMDropdown2, wMButton2, wMButton3});
}

void PageLocTime::onLoad() {
    using namespace loc_time;
    // The current year joins the rows when it lies outside them, so that a
    // confirm keeps it instead of moving the clock by years.
    const LocalNow now = readNow();
    // The rows have to be in place before setDateTimeControl looks for the year's text. A clock at
    // 1970 gives rows 1970 to 2050, one at 2024 the plain 2020 to 2050.
    yearRoller->setOptions(numberRows(std::min(now.year, kFirstYear), std::max(now.year, kLastYear), false), 0);
    monthRoller->setOptions(numberRows(1, 12, true), 0);
    setDateTimeControl(this, now);

    wMDropdown2->setSelected(zoneInForceRow(), false);

    // The page shows the scheduler's state and leaves it as it is.
    const bool automatic = zel::GlobalStatic::rtc_sync_state.load() == 1;
    if (automatic)
        wMSwitch1->on();
    else
        wMSwitch1->off();
    showMode(automatic);
    // showMode leaves the labels alone in automatic mode, so both are hidden here until the poll
    // finds an outcome.
    syncOkLabel->setHidden(true);
    syncFailedLabel->setHidden(true);
    relayout();
}

// Manual mode shows the rollers and OK, automatic mode the sync button. The poll no longer touches
// the outcome labels once automatic mode is off, so they are hidden here. Callers run relayout
// afterwards.
void PageLocTime::showMode(bool automatic) {
    dateTimeRow->setHidden(automatic);
    wMButton2->setHidden(automatic);
    wMButton3->setHidden(!automatic);
    if (!automatic) {
        syncOkLabel->setHidden(true);
        syncFailedLabel->setHidden(true);
    }
}

// Hidden rows take no space in a flex column, so the rows below the date and time move up when it
// is hidden. updateLayout comes last, once size, layout and flow are set.
void PageLocTime::relayout() {
    buttonRow->setMainArg(0, 0, screenWidth - 18, loc_time::kButtonRowHeight, 0);
    wMPanel1->setLayout(zel::ZELLayout::FlexLayout());
    zel::ZELLayout::setFlexFlow(wMPanel1, loc_time::kFlowColumn);
    wMPanel1->updateLayout();
}

void PageLocTime::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    using zel::util::DateUtil;
    // The year by its row's text: the rows need not start at a fixed year.
    const int year = std::atoi(yearRoller->getSelectedText().c_str());
    const int month = monthRoller->getSelectedIndex() + 1;
    // The day roller offers 31 rows whatever the month, so the day is cut to the month's length:
    // 31 with February 2024 gives 29. Year and month must be known first.
    const int day = std::min(dayRoller->getSelectedIndex() + 1,
                             DateUtil::getMonthMaxDay(static_cast<uint16_t>(year), static_cast<uint8_t>(month)));
    // Hour, minute and second rows start at 0, so their indexes are the values. A result of 1 is
    // full success, and anything but 1 or 2 is reported as failure.
    const int done = DateUtil::setDateTime(year, month, day, hourRoller->getSelectedIndex(),
                                           minuteRoller->getSelectedIndex(), secondRoller->getSelectedIndex());
    // 2: the time holds until the next start only.
    kit::showMessage(this,
                     done == 1   ? "_L(\"修改成功\")"
                     : done == 2 ? "_L(\"系统时钟已修改，硬件时钟未修改\")"
                                 : "_L(\"修改失败\")",
                     wMButton2);
}

// Leaves the request and returns at once; the outcome is read later from the same flag by
// wMTimer1_timer_cb.
void PageLocTime::wMButton3_clk_cb(uint16_t, zel::LvEvent) { zel::GlobalStatic::rtc_sync_flag = 1; }

void PageLocTime::wMSwitch1_clk_cb(uint16_t, zel::LvEvent) {
    const bool on = wMSwitch1->isOn();
    if (!zel::util::iniFileUtil::writeIniValue(kSwitchKey, on ? "1" : "0", kSwitchFile))
        ZLOG(2, "time page: the synchronisation switch was not stored; it holds until the next start only");
    // Set even when the write above failed, so the switch takes effect at once either way.
    zel::GlobalStatic::rtc_sync_state = on ? 1 : 0;
    showMode(on);
    // The rollers stood still while hidden, so they are brought to the current time when they come
    // back.
    if (!on) loc_time::setDateTimeControl(this);
    relayout();
}

void PageLocTime::wMDropdown2_vch_cb(uint16_t, zel::LvEvent) {
    // The row less 12 is the offset handed over, 8 for row 20, "UTC+8". Any result but 1 counts as
    // failure.
    if (zel::util::DateUtil::setTimezone(wMDropdown2->getSelectedIndex() - 12) != 1) {
        // The zone in force is the one shown.
        wMDropdown2->setSelected(loc_time::zoneInForceRow(), false);
        kit::showMessage(this, "_L(\"修改失败\")", wMDropdown2);
        return;
    }
    // A new zone changes the local time, so the rollers are set anew; values turned but not yet
    // confirmed are replaced.
    loc_time::setDateTimeControl(this);
}

void PageLocTime::wMTimer1_timer_cb(uint16_t, zel::LvEvent) {
    // With automatic mode off, a late outcome must not bring a label back into the manual view.
    if (zel::GlobalStatic::rtc_sync_state.load() == 0) return;
    // Read once, so that both comparisons judge the same value. Any value but the two outcomes
    // leaves the labels as they are.
    const uint8_t flag = zel::GlobalStatic::rtc_sync_flag.load();
    if (flag == loc_time::kFlagSucceeded) {
        syncOkLabel->setHidden(false);
        syncFailedLabel->setHidden(true);
    } else if (flag == loc_time::kFlagFailed) {
        syncOkLabel->setHidden(true);
        syncFailedLabel->setHidden(false);
    }
}
