#include "misc/EthInf.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "misc/internal/EthBackend.h"
#include "misc/internal/RouteTable.h"
#include "util/Debug.h"

namespace zel {
namespace misc {

namespace {

enum class Field { Address, Netmask, Broadcast };

bool validName(const std::string& name) { return !name.empty() && name.size() < IFNAMSIZ; }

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
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || name != i->ifa_name) continue;
        const sockaddr* sa = nullptr;
        switch (field) {
            case Field::Address: sa = i->ifa_addr; break;
            case Field::Netmask: sa = i->ifa_netmask; break;
            case Field::Broadcast: sa = (i->ifa_flags & IFF_BROADCAST) ? i->ifa_broadaddr : nullptr; break;
        }
        if (sa && sa->sa_family == AF_INET) {
            std::string text = dotted(sa);
            if (!text.empty()) {
                out = text;
                rc = 0;
            }
        }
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

namespace internal {

bool defaultGateway(const std::string& routeText, const std::string& name, std::string& out) {
    std::istringstream lines(routeText);
    std::string line;
    bool found = false;
    unsigned long bestMetric = 0;
    uint32_t best = 0;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        char iface[64] = {0};
        unsigned long dest = 0, gw = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
        if (sscanf(line.c_str(), "%63s %lx %lx %lx %lu %lu %lu %lx", iface, &dest, &gw, &flags, &refcnt, &use,
                   &metric, &mask) != 8)
            continue;
        if (name != iface || dest != 0 || mask != 0) continue;
        if ((flags & RTF_UP) == 0 || (flags & RTF_GATEWAY) == 0) continue;
        if (found && metric >= bestMetric) continue;
        found = true;
        bestMetric = metric;
        best = static_cast<uint32_t>(gw);
    }
    if (!found) return false;
    // The kernel prints the address's bytes as one native integer, so the
    // value is already in network byte order in memory.
    in_addr a;
    a.s_addr = best;
    char buf[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &a, buf, sizeof buf)) return false;
    out = buf;
    return true;
}

}  // namespace internal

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
        if (!validName(name)) return -1;
        std::ifstream in("/proc/net/route");
        if (!in) return -1;
        std::stringstream text;
        text << in.rdbuf();
        return internal::defaultGateway(text.str(), name, out) ? 0 : -1;
    }
    int setLocalIP(const std::string& name, const std::string&) override { return refuse("setLocalIP", name); }
    int setLocalNetmask(const std::string& name, const std::string&) override {
        return refuse("setLocalNetmask", name);
    }
    int setLocalGateway(const std::string& name, const std::string&) override {
        return refuse("setLocalGateway", name);
    }
    int isUp(const std::string& name) override {
        if (!validName(name)) return -1;
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) != 0) return -1;
        int rc = -1;
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (name != i->ifa_name) continue;
            rc = (i->ifa_flags & IFF_UP) ? 1 : 0;
            break;
        }
        freeifaddrs(list);
        return rc;
    }
    int callDHCP(const std::string& name) override { return refuse("callDHCP", name); }
};

HostBackend g_host;
std::atomic<internal::EthBackend*> g_backend{nullptr};

}  // namespace

namespace internal {

EthBackend& defaultEthBackend() { return g_host; }

EthBackend& ethBackend() {
    EthBackend* b = g_backend.load(std::memory_order_acquire);
    return b ? *b : g_host;
}

EthBackend* installEthBackend(EthBackend* backend) { return g_backend.exchange(backend, std::memory_order_acq_rel); }

}  // namespace internal

int EthInf::turnOn(std::string const& name) { return refuse("turnOn", name); }

int EthInf::turnOff(std::string const& name) { return refuse("turnOff", name); }

int EthInf::isUp(std::string const& name) { return internal::ethBackend().isUp(name); }

int EthInf::getLocalIP(std::string const& name, std::string& out) { return internal::ethBackend().getLocalIP(name, out); }

int EthInf::getLocalNetmask(std::string const& name, std::string& out) {
    return internal::ethBackend().getLocalNetmask(name, out);
}

int EthInf::getLocalBroadcast(std::string const& name, std::string& out) {
    return readField(name, Field::Broadcast, out);
}

int EthInf::getLocalMac(std::string const& name, std::string& out) {
    if (!validName(name)) return -1;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    ifreq req;
    memset(&req, 0, sizeof req);
    memcpy(req.ifr_name, name.data(), name.size());
    const int rc = ioctl(fd, SIOCGIFHWADDR, &req);
    ::close(fd);
    if (rc != 0) return -1;
    const auto* b = reinterpret_cast<const unsigned char*>(req.ifr_hwaddr.sa_data);
    char buf[18];
    snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    out = buf;
    return 0;
}

int EthInf::getLocalGateway(std::string const& name, std::string& out) {
    return internal::ethBackend().getLocalGateway(name, out);
}

int EthInf::setLocalIP(std::string const& name, std::string const& value) {
    return internal::ethBackend().setLocalIP(name, value);
}

int EthInf::setLocalMac(std::string const& name, std::string const&) { return refuse("setLocalMac", name); }

int EthInf::setLocalNetmask(std::string const& name, std::string const& value) {
    return internal::ethBackend().setLocalNetmask(name, value);
}

int EthInf::setLocalBroadcast(std::string const& name, std::string const&) {
    return refuse("setLocalBroadcast", name);
}

int EthInf::setLocalGateway(std::string const& name, std::string const& value) {
    return internal::ethBackend().setLocalGateway(name, value);
}

std::vector<std::string> EthInf::getUpEthInfo() {
    std::vector<std::string> up;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return up;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_UP)) continue;
        if (std::find(up.begin(), up.end(), i->ifa_name) == up.end()) up.emplace_back(i->ifa_name);
    }
    freeifaddrs(list);
    return up;
}

int EthInf::callDHCP(std::string const& name) { return internal::ethBackend().callDHCP(name); }

}  // namespace misc
}  // namespace zel
