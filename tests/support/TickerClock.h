#pragma once
// Drives the real "varop" ticker through the pinned clock. Each step pins a
// time, waits until a probe registered after the operations under test has
// been ticked with it (the ticker ticks in registration order, so they saw
// it first), then runs the test thread's looper so that what they queued
// for it is delivered. Nothing sleeps for timing.
//
//   zel_test::TickerClock clock(kBase);   // pins kBase, zone UTC
//   MyOp op(...);                          // registers on the ticker
//   clock.arm();                           // after the operations
//   clock.at(kBase + 500);
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

#include "core/IVarOperate.h"
#include "core/RTThreadVarOpHelper.h"
#include "core/ZelLooper.h"
#include "support/TestSupport.h"
#include "util/internal/ClockSource.h"

namespace zel_test {

class TickerClock {
public:
    explicit TickerClock(int64_t startMs) : tz_("UTC0") { pin(startMs); }
    ~TickerClock() {
        if (armed_) ticker().remove(&probe_);
        zel::util::internal::ClockSource::unpin();
    }
    TickerClock(const TickerClock&) = delete;
    TickerClock& operator=(const TickerClock&) = delete;

    static zel::op::_RTThread_VarOpHelper& ticker() {
        return zel::op::_RTThread_VarOpHelper::VarOpHelperThreadInstance();
    }
    // Both clocks read `ms` from now on; nothing waits.
    static void pin(int64_t ms) { zel::util::internal::ClockSource::pin(ms * 1000000LL, ms * 1000000LL); }

    // Call once the operations under test are registered.
    void arm() {
        ASSERT_EQ(ticker().put(&probe_), 1);
        armed_ = true;
    }
    // Call after registering more operations once armed: the probe goes to
    // the end of the list again, so that a pass it saw has ticked them too.
    void rearm() {
        ASSERT_TRUE(armed_);
        ASSERT_EQ(ticker().remove(&probe_), 1);
        ASSERT_EQ(ticker().put(&probe_), 1);
    }
    // Pins `ms` and waits for a whole pass that began after this call, so
    // that what the test did before (a press, a release) was seen with `ms`
    // even when `ms` is the time pinned already; false when none came.
    // `deliver` runs the test thread's looper after.
    bool passAt(int64_t ms, bool deliver = true) {
        if (!armed_) return false;
        const int p0 = probe_.passes.load();
        pin(ms);
        // The first pass counted may have begun before the call; the second
        // began after the first ended.
        const bool ok = waitFor([&] { return probe_.lastNow.load() == ms && probe_.passes.load() > p0 + 1; });
        if (deliver) zel::ZelLooper::currentLooper()->exec(0);
        return ok;
    }
    void at(int64_t ms) { ASSERT_TRUE(passAt(ms)) << "no ticker pass at " << ms; }

private:
    class Probe : public zel::IVarOperate {
    public:
        void sendEvent(uint8_t, void*) override {}
        void sendTick(uint64_t now) override {
            lastNow.store(static_cast<int64_t>(now));
            passes.fetch_add(1);
        }
        int type() override { return 0; }
        int event() override { return 0; }
        std::atomic<int64_t> lastNow{-1};
        std::atomic<int> passes{0};
    };

    ScopedTz tz_;
    Probe probe_;
    bool armed_ = false;
};

}  // namespace zel_test
