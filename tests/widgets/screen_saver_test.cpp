// test-labels: threads
// test-process: own
// The screen saver and the dimmed backlight: the idle timing driven with
// synthetic ticks and a pinned clock, what appears on the screen and what a
// touch takes away, the backlight level applied on waking, the clock system
// variables, the settings, a project page as screen saver, and the timing
// on a real ticker thread while the user-interface thread works.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/Constants.h"
#include "base/GlobalStatic.h"
#include "base/IApplication.h"
#include "base/IVarManager.h"
#include "base/PageMgrBase.h"
#include "base/ScreenSaverCalHelper.h"
#include "base/ScreenSaverDefault.h"
#include "base/ScreenSaverMask.h"
#include "base/IFontManager.h"
#include "base/internal/PageMgrAccess.h"
#include "base/internal/Wiring.h"
#include "core/RTThreadVarOpHelper.h"
#include "misc/BackLight.h"
#include "misc/EnvVar.h"
#include "misc/internal/EnvVarStore.h"
#include "support/ScopedHardwareTarget.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/PlatformHook.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"

using namespace zel_test;
using zel::IPage;
using zel::PageMgrBase;
using zel::ZELPage;
using zel::ZELWidget;
using zel::base::internal::PageMgrAccess;
using zel::constant::SysVar;
using zel::util::internal::ClockSource;

namespace {

// The kit's runtime outlives each test's graphics layer, and FreeType fonts
// go with the layer: the clock label gets the built-in fonts, which stay.
class BuiltinFonts final : public zel::IFontManager {
public:
    int registerFontFile(const std::string&, const std::string&) override { return 1; }
    void* getFont(const std::string&, const uint16_t& size, const uint16_t&) override { return getFont(int(size)); }
    void* getFont(int size) override {
        if (size <= 14) return &lv_font_montserrat_14;
        if (size <= 18) return &lv_font_montserrat_18;
        return &lv_font_montserrat_26;
    }
};
const bool kFontsInstalled = (zel::base::internal::Wiring::installFontManagerFactory(
                                  []() -> zel::IFontManager* { return new BuiltinFonts(); }),
                              true);

// 2023-11-14 22:13:20 UTC.
constexpr int64_t kT0 = 1700000000;

class Page : public ZELPage {
public:
    Page(ZELWidget* parent, const std::string& id) : ZELPage(kitRuntime(), parent, id, "") {
        if (!parent) setMainArg(0, 0, 800, 480, 0);
    }
};

class App final : public KitApplication {
public:
    IPage* buildPage(const std::string& name, int, ZELWidget* parent) override {
        if (name.empty() || name == "A" || name == "P") return new Page(parent, name.empty() ? "Home" : name);
        return nullptr;
    }
};

struct RecordingPlatform final : zel::util::internal::PlatformHook {
    int perform(const std::string& request, const std::string& argument) override {
        std::lock_guard<std::mutex> lk(m);
        requests.push_back(request + " " + argument);
        return 0;
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lk(m);
        std::vector<std::string> out;
        out.swap(requests);
        return out;
    }
    std::mutex m;
    std::vector<std::string> requests;
};

class ScreenSaver : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        (void)kFontsInstalled;
        tz_ = std::make_unique<ScopedTz>("UTC0");
        envBefore_ = zel::misc::internal::setEnvVarPath(dir_.file("envvar.json"));
        hookBefore_ = zel::util::internal::installPlatformHook(&platform_);
        zel::GlobalStatic::cachedPages.clear();
        zel::GlobalStatic::residentPageIds.clear();
        remake();
    }
    void TearDown() override {
        delete pm;
        pm = nullptr;
        PageMgrAccess::setScreenSaverTicker(false, nullptr);
        zel::util::internal::installPlatformHook(hookBefore_);
        zel::misc::internal::setEnvVarPath(envBefore_);
        ClockSource::unpin();
        tz_.reset();
        WidgetTest::TearDown();
    }

    // A new page manager whose timing nobody ticks but the test.
    void remake() {
        delete pm;
        PageMgrAccess::setScreenSaverTicker(true, nullptr);
        pm = new PageMgrBase(&app_);
        usePageManager(pm);
        helper = PageMgrAccess::screenSaverHelper(pm);
        ASSERT_NE(helper, nullptr);
    }

    // One tick `ms` after the start, the wall clock moved along.
    void tick(int64_t ms) {
        ClockSource::pin((kT0 * 1000 + ms) * 1000000, 0);
        helper->sendTick(static_cast<uint64_t>(kT0 * 1000 + ms));
    }
    long long var(const std::string& name) {
        long long v = -1;
        vars()->getLong(name, v, false);
        return v;
    }
    zel::ScreenSaverMask* mask() { return PageMgrAccess::mask(pm); }
    IPage* saver() { return PageMgrAccess::saverPage(pm); }

    PageMgrBase* pm = nullptr;
    zel::ScreenSaverCalHelper* helper = nullptr;
    RecordingPlatform platform_;
    App app_;

private:
    TempDir dir_;
    std::unique_ptr<ScopedTz> tz_;
    std::string envBefore_;
    zel::util::internal::PlatformHook* hookBefore_ = nullptr;
    // The backlight reaches the recording platform on either build.
    zel_test::ScopedHardwareTarget simulated_{zel::misc::internal::HardwareTarget::Simulator};
};

int childrenWithId(lv_obj_t* parent, const std::string& id) {
    int n = 0;
    for (uint32_t i = 0; i < lv_obj_get_child_cnt(parent); ++i) {
        auto* w = static_cast<ZELWidget*>(lv_obj_get_user_data(lv_obj_get_child(parent, static_cast<int32_t>(i))));
        if (w && w->getId() == id) ++n;
    }
    return n;
}

}  // namespace

TEST_F(ScreenSaver, TimeoutShowsTheSaverOnceAndATouchRemovesIt) {
    pm->setScreenSaver("", 0, 10);
    vars()->setLong(SysVar::LAST_TOUCH, 0, false);
    tick(0);
    pump();
    EXPECT_EQ(var(SysVar::LAST_TOUCH), kT0) << "the first tick wakes";
    for (int64_t t = 1000; t <= 10000; t += 1000) {
        tick(t);
        pump();
        ASSERT_EQ(mask(), nullptr) << t;
    }
    // Sent on every tick until the user-interface thread has acted.
    tick(10500);
    tick(10520);
    pump();
    ASSERT_NE(mask(), nullptr);
    ASSERT_NE(saver(), nullptr);
    EXPECT_EQ(pm->getScreenSaverStatus(), 1);
    EXPECT_EQ(childrenWithId(lv_layer_top(), "sm"), 1);
    EXPECT_EQ(childrenWithId(lv_scr_act(), "screenmask"), 1);
    EXPECT_EQ(lv_obj_get_style_bg_opa(mask()->getObj(), LV_PART_MAIN), 0);

    pointer().click(400, 240);
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(saver(), nullptr);
    EXPECT_EQ(childrenWithId(lv_layer_top(), "sm"), 0);
    EXPECT_EQ(childrenWithId(lv_scr_act(), "screenmask"), 0);
    EXPECT_EQ(pm->getScreenSaverStatus(), 0);
    // The touch was seen: the next tick wakes, and the last touch follows.
    tick(12000);
    pump();
    EXPECT_EQ(var(SysVar::LAST_TOUCH), kT0 + 12);
    tick(21000);
    pump();
    EXPECT_EQ(mask(), nullptr) << "the idle time started again at the touch";
    tick(22100);
    pump();
    EXPECT_NE(mask(), nullptr);
}

// A code sent while the saver or the dimming was on, delivered after they
// were switched off, starts nothing.
TEST_F(ScreenSaver, ACodeQueuedBeforeTheSaverWasSwitchedOffStartsNothing) {
    pm->setScreenSaver("", 0, 10);
    pm->setBackLightHoldingTime(10, 5);
    pm->sendScreenSaverCode(1);
    pm->sendScreenSaverCode(2);
    pm->setScreenSaver("", 0, 0);
    pm->setBackLightHoldingTime(0, 5);
    pump();
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(saver(), nullptr);
    EXPECT_EQ(pm->getScreenSaverStatus(), 0);
    EXPECT_EQ(pm->getBackligthStatus(), 0);
}

// Dimmed after the holding time; waking applies the stored backlight level,
// 50 when none or one out of 2..100 is stored.
TEST_F(ScreenSaver, HoldingTimeDimsAndWakingRestoresTheBacklight) {
    struct Row {
        const char* stored;  // null: nothing stored
        const char* applied;
    };
    for (const Row& r : {Row{nullptr, "backlight 50"}, Row{"1", "backlight 50"}, Row{"101", "backlight 50"},
                         Row{"75", "backlight 75"}}) {
        SCOPED_TRACE(r.stored ? r.stored : "none");
        if (r.stored) {
            ASSERT_TRUE(zel::misc::EnvVar::writeVar("backlight_level", r.stored));
        }
        remake();
        pm->setBackLightHoldingTime(5, 50);
        tick(0);
        tick(5000);
        pump();
        EXPECT_EQ(mask(), nullptr);
        tick(5500);
        pump();
        ASSERT_NE(mask(), nullptr);
        EXPECT_EQ(saver(), nullptr);
        EXPECT_EQ(pm->getBackligthStatus(), 1);
        EXPECT_EQ(lv_obj_get_style_bg_opa(mask()->getObj(), LV_PART_MAIN), 50);
        EXPECT_EQ(lv_obj_get_style_bg_color(mask()->getObj(), LV_PART_MAIN).full, lv_color_hex(0x000000).full);
        platform_.take();
        pointer().click(100, 100);
        EXPECT_EQ(mask(), nullptr);
        EXPECT_EQ(pm->getBackligthStatus(), 0);
        EXPECT_EQ(platform_.take(), std::vector<std::string>{r.applied});
    }
}

TEST_F(ScreenSaver, DimAndSaverStartOnTheirOwnAndOneTouchEndsBoth) {
    pm->setScreenSaver("", 0, 10);
    pm->setBackLightHoldingTime(5, 40);
    tick(0);
    tick(5500);
    pump();
    ASSERT_NE(mask(), nullptr);
    EXPECT_EQ(saver(), nullptr);
    tick(10500);
    pump();
    EXPECT_NE(saver(), nullptr);
    EXPECT_EQ(childrenWithId(lv_layer_top(), "sm"), 1);
    EXPECT_EQ(lv_obj_get_style_bg_opa(mask()->getObj(), LV_PART_MAIN), 40);
    pointer().click(400, 240);
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(saver(), nullptr);
    EXPECT_EQ(pm->getScreenSaverStatus(), 0);
    EXPECT_EQ(pm->getBackligthStatus(), 0);
}

TEST_F(ScreenSaver, InputAndAClockSetBackRestartTheIdleTime) {
    pm->setScreenSaver("", 0, 10);
    TestWidget w(nullptr, "w");
    w.setPos(10, 10);
    w.setSize(100, 40);
    tick(0);
    tick(5000);
    pointer().click(50, 30);  // the widget base reports the touch
    EXPECT_TRUE(pm->getEvdevInput());
    tick(6000);  // seen: the idle time starts here
    EXPECT_FALSE(pm->getEvdevInput());
    tick(15500);
    pump();
    EXPECT_EQ(mask(), nullptr);
    tick(16100);
    pump();
    ASSERT_NE(mask(), nullptr);
    pointer().click(400, 240);

    // The clock set back: the idle time starts again from the new time.
    tick(100000);
    tick(50000);
    tick(59000);
    pump();
    EXPECT_EQ(mask(), nullptr);
    tick(60100);
    pump();
    EXPECT_NE(mask(), nullptr);
}

TEST_F(ScreenSaver, WithoutTimesNoCodeButTheClockRuns) {
    vars()->setLong(SysVar::LAST_TOUCH, 0, false);
    tick(0);
    tick(100000);
    pump();
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(var(SysVar::LAST_TOUCH), 0);
    EXPECT_EQ(var(SysVar::Now), kT0 + 100);
}

TEST_F(ScreenSaver, ClockVariables) {
    // $hour12 by hour of day (UTC): midnight and noon give 0.
    struct Row {
        int hour;
        long long hour12;
    };
    const int64_t midnight = kT0 - kT0 % 86400;
    int64_t ms = 0;
    for (const Row& r : {Row{0, 0}, Row{11, 11}, Row{12, 0}, Row{23, 11}}) {
        ms += 2000;
        ClockSource::pin((midnight + r.hour * 3600 + 30 * 60) * 1000000000LL, 0);
        helper->sendTick(static_cast<uint64_t>(kT0 * 1000 + ms));
        EXPECT_EQ(var(SysVar::Hour), r.hour);
        EXPECT_EQ(var(SysVar::Hour12), r.hour12) << r.hour;
        EXPECT_EQ(var(SysVar::Minute), 30);
    }

    // $powerontime once, $worktime since then; at most one update a second.
    remake();
    vars()->setLong(SysVar::PoweronTime, 0, false);
    tick(0);
    EXPECT_EQ(var(SysVar::PoweronTime), kT0);
    tick(999);
    EXPECT_EQ(var(SysVar::Now), kT0) << "not yet a second";
    tick(5000);
    EXPECT_EQ(var(SysVar::Now), kT0 + 5);
    EXPECT_EQ(var(SysVar::PoweronTime), kT0);
    EXPECT_EQ(var(SysVar::WorkTime), 5);
}

TEST_F(ScreenSaver, Settings) {
    pm->setScreenSaver("P", 1, 30);
    pm->setScreenSaver("Q", -1, 5);  // negative type: nothing
    pm->setScreenSaver("", 1, 5);    // a project saver without a name: nothing
    EXPECT_EQ(pm->getScreenSaverType(), 1);
    EXPECT_EQ(pm->getScreenSaverTimeout(), 30);
    pm->setScreenSaver("", 7, 5);
    EXPECT_EQ(pm->getScreenSaverTimeout(), 30);
    pm->setScreenSaver("", 0, 12);
    EXPECT_EQ(pm->getScreenSaverType(), 0);
    EXPECT_EQ(pm->getScreenSaverTimeout(), 12);

    struct Row {
        const char* what;
        bool update;
        int seconds, level;
        int holding, dim;
    };
    for (const Row& r : {Row{"set keeps the level unchecked", false, 30, 200, 30, 200},
                         Row{"update: level out of 1..99", true, 30, 200, 30, 50},
                         Row{"update: negative time", true, -5, 0, 0, 50},
                         Row{"update: level kept", true, 10, 99, 10, 99}}) {
        SCOPED_TRACE(r.what);
        if (r.update)
            pm->updateBackLightHoldingTime(r.seconds, r.level);
        else
            pm->setBackLightHoldingTime(r.seconds, r.level);
        EXPECT_EQ(pm->getBackLightHoldingTime(), r.holding);
        EXPECT_EQ(PageMgrAccess::dimLevel(pm), r.dim);
    }
    pm->updateScreenSaverTime(45);
    EXPECT_EQ(pm->getScreenSaverTimeout(), 45);
}

TEST_F(ScreenSaver, ProjectPageAsSaverAndOneThatCannotOpen) {
    pm->open("A", 0, nullptr);
    pm->setScreenSaver("P", 1, 10);
    tick(0);
    tick(10500);
    pump();
    ASSERT_NE(mask(), nullptr);
    ZELWidget* current = pm->getCurrentPage();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getId(), "P");
    EXPECT_NE(pm->getPage("A"), nullptr);
    pointer().click(400, 240);
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(pm->getCurrentPage()->getId(), "A");
    EXPECT_EQ(pm->getPage("P"), nullptr);

    // A page the factory does not know: WARN, the mask still opens, and the
    // next idle period tries again.
    pm->setScreenSaver("Q", 1, 10);
    zel::util::DEBUG::set(3, false, false);
    StdoutCapture out;
    tick(12000);  // the touch: the idle time starts again
    tick(22500);
    pump();
    EXPECT_NE(mask(), nullptr);
    pointer().click(400, 240);
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(pm->getScreenSaverStatus(), 0);
    tick(23000);
    tick(33500);
    pump();
    EXPECT_NE(mask(), nullptr);
    const std::string log = out.take();
    zel::util::DEBUG::set(0, false, false);
    EXPECT_EQ(occurrences(log, "Not found screen saver page Q"), 2) << log;
    EXPECT_EQ(pm->getCurrentPage()->getId(), "A");
}

// The saver page is already open as the user's own page (current, or
// under another one): the saver opens nothing, and waking closes nothing
// and shows no box.
TEST_F(ScreenSaver, ASaverPageTheUserHasOpenIsLeftToTheUser) {
    struct Row {
        const char* what;
        std::vector<std::pair<std::string, int>> opens;
        std::string current;
    };
    const Row rows[] = {
        {"the current page", {{"P", 0}}, "P"},
        {"under the current page", {{"P", 0}, {"A", 1}}, "A"},
    };
    int64_t t = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const auto& o : r.opens) pm->open(o.first, o.second, nullptr);
        ZELWidget* p = pm->getPage("P");
        ASSERT_NE(p, nullptr);
        const std::shared_ptr<bool> pAlive = p->aliveToken();
        pm->setScreenSaver("P", 1, 10);
        tick(t);
        tick(t + 10500);
        pump();
        ASSERT_NE(mask(), nullptr);
        EXPECT_EQ(saver(), nullptr);
        EXPECT_EQ(pm->getScreenSaverStatus(), 1);
        EXPECT_EQ(pm->getCurrentPage()->getId(), r.current);
        pointer().click(400, 240);
        pump();
        EXPECT_EQ(mask(), nullptr);
        EXPECT_EQ(pm->getScreenSaverStatus(), 0);
        EXPECT_TRUE(*pAlive);
        EXPECT_EQ(pm->getPage("P"), p);
        EXPECT_EQ(pm->getCurrentPage()->getId(), r.current);
        EXPECT_EQ(childrenWithId(lv_scr_act(), "MsgBox"), 0);
        t += 20000;
        tick(t);  // the touch: the idle time starts again
        pump();
    }
}

// The timing on a ticker thread of its own, in real time, while this thread
// changes the settings and touches the screen.
TEST_F(ScreenSaver, RealTickerAndUserInterfaceThreadShareNoUnguardedState) {
    ClockSource::unpin();
    delete pm;
    pm = nullptr;
    zel::op::_RTThread_VarOpHelper ticker("t", 20);
    PageMgrAccess::setScreenSaverTicker(true, &ticker);
    pm = new PageMgrBase(&app_);
    usePageManager(pm);
    pm->updateBackLightHoldingTime(1, 30);
    pm->setScreenSaver("", 0, 1);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(runUntil([&] { return mask() != nullptr && saver() != nullptr; }, std::chrono::seconds(10)));
        pm->updateScreenSaverTime(1);
        pm->setScreenSaverStatus(pm->getScreenSaverStatus());
        pointer().click(400, 240);
        EXPECT_EQ(mask(), nullptr);
    }
    delete pm;  // leaves the ticker before it goes
    pm = nullptr;
    PageMgrAccess::setScreenSaverTicker(true, nullptr);
    pm = new PageMgrBase(&app_);
    usePageManager(pm);
}

TEST_F(ScreenSaver, DefaultSaverClockFollowsTime) {
    pm->setScreenSaver("", 0, 10);
    tick(0);
    tick(10500);
    pump();
    auto* saverPage = dynamic_cast<zel::ScreenSaverDefault*>(saver());
    ASSERT_NE(saverPage, nullptr);
    ASSERT_NE(saverPage->clockLabel(), nullptr);
    auto text = [&] { return std::string(lv_label_get_text(saverPage->clockLabel()->getObj())); };
    EXPECT_NE(text().find("2023-11-14"), std::string::npos) << text();
    EXPECT_NE(text().find("22:13:30"), std::string::npos) << text();
    tick(11600);
    pump();
    EXPECT_NE(text().find("22:13:31"), std::string::npos) << text();
    // White, a third of the way down, centred.
    lv_obj_t* label = saverPage->clockLabel()->getObj();
    EXPECT_EQ(lv_obj_get_x(label), (800 - 270) / 2);
    EXPECT_EQ(lv_obj_get_y(label), (480 - 50) / 3);
}
