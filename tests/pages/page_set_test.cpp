// test-labels: threads
// The settings-page base: font sizes by screen width, taken once in show(),
// the life cycle that show() runs, and close() deleting the page itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/internal/Wiring.h"
#include "pages/PageSet.h"

using zel::base::internal::Wiring;

namespace {

// Records the life-cycle calls and its own destruction.
class Probe : public PageSet {
public:
    // Either pointer may be null when a test has no use for that record. Both are borrowed, so the
    // vector and the flag must outlive the page.
    Probe(std::vector<std::string>* calls, bool* destroyed)
        : PageSet(zel_test::kitRuntime(), nullptr, "$PageProbe"), calls_(calls), destroyed_(destroyed) {}
    ~Probe() override {
        if (destroyed_) *destroyed_ = true;
    }
    void onInit() override { record("onInit"); }
    void createParts() override { record("createParts"); }
    void onLoad() override { record("onLoad"); }
    // Unlike the three hooks above, this one still runs the base class's version after recording.
    void display() override {
        record("display");
        PageSet::display();
    }

private:
    // With the width seen: the size is taken before the first hook.
    void record(const char* what) {
        // An entry joins hook and width, as in "onInit 800"; a size taken after the hook would
        // leave "onInit 0".
        if (calls_) calls_->push_back(std::string(what) + " " + std::to_string(screenWidth));
    }
    std::vector<std::string>* calls_;
    bool* destroyed_;
};

class PageSetTest : public zel_test::WidgetTest {
protected:
    // The screen size outlives a page, so it goes back to 800x480 here; the life-cycle test below
    // expects 800 without setting it.
    void TearDown() override {
        Wiring::setScreenSize(800, 480);
        WidgetTest::TearDown();
    }
};

TEST_F(PageSetTest, FontSizesFollowTheScreenWidthTakenOnceInShow) {
    // The widths sit on both sides of the two steps: 450 and 451, then 1079 and 1080. The heights
    // vary but decide nothing in the expected sizes.
    struct Case {
        int width, height;
        int s1, s2, s3;
    } const cases[] = {
        {450, 272, 15, 13, 11}, {451, 320, 16, 16, 14}, {1079, 600, 16, 16, 14},
        {1080, 720, 20, 20, 18}, {800, 480, 16, 16, 14}, {1280, 800, 20, 20, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Wiring::setScreenSize(c.width, c.height);
        auto page = std::make_unique<Probe>(nullptr, nullptr);
        EXPECT_EQ(page->screenWidth, 0);
        EXPECT_EQ(page->screenHeight, 0);
        EXPECT_EQ(page->fontSize1 + page->fontSize2 + page->fontSize3, 0) << "zeros before show";
        EXPECT_EQ(page->fontSizePresets, (std::vector<std::string>{"15,13,11", "16,16,14", "20,20,18"}));
        page->show();
        EXPECT_EQ(page->screenWidth, c.width);
        EXPECT_EQ(page->screenHeight, c.height);
        EXPECT_EQ(page->fontSize1, c.s1);
        EXPECT_EQ(page->fontSize2, c.s2);
        EXPECT_EQ(page->fontSize3, c.s3);
        // An open page keeps what it took.
        Wiring::setScreenSize(c.width < 1080 ? 1920 : 320, 240);
        // The new width lies across the 1080 step from the old one: 800 is followed by 1920, 1280
        // by 320. A page that read the screen again would therefore show another width here.
        EXPECT_EQ(page->screenWidth, c.width);
        EXPECT_EQ(page->fontSize1, c.s1);
    }
}

TEST_F(PageSetTest, ShowRunsTheLifeCycleInOrderAfterTakingTheSize) {
    std::vector<std::string> calls;
    // On the stack, so this test must not call close(), which would delete the page.
    Probe page(&calls, nullptr);
    EXPECT_TRUE(calls.empty()) << "the constructor builds nothing";
    page.show();
    EXPECT_EQ(calls, (std::vector<std::string>{"onInit 800", "createParts 800", "onLoad 800", "display 800"}));
}

TEST_F(PageSetTest, CloseDeletesThePageWithoutThePageManager) {
    bool destroyed = false;
    // No delete follows, because close() hands the page to the main loop to be freed.
    auto* page = new Probe(nullptr, &destroyed);
    page->show();
    auto* child = new zel_test::TestWidget(page, "child");
    // A shared flag, still readable once the child itself is freed.
    const std::shared_ptr<bool> childAlive = child->aliveToken();
    lv_obj_t* obj = page->getObj();
    ASSERT_TRUE(lv_obj_is_valid(obj));
    static_cast<zel::IPage*>(page)->close();  // through the page interface, as its owner calls it
    EXPECT_FALSE(destroyed) << "freed by the main loop, not under the caller";
    EXPECT_TRUE(page->hasFlag(LV_OBJ_FLAG_HIDDEN));
    // Runs the pending deletion. From here on page and child dangle, so the checks below use only
    // the flag, the token and the saved object pointer, which lv_obj_is_valid() looks up among the
    // live objects.
    zel_test::pump();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(*childAlive) << "its widgets go with it";
    EXPECT_FALSE(lv_obj_is_valid(obj));
    EXPECT_TRUE(pages().events.empty()) << "the page manager is not asked";
}

}  // namespace
