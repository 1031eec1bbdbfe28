/*
 * Keeps one hook in an atomic pointer, swapped and called without a lock.
 */
#include "op/internal/EventSweep.h"

#include <atomic>

namespace zel {
namespace op {
namespace internal {

namespace {
std::atomic<EventSweepHook> g_eventSweep{nullptr};
}

EventSweepHook installEventSweepHook(EventSweepHook hook) {
    return g_eventSweep.exchange(hook, std::memory_order_acq_rel);
}

void runEventSweep(IRuntime* runtime) {
    // Loaded once, so a concurrent removal cannot turn the tested pointer null.
    if (EventSweepHook hook = g_eventSweep.load(std::memory_order_acquire)) hook(runtime);
}

}  // namespace internal
}  // namespace op
}  // namespace zel
