// test-labels: threads arm
// PWM channels, the backlight and the beeper on the fake kernel's sysfs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "board/support/BoardTest.h"
#include "io/board_pwm_internal.h"
#include "zel_board_pwm.h"
#include "zel_envstore.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::FakeKernel;
using zel_board_test::VirtualClock;

// Runs the PWM, backlight and beeper calls against an emulated sysfs and compares return codes,
// printed messages and the exact text written to each file. The backlight tests look at pwm0 and
// the beeper tests at pwm1. Beeps finish on a thread of their own, so a test waits for
// zel_beep_busy() to reach 0 before it compares a finished trace. To look at a beep halfway
// through, a test holds the virtual clock's sleeps, makes its checks, then lets the sleeps advance
// so that the thread can end.
const std::string kChip = FakeKernel::kPwmChip;

// ch(2, "period") gives kChip + "/pwm2/period". The same unrooted path serves the file helpers,
// the trace queries and the injected refusals.
std::string ch(int n, const char* file) { return kChip + "/pwm" + std::to_string(n) + "/" + file; }

// Keeps only the text of each write, in trace order, so one vector comparison checks number, order
// and content together. An empty result means that nothing was written.
std::vector<std::string> datas(const std::vector<FakeKernel::Write>& ws) {
    std::vector<std::string> out;
    for (const auto& w : ws) out.push_back(w.data);
    return out;
}

class Pwm : public BoardTest {
protected:
    // The environment store's path outlives a single test, so the old one is saved before the
    // store is pointed at a file under the test's own root.
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
        char old[512];
        zel_env_get_path(old, sizeof old);
        oldEnv_ = old;
        zel_env_set_path(full("/env.json").c_str());
    }
    // The wait comes first because a running beep thread still uses the fake kernel and clock. It
    // is an EXPECT, not an ASSERT, so the old store path and the base fixture are restored even
    // when the wait times out.
    void TearDown() override {
        EXPECT_TRUE(zel_test::waitFor([] { return zel_beep_busy() == 0; })) << "a beep thread still runs";
        zel_env_set_path(oldEnv_.c_str());
        BoardTest::TearDown();
    }
    std::string oldEnv_;
};

TEST_F(Pwm, GenericChannelsWriteReadAndExportOnFirstUse) {
    struct Case {
        const char* file;
        // One signature for every row. The enable setter takes a uint8_t, so its row narrows the
        // value in a lambda, which loses nothing for the 10 to 13 used here.
        int (*set)(uint8_t, int32_t);
        int (*get)(uint8_t);
    } cases[] = {
        {"period", zel_pwm_period_set, zel_pwm_period_get},
        {"duty_cycle", zel_pwm_duty_set, zel_pwm_duty_get},
        {"enable", [](uint8_t c, int32_t v) { return zel_pwm_enable_set(c, static_cast<uint8_t>(v)); },
         zel_pwm_enable_get},
    };
    for (int channel = 0; channel < 4; channel++)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " of pwm" + std::to_string(channel));
            // Each channel gets its own value, 12 for channel 2 for example, so a write that
            // reached the wrong channel would show up. No export call comes before it: the first
            // setter has to export the channel itself.
            const int value = 10 + channel;
            EXPECT_EQ(c.set(static_cast<uint8_t>(channel), value), 1);
            EXPECT_EQ(get(ch(channel, c.file)), std::to_string(value)) << "decimal text without a newline";
            EXPECT_EQ(c.get(static_cast<uint8_t>(channel)), value);
            // Clearing here leaves only the calls for channel 4, the first number out of range, in
            // the trace that opens() reports.
            kernel().clearTrace();
            EXPECT_EQ(c.set(4, value), -1);
            EXPECT_EQ(c.get(4), -1);
            EXPECT_TRUE(kernel().opens().empty()) << "channel 4 touches no file";
        }
}

TEST_F(Pwm, ReadingAChannelNotExportedExportsItFirst) {
    EXPECT_EQ(zel_pwm_period_get(2), 0);
    EXPECT_TRUE(exists(kChip + "/pwm2/period"));
    ASSERT_FALSE(kernel().writesTo(kChip + "/export").empty());
    EXPECT_EQ(kernel().writesTo(kChip + "/export")[0].data, "2");
    // The number is followed by a newline here, unlike the text the setters write, and the getter
    // must accept both forms.
    put(ch(2, "period"), "123456\n");
    EXPECT_EQ(zel_pwm_period_get(2), 123456);
    // Unexport removes the channel's directory, which is why the export after it succeeds and the
    // one after that, on a channel now present, is refused.
    EXPECT_EQ(zel_pwm_unexport(2), 1);
    EXPECT_FALSE(exists(kChip + "/pwm2"));
    EXPECT_EQ(zel_pwm_export(2), 1);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(zel_pwm_export(2), -1) << "the kernel refuses a second export";
        EXPECT_EQ(out.take(), "set pwm2 fail\n");
    }
}

TEST_F(Pwm, Polarity) {
    // A flag other than 1 also selects "inversed", and the getter reports it as 1, not as the 7
    // passed in.
    EXPECT_EQ(zel_pwm_polarity_set(1, 7), 1);
    EXPECT_EQ(get(ch(1, "polarity")), "inversed");
    EXPECT_EQ(zel_pwm_polarity_get(1), 1);
    EXPECT_EQ(zel_pwm_polarity_set(1, 0), 1);
    EXPECT_EQ(get(ch(1, "polarity")), "normal");
    // The getter matches the whole word with or without a final newline. "norma" shows that a mere
    // prefix is not enough, and an empty file gives -1 instead of a default.
    for (auto [text, want] : std::vector<std::pair<std::string, int>>{
             {"normal\n", 0}, {"inversed\n", 1}, {"other", -1}, {"norma", -1}, {"", -1}}) {
        put(ch(1, "polarity"), text);
        EXPECT_EQ(zel_pwm_polarity_get(1), want) << text;
    }
}

TEST_F(Pwm, FailuresPrintTheirMessage) {
    // Exporting channel 3 first makes the refusals hit its own files. The last row uses channel 1,
    // which is not exported, so the duty setter already fails at the export step and prints that
    // message alone.
    ASSERT_EQ(zel_pwm_export(3), 1);
    struct Case {
        FakeKernel::Op op;
        std::string path;
        std::function<int()> call;
        std::string printed;
    } cases[] = {
        {FakeKernel::Op::Open, ch(3, "period"), [] { return zel_pwm_period_set(3, 1); }, "open pwm3 period fail\n"},
        {FakeKernel::Op::Write, ch(3, "period"), [] { return zel_pwm_period_set(3, 1); }, "change pwm3 period fail\n"},
        {FakeKernel::Op::Read, ch(3, "period"), [] { return zel_pwm_period_get(3); }, "get pwm3 period fail\n"},
        {FakeKernel::Op::Write, ch(3, "duty_cycle"), [] { return zel_pwm_duty_set(3, 1); },
         "change pwm3 duty_cycle fail\n"},
        {FakeKernel::Op::Read, ch(3, "enable"), [] { return zel_pwm_enable_get(3); }, "get pwm3 enable fail\n"},
        {FakeKernel::Op::Open, ch(3, "polarity"), [] { return zel_pwm_polarity_get(3); }, "open pwm3 polarity fail\n"},
        {FakeKernel::Op::Open, kChip + "/export", [] { return zel_pwm_export(0); }, "open pwm export fail\n"},
        {FakeKernel::Op::Open, kChip + "/unexport", [] { return zel_pwm_unexport(3); }, "open pwm unexport fail\n"},
        {FakeKernel::Op::Write, kChip + "/unexport", [] { return zel_pwm_unexport(3); }, "set pwm3 unexport fail\n"},
        {FakeKernel::Op::Open, kChip + "/export", [] { return zel_pwm_duty_set(1, 5); }, "open pwm export fail\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        // Each refusal is armed for one operation and used up by its own row. The second row
        // depends on this: its open must succeed again for the write to be reached.
        kernel().refuse(c.op, c.path, EIO, 1);
        zel_test::StdoutCapture out;
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(out.take(), c.printed);
    }
}

TEST_F(Pwm, BacklightSetupLevelsAndClose) {
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(setBackLight(40), -1) << "before set-up: nothing";
    }
    EXPECT_TRUE(kernel().writes().empty());
    ASSERT_EQ(backlight_setup(), 0);
    EXPECT_EQ(datas(kernel().writesTo(kChip + "/export")), std::vector<std::string>{"0"});
    EXPECT_EQ(datas(kernel().writesTo(ch(0, "period"))), std::vector<std::string>{"100000"});
    EXPECT_EQ(datas(kernel().writesTo(ch(0, "enable"))), std::vector<std::string>{"1"});
    EXPECT_TRUE(kernel().writesTo(ch(0, "duty_cycle")).empty()) << "no level until getBackLight";

    // A level above 100 is limited, so 150 is written as "100", while 40 goes through unchanged.
    EXPECT_EQ(setBackLight(150), 0);
    EXPECT_EQ(setBackLight(40), 0);
    EXPECT_EQ(datas(kernel().writesTo(ch(0, "duty_cycle"))), (std::vector<std::string>{"100", "40"}));
    kernel().refuse(FakeKernel::Op::Write, ch(0, "duty_cycle"), EIO, 1);
    EXPECT_EQ(setBackLight(60), -1) << "a refused write is no success";
    ASSERT_EQ(backlight_setup(), 0) << "a second set-up closes the first";
    // The single "0" comes from the second set-up, which releases pwm0 before exporting it again.
    // The first set-up had nothing to release.
    EXPECT_EQ(datas(kernel().writesTo(kChip + "/unexport")), std::vector<std::string>{"0"});

    ASSERT_EQ(backlight_close(), 0);
    EXPECT_FALSE(exists(kChip + "/pwm0"));
    // The close writes to sysfs as well, so the trace is emptied to leave only what setBackLight
    // might add.
    kernel().clearTrace();
    EXPECT_EQ(setBackLight(40), -1);
    EXPECT_TRUE(kernel().writes().empty()) << "after close";
}

// getBackLight reads the stored level, writes it to pwm0 and returns it. A missing, non-numeric or
// overlong value falls back to 50, which is also stored. "75%" counts as 75 by its leading digits
// and keeps its stored text, and "0" is a real level, not a missing one.
TEST_F(Pwm, StoredBacklightLevel) {
    struct Case {
        const char* stored;  // null: no key
        int applied;
        const char* storedAfter;
    } cases[] = {
        {nullptr, 50, "50"}, {"80", 80, "80"}, {"0", 0, "0"}, {"abc", 50, "50"}, {"75%", 75, "75%"},
        {"123456789012345678", 50, "50"},  // does not fit in 16 bytes
    };
    ASSERT_EQ(backlight_setup(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // Without this, the "50" or other value left by one row would be read by the next. The
        // result is ignored because the file need not exist yet.
        std::remove(full("/env.json").c_str());
        if (c.stored) {
            ASSERT_EQ(setEnvVar("backlight", c.stored), 0);
        }
        kernel().clearTrace();
        EXPECT_EQ(getBackLight(), c.applied);
        EXPECT_EQ(datas(kernel().writesTo(ch(0, "duty_cycle"))), std::vector<std::string>{std::to_string(c.applied)});
        // Larger than the 18 digits of the last row, so an overlong value left in the store would
        // be read back whole and fail the comparison.
        char buf[32];
        ASSERT_EQ(zel_env_read("backlight", buf, sizeof buf), 0);
        EXPECT_STREQ(buf, c.storedAfter);
    }
}

// Uses the Pwm fixture because Beeper already runs beep_setup() in its own SetUp.
TEST_F(Pwm, BeepsBeforeSetUpAreRefused) {
    EXPECT_EQ(set_beepsound(100), -1);
    EXPECT_EQ(set_beep(200, 400), -1);
    EXPECT_EQ(zel_beep_busy(), 0);
    EXPECT_TRUE(kernel().writes().empty());
}

// backlight_disable() exports pwm0 itself. While the backlight holds the channel, that export is
// refused and the call fails. Once closed, it can take the channel, write a zero duty cycle and
// release it.
TEST_F(Pwm, BacklightDisable) {
    ASSERT_EQ(backlight_setup(), 0);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(backlight_disable(), -1);
        EXPECT_EQ(out.take(), "write pwm0 export error\n");
    }
    ASSERT_EQ(backlight_close(), 0);
    kernel().clearTrace();
    EXPECT_EQ(backlight_disable(), 0);
    EXPECT_EQ(datas(kernel().writesTo(ch(0, "duty_cycle"))), std::vector<std::string>{"0"});
    EXPECT_EQ(datas(kernel().writesTo(ch(0, "period"))), std::vector<std::string>{"100000"});
    EXPECT_FALSE(exists(kChip + "/pwm0")) << "released again";
}

// Starts each test with a beeper that is set up and idle, on a clock whose sleeps return at once
// and are recorded.
class Beeper : public Pwm {
protected:
    void SetUp() override {
        Pwm::SetUp();
        useVirtualClock(VirtualClock::Sleeps::Advance);
        ASSERT_EQ(beep_setup(), 0);
        // Drops the writes and sleeps of the set-up, so the tests compare only what their own
        // requests cause.
        kernel().clearTrace();
        clock().clearSleeps();
    }
    std::vector<std::string> enableWrites() { return datas(kernel().writesTo(ch(1, "enable"))); }
    // A failed ASSERT in a helper leaves only the helper, so the calling test still goes on to its
    // comparisons.
    void waitIdle() { ASSERT_TRUE(zel_test::waitFor([] { return zel_beep_busy() == 0; })); }
};

TEST_F(Beeper, SetUpWritesTheChannelSilent) {
    // The fixture has already set the beeper up. Closing it first shows a set-up that finds
    // channel 1 free and so needs no unexport.
    ASSERT_EQ(beep_close(), 0);
    kernel().clearTrace();
    ASSERT_EQ(beep_setup(), 0);
    EXPECT_EQ(datas(kernel().writesTo(kChip + "/export")), std::vector<std::string>{"1"});
    EXPECT_EQ(datas(kernel().writesTo(ch(1, "period"))), std::vector<std::string>{"3050"});
    EXPECT_EQ(datas(kernel().writesTo(ch(1, "duty_cycle"))), std::vector<std::string>{"50"});
    EXPECT_EQ(enableWrites(), std::vector<std::string>{"0"});
    kernel().clearTrace();
    ASSERT_EQ(beep_setup(), 0) << "twice: channel 1 is unexported first";
    const auto ws = kernel().writes();
    ASSERT_GE(ws.size(), 2u);
    EXPECT_EQ(ws[0].path, kChip + "/unexport");
    EXPECT_EQ(ws[0].data, "1");
    EXPECT_EQ(ws[1].path, kChip + "/export");
}

// The duration is counted down in whole 50 ms steps, so a remainder costs a full step: 120 leaves
// 70, then 20, then ends after a third sleep, 150 ms in all. 99 and 5001 lie just outside the
// accepted range and cause neither a write nor a sleep.
TEST_F(Beeper, SingleBeepsCountDownIn50MsSteps) {
    struct Case {
        int ms;
        std::vector<uint64_t> sleeps;
    } cases[] = {{99, {}}, {5001, {}}, {100, {50000, 50000}}, {120, {50000, 50000, 50000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        kernel().clearTrace();
        clock().clearSleeps();
        // The expected result follows from the table: a row without sleeps is a refused request.
        EXPECT_EQ(set_beepsound(c.ms), c.sleeps.empty() ? -1 : 0);
        waitIdle();
        EXPECT_EQ(clock().sleeps(), c.sleeps);
        const std::vector<std::string> want =
            c.sleeps.empty() ? std::vector<std::string>{} : std::vector<std::string>{"1", "0"};
        EXPECT_EQ(enableWrites(), want);
    }
}

// Only whole cycles are played: 1000 / 300 gives 3 on/off pairs, and the last 100 ms are dropped.
// The refused rows have 0 pairs, so both expected lists are empty.
TEST_F(Beeper, PatternsRunWholeCyclesAndEndSilent) {
    struct Case {
        int cycle, total, result;
        size_t pairs;
    } cases[] = {{200, 1000, 0, 5}, {300, 1000, 0, 3}, {100, 99, -1, 0}, {99, 1000, -1, 0}, {5001, 6000, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycle) + "/" + std::to_string(c.total));
        kernel().clearTrace();
        clock().clearSleeps();
        EXPECT_EQ(set_beep(c.cycle, c.total), c.result);
        waitIdle();
        std::vector<std::string> want;
        for (size_t i = 0; i < c.pairs; i++) {
            want.push_back("1");
            want.push_back("0");
        }
        EXPECT_EQ(enableWrites(), want);
        // Each cycle sleeps twice, half on and half off. Half a cycle in microseconds is the
        // milliseconds times 500, so 200 gives 100000.
        EXPECT_EQ(clock().sleeps(), std::vector<uint64_t>(2 * c.pairs, static_cast<uint64_t>(c.cycle) * 500));
    }
}

TEST_F(Beeper, RequestsWhileSoundingAreDropped) {
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    set_beepsound(200);
    // Waits until the beep thread is parked in its first sleep, so the requests below surely meet
    // a sounding beeper.
    ASSERT_TRUE(clock().waitHeld(1));
    EXPECT_EQ(set_beep(200, 1000), 0) << "dropped, answered 0";
    EXPECT_EQ(set_beepsound(300), -1) << "dropped";
    EXPECT_EQ(enableWrites(), std::vector<std::string>{"1"});
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    waitIdle();
    EXPECT_EQ(enableWrites(), (std::vector<std::string>{"1", "0"}));
}

TEST_F(Beeper, ABeepThreadThatCannotStartLeavesTheBeeperIdle) {
    // Makes the next thread start fail. The beeper is switched on before the thread starts, so the
    // failing call has to write the "0" itself and clear the busy state.
    zel_beep_fail_thread_starts(1);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(set_beepsound(100), -1);
        EXPECT_NE(out.take().find("beep thread not started"), std::string::npos);
    }
    EXPECT_EQ(zel_beep_busy(), 0);
    EXPECT_EQ(enableWrites(), (std::vector<std::string>{"1", "0"})) << "switched off again";
    zel_beep_fail_thread_starts(1);
    {
        zel_test::StdoutCapture out;
        EXPECT_EQ(set_beep(200, 400), -1) << "a pattern that did not start is no success";
    }
    kernel().clearTrace();
    set_beepsound(100);
    waitIdle();
    EXPECT_EQ(enableWrites(), (std::vector<std::string>{"1", "0"})) << "the next request sounds";
}

TEST_F(Beeper, TwoThreadsRequestingAtOnceStartOneBeep) {
    // With sleeps held, the first beep cannot end before the second request arrives. Otherwise two
    // beeps in a row would be a valid outcome and the test would depend on timing.
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    // Both threads spin on this flag so that their requests come as close together as possible.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; i++)
        threads.emplace_back([&go] {
            while (!go.load()) std::this_thread::yield();
            set_beepsound(100);
        });
    go.store(true);
    for (auto& t : threads) t.join();
    ASSERT_TRUE(clock().waitHeld(1));
    EXPECT_EQ(enableWrites(), std::vector<std::string>{"1"});
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    waitIdle();
    EXPECT_EQ(enableWrites(), (std::vector<std::string>{"1", "0"}));
}

TEST_F(Beeper, CloseDuringAPatternStopsEveryWrite) {
    clock().setSleeps(VirtualClock::Sleeps::Hold);
    ASSERT_EQ(set_beep(200, 1000), 0);
    ASSERT_TRUE(clock().waitHeld(1));
    ASSERT_EQ(beep_close(), 0);
    // The pattern thread is still parked in its first sleep here. When released it must notice the
    // close and end without another write, so the count may not grow.
    const size_t atClose = kernel().writes().size();
    clock().setSleeps(VirtualClock::Sleeps::Advance);
    waitIdle();
    const auto ws = kernel().writes();
    ASSERT_EQ(ws.size(), atClose) << "nothing after the close";
    EXPECT_EQ(ws.back().path, kChip + "/unexport");

    // The beeper is already closed, yet another close still tries the unexport and has to report
    // its failure.
    kernel().refuse(FakeKernel::Op::Write, kChip + "/unexport", EIO, 1);
    zel_test::StdoutCapture out;
    EXPECT_EQ(beep_close(), -1) << "a refused unexport is no success";
    EXPECT_EQ(out.take(), "close pwm1 error\n");
}

}  // namespace
