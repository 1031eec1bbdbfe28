#pragma once
// The kernel's IPv4 routes through one interface, read through the kernel's
// own interface (a netlink dump of the caller's network namespace): every
// table, 32-bit metrics, gateways on the link (onlink) and routes without
// a gateway; and the ip(8) argument lists that add or remove one of them.
#include <cstdint>
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"

namespace zel {
namespace misc {
namespace internal {

using DefaultRoute = IDevicePlatform::DefaultRoute;

// One route. Addresses in host byte order.
struct Route {
    static constexpr uint32_t kMainTable = 254;
    static constexpr uint8_t kBootProtocol = 3;  // what ip(8) gives a route it adds
    static constexpr uint8_t kUniverse = 0;      // scopes
    static constexpr uint8_t kLink = 253;

    uint32_t table = kMainTable;
    uint32_t destination = 0;
    uint8_t prefix = 0;  // 0: a default route
    uint8_t tos = 0;
    uint32_t gateway = 0;  // 0: none, the destination is on the link
    bool onlink = false;   // the gateway is on the link, whatever the subnet
    uint32_t metric = 0;
    uint8_t protocol = kBootProtocol;
    uint8_t scope = kUniverse;
    uint32_t source = 0;  // the preferred source address; 0: none

    bool operator==(const Route& o) const;
    bool operator!=(const Route& o) const { return !(*this == o); }
};

// The routes out through interface `name` in every table, in the kernel's
// order. Left out are the ones the kernel makes itself for the interface's
// addresses (the local table's, and the subnet route of each address),
// which come and go with the addresses, and routes through several
// interfaces at once. An interface that does not exist has none. False
// when they cannot be read.
bool readRoutes(const std::string& name, std::vector<Route>& out);

// Of `routes`, the main table's default routes through a gateway, lowest
// metric first (in the kernel's order within one metric): the ones the
// system tries for the interface.
std::vector<Route> mainDefaultRoutes(const std::vector<Route>& routes);
// The same as gateway and metric.
std::vector<DefaultRoute> defaultRoutes(const std::vector<Route>& routes);
// Whether `metric` is one the system can keep (32 bits; an unsigned long
// may have 64).
bool fitsRouteMetric(unsigned long long metric);
// A plain default route of the main table through `r`'s gateway at its
// metric (which must fit).
Route mainDefaultRoute(const DefaultRoute& r);

// ip(8)'s argument list that adds ("prepend": before the others of its
// table, destination and metric) or removes ("del") route `r` of
// interface `name`. The metric is always given, so that no other route is
// taken for it.
std::vector<std::string> routeArgv(const char* verb, const std::string& name, const Route& r);

// One route of a log line: whether it is a default route, its
// destination ("10.1.0.0/16") and the rest of it ("via 192.168.1.1 metric
// 10 onlink table 100", "on the link metric 5").
struct RouteWords {
    bool isDefault = false;
    std::string destination;
    std::string rest;
};
// The rest of a route's words, as routesText gives them: its way out
// (`way`: "via 192.168.1.1", "on the link", "nhid 7", "nexthop via
// 192.168.1.1 nexthop via 192.168.1.2"), its metric, "onlink" and a table
// other than the main one ("table 100", "table local").
std::string routeRestAfter(const std::string& way, unsigned long long metric, bool onlink, uint32_t table);

// The routes for a log line: "default routes via 192.168.1.1 metric 10,
// via 10.9.9.9 metric 0 onlink, on the link metric 5 table 100" (then
// "routes to 10.1.0.0/16 via ..." for the others), or "no default route";
// the first few and a count of the others ("and 992 more routes").
std::string routesText(const std::vector<RouteWords>& routes);
std::string routesText(const std::vector<Route>& routes);
std::string routesText(const std::vector<DefaultRoute>& routes);

}  // namespace internal
}  // namespace misc
}  // namespace zel
