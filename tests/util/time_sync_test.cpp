// test-labels: threads
// The time-synchronisation schedule, driven with synthetic ticks; the
// attempts run on real worker threads against a time source the test holds
// until it lets them finish, so "an attempt is running" is a state the test
// controls rather than a race.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <sys/stat.h>

#include "base/AppTestSupport.h"
#include "base/GlobalStatic.h"
#include "base/internal/Wiring.h"
#include "support/TestSupport.h"
#include "util/SyncRTCTimeFromNTP.h"
#include "util/internal/DevicePath.h"
#include "util/internal/ClockSource.h"
#include "util/internal/TimeSyncHook.h"

using zel::GlobalStatic;
using zel::util::SyncRTCTimeFromNTP;
using zel::util::internal::ClockSource;
using zel::util::internal::installTimeSyncFn;

namespace {

// 2023-03-15 00:30:00 UTC, in ms.
constexpr uint64_t kT0 = 1678840200000ULL;

void pinClockMs(uint64_t ms) { ClockSource::pin(static_cast<int64_t>(ms) * 1000000LL, 0); }

// A time source that holds every attempt until the test releases it.
class HeldSource {
public:
    static void reset(bool result) {
        std::lock_guard<std::mutex> lk(mtx_);
        calls_ = released_ = 0;
        open_ = false;
        result_ = result;
    }
    static bool sync() {
        std::unique_lock<std::mutex> lk(mtx_);
        const int me = ++calls_;
        cv_.wait(lk, [me] { return open_ || released_ >= me; });
        return result_;
    }
    static void releaseOne() {
        std::lock_guard<std::mutex> lk(mtx_);
        ++released_;
        cv_.notify_all();
    }
    static void openAll() {
        std::lock_guard<std::mutex> lk(mtx_);
        open_ = true;
        cv_.notify_all();
    }
    static int calls() {
        std::lock_guard<std::mutex> lk(mtx_);
        return calls_;
    }

private:
    static std::mutex mtx_;
    static std::condition_variable cv_;
    static int calls_, released_;
    static bool open_, result_;
};
std::mutex HeldSource::mtx_;
std::condition_variable HeldSource::cv_;
int HeldSource::calls_ = 0;
int HeldSource::released_ = 0;
bool HeldSource::open_ = false;
bool HeldSource::result_ = false;

void setFlags(uint8_t autoOn, uint8_t flag) {
    GlobalStatic::rtc_sync_state = autoOn;
    GlobalStatic::rtc_sync_flag = flag;
}

class TimeSync : public ::testing::Test {
protected:
    void SetUp() override {
        HeldSource::reset(false);
        installTimeSyncFn(&HeldSource::sync);
        pinClockMs(kT0);
        setFlags(0, 0);
    }
    void TearDown() override {
        HeldSource::openAll();
        sched_.reset();
        installTimeSyncFn(nullptr);
        ClockSource::unpin();
        setFlags(0, 0);
    }

    // Constructed at kT0, ticked only by the test, without an application.
    SyncRTCTimeFromNTP& make() {
        sched_.reset(new SyncRTCTimeFromNTP(nullptr, +[]() -> zel::HmiAppBase* { return nullptr; }));
        return *sched_;
    }
    // Ticks at kT0 + offsetMs (negative: before construction).
    uint16_t tick(int64_t offsetMs) {
        sched_->sendTick(static_cast<uint64_t>(static_cast<int64_t>(kT0) + offsetMs));
        return sched_->state();
    }
    // Lets the running attempt end and waits until it has.
    void finish() {
        HeldSource::releaseOne();
        ASSERT_TRUE(zel_test::waitFor([this] { return sched_->state() == 2; }));
    }

    zel_test::ScopedTz tz_{"UTC0"};
    std::unique_ptr<SyncRTCTimeFromNTP> sched_;
};

}  // namespace

TEST_F(TimeSync, NothingStartsWhileAutomaticSyncIsOff) {
    for (uint8_t flag : {0, 1, 2, 255}) {
        setFlags(0, flag);
        make();
        for (int64_t t : {0, 100, 1000, 10000, 25000, 3610000, 7300000})
            EXPECT_EQ(tick(t), 0) << "flag " << int(flag) << " at +" << t;
        EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), flag);
    }
    EXPECT_EQ(HeldSource::calls(), 0);
}

TEST_F(TimeSync, FailedAttemptsRepeatEvery15Seconds) {
    SyncRTCTimeFromNTP& s = make();
    EXPECT_EQ(s.type(), 91);
    EXPECT_EQ(s.event(), 91);
    setFlags(1, 0);
    EXPECT_EQ(tick(9999), 0);
    EXPECT_EQ(tick(10000), 1);
    finish();
    EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 255);
    EXPECT_EQ(tick(24999), 2);
    EXPECT_EQ(tick(25000), 1);
    finish();
    EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 255);
    EXPECT_EQ(HeldSource::calls(), 2);
}

TEST_F(TimeSync, SuccessWaitsAnHour) {
    HeldSource::reset(true);
    make();
    setFlags(1, 0);
    EXPECT_EQ(tick(10000), 1);
    finish();
    EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 2);
    EXPECT_EQ(tick(10000 + 3599999), 2);
    EXPECT_EQ(tick(10000 + 3600000), 1);
    finish();
}

TEST_F(TimeSync, RequestsShortenTheWait) {
    // Pending before the first attempt: one second instead of ten.
    setFlags(1, 1);
    make();
    EXPECT_EQ(tick(999), 0);
    EXPECT_EQ(tick(1000), 1);
    // While it runs, further decisions start nothing.
    EXPECT_EQ(tick(2000), 1);
    EXPECT_EQ(tick(3000), 1);
    finish();
    EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 255);
    EXPECT_EQ(HeldSource::calls(), 1);

    // Asked again after it ended: served on the first tick 100 ms on.
    GlobalStatic::rtc_sync_flag = 1;
    EXPECT_EQ(tick(3099), 2);
    EXPECT_EQ(tick(3100), 1);
    finish();
}

TEST_F(TimeSync, BackwardStepRestartsTheInterval) {
    make();
    setFlags(1, 0);
    EXPECT_EQ(tick(-5000), 0);  // the clock was set back 5 s
    EXPECT_EQ(tick(4999), 0);
    EXPECT_EQ(tick(5000), 1);  // 10 s from the new time, not from construction
    finish();

    // After a failure the 15 s wait starts again from the earlier time.
    EXPECT_EQ(tick(-60000), 2);
    EXPECT_EQ(tick(-45001), 2);
    EXPECT_EQ(tick(-45000), 1);
    finish();
}

// The production path: registered with the "varop" ticker, ticked with the
// clock, its worker owned by the running application, and destroyed while
// its attempt is still running; the attempt then ends without reaching it.
TEST(TimeSyncApp, DestroyedWhileItsAttemptRuns) {
    zel_test::runInChild([] {
        zel_test::TempCwd cwd;
        zel_test::ScopedTz tz("UTC0");
        pinClockMs(kT0);
        HeldSource::reset(false);
        installTimeSyncFn(&HeldSource::sync);
        setFlags(0, 0);
        // The application's page manager would schedule attempts of its own.
        zel::base::internal::Wiring::installPageManagerFactory(nullptr);

        auto* app = new zel_test::TestApp();
        SyncRTCTimeFromNTP* sync = nullptr;
        int stage = 0, passesAfter = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        app->onReadyFn = [&] {
            sync = new SyncRTCTimeFromNTP();
            setFlags(1, 0);
            pinClockMs(kT0 + 10000);  // the ticker's next pass finds the attempt due
        };
        zel_test::installTestPump([&] {
            if (stage == 0 && HeldSource::calls() == 1) {
                CHILD_CHECK_EQ(sync->state(), 1);
                delete sync;
                sync = nullptr;
                HeldSource::releaseOne();
                stage = 1;
            } else if (stage == 1 && GlobalStatic::rtc_sync_flag.load() == 255) {
                stage = 2;
            } else if (stage == 2 && ++passesAfter == 20) {
                app->quit();  // the completion has had its passes to run
            } else if (std::chrono::steady_clock::now() > deadline) {
                CHILD_CHECK(!"timed out");
                HeldSource::openAll();
                app->quit();
            }
        });
        app->init();
        CHILD_CHECK_EQ(stage, 2);
        CHILD_CHECK_EQ(HeldSource::calls(), 1);
        installTimeSyncFn(nullptr);
    });
}

// The automatic synchronisation switched on in the settings is on again
// after a restart; switched off or never set, it stays off.
TEST(TimeSyncRestore, SwitchInTheIniFileSetsTheStateAtConstruction) {
    struct Case {
        const char* ini;  // null: no file
        int state;
    } cases[] = {{"[rtc_sync]\nswitch = 1\n", 1}, {"[rtc_sync]\nswitch = 0\n", 0}, {nullptr, 0},
                 {"[RTC_SYNC]\nSwitch=1\n", 1}};
    for (const auto& c : cases) {
        zel_test::TempDir root;
        const std::string old = zel::util::internal::setDeviceRoot(root.path());
        ASSERT_EQ(mkdir(root.file("customer").c_str(), 0700), 0);
        if (c.ini) zel_test::writeFile(root.file("customer/wifi.ini"), c.ini);
        GlobalStatic::rtc_sync_state = 0;
        {
            SyncRTCTimeFromNTP sync(nullptr, +[]() -> zel::HmiAppBase* { return nullptr; });
            EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), c.state) << (c.ini ? c.ini : "no file");
        }
        GlobalStatic::rtc_sync_state = 0;
        zel::util::internal::setDeviceRoot(old);
    }
}
