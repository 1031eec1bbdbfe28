/*
 * Drives the backlight page through its rollers, sliders and buttons and compares three places a
 * setting can end up: the stored values read back through BackLight, the page manager's live
 * times, and the requests recorded by the platform. A test puts values into the store or the
 * manager before opening the page where it checks what the page shows at opening. Confirming is a
 * button click followed by a message dialog, which has to be answered before the next click is
 * checked, because the message lists are compared whole.
 */
#include "pages/PageBacklight.h"

#include <sys/stat.h>
#include <unistd.h>

#include "PageTestSupport.h"
#include "misc/BackLight.h"
#include "widgets/ZELRoller.h"
#include "widgets/ZELSlider.h"

using zel::misc::BackLight;
using zel::base::internal::PageMgrAccess;

namespace {

class Backlight : public zel_test::PageTest {
protected:
    PageBacklight* openPage() { return open<PageBacklight>("$PageBacklight"); }
    // Reads the texts by selecting each row in turn, so the roller is left on its last row; a test
    // that needs a particular selection must set it afterwards.
    static std::vector<std::string> rows(zel::ZELRoller* r) {
        std::vector<std::string> out;
        for (int i = 0; i < r->getOptionCnt(); ++i) {
            r->setSelected(i, false);
            out.push_back(r->getSelectedText());
        }
        return out;
    }
    // Returns the delay first and the dimmed level second. Both start at -1, so a value the getter
    // leaves untouched cannot pass for a stored one.
    static std::pair<int, int> storedHold() {
        int t = -1, l = -1;
        BackLight::getBackLightHoldingTime(t, l);
        return {t, l};
    }
    static int storedSaver() {
        int t = -1;
        BackLight::getScreenSaverHoldingTime(t);
        return t;
    }
};

TEST_F(Backlight, StoredDelaysSelectTheirRows) {
    struct Case {
        int stored;
        int row;
        // Rows 0 to 12 run from 00 to 60 in steps of five, which puts 120 at row 13. A delay that
        // matches no row, such as 7 or -5, is expected at row 1, "05", and not at "00", which
        // means off.
        const char* text;
    } cases[] = {{0, 0, "00"}, {3600, 26, "3600"}, {7, 1, "05"}, {120, 13, "120"}, {-5, 1, "05"}};
    for (const auto& c : cases) {
        ASSERT_EQ(BackLight::setBackLightHoldingTime(c.stored, 30), 0);
        ASSERT_EQ(BackLight::setScreenSaverHoldingTime(c.stored), 0);
        PageBacklight* page = openPage();
        ASSERT_NE(page, nullptr);
        for (zel::ZELRoller* r : {page->backlightRoller, page->saverRoller}) {
            EXPECT_EQ(r->getSelectedIndex(), c.row) << c.stored;
            EXPECT_EQ(r->getSelectedText(), c.text) << c.stored;
        }
        // 30 differs from the 50 shown when nothing is stored, so this level must have come from
        // the store.
        EXPECT_EQ(page->dimSlider->getValue(), 30);
        // Leaving for Home ends the case, so the next one opens the page with its own stored
        // delay.
        click(page->wMButton1);
        EXPECT_EQ(currentId(), "Home");
    }
}

TEST_F(Backlight, BothRollersOfferTheSameTwentySevenDelays) {
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> expected = {"00",  "05",  "10",  "15",  "20",   "25",   "30",   "35",  "40",
                                               "45",  "50",  "55",  "60",  "120",  "180",  "240",  "300", "360",
                                               "420", "480", "540", "600", "1200", "1800", "2400", "3000", "3600"};
    EXPECT_EQ(rows(page->backlightRoller), expected);
    EXPECT_EQ(rows(page->saverRoller), expected);
    EXPECT_EQ(page->delayIndexBySeconds.size(), 27u);
}

TEST_F(Backlight, NothingStoredShowsThePageManagersTimesAndLevelFifty) {
    // The level 20 given here must not show up: the delays come from the manager, but the slider
    // is expected at 50.
    manager().updateBackLightHoldingTime(180, 20);
    manager().updateScreenSaverTime(1800);
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->backlightRoller->getSelectedText(), "180");
    EXPECT_EQ(page->saverRoller->getSelectedText(), "1800");
    EXPECT_EQ(page->dimSlider->getValue(), 50);
}

TEST_F(Backlight, FacadeLevelZeroShowsTheSliderAtItsMinimum) {
    ASSERT_EQ(BackLight::set(0), 0);
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMSlider1->getValue(), 5);
}

TEST_F(Backlight, EachConfirmStoresItsOwnSettingOnly) {
    ASSERT_EQ(BackLight::setBackLightHoldingTime(60, 40), 0);
    ASSERT_EQ(BackLight::setScreenSaverHoldingTime(300), 0);
    // The manager starts with the same values as the store, so a later difference in either comes
    // from a click.
    manager().updateBackLightHoldingTime(60, 40);
    manager().updateScreenSaverTime(300);
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);

    // "00" (off) with the dimmed level at 100.
    page->backlightRoller->setSelected(0, false);
    page->dimSlider->setValue(100, false);
    page->wMSlider1->setValue(70, false);
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"背光设置成功"});
    EXPECT_EQ(storedHold(), std::make_pair(0, 100));
    EXPECT_EQ(BackLight::get(), 70);
    EXPECT_EQ(manager().getBackLightHoldingTime(), 0);
    // The manager held 40 before the click. Reading 50 shows that 100 was replaced by a default
    // and not just ignored, while the store keeps the 100.
    EXPECT_EQ(PageMgrAccess::dimLevel(&manager()), 50) << "the manager keeps levels 1..99 only";
    EXPECT_EQ(storedSaver(), 300);
    EXPECT_EQ(manager().getScreenSaverTimeout(), 300);
    ASSERT_TRUE(answerTopDialog(true));

    page->saverRoller->setSelected(26, false);
    click(page->wMButton3);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置成功"});
    EXPECT_EQ(storedSaver(), 3600);
    EXPECT_EQ(manager().getScreenSaverTimeout(), 3600);
    // The saver's confirm must leave the pair from the first confirm as it was.
    EXPECT_EQ(storedHold(), std::make_pair(0, 100));
    EXPECT_EQ(manager().getBackLightHoldingTime(), 0);
}

TEST_F(Backlight, DraggingTheBrightnessPreviewsWithoutStoring) {
    ASSERT_EQ(BackLight::set(40), 0);
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);
    // Drops what setting the level and opening the page may have requested, so that the checks
    // below see the drag alone.
    platform().requests.clear();
    zel::lvkit::dragSliderTo(pointer(), page->wMSlider1->getObj(), 90);
    zel_test::pump();
    ASSERT_FALSE(platform().requests.empty());
    for (const std::string& r : platform().requests) EXPECT_EQ(r.rfind("backlight|", 0), 0u) << r;
    // Compared with the slider's own value because the drag need not land on exactly 90.
    EXPECT_EQ(platform().requests.back(), "backlight|" + std::to_string(page->wMSlider1->getValue()));
    EXPECT_GT(page->wMSlider1->getValue(), 40);
    EXPECT_EQ(BackLight::get(), 40);
}

TEST_F(Backlight, AStoreThatCannotBeWrittenReportsFailure) {
    PageBacklight* page = openPage();
    ASSERT_NE(page, nullptr);
    // A directory where the store's file belongs: not writable, even by root.
    unlink(folder().file("envvar.json").c_str());
    // mkdir fails on an existing path, so the file has to go first. The page is already open by
    // now, so only the confirms meet the broken store.
    ASSERT_EQ(mkdir(folder().file("envvar.json").c_str(), 0700), 0);
    click(page->wMButton2);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
    ASSERT_TRUE(answerTopDialog(true));
    click(page->wMButton3);
    EXPECT_EQ(messages(), std::vector<std::string>{"设置失败"});
}

}  // namespace
