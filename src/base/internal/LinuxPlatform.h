#pragma once
// The device build's platform: carries the requests out on the panel's
// Linux, as root, and answers what happened.
//   reboot       sync(2), then reboot(2).
//   clock        the hardware clock (/dev/rtc, else /dev/rtc0) is checked
//                first, then the system clock is set (clock_settime) and the
//                hardware clock after it, in UTC. Without a hardware clock
//                nothing is changed; one that refuses the time after the
//                system clock took it gives kSystemClockOnly.
//   time zone    the zone file (/etc/TZ) gets the POSIX zone text ("UTC-8"
//                for UTC+8), then this process's TZ follows it. The file
//                is replaced whole, or written in place where it is a
//                mount point (which a rename cannot replace).
//   network      the system's tools (misc/internal/EthTools.h).
// The device paths go through the device root (util/internal/DevicePath.h).
#include <linux/rtc.h>
#include <time.h>

#include <string>
#include <vector>

#include "base/internal/NetworkPlatform.h"

namespace zel {
namespace base {
namespace internal {

class LinuxPlatform : public NetworkPlatform {
public:
    // The hardware clock's requests (RTC_RD_TIME, RTC_SET_TIME) on its open
    // descriptor: ioctl(2).
    static int rtcRequest(int fd, unsigned long request, struct rtc_time* time);

    // The calls that change the machine itself; tests replace them, since
    // no test may restart the machine or move its clock. Each answers 0 or
    // -1 with errno set.
    struct Calls {
        int (*reboot)();
        int (*setRealtime)(const struct timespec& when);
        int (*rtc)(int fd, unsigned long request, struct rtc_time* time) = &rtcRequest;
    };
    struct Options {
        // Tried in order; the first that opens is the hardware clock.
        std::vector<std::string> rtcPaths{"/dev/rtc", "/dev/rtc0"};
        std::string zoneFile = "/etc/TZ";
        Calls calls = systemCalls();
    };
    static Calls systemCalls();

    LinuxPlatform();
    explicit LinuxPlatform(Options options);

    int reboot() override;
    int setDateTime(int year, int month, int day, int hour, int minute, int second) override;
    int setTimezone(int hoursEast) override;

    // The POSIX zone text of UTC plus `hoursEast` ("UTC-8" for 8, "UTC0" for 0).
    static std::string zoneText(int hoursEast);
    // At start: a process without TZ takes the zone from the zone file, so
    // the zone chosen last holds whatever the C library reads by itself.
    // False when TZ was set already, when the file is one setTimezone
    // would refuse to write (no regular file, nor a link to one) or when
    // it holds anything but what setTimezone writes (a zone text of its
    // own and a line end).
    bool adoptZoneFile() const;

private:
    Options opt_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
