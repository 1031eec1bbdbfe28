#pragma once
// The device build's platform for tests that need its real network half:
// its restart and its clock are refused (EPERM) without being tried, its
// hardware clocks and zone file lie in a folder of the test's. Nothing it
// does can restart the machine, move its clock or change its zone, on
// either build.
#include <cerrno>
#include <string>

#include "base/internal/LinuxPlatform.h"

namespace zel_test {

class InertLinuxPlatform final : public zel::base::internal::LinuxPlatform {
public:
    // `folder` exists for as long as the platform does.
    explicit InertLinuxPlatform(const std::string& folder) : LinuxPlatform(options(folder)) {}

private:
    static int refuseReboot() {
        errno = EPERM;
        return -1;
    }
    static int refuseClock(const struct timespec&) {
        errno = EPERM;
        return -1;
    }
    static Options options(const std::string& folder) {
        Options o;
        o.rtcPaths = {folder + "/rtc"};
        o.zoneFile = folder + "/TZ";
        o.calls = Calls{&refuseReboot, &refuseClock};
        return o;
    }
};

}  // namespace zel_test
