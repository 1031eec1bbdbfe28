#include "misc/internal/RouteTable.h"

#include <arpa/inet.h>
#include <net/route.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <utility>

#include "misc/internal/HostAddress.h"

namespace zel {
namespace misc {
namespace internal {

std::vector<DefaultRoute> defaultRoutes(const std::string& routeText, const std::string& name) {
    std::istringstream lines(routeText);
    std::string line;
    std::vector<std::pair<unsigned long, uint32_t>> found;  // metric, gateway
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line)) {
        char iface[64] = {0};
        unsigned long dest = 0, gw = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
        if (sscanf(line.c_str(), "%63s %lx %lx %lx %lu %lu %lu %lx", iface, &dest, &gw, &flags, &refcnt, &use,
                   &metric, &mask) != 8)
            continue;
        if (name != iface || dest != 0 || mask != 0) continue;
        if ((flags & RTF_UP) == 0 || (flags & RTF_GATEWAY) == 0) continue;
        found.emplace_back(metric, static_cast<uint32_t>(gw));
    }
    // The kernel lists them so already; stable, so its order within one
    // metric stays.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DefaultRoute> out;
    // The kernel prints the address's bytes as one native integer, so the
    // value is already in network byte order in memory.
    for (const auto& f : found) out.push_back(DefaultRoute{formatIpv4(ntohl(f.second)), f.first});
    return out;
}

std::vector<std::string> defaultGateways(const std::string& routeText, const std::string& name) {
    std::vector<std::string> out;
    for (const DefaultRoute& r : defaultRoutes(routeText, name)) out.push_back(r.gateway);
    return out;
}

bool defaultGateway(const std::string& routeText, const std::string& name, std::string& out) {
    const std::vector<std::string> all = defaultGateways(routeText, name);
    if (all.empty()) return false;
    out = all.front();
    return true;
}

std::string routesText(const std::vector<DefaultRoute>& routes) {
    if (routes.empty()) return "no default route";
    std::string text = "default routes";
    for (const DefaultRoute& r : routes)
        text += (&r == &routes.front() ? " via " : ", via ") + r.gateway + " metric " + std::to_string(r.metric);
    return text;
}

bool readRouteTable(std::string& out) {
    // The calling thread's own namespace, which a thread of a process may
    // have apart from the process's first thread.
    std::ifstream in("/proc/thread-self/net/route");
    if (!in) in.open("/proc/net/route");
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
