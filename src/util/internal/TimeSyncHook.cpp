#include "util/internal/TimeSyncHook.h"

#include <atomic>

namespace zel {
namespace util {
namespace internal {

namespace {
// Constant-initialised, so it is usable before any dynamic initialiser runs.
std::atomic<TimeSyncFn> g_fn{nullptr};

bool noTimeSource() { return false; }
}  // namespace

bool syncClockFromTimeSource() {
    TimeSyncFn fn = g_fn.load(std::memory_order_acquire);
    return (fn ? fn : &noTimeSource)();
}

TimeSyncFn installTimeSyncFn(TimeSyncFn fn) { return g_fn.exchange(fn, std::memory_order_acq_rel); }

}  // namespace internal
}  // namespace util
}  // namespace zel
