/*
 * Supplies wall and monotonic time readings and converts between seconds and calendar fields.
 * Readings come from clock_gettime until pin() stores values in the atomics below; from then on
 * both clocks answer from those, and the thread that pinned them moves them on by its steps as it
 * reads. The seconds and milliseconds readings go through wallNowNs(), so each takes one wall step
 * too. Local conversions share one mutex, while the UTC one takes no lock.
 */
#include "util/internal/ClockSource.h"

#include <time.h>

#include <atomic>
#include <limits>
#include <thread>

namespace zel {
namespace util {
namespace internal {

namespace {
std::atomic<bool> g_pinned{false};
std::atomic<int64_t> g_wall{0};
std::atomic<int64_t> g_mono{0};
std::atomic<int64_t> g_wallStep{0};
std::atomic<int64_t> g_monoStep{0};
std::atomic<std::thread::id> g_stepThread{};

// Every narrowing of a time to time_t in the library is this one.
bool toTimeT(int64_t secs, time_t& out) {
    // Compared while still 64 bits wide: where time_t has 32 bits, 2147483648 is refused here
    // instead of being cut to another time.
    if (secs < std::numeric_limits<time_t>::min() || secs > std::numeric_limits<time_t>::max()) return false;
    out = static_cast<time_t>(secs);
    return true;
}

int64_t readClock(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

int64_t ClockSource::wallNowNs() {
    if (g_pinned.load(std::memory_order_acquire)) {
        if (g_stepThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
            return g_wall.load(std::memory_order_relaxed);
        // fetch_add returns the value before the step: pinned at 100 with a step of 5, this thread
        // reads 100, then 105.
        return g_wall.fetch_add(g_wallStep.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return readClock(CLOCK_REALTIME);
}

int64_t ClockSource::wallNowSeconds() {
    const int64_t ns = wallNowNs();
    // Division truncates toward zero, so a negative remainder takes one more off: -1 ns gives 0 -
    // 1 = -1, while exactly -1000000000 ns stays -1.
    return ns / 1000000000LL - (ns % 1000000000LL < 0);
}

int64_t ClockSource::wallNowMs() {
    const int64_t ns = wallNowNs();
    return ns / 1000000LL - (ns % 1000000LL < 0);
}

int64_t ClockSource::monoNowNs() {
    if (g_pinned.load(std::memory_order_acquire)) {
        if (g_stepThread.load(std::memory_order_relaxed) != std::this_thread::get_id())
            return g_mono.load(std::memory_order_relaxed);
        return g_mono.fetch_add(g_monoStep.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    return readClock(CLOCK_MONOTONIC);
}

void ClockSource::pin(int64_t wallNs, int64_t monoNs, int64_t wallStepNs, int64_t monoStepNs) {
    g_wallStep.store(wallStepNs, std::memory_order_relaxed);
    g_monoStep.store(monoStepNs, std::memory_order_relaxed);
    g_stepThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    g_wall.store(wallNs, std::memory_order_relaxed);
    g_mono.store(monoNs, std::memory_order_relaxed);
    // Stored last, with release: a reader whose acquire load sees this true also sees the steps,
    // thread and values stored above.
    g_pinned.store(true, std::memory_order_release);
}

void ClockSource::unpin() { g_pinned.store(false, std::memory_order_release); }

std::mutex& ClockSource::tzMutex() {
    // Never destroyed: ticker threads convert times until the process exits.
    static auto* m = new std::mutex();
    return *m;
}

bool ClockSource::localTime(int64_t secs, struct tm* out) {
    time_t t;
    if (!toTimeT(secs, t)) return false;
    std::lock_guard<std::mutex> lk(tzMutex());
    return localtime_r(&t, out) != nullptr;
}

bool ClockSource::utcTime(int64_t secs, struct tm* out) {
    time_t t;
    return toTimeT(secs, t) && gmtime_r(&t, out) != nullptr;
}

int64_t ClockSource::makeTime(struct tm* fields) {
    std::lock_guard<std::mutex> lk(tzMutex());
    return static_cast<int64_t>(mktime(fields));
}

}  // namespace internal
}  // namespace util
}  // namespace zel
