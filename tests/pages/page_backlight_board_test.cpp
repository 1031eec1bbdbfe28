// test-labels: pages arm
// The backlight page on the board library, as the device build drives it
// (the desktop build chooses the board for these tests): the level confirmed
// reaches channel 0's duty cycle under the test's device root (behind the
// board tests' fake kernel) and is kept where the board's start-up reads it;
// a board that does not take it makes the page say so and keeps nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PageTestSupport.h"
#include "board/support/FakeKernel.h"
#include "io/board_pwm_internal.h"
#include "misc/BackLight.h"
#include "pages/PageBacklight.h"
#include "widgets/ZELSlider.h"
#include "zel_envstore.h"

using zel::misc::BackLight;
using zel_board_test::FakeKernel;

namespace {

const std::string kDuty = std::string(FakeKernel::kPwmChip) + "/pwm0/duty_cycle";

class BacklightOnTheBoard : public zel_test::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        board_ = std::make_unique<zel_test::ScopedHardwareTarget>(zel::misc::internal::HardwareTarget::Board);
        kernel_.install();
    }
    void TearDown() override {
        PageTest::TearDown();
        // The kept descriptors go with the kernel that opened them.
        zel_pwm_reset();
        kernel_.uninstall();
        board_.reset();
    }
    // The board's start-up: the controller's files, then the backlight set up.
    void startBoard() {
        kernel_.emulateSysfs();
        ASSERT_EQ(BackLight::setup(), 0);
    }
    std::string duty() const { return zel_test::readFile(folder().file(kDuty.substr(1))); }
    static std::string storedLevel() {
        char buf[32] = {0};
        return zel_env_read("backlight", buf, sizeof buf) == 0 ? buf : "(none)";
    }
    // Confirms the page with the brightness slider at `level`; the message shown.
    std::string confirm(PageBacklight* page, int level) {
        page->wMSlider1->setValue(level, false);
        click(page->wMButton2);
        const std::vector<std::string> shown = messages();
        answerTopDialog(true);
        return shown.size() == 1 ? shown[0] : "(" + std::to_string(shown.size()) + " messages)";
    }

    FakeKernel kernel_;
    std::unique_ptr<zel_test::ScopedHardwareTarget> board_;
};

TEST_F(BacklightOnTheBoard, TheConfirmedLevelReachesThePwmAndIsKeptForTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(startBoard());
    ASSERT_EQ(setEnvVar("backlight", "40"), 0);
    PageBacklight* page = open<PageBacklight>("$PageBacklight");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->wMSlider1->getValue(), 40) << "the board's stored level";

    zel::lvkit::dragSliderTo(pointer(), page->wMSlider1->getObj(), 90);
    zel_test::pump();
    EXPECT_EQ(duty(), std::to_string(page->wMSlider1->getValue())) << "the display follows the slider";
    EXPECT_EQ(storedLevel(), "40") << "a preview is not kept";

    EXPECT_EQ(confirm(page, 70), "背光设置成功");
    EXPECT_EQ(duty(), "70");
    EXPECT_EQ(storedLevel(), "70");
    EXPECT_EQ(platform().requests, std::vector<std::string>{}) << "nothing went to the simulator";
}

TEST_F(BacklightOnTheBoard, ALevelTheBoardDoesNotTakeShowsTheFailureAndIsNotKept) {
    struct Case {
        const char* what;
        bool boardStarted;
        bool dutyRefused;
    } cases[] = {
        {"no PWM controller under the root", false, false},
        {"the duty cycle refuses the write", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.boardStarted) {
            ASSERT_NO_FATAL_FAILURE(startBoard());
        } else {
            zel_test::StdoutCapture quiet;
            EXPECT_EQ(BackLight::setup(), -1);
        }
        ASSERT_EQ(setEnvVar("backlight", "40"), 0);
        PageBacklight* page = open<PageBacklight>("$PageBacklight");
        ASSERT_NE(page, nullptr);
        if (c.dutyRefused) kernel_.refuse(FakeKernel::Op::Write, kDuty, EACCES);
        EXPECT_EQ(confirm(page, 70), "设置失败");
        EXPECT_EQ(storedLevel(), "40");
        if (c.boardStarted) {
            EXPECT_EQ(duty(), "40") << "as the page found it";
        }
        click(page->wMButton1);
    }
}

}  // namespace
