#pragma once
// Reading the kernel's IPv4 routing table text (/proc/net/route).
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"

namespace zel {
namespace misc {
namespace internal {

using DefaultRoute = IDevicePlatform::DefaultRoute;

// The default routes of interface `name` in `routeText` that are up and go
// through a gateway, in the kernel's order: lowest metric first, routes of
// one metric in the order the kernel tries them.
std::vector<DefaultRoute> defaultRoutes(const std::string& routeText, const std::string& name);
// Their gateways, in the same order.
std::vector<std::string> defaultGateways(const std::string& routeText, const std::string& name);
// The first of them into `out`; false, `out` untouched, when there is none.
bool defaultGateway(const std::string& routeText, const std::string& name, std::string& out);
// The routes for a log line: "default routes via 192.168.1.1 metric 10,
// via ..." or "no default route".
std::string routesText(const std::vector<DefaultRoute>& routes);
// The table of the caller's network namespace; false when it cannot be read.
bool readRouteTable(std::string& out);

}  // namespace internal
}  // namespace misc
}  // namespace zel
