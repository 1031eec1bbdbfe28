/*
 * Lets the user set the display's brightness and its idle delays, in two groups that are confirmed
 * separately. createParts builds the widgets and must come before onLoad, which fills them from
 * BackLight or, where no delay is stored, from the page manager. The rollers deal in rows and the
 * store in seconds; delayIndexBySeconds joins the two, read forwards on loading and backwards on a
 * confirm. A confirm stores through BackLight, hands the delay to the page manager and then shows
 * how the storing went.
 */
#include "pages/PageBacklight.h"

#include <cstdio>
#include <vector>

#include "base/IRuntime.h"
#include "base/PageMgrBase.h"
#include "misc/BackLight.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/Util.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELSlider.h"

namespace kit = zel::pages::internal;

namespace {

constexpr int kSelectBlue = 0x2966CC;
constexpr int kFallbackLevel = 50;

// Null when the page has no manager as well as when its manager is of another kind, since
// dynamic_cast passes a null pointer through. Callers test the result and go on without the idle
// timing.
zel::PageMgrBase* coreManager(PageSet* page) {
    auto* pm = dynamic_cast<zel::PageMgrBase*>(kit::pageManager(page));
    if (!pm) ZLOG(2, "backlight page: the page manager has no idle timing; it is not updated");
    return pm;
}

// kFallbackLevel is only a starting position here: onLoad sets the value of both sliders built by
// this function.
zel::ZELSlider* levelSlider(PageSet* page, zel::ZELWidget* parent, int x, int y) {
    auto* slider = new zel::ZELSlider(kit::pageRuntime(page), parent, "");
    slider->setMainArg(x, y, 300, 6, kFallbackLevel, 5, 100, false);
    slider->setMainStyle(9999, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack,
                         nullptr);
    slider->setIndicStyle(9999, kSelectBlue, kSelectBlue, kit::kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack, nullptr);
    slider->setKnobStyle(7, kSelectBlue, kSelectBlue, kit::kGradNone, 0, kit::kLineGrey, 0, kit::kPageBlack, nullptr, 7);
    return slider;
}

// Built with no options; onLoad gives both rollers the same list, and until then there is no delay
// to select.
zel::ZELRoller* delayRoller(PageSet* page, zel::ZELWidget* parent, int y) {
    auto* roller = new zel::ZELRoller(kit::pageRuntime(page), parent, "wMRoller1");
    roller->setMainArg(195, y, 110, 100, 0, "", 0, false);
    roller->setMainStyle(5, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 255, 1, kit::kLineGrey, 0, kit::kPageBlack);
    roller->setSelectedStyle(0, kSelectBlue, kSelectBlue, kit::kGradNone, 255);
    roller->setFontStyle(kit::kPageBlack, page->fontSize1, kit::kPageFont, kit::kPageWhite, page->fontSize1,
                         kit::kPageFont, 0, 0);
    return roller;
}

zel::ZELButton* confirmButton(PageSet* page, zel::ZELWidget* parent, int y, int releasedColour) {
    auto* button = new zel::ZELButton(kit::pageRuntime(page), parent, "", 0);
    button->setMainArg(195, y, 101, 32, true);
    button->setReleasedArg("_L(\"确定\")", kit::kPageBlack, kit::kPageFont, page->fontSize2, 0);
    button->setPressedArg("_L(\"确定\")", kit::kPageBlack, kit::kPageFont, page->fontSize3, 0);
    button->setReleasedStyle(5, 255, releasedColour, releasedColour, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    button->setPressedStyle(5, 255, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 0, 0, 0, kit::kPageBlack, "");
    return button;
}

// The width of 2 is a minimum, so 5 becomes "05" while 3600 keeps its four digits.
std::string rowText(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", seconds);
    return text;
}

}  // namespace

PageBacklight::PageBacklight(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name) {}

PageBacklight::~PageBacklight() = default;

void PageBacklight::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this);
    wMLabel1 = kit::titleLabel(this, "_L(\"背光/屏保\")", (w - 30) / 2 + 10, 40);
    wMButton1 = kit::backButton(this);
    wMPanel1 = kit::contentPanel(this, 10, 53, w - 15, h - 63);
    std::vector<zel::ZELLabel*> captions{
        kit::captionLabel(this, wMPanel1, 22, 19, 165, 25, "_L(\"背光亮度\")"),
        kit::captionLabel(this, wMPanel1, 22, 110, 165, 25, "_L(\"背光延时\")"),
        kit::captionLabel(this, wMPanel1, 22, 200, 165, 25, "_L(\"息屏亮度\")")};
    wMButton2 = confirmButton(this, wMPanel1, 250, kit::kPageWhite);
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageBacklight::wMButton2_clk_cb));
    wMSlider1 = levelSlider(this, wMPanel1, 195, 31);
    wMSlider1->onEventHandler(LV_EVENT_VALUE_CHANGED, this,
                              static_cast<zel::LvEventHandler>(&PageBacklight::wMSlider1_vch_cb));
    backlightRoller = delayRoller(this, wMPanel1, 70);
    // No change handler, unlike the brightness slider: the dimmed level is read when wMButton2 is
    // clicked, so moving this slider does not alter the display.
    dimSlider = levelSlider(this, wMPanel1, 195, 210);
    kit::separator(this, wMPanel1, 11, 300, w - 30);
    captions.push_back(kit::captionLabel(this, wMPanel1, 22, 360, 170, 25, "_L(\"屏保延时\")"));
    saverRoller = delayRoller(this, wMPanel1, 330);
    wMButton3 = confirmButton(this, wMPanel1, 470, kit::kButtonGrey);
    wMButton3->onEventHandler(LV_EVENT_CLICKED, this,
                              static_cast<zel::LvEventHandler>(&PageBacklight::wMButton3_clk_cb));
    // The listed widgets are those placed at x 195, beside the captions; the 22 taken off the
    // inner width is the captions' own x. The call comes after the last part is built because it
    // needs them all.
    kit::fitCaptionColumn(captions, {wMSlider1, backlightRoller, dimSlider, wMButton2, saverRoller, wMButton3},
                          kit::innerWidth(wMPanel1) - 22);
    // Apart from the back button, which comes first, the order runs down the panel from top to
    // bottom.
    kit::focusList(this, {wMButton1, wMSlider1, backlightRoller, dimSlider, wMButton2, saverRoller, wMButton3});
}

void PageBacklight::onLoad() {
    using zel::misc::BackLight;
    wMSlider1->setValue(BackLight::get(), true);

    delayIndexBySeconds.clear();
    std::vector<std::vector<zel::KV_Str_Str>> rows;
    // Steps of 5 seconds up to 60, of 60 up to 600 and of 600 up to 3600. That gives rows 0 to 12
    // for 0 to 60, rows 13 to 21 for 120 to 600 and rows 22 to 26 for 1200 to 3600. The end is
    // tested after the row is added, so 3600 is still in the list.
    for (int s = 0, i = 0;; ++i) {
        delayIndexBySeconds[s] = i;
        rows.push_back({{"id", rowText(s)}, {"name", rowText(s)}});
        if (s > 3599) break;
        s += s < 60 ? 5 : s < 600 ? 60 : 600;
    }
    std::string options;
    zel::util::Util::convertArrayToJson(rows, options);

    // The -1 set beforehand marks a delay as not stored if the calls below leave it so. The page
    // manager is looked up only when one of the two delays is missing, which also keeps
    // coreManager's warning out of the log otherwise.
    int seconds = -1, level = -1, saver = -1;
    BackLight::getBackLightHoldingTime(seconds, level);
    BackLight::getScreenSaverHoldingTime(saver);
    zel::PageMgrBase* pm = (seconds == -1 || saver == -1) ? coreManager(this) : nullptr;
    if (seconds == -1) {
        seconds = pm ? pm->getBackLightHoldingTime() : 0;
        // The level goes with the delay: without a stored delay, whatever was read as the level is
        // replaced too.
        level = kFallbackLevel;
    }
    if (saver == -1) saver = pm ? pm->getScreenSaverTimeout() : 0;
    dimSlider->setValue(level, true);

    // A delay that is not one of the steps has no row of its own and selects row 1: 90 lies
    // between 60 and 120, so the roller shows 05.
    auto rowOf = [this](int s) {
        const auto it = delayIndexBySeconds.find(s);
        return it == delayIndexBySeconds.end() || it->second < 0 ? 1 : it->second;
    };
    backlightRoller->setOptions(options, rowOf(seconds));
    saverRoller->setOptions(options, rowOf(saver));
}

// The map is keyed by seconds, so the row is searched for among the values; each row occurs once,
// and row 13 gives 120. The 0 for an unknown row is also the true delay of row 0.
int PageBacklight::secondsOfRow(int row) const {
    for (const auto& entry : delayIndexBySeconds)
        if (entry.second == row) return entry.first;
    return 0;
}

void PageBacklight::wMSlider1_vch_cb(uint16_t, zel::LvEvent) { zel::misc::BackLight::change(wMSlider1->getValue()); }

void PageBacklight::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    using zel::misc::BackLight;
    // Both results are taken before they are combined, so a failure to store the brightness does
    // not keep the delay and dimmed level from being stored. Success is reported only when both
    // calls succeed.
    const bool levelSet = BackLight::set(wMSlider1->getValue()) != -1;
    const int level = dimSlider->getValue();
    const int seconds = secondsOfRow(backlightRoller->getSelectedIndex());
    const bool timeSet = BackLight::setBackLightHoldingTime(seconds, level) != -1;
    // The idle timing gets the new values whatever the store answered; the message below speaks of
    // the storing alone.
    if (zel::PageMgrBase* pm = coreManager(this)) pm->updateBackLightHoldingTime(seconds, level);
    kit::showMessage(this, levelSet && timeSet ? "_L(\"背光设置成功\")" : "_L(\"设置失败\")", wMButton2);
}

void PageBacklight::wMButton3_clk_cb(uint16_t, zel::LvEvent) {
    // The roller gives a row, not a time: row 12 is stored as 60 seconds.
    const int seconds = secondsOfRow(saverRoller->getSelectedIndex());
    const bool saved = zel::misc::BackLight::setScreenSaverHoldingTime(seconds) != -1;
    if (zel::PageMgrBase* pm = coreManager(this)) pm->updateScreenSaverTime(seconds);
    kit::showMessage(this, saved ? "_L(\"设置成功\")" : "_L(\"设置失败\")", wMButton3);
}
