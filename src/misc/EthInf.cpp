/*
 * Answers questions about the host's network interfaces and passes changes on or refuses them.
 * Most EthInf calls go to devicePlatform(); HostBackend is a backend that reads the running system
 * through getifaddrs() and the route table and refuses every change. The broadcast address, the
 * hardware address and the list of interfaces that are up are read here directly, whatever the
 * platform. Queries with an output argument build the value first and assign it on success, so a
 * caller's preset survives a failure.
 */
#include "misc/EthInf.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "base/IDevicePlatform.h"
#include "misc/internal/EthBackend.h"
#include "misc/internal/RouteTable.h"
#include "util/Debug.h"

namespace zel {
namespace misc {

namespace {

enum class Field { Address, Netmask, Broadcast };

// IFNAMSIZ counts the terminating null: on Linux it is 16, so 15 characters is the longest name
// accepted. getLocalMac() relies on this limit when it copies the name.
bool validName(const std::string& name) { return !name.empty() && name.size() < IFNAMSIZ; }

// The caller must have checked that the family is AF_INET, as the cast does not. An empty result
// means the conversion failed.
std::string dotted(const sockaddr* sa) {
    char buf[INET_ADDRSTRLEN] = {0};
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    if (!inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) return std::string();
    return buf;
}

// The first IPv4 entry of the interface.
int readField(const std::string& name, Field field, std::string& out) {
    if (!validName(name)) return -1;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        ZLOG(2, "EthInf: getifaddrs failed: %s", strerror(errno));
        return -1;
    }
    int rc = -1;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs() gives one entry per address, so an interface can occur several times, and
        // ifa_addr may be null for one without an address; it is tested before the family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || name != i->ifa_name) continue;
        const sockaddr* sa = nullptr;
        switch (field) {
            case Field::Address: sa = i->ifa_addr; break;
            case Field::Netmask: sa = i->ifa_netmask; break;
            // On Linux this field shares its storage with the peer address of a point-to-point
            // link; IFF_BROADCAST tells that it holds a broadcast address.
            case Field::Broadcast: sa = (i->ifa_flags & IFF_BROADCAST) ? i->ifa_broadaddr : nullptr; break;
        }
        if (sa && sa->sa_family == AF_INET) {
            std::string text = dotted(sa);
            if (!text.empty()) {
                out = text;
                rc = 0;
            }
        }
        // The search ends at the first IPv4 entry even when the wanted field is missing there, so
        // the result is then -1 and not a value from a second address.
        break;
    }
    freeifaddrs(list);
    return rc;
}

int refuse(const char* what, const std::string& name) {
    ZLOG(2, "EthInf: %s of %s refused: this build does not reconfigure the host", what, name.c_str());
    return -1;
}

}  // namespace


namespace {

// The host as it is: read, never changed.
class HostBackend : public internal::EthBackend {
public:
    int getLocalIP(const std::string& name, std::string& out) override {
        return readField(name, Field::Address, out);
    }
    int getLocalNetmask(const std::string& name, std::string& out) override {
        return readField(name, Field::Netmask, out);
    }
    int getLocalGateway(const std::string& name, std::string& out) override {
        std::vector<internal::DefaultRoute> routes;
        // A successful read can still bring no default route, which counts as a missing gateway.
        // With several, the first in the order of defaultRoutes() is reported.
        if (getDefaultRoutes(name, routes) != 0 || routes.empty()) return -1;
        out = routes.front().gateway;
        return 0;
    }
    int getDefaultRoutes(const std::string& name, std::vector<internal::DefaultRoute>& out) override {
        std::vector<internal::Route> routes;
        if (!internal::readRoutes(name, routes)) return -1;
        out = internal::defaultRoutes(routes);
        return 0;
    }
    int setLocalIP(const std::string& name, const std::string&, const std::string&) override {
        return refuse("setLocalIP", name);
    }
    int setLocalNetmask(const std::string& name, const std::string&) override {
        return refuse("setLocalNetmask", name);
    }
    int setLocalGateway(const std::string& name, const std::string&) override {
        return refuse("setLocalGateway", name);
    }
    int setDefaultRoutes(const std::string& name, const std::vector<internal::DefaultRoute>&) override {
        return refuse("setDefaultRoutes", name);
    }
    int isUp(const std::string& name) override {
        if (!validName(name)) return -1;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return -1;
        int rc = -1;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // The flags belong to the interface, so an entry of any address family will do, and an
            // interface without an IPv4 address is found too.
            if (name != i->ifa_name) continue;
            rc = (i->ifa_flags & IFF_UP) ? 1 : 0;
            break;
        }
        freeifaddrs(list);
        return rc;
    }
    int callDHCP(const std::string& name) override { return refuse("callDHCP", name); }
    int readLinkState(const std::string& name, internal::LinkState& out) override {
        // Filled as a local so that `out` stays untouched when the record cannot be read; `up` is
        // derived from that same record, so the two agree.
        internal::LinkState state;
        if (!internal::LinkRecord::read(name, state.record)) return -1;
        state.up = state.record.up();
        out = state;
        return 0;
    }
    int restoreLinkState(const std::string& name, const internal::LinkState&) override {
        return refuse("restoreLinkState", name);
    }
};

}  // namespace

namespace internal {

EthBackend& hostEthBackend() {
    // Built on the first call, which C++ makes safe between threads, and kept until the program
    // exits, so callers may hold the reference.
    static HostBackend host;
    return host;
}

}  // namespace internal

int EthInf::turnOn(std::string const& name) { return refuse("turnOn", name); }

int EthInf::turnOff(std::string const& name) { return refuse("turnOff", name); }

int EthInf::isUp(std::string const& name) { return devicePlatform().isUp(name); }

int EthInf::getLocalIP(std::string const& name, std::string& out) { return devicePlatform().getLocalIP(name, out); }

int EthInf::getLocalNetmask(std::string const& name, std::string& out) {
    return devicePlatform().getLocalNetmask(name, out);
}

int EthInf::getLocalBroadcast(std::string const& name, std::string& out) {
    return readField(name, Field::Broadcast, out);
}

int EthInf::getLocalMac(std::string const& name, std::string& out) {
    if (!validName(name)) return -1;
    // No traffic passes through this socket; ioctl() just needs a descriptor to reach the network
    // stack. SOCK_CLOEXEC keeps it from leaking into a program executed meanwhile.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ifreq req;
    memset(&req, 0, sizeof req);
    // The terminator is not copied: the zeroed request supplies it, since validName() keeps the
    // name shorter than the field.
    memcpy(req.ifr_name, name.data(), name.size());
    const int rc = ioctl(fd, SIOCGIFHWADDR, &req);
    ::close(fd);
    if (rc != 0) return -1;
    // Read as unsigned so that a byte such as 0xa4 prints as a4; as a negative char it would be
    // widened and print as ffffffa4.
    const auto* b = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
    // Six pairs and five colons make 17 characters, and the null makes 18.
    char buf[18];
    snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    out = buf;
    return 0;
}

int EthInf::getLocalGateway(std::string const& name, std::string& out) {
    return devicePlatform().getLocalGateway(name, out);
}

int EthInf::setLocalIP(std::string const& name, std::string const& value) {
    return devicePlatform().setLocalIP(name, value);
}

int EthInf::setLocalMac(std::string const& name, std::string const&) { return refuse("setLocalMac", name); }

int EthInf::setLocalNetmask(std::string const& name, std::string const& value) {
    return devicePlatform().setLocalNetmask(name, value);
}

int EthInf::setLocalBroadcast(std::string const& name, std::string const&) {
    return refuse("setLocalBroadcast", name);
}

int EthInf::setLocalGateway(std::string const& name, std::string const& value) {
    return devicePlatform().setLocalGateway(name, value);
}

std::vector<std::string> EthInf::getUpEthInfo() {
    std::vector<std::string> up;
    ifaddrs* list = nullptr;
    // A failed query gives the same empty list as a host with no interface up.
    if (getifaddrs(&list) != 0) return up;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_UP)) continue;
        // Keeps the first occurrence: entries lo, eth0, lo, eth0 give lo, eth0.
        if (std::find(up.begin(), up.end(), i->ifa_name) == up.end()) up.emplace_back(i->ifa_name);
    }
    freeifaddrs(list);
    return up;
}

int EthInf::callDHCP(std::string const& name) { return devicePlatform().callDHCP(name); }

}  // namespace misc
}  // namespace zel
