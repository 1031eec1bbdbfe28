// test-labels: threads arm
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "support/TestSupport.h"
#include "util/DateUtil.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"

using namespace zel::util;
using zel::util::internal::ClockSource;

namespace {

using zel_test::ScopedTz;

// Takes the pin off after each test, also when an ASSERT leaves the body early. The pin holds for
// the whole process, so one left behind would freeze the time for the tests that follow.
class PinnedClock : public ::testing::Test {
protected:
    void TearDown() override { ClockSource::unpin(); }
};

// Nanoseconds per millisecond: the pin takes nanoseconds, the code under test answers in
// milliseconds.
constexpr int64_t kMs = 1000000;
// 2024-07-15 12:00:00.123 UTC and 2024-01-15 12:00:00.456 UTC.
constexpr int64_t kJulyMs = 1721044800000LL + 123;
constexpr int64_t kJanuaryMs = 1705320000000LL + 456;

}  // namespace

TEST_F(PinnedClock, TimestampsReadThePinnedClocks) {
    // The extra 999999 ns stop one short of the next millisecond, so rounding up would give
    // kJulyMs + 1. The second clock stands at 42 s + 7 ms, which is 42007 ms.
    ClockSource::pin(kJulyMs * kMs + 999999, 42 * 1000 * kMs + 7 * kMs);
    EXPECT_EQ(DateUtil::getMsTimeStamp2(), uint64_t(kJulyMs));
    EXPECT_EQ(DateUtil::getMsTimeStamp(), uint64_t(42007));
    ClockSource::unpin();
    EXPECT_GT(DateUtil::getMsTimeStamp2(), uint64_t(kJulyMs)) << "the real clock again";
    uint64_t a = DateUtil::getMsTimeStamp();
    EXPECT_GE(DateUtil::getMsTimeStamp(), a);
}

// A ticker's pass in between must not take the step a test gives the code it
// drives: the wall clock moves only with the pinning thread's readings.
TEST_F(PinnedClock, ASteppedWallClockMovesOnlyForThePinningThread) {
    const int64_t start = kJulyMs * kMs;
    // The third argument is the step in ns added after a reading by this thread. The first two
    // readings here return start and start + 1000 and leave the clock at start + 2000, where the
    // other thread then finds it.
    ClockSource::pin(start, 0, 1000);
    auto elsewhere = [] {
        int64_t seen[2] = {};
        std::thread reader([&seen] {
            seen[0] = ClockSource::wallNowNs();
            seen[1] = ClockSource::wallNowNs();
        });
        reader.join();
        EXPECT_EQ(seen[0], seen[1]) << "another thread's reading moved the clock";
        return seen[0];
    };
    EXPECT_EQ(elsewhere(), start);
    EXPECT_EQ(ClockSource::wallNowNs(), start);
    EXPECT_EQ(ClockSource::wallNowNs(), start + 1000);
    EXPECT_EQ(elsewhere(), start + 2000);
    EXPECT_EQ(ClockSource::wallNowNs(), start + 2000);
}

TEST_F(PinnedClock, CurrentTimerIsLocalTimeTakenAsStandardTime) {
    struct Case {
        const char* tz;
        int64_t wallMs;
        // Milliseconds the result runs ahead of the real epoch time. Noon UTC in July is 14:00 in
        // Berlin; taken as standard time (UTC+1) that is 13:00 UTC, so 3600000.
        int64_t ahead;
    } cases[] = {
        {"UTC", kJulyMs, 0},
        {"Asia/Shanghai", kJulyMs, 0},
        {"Europe/Berlin", kJulyMs, 3600000},  // summer time: the daylight flag is cleared
        {"Europe/Berlin", kJanuaryMs, 0},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        ClockSource::pin(c.wallMs * kMs, 0);
        EXPECT_EQ(Util::getCurrentTimerMS(nullptr), c.wallMs + c.ahead) << c.tz << " " << c.wallMs;
    }
}

TEST_F(PinnedClock, CurrentTimerWritesItsTextOnlyIntoAGivenBuffer) {
    ScopedTz tz("UTC");
    ClockSource::pin(kJulyMs * kMs, 0);
    char text[32];
    // With no zero byte left in the buffer, a missing terminator would show in the comparison.
    std::memset(text, 'x', sizeof text);
    long long v = Util::getCurrentTimerMS(text);
    EXPECT_EQ(v, kJulyMs);
    EXPECT_STREQ(text, std::to_string(kJulyMs).c_str());
    EXPECT_EQ(Util::getCurrentTimerMS(nullptr), v);
}

TEST(SleepTest, NothingForZeroOrLessAndTheFullTimeDespiteSignals) {
    Util::sleepfor(0);
    Util::sleepfor(-5);

    // A handler without SA_RESTART interrupts the sleep; sleepfor goes on
    // with the remaining time.
    struct sigaction sa {};
    // Does nothing but must be installed: the default action of SIGUSR1 ends the process.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    std::atomic<bool> done{false};
    pthread_t sleeper = pthread_self();
    std::thread kicker([&] {
        while (!done.load()) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto start = std::chrono::steady_clock::now();
    Util::sleepfor(80);
    auto slept = std::chrono::steady_clock::now() - start;
    // The kicker is stopped and joined before the old handler returns, since a late signal would
    // then meet the old action.
    done = true;
    kicker.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(80));
}
