#include "util/internal/PlatformHook.h"

#include <atomic>

#include "util/Debug.h"

namespace zel {
namespace util {
namespace internal {

namespace {
// Constant-initialised: usable before any dynamic initialiser runs.
std::atomic<PlatformHook*> g_hook{nullptr};
}  // namespace

int PlatformHook::perform(const std::string& request, const std::string& argument) {
    ZLOG(1, "platform: %s %s (not carried out on this build)", request.c_str(), argument.c_str());
    return 0;
}

PlatformHook& platformHook() {
    PlatformHook* h = g_hook.load(std::memory_order_acquire);
    if (h) return *h;
    // Never freed: threads may ask for it while the process exits.
    static PlatformHook* const fallback = new PlatformHook();
    return *fallback;
}

PlatformHook* installPlatformHook(PlatformHook* hook) {
    return g_hook.exchange(hook, std::memory_order_acq_rel);
}

}  // namespace internal
}  // namespace util
}  // namespace zel
