#pragma once
// The one place the clock helpers read the system clocks. Tests pin it to a
// fixed instant; production never does.
#include <time.h>

#include <cstdint>
#include <mutex>

#include "util/internal/TimeAbi.h"

namespace zel {
namespace util {
namespace internal {

struct ClockSource {
    // Nanoseconds since 1970 (real-time clock) and of the monotonic clock.
    static int64_t wallNowNs();
    static int64_t monoNowNs();
    // The wall clock in whole seconds and milliseconds, rounded down: before
    // 1970 too, a second's fraction counts up from the second's start.
    static int64_t wallNowSeconds();
    static int64_t wallNowMs();

    // Both clocks read the given values until unpin(). With `wallStepNs`,
    // every reading of the wall clock on the calling thread moves it on by
    // that much after it is read, so a test sees what code that reads it
    // twice makes of a turn; other threads (the tickers) read it unmoved,
    // so their passes cannot take the step meant for the code under test.
    // `monoStepNs` does the same for the monotonic clock: work on the
    // calling thread that checks a deadline between its steps sees time pass.
    static void pin(int64_t wallNs, int64_t monoNs, int64_t wallStepNs = 0, int64_t monoStepNs = 0);
    static void unpin();

    // Local-time conversions. The C library serialises them with a lock of
    // its own that ThreadSanitizer cannot see, so every conversion in the
    // library goes through this mutex; code that changes TZ and calls tzset()
    // takes it too.
    static std::mutex& tzMutex();
    // Seconds since 1970 as local time (localtime_r) or UTC (gmtime_r);
    // false, `out` unspecified, when the C library cannot convert them (a
    // year beyond its calendar's range).
    static bool localTime(int64_t secs, struct tm* out);
    static bool utcTime(int64_t secs, struct tm* out);
    // mktime: the fields as local time, normalised in place; -1 when they
    // name no time the C library can hold.
    static int64_t makeTime(struct tm* fields);
};

}  // namespace internal
}  // namespace util
}  // namespace zel
