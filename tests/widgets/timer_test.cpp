// test-labels: threads
// The page timer on the real "varop" ticker, driven through the pinned clock
// (support/TickerClock.h).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "support/TestSupport.h"
#include "support/TickerClock.h"
#include "widgets/ZELTimer.h"

using zel::LvEvent;
using zel::ZELTimer;

namespace {

// 2024-01-01 00:00:00 UTC.
constexpr int64_t kBase = 1704067200000LL;

// Receives the timer's handler calls.
class Rx : public zel::ZelObject {
public:
    void a(uint16_t code, LvEvent ev) { record("a", code, ev); }
    void b(uint16_t code, LvEvent ev) { record("b", code, ev); }
    // The firing time is read through userData during the call and kept by value in times, with -1
    // standing for a null pointer. The copies in events keep only the raw pointer, so tests
    // compare times instead.
    void record(const char* who, uint16_t code, const LvEvent& ev) {
        names.push_back(who);
        codes.push_back(code);
        times.push_back(ev.userData ? *static_cast<int64_t*>(ev.userData) : -1);
        threads.push_back(std::this_thread::get_id());
        events.push_back(ev);
    }
    size_t count() const { return names.size(); }
    std::vector<std::string> names;
    std::vector<uint16_t> codes;
    std::vector<int64_t> times;
    std::vector<std::thread::id> threads;
    std::vector<LvEvent> events;
};

// The downcast to the handler type is valid only if the receiver registered with it really is an
// Rx.
zel::LvEventHandler H(void (Rx::*fn)(uint16_t, LvEvent)) { return static_cast<zel::LvEventHandler>(fn); }

class TimerTest : public ::testing::Test {
protected:
    // The test body's locals, its Rx and timers, are already destroyed here, so a call still
    // queued for them must not reach them when the loop runs.
    void TearDown() override { zel::ZelLooper::currentLooper()->exec(0); }
    void armProbe() { clock_.arm(); }
    // Tests check the recorded calls right after this returns, so firings due at ms must have been
    // delivered by then.
    void at(int64_t ms) { clock_.at(ms); }
    static void pinAt(int64_t ms) { zel_test::TickerClock::pin(ms); }

    zel_test::TickerClock clock_{kBase};
};

}  // namespace

// The period of 50 is raised to 100, which the checks at 99 and 100 ms confirm from the firing
// side. A timer without a schedule refuses both start and resume; its handler would record "b", so
// the expected names also prove it stayed silent.
TEST_F(TimerTest, PeriodHasAFloorAndANeverSetTimerDoesNotStart) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    ZELTimer never(nullptr, nullptr, "never", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    never.onEventHandler(31, &rx, H(&Rx::b));
    armProbe();
    EXPECT_EQ(t.set(50, 0, "")->getPeriod(), 100);
    EXPECT_TRUE(t.start());
    EXPECT_TRUE(t.start());  // already running: unchanged
    EXPECT_FALSE(never.start());
    EXPECT_FALSE(never.resume());
    EXPECT_FALSE(never.status());
    at(kBase + 99);
    EXPECT_EQ(rx.count(), 0u);
    at(kBase + 100);
    // The jump from 100 to 5000 ms spans 49 periods but gives one firing, stamped 5000: missed
    // periods are not made up.
    at(kBase + 5000);
    EXPECT_EQ(rx.names, (std::vector<std::string>{"a", "a"}));
    EXPECT_EQ(rx.codes, (std::vector<uint16_t>{31, 31}));
    EXPECT_EQ(rx.times, (std::vector<int64_t>{kBase + 100, kBase + 5000}));
}

TEST_F(TimerTest, ARepeatCountFiresThatOftenThenStaysRunningUntilStopped) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t.set(1000, 3, "");
    EXPECT_FALSE(t.status()) << "set leaves it stopped";
    ASSERT_TRUE(t.start());
    at(kBase + 999);
    EXPECT_EQ(rx.count(), 0u);
    // The fourth step is one past the repeat count and must add nothing, although status still
    // reports running.
    for (int k = 1; k <= 4; ++k) at(kBase + 1000 * k);
    EXPECT_EQ(rx.times, (std::vector<int64_t>{kBase + 1000, kBase + 2000, kBase + 3000}));
    EXPECT_TRUE(t.status());
    EXPECT_TRUE(t.stop());
    EXPECT_FALSE(t.stop());
    EXPECT_FALSE(t.resume()) << "a stopped timer needs start";
    ASSERT_TRUE(t.start());
    // The restart at 4000 renews the count of 3: firings at 5000, 6000 and 7000 bring the total to
    // 6, and the steps at 8000 and 9000 add none.
    for (int k = 5; k <= 9; ++k) at(kBase + 1000 * k);
    EXPECT_EQ(rx.count(), 6u);
    EXPECT_EQ(rx.times.back(), kBase + 7000);
}

// The pause comes 300 ms into a period. Resuming at 6300 starts a full new period, so the next
// firing is at 7300, not at 7000 as it would be if the remaining 700 ms were kept.
TEST_F(TimerTest, PauseKeepsTheTimerResumeRestartsThePeriod) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t.set(1000, 0, "")->start();
    at(kBase + 1000);
    at(kBase + 1300);
    EXPECT_TRUE(t.pause());
    EXPECT_FALSE(t.pause());
    at(kBase + 6300);
    EXPECT_EQ(rx.count(), 1u);
    EXPECT_TRUE(t.resume());
    EXPECT_FALSE(t.resume());
    at(kBase + 7299);
    EXPECT_EQ(rx.count(), 1u);
    at(kBase + 7300);
    EXPECT_EQ(rx.times, (std::vector<int64_t>{kBase + 1000, kBase + 7300}));
}

TEST_F(TimerTest, AClockSetBackFiresAtTheNextTickAndContinuesFromThere) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t.set(1000, 0, "")->start();
    at(kBase + 1000);
    // One hour back. Waiting for the old due time would silence the timer for that hour; instead
    // it fires at the first tick after the change and counts its next 1000 ms from there.
    const int64_t back = kBase + 1000 - 3600000;
    at(back);
    at(back + 999);
    at(back + 1000);
    EXPECT_EQ(rx.times, (std::vector<int64_t>{kBase + 1000, back, back + 1000}));
}

TEST_F(TimerTest, CronFiresOncePerMatchingSecond) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t.set(0, 0, "5 * * * * *")->start();
    // Checks at most every 700 ms; three of them fall in each second 5.
    const int64_t steps[] = {4500, 5200, 5600 /* too soon */, 5900, 6600, 40000, 64600, 65300, 66000, 66700};
    // kBase lies on a full minute, so 5200 and 65300 both fall in second 5. The check at 5900 is
    // 700 ms after the one at 5200 but in the same second, so it must not fire again.
    for (int64_t s : steps) at(kBase + s);
    EXPECT_EQ(rx.times, (std::vector<int64_t>{kBase + 5200, kBase + 65300}));
}

TEST_F(TimerTest, AnEverySecondExpressionFiresOnEverySecondCheck) {
    Rx every, twice;
    ZELTimer t(nullptr, nullptr, "t", false);
    ZELTimer limited(nullptr, nullptr, "limited", false);
    t.onEventHandler(31, &every, H(&Rx::a));
    limited.onEventHandler(31, &twice, H(&Rx::a));
    armProbe();
    t.set(0, 0, "* * * * * *")->start();
    limited.set(0, 2, "* * * * * *")->start();
    // The checks fall at 700, 1400, 2100 and so on. The one at 1400 is in a new second yet does
    // not fire, because it directly follows a check that did; the next firing is at 2100.
    for (int k = 1; k <= 6; ++k) at(kBase + 700 * k);
    EXPECT_EQ(every.times, (std::vector<int64_t>{kBase + 700, kBase + 2100, kBase + 3500}));
    EXPECT_EQ(twice.times, (std::vector<int64_t>{kBase + 700, kBase + 2100}));
    EXPECT_TRUE(limited.status());
    EXPECT_TRUE(limited.stop());
    // Stop and start renew the used-up count of 2, so the next check, at 4900, fires again.
    ASSERT_TRUE(limited.start());
    at(kBase + 4900);
    EXPECT_EQ(twice.times.back(), kBase + 4900);
}

TEST_F(TimerTest, OnlyCode31RegistersAndALaterHandlerReplacesTheFirst) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    armProbe();
    t.set(100, 0, "")->start();
    // Registering under a code other than 31 is ignored, so the firing at 100 ms reaches nobody.
    t.onEventHandler(7, &rx, H(&Rx::a));
    at(kBase + 100);  // fires with no handler
    EXPECT_EQ(rx.count(), 0u);
    t.onEventHandler(31, &rx, H(&Rx::a));
    t.onEventHandler(31, &rx, H(&Rx::b));
    at(kBase + 200);
    ASSERT_EQ(rx.names, std::vector<std::string>{"b"});
    // Apart from the code and the time behind userData, the event is blank, so a handler cannot
    // learn from target which timer fired.
    const LvEvent& ev = rx.events[0];
    EXPECT_EQ(ev.target, nullptr);
    EXPECT_EQ(ev.currentTarget, nullptr);
    EXPECT_EQ(ev.code, 31);
    EXPECT_EQ(ev.param, nullptr);
    EXPECT_EQ(ev.flags, 0);
    EXPECT_EQ(rx.times[0], kBase + 200);
    EXPECT_EQ(t.type(), 102);
    EXPECT_EQ(t.event(), 102);
}

TEST_F(TimerTest, ABackgroundTimerStillCallsItsHandlerOnTheConstructingThread) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", true);
    EXPECT_TRUE(t.isBackground());
    // The timer's own looper differs from this thread's, yet the handler call must still arrive
    // here.
    EXPECT_NE(t.eventLooper(), zel::ZelLooper::currentLooper());
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t.set(100, 0, "")->start();
    at(kBase + 100);
    ASSERT_EQ(rx.count(), 1u);
    EXPECT_EQ(rx.threads[0], std::this_thread::get_id());
}

TEST_F(TimerTest, NothingReachesADestroyedTimer) {
    Rx rx;
    auto t = std::make_unique<ZELTimer>(nullptr, nullptr, "t", false);
    t->onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    t->set(100, 0, "")->start();
    // A firing queued for the handler, not yet delivered.
    ASSERT_TRUE(clock_.passAt(kBase + 100, false));
    // Without a queued firing the test would pass for the wrong reason, since the case of interest
    // is a call already waiting when the timer is destroyed.
    EXPECT_GT(zel::ZelLooper::currentLooper()->pending(), 0u);
    t.reset();
    at(kBase + 200);
    at(kBase + 300);
    EXPECT_EQ(rx.count(), 0u);
}

TEST_F(TimerTest, SettersRaceTheTickerSafely) {
    Rx rx;
    ZELTimer t(nullptr, nullptr, "t", false);
    t.onEventHandler(31, &rx, H(&Rx::a));
    armProbe();
    // Even rounds set a cron expression and odd ones a period of 100 to 102 ms, with repeat counts
    // 0 to 3. The moduli mix the state changes: round 0 pauses, resumes and stops, while round 35
    // only pauses and resumes.
    for (int i = 0; i < 3000; ++i) {
        pinAt(kBase + 37 * i);
        t.set(100 + i % 3, i % 4, i % 2 ? "" : "* * * * * *");
        t.start();
        if (i % 5 == 0) t.pause();
        if (i % 7 == 0) t.resume();
        if (i % 11 == 0) t.stop();
        (void)t.status();
        (void)t.getPeriod();
        // Queued handler calls run on this thread now and then, between setter calls.
        if (i % 100 == 0) zel::ZelLooper::currentLooper()->exec(0);
    }
    // The last pinned time was 37 * 2999 = 110963 ms, so 112000 still moves the clock forward. How
    // many firings occur depends on thread timing, so only their code is checked.
    at(kBase + 3000 * 37 + 1000);
    for (uint16_t c : rx.codes) EXPECT_EQ(c, 31);
}
