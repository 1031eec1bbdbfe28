/*
 * Splits milliseconds into seconds and microseconds, clamped at both ends: 1500 gives 1 and
 * 500000.
 */
#include "util/internal/TimeAbi.h"

#include <limits>

namespace zel {
namespace util {
namespace internal {

LibTimeval libTimeval(int64_t ms) {
    if (ms < 0) ms = 0;
    LibTimeval tv{};
    const int64_t secs = ms / 1000;
    // Compared in 64 bits before the cast, which would cut larger counts where LibTime is 32-bit.
    if (secs > std::numeric_limits<LibTime>::max()) {
        tv.tv_sec = std::numeric_limits<LibTime>::max();
        tv.tv_usec = 999999;
    } else {
        tv.tv_sec = static_cast<LibTime>(secs);
        tv.tv_usec = static_cast<decltype(tv.tv_usec)>(ms % 1000 * 1000);
    }
    return tv;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
