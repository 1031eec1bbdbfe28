#include <errno.h>
#include <time.h>

#include <cstdio>

#include "util/Util.h"
#include "util/internal/ClockSource.h"

namespace zel {
namespace util {

long long Util::getCurrentTimerMS(char* text) {
    // One reading: the millisecond counts up within its second, before 1970 too.
    const int64_t now = internal::ClockSource::wallNowMs();
    const int64_t secs = now / 1000 - (now % 1000 < 0);
    const long long ms = now - secs * 1000;
    struct tm local;
    int64_t asStandard = secs;
    // Re-entrant: ticker threads and the user-interface thread call this at once.
    if (internal::ClockSource::localTime(secs, &local)) {
        local.tm_isdst = 0;
        const int64_t t = internal::ClockSource::makeTime(&local);
        if (t != -1) asStandard = t;
    }
    long long value = static_cast<long long>(asStandard) * 1000LL + ms;
    if (text) std::snprintf(text, 21, "%llu", static_cast<unsigned long long>(value));
    return value;
}

void Util::sleepfor(int ms) {
    if (ms <= 0) return;
    struct timespec req;
    req.tv_sec = ms / 1000;
    req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    struct timespec rem;
    while (nanosleep(&req, &rem) == -1 && errno == EINTR) req = rem;
}

}  // namespace util
}  // namespace zel
