#pragma once
// The hardware facade's side effects that only make sense on the panel
// itself: driving the backlight, the beeper and the output volume. The
// desktop build asks this hook instead of acting, so it only logs the
// request; the device build drives the board library
// (misc/internal/HardwareHooks.h). (Reboot, clock, zone and network
// addresses are the device platform's: base/IDevicePlatform.h.)
#include <string>

namespace zel {
namespace util {
namespace internal {

class PlatformHook {
public:
    // Request names.
    static constexpr const char* kBacklight = "backlight";
    static constexpr const char* kBeep = "beep";
    static constexpr const char* kSystemVolume = "volume";  // wave-output value, decimal

    virtual ~PlatformHook() = default;
    // Carries out `request` with its argument text; 0 when done or
    // deliberately skipped, -1 when it failed. The default logs the request
    // (level 1) and does nothing else.
    virtual int perform(const std::string& request, const std::string& argument);
};

// The installed hook, or the logging default; never null.
PlatformHook& platformHook();
// Installs `hook` (null restores the default) and returns the one installed
// before (null for the default). The caller keeps ownership and uninstalls
// before deleting it.
PlatformHook* installPlatformHook(PlatformHook* hook);

}  // namespace internal
}  // namespace util
}  // namespace zel
