#pragma once
// Reading the kernel's IPv4 routing table text (/proc/net/route).
#include <string>
#include <vector>

namespace zel {
namespace misc {
namespace internal {

// A default route through a gateway (dotted decimal).
struct DefaultRoute {
    std::string gateway;
    unsigned long metric = 0;
};

// The default routes of interface `name` in `routeText` that are up and go
// through a gateway, in the kernel's order: lowest metric first, routes of
// one metric in the order the kernel tries them.
std::vector<DefaultRoute> defaultRoutes(const std::string& routeText, const std::string& name);
// Their gateways, in the same order.
std::vector<std::string> defaultGateways(const std::string& routeText, const std::string& name);
// The first of them into `out`; false, `out` untouched, when there is none.
bool defaultGateway(const std::string& routeText, const std::string& name, std::string& out);
// The table of the caller's network namespace; false when it cannot be read.
bool readRouteTable(std::string& out);

}  // namespace internal
}  // namespace misc
}  // namespace zel
