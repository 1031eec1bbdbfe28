// test-labels: threads
// The settings menu: its geometry and fonts on screens of several widths,
// the tiles opening their pages (recorded, and through the library's page
// manager), the reboot tile, the back button on a one-page and a two-menu
// stack, encoder focus through the tiles, and its picture.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "PageTestSupport.h"
#include "support/RefusingPlatform.h"
#include "base/IDevicePlatform.h"
#include "base/IFontManager.h"
#include "base/IRuntime.h"
#include "pages/PageSetting.h"
#include "pages/PageSysInfo.h"
#include "pages/internal/PageKit.h"
#include "widgets/ZELPanel.h"

using namespace zel_test;
using zel::lvkit::Frame;

namespace {

// The pages the tiles open, in menu order.
const std::vector<std::string> kTargets = {
    "$PageSysInfo", "$PageLocTime",  "$PageBacklight", "$PageSerial", "$PageIP",   "$PageWifi", "$PageFG",
    "$PageWeb",     "$PageUserInfo", "$PageOTA",       "$PageFile",   "$PageCode", "$rebott",
};

// The tests compare the returned pointer with the one in a widget's style, so they rely on the
// font manager giving the same pointer for the same name, size and style.
lv_font_t* pageFont(int size) {
    return static_cast<lv_font_t*>(
        kitRuntime()->getIFntMgr()->getFont(zel::pages::internal::kPageFont, static_cast<uint16_t>(size), 0));
}

// LVGL resolves a style for the state the object is in, so the state is added for the reading and
// then taken off again. Only bits that were not set before are cleared: asking for PRESSED on a
// button already pressed leaves it pressed.
const lv_font_t* fontOf(zel::ZELWidget* w, lv_state_t state = LV_STATE_DEFAULT) {
    lv_obj_t* o = w->getObj();
    const lv_state_t before = lv_obj_get_state(o);
    lv_obj_add_state(o, state);
    const lv_font_t* font = lv_obj_get_style_text_font(o, LV_PART_MAIN);
    lv_obj_clear_state(o, static_cast<lv_state_t>(state & ~before));
    return font;
}

// ---- geometry and fonts, one screen width per instance -------------------------

struct Screen {
    int width;
    int pad;  // the panel's left and top space
    int size1, size2, size3;
};
// With the pad taken off both sides of the panel, which is 18 narrower than the screen, a whole
// multiple of 220 remains: 800 gives 782 - 2 * 61 = 660, room for three tiles of 203, while 450
// gives 432 - 2 * 106 = 220, room for one.
const Screen kScreens[] = {
    {450, 106, 15, 13, 11}, {480, 11, 16, 16, 14}, {800, 61, 16, 16, 14},
    {1024, 63, 16, 16, 14}, {1280, 81, 20, 20, 18},
};

class MenuGeometry : public PageTest, public testing::WithParamInterface<Screen> {
protected:
    // The width has to reach the base class before a page is built; googletest sets the parameter
    // before it constructs the fixture, so GetParam() is valid here.
    MenuGeometry() : PageTest(GetParam().width, 480) {}
};

TEST_P(MenuGeometry, TilesFlowInMenuOrderInsideThePanelAtThePresetSizes) {
    const Screen& s = GetParam();
    auto* menu = open<PageSetting>("$PageSetting");
    ASSERT_NE(menu, nullptr);
    // LVGL works out layouts lazily; without this the coordinates read below could be from before
    // the tiles were placed.
    lv_obj_update_layout(lv_scr_act());

    const lv_area_t panel = coordsOf(menu->wMPanel1);
    EXPECT_EQ(panel.x1, 9);
    EXPECT_EQ(panel.y1, 53);
    // LVGL areas include both end pixels, hence the + 1: on a width of 800 the panel runs from 9
    // to 790, which is 782 pixels.
    EXPECT_EQ(panel.x2 - panel.x1 + 1, s.width - 18);
    EXPECT_EQ(panel.y2 - panel.y1 + 1, 480 - 63);
    EXPECT_EQ(lv_obj_get_style_pad_left(menu->wMPanel1->getObj(), LV_PART_MAIN), s.pad);
    EXPECT_EQ(lv_obj_get_style_pad_top(menu->wMPanel1->getObj(), LV_PART_MAIN), s.pad);

    const auto tiles = menu->tiles();
    const lv_area_t first = coordsOf(tiles[0]);
    EXPECT_EQ(first.x1 - panel.x1, s.pad);
    EXPECT_EQ(first.y1 - panel.y1, s.pad);
    for (size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(i);
        const lv_area_t a = coordsOf(tiles[i]);
        EXPECT_EQ(a.x2 - a.x1 + 1, 203);
        EXPECT_EQ(a.y2 - a.y1 + 1, 122);
        EXPECT_LE(a.x2, panel.x2) << "inside the panel's right edge";
        if (i == 0) continue;
        const lv_area_t prev = coordsOf(tiles[i - 1]);
        // Rows are told apart by the top edge alone, so the test needs no column count. An equal
        // top must mean further right, and a different one must mean lower down and back at the
        // first tile's left edge.
        if (a.y1 == prev.y1) {
            EXPECT_GT(a.x1, prev.x2) << "right of the one before in its row";
        } else {
            EXPECT_GT(a.y1, prev.y2) << "a new row below";
            EXPECT_EQ(a.x1, first.x1) << "starts at the left";
        }
    }

    // Title size 1; captions size 2; the back button 2 released, 3 pressed.
    EXPECT_EQ(menu->fontSize1, s.size1);
    EXPECT_EQ(fontOf(menu->wMLabel1), pageFont(s.size1));
    for (zel::ZELLabel* caption : menu->captions()) EXPECT_EQ(fontOf(caption), pageFont(s.size2));
    EXPECT_EQ(fontOf(menu->wMButton1), pageFont(s.size2));
    EXPECT_EQ(fontOf(menu->wMButton1, LV_STATE_PRESSED), pageFont(s.size3));
    const lv_area_t back = coordsOf(menu->wMButton1);
    EXPECT_EQ(back.x1, s.width - 110);
    const lv_area_t title = coordsOf(menu->wMLabel1);
    // Integer division, so 1280 gives 426.
    EXPECT_EQ(title.x2 - title.x1 + 1, s.width / 3);
}

// The width becomes the instance's name, so two rows of kScreens must not share one.
INSTANTIATE_TEST_SUITE_P(Widths, MenuGeometry, testing::ValuesIn(kScreens),
                         [](const testing::TestParamInfo<Screen>& info) { return std::to_string(info.param.width); });

// ---- actions ----------------------------------------------------------------------

class Menu : public PageTest {};

TEST_F(Menu, EachTileAsksThePageManagerForItsPageInMenuOrder) {
    // The recording manager only notes the requests, so no page covers the menu and the clicks can
    // follow one another.
    usePageManager(&pages());
    auto* menu = new PageSetting(kitRuntime(), nullptr, "$PageSetting");
    menu->show();
    for (zel::ZELButton* tile : menu->tiles()) click(tile);
    std::vector<std::string> expected;
    for (const std::string& t : kTargets) expected.push_back("open " + t + " 0");
    EXPECT_EQ(pages().events, expected);
    // The menu was made with new and not through the manager; its own close() gets rid of it.
    menu->close();
}

TEST_F(Menu, SystemInformationOpensAboveTheMenuAndItsBackButtonReturnsToIt) {
    auto* menu = open<PageSetting>("$PageSetting");
    ASSERT_NE(menu, nullptr);
    const auto tiles = menu->tiles();
    click(menu->wMButton2);
    // The cast gives null if another kind of page came out on top.
    auto* info = dynamic_cast<PageSysInfo*>(current());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getId(), "$PageSysInfo");
    EXPECT_EQ(manager().getPage("$PageSetting"), menu) << "the menu stays below";

    click(info->wMButton1);
    EXPECT_EQ(current(), menu);
    EXPECT_EQ(manager().getPage("$PageSysInfo"), nullptr);
    EXPECT_EQ(menu->tiles(), tiles) << "the same menu, not built again";
    EXPECT_TRUE(messages().empty());
}

TEST_F(Menu, TheRebootTileAsksThePlatformOnceAndShowsWhatItAnswered) {
    struct Case {
        int answer;
        const char* shown;  // once the platform answered
    } const cases[] = {
        {0, "设备重启中.."},
        // The rebooting message goes: the device is not restarting.
        {-1, "重启失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Set before the click, because the request may reach the platform at any moment after it.
        platform().answer = c.answer;
        platform().requests.clear();
        auto* menu = open<PageSetting>("$PageSetting");
        ASSERT_NE(menu, nullptr);
        click(menu->wMButton101);
        // Wait for the request to finish first, then let the main loop handle its outcome; in the
        // other order the pump could run before there is an answer.
        zel::base::internal::joinRebootRequests();
        pump();
        EXPECT_EQ(platform().requests, std::vector<std::string>{"reboot|"});
        // The whole list is compared, so for -1 this also proves that the rebooting message is
        // gone.
        EXPECT_EQ(messages(), std::vector<std::string>{c.shown});
        EXPECT_EQ(current(), menu);
        EXPECT_NE(manager().getPage("Home"), nullptr);
        // The message and the menu are cleared away so that the second case starts with neither.
        ASSERT_TRUE(answerTopDialog(true));
        ASSERT_TRUE(manager().close("$PageSetting"));
    }
}

// A reboot that fails once released.
class HeldReboot : public zel_test::RefusingPlatform {
public:
    // Holds the caller until release(), or for ten seconds at most, so a test that never releases
    // it does not hang. The predicate covers a release that comes before the wait begins, and -1
    // is returned either way.
    int reboot() override {
        std::unique_lock<std::mutex> lk(mtx_);
        cv_.wait_for(lk, std::chrono::seconds(10), [this] { return released_; });
        return -1;
    }
    void release() {
        std::lock_guard<std::mutex> lk(mtx_);
        released_ = true;
        cv_.notify_all();
    }

private:
    std::mutex mtx_;
    std::condition_variable cv_;
    // Never reset, so one object serves a single held reboot; the test makes a new one for each
    // pass.
    bool released_ = false;
};

TEST_F(Menu, ARebootThatFailsAfterItsMessageWasClosedOrTheMenuLeftStillSaysSo) {
    for (bool closeMenu : {false, true}) {
        SCOPED_TRACE(closeMenu ? "menu closed" : "message closed");
        HeldReboot held;
        // The earlier platform is kept to be put back. That happens only after the join, since a
        // request still running would be using held, which is local to this pass.
        zel::IDevicePlatform* before = zel::installDevicePlatform(&held);
        auto* menu = open<PageSetting>("$PageSetting");
        ASSERT_NE(menu, nullptr);
        click(menu->wMButton101);
        // The reboot is still held here, so this closes the rebooting message before the failure
        // is known.
        ASSERT_TRUE(answerTopDialog(true));
        if (closeMenu) {
            ASSERT_TRUE(manager().close("$PageSetting"));
        }
        held.release();
        zel::base::internal::joinRebootRequests();
        // The failure is shown from the main loop, by which time the message, and in the second
        // pass the menu too, has gone.
        pump();
        zel::installDevicePlatform(before);
        EXPECT_EQ(messages(), std::vector<std::string>{"重启失败"});
        ASSERT_TRUE(answerTopDialog(true));
        if (!closeMenu) {
            ASSERT_TRUE(manager().close("$PageSetting"));
        }
    }
}

TEST_F(Menu, BackButtonOnTheOnlyPageKeepsItAndClosingByNameTakesTheLowerMenu) {
    // Removes the fixture's Home page as well, so that the menu opened next has nothing below it.
    manager().closeAll();
    auto* only = open<PageSetting>("$PageSetting");
    ASSERT_NE(only, nullptr);
    click(only->wMButton1);
    EXPECT_EQ(messages(), std::vector<std::string>{"已是最后一个页面"});
    EXPECT_EQ(current(), only);

    auto* upper = open<PageSetting>("$PageSetting");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(upper, only);
    // Both menus have the same id, so the name alone is ambiguous; the checks below show that the
    // lower one is taken and the upper stays current.
    EXPECT_TRUE(manager().close("$PageSetting"));
    EXPECT_EQ(current(), upper);
    EXPECT_EQ(manager().getPage("$PageSetting"), upper) << "the lower one went";
}

// ---- focus with the board's encoder ------------------------------------------------

class MenuFocus : public PageTest {
protected:
    MenuFocus() : PageTest(800, 480, true) {}
};

TEST_F(MenuFocus, TheBackButtonHasItAndTheEncoderWalksTheTilesInMenuOrder) {
    zel::util::ENCODER::enableEncoder(true);
    auto* menu = open<PageSetting>("$PageSetting");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(zel::util::ENCODER::getFocused(), menu->wMButton1);
    const auto tiles = menu->tiles();
    // Focus starts on the back button, so the first step lands on the first tile and the last one
    // wraps round to the back button. That makes one step more than there are tiles.
    std::vector<zel::ZELWidget*> expected(tiles.begin(), tiles.end());
    expected.push_back(menu->wMButton1);
    std::vector<zel::ZELWidget*> visited;
    for (size_t i = 0; i < expected.size(); ++i) {
        send_encoder_key(3);
        // Lets one input read period pass, so that LVGL takes up this key before the next is sent.
        advance(zel::lvkit::kReadPeriod);
        visited.push_back(zel::util::ENCODER::getFocused());
    }
    EXPECT_EQ(visited, expected);
}

// ---- picture --------------------------------------------------------------------

TEST_F(Menu, LooksAsDrawnWithInkInEveryVisibleTextAndIcon) {
    auto* menu = open<PageSetting>("$PageSetting");
    ASSERT_NE(menu, nullptr);
    // Drawing comes before the coordinates are read, so they match the picture in the frame.
    const Frame f = zel::lvkit::refreshAndGrab();
    const lv_area_t panel = coordsOf(menu->wMPanel1);

    // An ink box whose left edge lies beyond its right one means that no pixel of that colour was
    // found in the widget's area.
    auto expectInk = [&](zel::ZELWidget* w, uint32_t rgb, const char* what) {
        const lv_area_t a = coordsOf(w);
        const lv_area_t ink = inkBox(f, a, rgb);
        EXPECT_LE(ink.x1, ink.x2) << "no ink in " << what;
        return ink;
    };
    expectInk(menu->wMLabel1, 0xFFFFFF, "the title");
    expectInk(menu->wMButton1, 0xFFFFFF, "the back button");
    for (size_t i = 0; i < PageSetting::kTileCount; ++i) {
        SCOPED_TRACE(i);
        const lv_area_t tile = coordsOf(menu->tiles()[i]);
        // On this screen the panel ends at y 469; a tile reaching below that is cut off, so its
        // caption and icon may have no ink to find.
        if (tile.y2 > panel.y2) continue;  // scrolled out of sight
        const lv_area_t ink = expectInk(menu->captions()[i], 0x000000, "a caption");
        const lv_area_t cap = coordsOf(menu->captions()[i]);
        // Each sum is twice a centre, so 12 allows 6 pixels: a caption from 100 to 200 and ink
        // from 120 to 188 give 300 and 308, which is 4 pixels off.
        EXPECT_LE(std::abs((ink.x1 + ink.x2) - (cap.x1 + cap.x2)), 12) << "centred";
        expectInk(menu->icons()[i], 0x000000, "an icon");
    }
    // x 5 lies left of the panel, which starts at 9; x 12 below is in the panel's left pad, as the
    // first tile starts at 9 + 61 = 70.
    EXPECT_EQ(f.rgb(5, 100), 0x000000u) << "page";
    EXPECT_EQ(f.rgb(12, 300), 0x7C7C7Cu) << "panel";
    // Labels are left out of the stored picture; the ink checks above cover the text.
    zel::lvkit::expectGolden(withoutLabels(f, lv_scr_act()), "page_setting_800x480");
}

}  // namespace
