#pragma once
// Date and time helpers, all static.
#include <cstdint>

namespace zel {
namespace util {

class DateUtil {
public:
    // --- clocks ---
    // Monotonic milliseconds: only differences mean anything. For intervals
    // and time-outs.
    static uint64_t getMsTimeStamp();
    // Wall-clock milliseconds since 1970-01-01 00:00:00 UTC. For records.
    static uint64_t getMsTimeStamp2();
};

}  // namespace util
}  // namespace zel
