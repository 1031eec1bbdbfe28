/*
 * Answers the three calls that would change the device with 0 after logging them at level 1, and
 * leaves network work to the base class, built here on the host's backend.
 */
#include "base/internal/SimulatedPlatform.h"

#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

SimulatedPlatform::SimulatedPlatform() : NetworkPlatform(misc::internal::hostEthBackend()) {}

int SimulatedPlatform::reboot() {
    ZLOG(1, "%s", "platform: reboot simulated; nothing restarts on the desktop");
    return 0;
}

// The fields are only logged, so a date out of range gets 0 too.
int SimulatedPlatform::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    ZLOG(1, "platform: clock set to %04d-%02d-%02d %02d:%02d:%02d simulated; the host's clock is unchanged", year,
         month, day, hour, minute, second);
    return 0;
}

int SimulatedPlatform::setTimezone(int hoursEast) {
    ZLOG(1, "platform: time zone UTC%+d simulated; the host's zone is unchanged", hoursEast);
    return 0;
}

}  // namespace internal
}  // namespace base
}  // namespace zel
