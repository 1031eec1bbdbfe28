#pragma once
// The desktop build's device platform: the clock, the zone and a reboot are
// logged as simulated and answered as done, since nothing failed; the
// network is the host's, read as it is and never changed.
#include "base/internal/NetworkPlatform.h"

namespace zel {
namespace base {
namespace internal {

class SimulatedPlatform : public NetworkPlatform {
public:
    SimulatedPlatform();
    int reboot() override;
    int setDateTime(int year, int month, int day, int hour, int minute, int second) override;
    int setTimezone(int hoursEast) override;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
