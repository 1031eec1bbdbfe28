#pragma once
// What only the panel itself can do for the setting pages: reboot, set the
// clock (the system clock and the hardware clock) and the time zone, and
// change the network interfaces' addresses. The core asks the installed
// implementation and shows what it answers.
//
// Each build has one default: the device build (CMake option ZEL_DEVICE)
// carries the requests out on Linux; the desktop build logs each change as
// simulated, changes nothing and answers that it is done, while its network
// setters read the host and refuse every change (the desktop's network is the
// desktop's own). An application installs its own implementation before
// init(); it derives from this class and overrides what it does itself:
// every operation it leaves alone goes to the build's default.
//
// Every operation answers 0 when done and -1 when it failed (with a log line
// saying why). The clock, zone and network operations are called on the
// user-interface thread; reboot on a thread of its own, since flushing the
// disks first may take a while. The order of the virtual operations is part
// of the exported interface: append, never reorder.
#include <string>
#include <vector>

namespace zel {

class IDevicePlatform {
public:
    virtual ~IDevicePlatform() = default;

    // Writes what is buffered to the disks, then restarts the device; on
    // success it does not return on a device.
    virtual int reboot();
    // Sets the system clock and the hardware clock to the local time given
    // (month 1-12, day 1-31, hour 0-23, minute and second 0-59). Besides 0
    // and -1 it may answer kSystemClockOnly: the system clock was set and
    // the hardware clock was not, so the time holds until the next start.
    virtual int setDateTime(int year, int month, int day, int hour, int minute, int second);
    static constexpr int kSystemClockOnly = 1;
    // Sets the time zone to UTC plus `hoursEast` (-12 to 12).
    virtual int setTimezone(int hoursEast);

    // Network interfaces, named as the system names them ("eth0"), values
    // in dotted decimal. The getters answer 0 with the value in `out`, or
    // -1 with `out` untouched when the interface or the value is missing.
    virtual int getLocalIP(const std::string& name, std::string& out);
    virtual int getLocalNetmask(const std::string& name, std::string& out);
    // The gateway of the interface's default route.
    virtual int getLocalGateway(const std::string& name, std::string& out);
    // An empty address takes the interface's address away. The build's
    // platforms refuse, running nothing, an address that would cut the
    // panel off: 0.0.0.0, 255.255.255.255, loopback, multicast, or the
    // network or broadcast address of the interface's subnet (a netmask
    // that would make the address one of those, too). The address is
    // applied with the netmask it was checked against: the interface's
    // (with its broadcast address, none for a /31 or /32), or, on an
    // interface without an address, the one the system gives its class.
    virtual int setLocalIP(const std::string& name, const std::string& value);
    virtual int setLocalNetmask(const std::string& name, const std::string& value);
    // Makes `value` the interface's one default route (an empty value
    // removes it); a gateway already in place is done at once. Refused as
    // an address is, and when it is the interface's own address or outside
    // its subnet. A change that fails leaves the default routes as they
    // were, each with its metric and in its order.
    virtual int setLocalGateway(const std::string& name, const std::string& value);
    // 1 up, 0 down, -1 no such interface.
    virtual int isUp(const std::string& name);
    // Starts asking for an address lease on the interface (not awaited); a
    // request still running on the same interface is stopped first.
    virtual int callDHCP(const std::string& name);

    // A default route of an interface: its gateway (dotted decimal) and its
    // metric (0 to 4294967295, as the system keeps it).
    struct DefaultRoute {
        std::string gateway;
        unsigned long metric = 0;
        bool operator==(const DefaultRoute& o) const { return gateway == o.gateway && metric == o.metric; }
        bool operator!=(const DefaultRoute& o) const { return !(*this == o); }
    };
    // The interface's default routes of the main routing table through a
    // gateway, in the order the system tries them: lowest metric first.
    virtual int getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out);
    // Makes `routes` (in that order) the interface's default routes, each
    // with its metric; an empty list removes them all, and routes already
    // as asked are done at once. Each gateway is refused as
    // setLocalGateway's is, and a metric beyond 4294967295. A change that
    // fails leaves the default routes as they were.
    virtual int setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes);
};

// The build's own implementation; never null.
IDevicePlatform& defaultDevicePlatform();
// The installed implementation, or the build's own.
IDevicePlatform& devicePlatform();
// Installs `platform` (null restores the build's own) and returns the one
// installed before (null for the build's own). The caller keeps ownership,
// and uninstalls it before deleting it. Any thread.
IDevicePlatform* installDevicePlatform(IDevicePlatform* platform);
// Whether this is the device build.
bool isDeviceBuild();

}  // namespace zel
