#pragma once
// Whether a supported USB Wi-Fi module is plugged in, for the Wi-Fi and
// hotspot pages. The default probe lists the USB devices with "lsusb" (an
// argument vector, no shell, at most three seconds) and looks for the
// modules' vendor:product ids. The probe, and the runner it starts "lsusb"
// with, are seams: the fake system service's host stand-ins install a probe,
// tests a runner. User-interface thread; the seams may be swapped from any
// thread.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace pages {
namespace internal {

class WifiModule {
public:
    using Probe = bool (*)();
    // The shape of util::internal::runProgram.
    using Runner = int (*)(const char* tag, const std::vector<std::string>& argv, const std::vector<uint8_t>& input,
                           char* const* env, int timeoutMs, std::string& output);

    // The time "lsusb" may take.
    static constexpr int kProbeTimeoutMs = 3000;

    // The installed probe's answer (the default: lsusbProbe).
    static bool present();
    // The default probe: "lsusb" through the runner; a runner failure or
    // time-out, or a non-zero exit status, counts as no module.
    static bool lsusbProbe();
    // The index of the first supported module id found in `listing` (in
    // the order of preference), -1 when none is.
    static int findModule(const std::string& listing);

    // Each returns the one installed before; null puts the default back.
    static Probe installProbe(Probe probe);
    static Runner installRunner(Runner runner);
};

}  // namespace internal
}  // namespace pages
}  // namespace zel
