/*
 * Tells whether a supported USB module is plugged in by searching the output of a listing program
 * for known ids. The presence check asks the installed probe, or else the default one, which goes
 * through the installed or the standard runner. Both seams are atomic pointers in which null
 * stands for the default, resolved at each use.
 */
#include "pages/internal/WifiModule.h"

#include <atomic>

#include "util/Debug.h"
#include "util/internal/RunProgram.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

// The supported modules, most common first.
const char* const kModuleIds[] = {"ID 0bda:8179", "ID 0bda:0179", "ID a69c:8d81"};

std::atomic<WifiModule::Probe> g_probe{nullptr};
std::atomic<WifiModule::Runner> g_runner{nullptr};

}  // namespace

int WifiModule::findModule(const std::string& listing) {
    for (size_t i = 0; i < sizeof kModuleIds / sizeof kModuleIds[0]; ++i)
        if (listing.find(kModuleIds[i]) != std::string::npos) return static_cast<int>(i);
    return -1;
}

bool WifiModule::lsusbProbe() {
    // Loaded once into a local, so a swap on another thread cannot slip a null between the test
    // and the call.
    Runner run = g_runner.load();
    if (!run) run = &util::internal::runProgram;
    std::string listing;
    const int status = run("wifi module", {"lsusb"}, {}, nullptr, kProbeTimeoutMs, listing);
    if (status != 0) {
        ZLOG(2, "Wi-Fi module probe: lsusb gave %d; no module assumed", status);
        return false;
    }
    return findModule(listing) >= 0;
}

bool WifiModule::present() {
    Probe probe = g_probe.load();
    return probe ? probe() : lsusbProbe();
}

WifiModule::Probe WifiModule::installProbe(Probe probe) { return g_probe.exchange(probe); }

WifiModule::Runner WifiModule::installRunner(Runner runner) { return g_runner.exchange(runner); }

}  // namespace internal
}  // namespace pages
}  // namespace zel
