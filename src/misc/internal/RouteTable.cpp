/*
 * Reads the IPv4 unicast routes that leave through one interface from a netlink dump, selects and
 * sorts them, and turns them into ip(8) arguments and log text. readRoutes() passes the messages
 * of the dump to parseRoute(), which keeps or drops each one, and the resulting Route values feed
 * the rest. Addresses are brought to host byte order once, on reading, and go back to text through
 * formatIpv4(). The routesText() forms meet in the one taking RouteWords, so wording and the limit
 * on named routes stay the same. Nothing here changes a route: routeArgv() builds arguments but
 * does not run them.
 */
#include "misc/internal/RouteTable.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "misc/internal/HostAddress.h"
#include "misc/internal/Rtnl.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

// An attribute shorter than four bytes gives 0, which a Route reads as no gateway, no source or
// the destination 0.0.0.0.
uint32_t address(const rtattr* a) {
    uint32_t v = 0;
    if (RTA_PAYLOAD(a) >= sizeof v) std::memcpy(&v, RTA_DATA(a), sizeof v);
    return ntohl(v);
}

// Tables, metrics and interface indexes travel in the host's byte order, so unlike address() there
// is no ntohl(); on a little-endian machine it would turn metric 10 into 167772160.
uint32_t number(const rtattr* a) {
    uint32_t v = 0;
    if (RTA_PAYLOAD(a) >= sizeof v) std::memcpy(&v, RTA_DATA(a), sizeof v);
    return v;
}

// One route of the dump into `out`; false when it is none of interface
// `index`'s (or one left out).
bool parseRoute(const nlmsghdr* h, unsigned index, Route& out) {
    if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
    const auto* m = static_cast<const rtmsg*>(NLMSG_DATA(h));
    // Cloned entries are cached lookups rather than configured routes, and types such as local,
    // broadcast or blackhole fail the unicast test.
    if (m->rtm_family != AF_INET || m->rtm_type != RTN_UNICAST || (m->rtm_flags & RTM_F_CLONED) != 0 ||
        m->rtm_protocol == RTPROT_KERNEL)
        return false;
    Route r;
    // rtm_table holds only eight bits. A larger table number, such as 1000, comes in RTA_TABLE,
    // which replaces this value in the loop below.
    r.table = m->rtm_table;
    r.prefix = m->rtm_dst_len;
    r.tos = m->rtm_tos;
    r.protocol = m->rtm_protocol;
    r.scope = m->rtm_scope;
    r.onlink = (m->rtm_flags & RTNH_F_ONLINK) != 0;
    unsigned oif = 0;
    int len = static_cast<int>(RTM_PAYLOAD(h));
    // RTA_NEXT lowers `len` by each attribute passed, and RTA_OK ends the walk when the rest
    // cannot hold a whole one.
    for (const rtattr* a = RTM_RTA(m); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
        switch (a->rta_type) {
            case RTA_TABLE: r.table = number(a); break;
            case RTA_DST: r.destination = address(a); break;
            case RTA_GATEWAY: r.gateway = address(a); break;
            case RTA_PRIORITY: r.metric = number(a); break;
            case RTA_PREFSRC: r.source = address(a); break;
            case RTA_OIF: oif = number(a); break;
            // Through several interfaces, or through a next hop kept
            // apart: not the interface's own.
            case RTA_MULTIPATH:
            case RTA_NH_ID: return false;
            default: break;
        }
    }
    // Tested after the loop because both values can come from attributes. Without RTA_OIF, `oif`
    // stays 0, which is no interface's index. `out` is written only for a route that is kept.
    if (oif != index || r.table == RT_TABLE_LOCAL) return false;
    out = r;
    return true;
}

// How many routes a log line names; the others are counted.
constexpr size_t kNamedRoutes = 8;

std::string way(const std::string& gateway) { return gateway.empty() ? "on the link" : "via " + gateway; }

}  // namespace

bool Route::operator==(const Route& o) const {
    return table == o.table && destination == o.destination && prefix == o.prefix && tos == o.tos &&
           gateway == o.gateway && onlink == o.onlink && metric == o.metric && protocol == o.protocol &&
           scope == o.scope && source == o.source;
}

bool readRoutes(const std::string& name, std::vector<Route>& out) {
    out.clear();
    // IFNAMSIZ includes the closing NUL, so 15 characters is the longest name accepted.
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    const unsigned index = ::if_nametoindex(name.c_str());
    // A missing interface is a successful read with an empty list; for another errno the caller
    // must not take the empty list as "no routes".
    if (index == 0) return errno == ENODEV || errno == ENXIO;
    Rtnl kernel;
    rtmsg req{};
    req.rtm_family = AF_INET;
    // A dump the table changed under is taken again.
    int status = EINTR;
    // The status starts as EINTR so that the first pass runs. Clearing `out` on each pass keeps
    // routes of an interrupted dump from being listed twice. After five interrupted dumps the
    // result is false, with `out` empty.
    for (int attempt = 0; attempt < 5 && status == EINTR; ++attempt) {
        out.clear();
        status = kernel.dump(RTM_GETROUTE, &req, sizeof req, [&](const nlmsghdr& h) {
            Route r;
            if (parseRoute(&h, index, r)) out.push_back(r);
        });
    }
    if (status != 0) out.clear();
    return status == 0;
}

// Default routes without a gateway are left out here, although routeArgv() and routesText() can
// express them.
std::vector<Route> mainDefaultRoutes(const std::vector<Route>& routes) {
    std::vector<Route> out;
    for (const Route& r : routes)
        if (r.table == Route::kMainTable && r.prefix == 0 && r.gateway != 0) out.push_back(r);
    // The kernel lists them so already; stable, so its order within one
    // metric stays.
    std::stable_sort(out.begin(), out.end(), [](const Route& a, const Route& b) { return a.metric < b.metric; });
    return out;
}

std::vector<DefaultRoute> defaultRoutes(const std::vector<Route>& routes) {
    std::vector<DefaultRoute> out;
    for (const Route& r : mainDefaultRoutes(routes)) out.push_back(DefaultRoute{formatIpv4(r.gateway), r.metric});
    return out;
}

bool fitsRouteMetric(unsigned long long metric) { return metric <= UINT32_MAX; }

// Table, protocol, scope and the other fields keep Route's defaults. The cast keeps the low 32
// bits, so 4294967296 would become metric 0; fitsRouteMetric() has to be asked first.
Route mainDefaultRoute(const DefaultRoute& d) {
    Route r;
    parseIpv4(d.gateway, r.gateway);
    r.metric = static_cast<uint32_t>(d.metric);
    return r;
}

std::vector<std::string> routeArgv(const char* verb, const std::string& name, const Route& r) {
    std::vector<std::string> argv = {"ip", "route", verb};
    argv.push_back(r.prefix == 0 ? std::string("default") : formatIpv4(r.destination) + "/" + std::to_string(r.prefix));
    if (r.tos != 0) {
        char tos[8];
        std::snprintf(tos, sizeof tos, "0x%02x", r.tos);
        argv.insert(argv.end(), {"tos", tos});
    }
    if (r.gateway != 0) argv.insert(argv.end(), {"via", formatIpv4(r.gateway)});
    argv.insert(argv.end(), {"dev", name});
    if (r.onlink) argv.push_back("onlink");
    if (r.table != Route::kMainTable) argv.insert(argv.end(), {"table", std::to_string(r.table)});
    argv.insert(argv.end(), {"metric", std::to_string(r.metric)});
    // What ip would give the route by itself is left to it; so is
    // everything a removal need not match.
    if (std::string(verb) == "del") return argv;
    if (r.protocol != Route::kBootProtocol) argv.insert(argv.end(), {"proto", std::to_string(r.protocol)});
    // The expected scope is universe with a gateway and link without one. A gatewayless route of
    // scope 0 therefore gets "scope 0" spelled out, as it would otherwise be added with link
    // scope.
    if (r.scope != (r.gateway != 0 ? Route::kUniverse : Route::kLink))
        argv.insert(argv.end(), {"scope", std::to_string(r.scope)});
    if (r.source != 0) argv.insert(argv.end(), {"src", formatIpv4(r.source)});
    return argv;
}

std::string routeRestAfter(const std::string& way, unsigned long long metric, bool onlink, uint32_t table) {
    std::string text = way + " metric " + std::to_string(metric);
    if (onlink) text += " onlink";
    if (table != Route::kMainTable) text += " table " + (table == RT_TABLE_LOCAL ? "local" : std::to_string(table));
    return text;
}


// The limit of eight covers both groups together, defaults first. With 10 default and 990 other
// routes, eight defaults are named and the text ends in ", and 992 more routes". The pointers
// refer into `routes`, so nothing is copied while grouping.
std::string routesText(const std::vector<RouteWords>& routes) {
    std::vector<const RouteWords*> defaults, others;
    for (const RouteWords& r : routes) (r.isDefault ? defaults : others).push_back(&r);
    std::string text = defaults.empty() ? "no default route" : "default routes ";
    size_t named = 0;
    for (const RouteWords* d : defaults) {
        if (named == kNamedRoutes) break;
        text += (named++ == 0 ? "" : ", ") + d->rest;
    }
    bool first = true;
    for (const RouteWords* o : others) {
        if (named == kNamedRoutes) break;
        ++named;
        // Only the first of the others carries the word "routes". This text can also follow "no
        // default route", which is why the separator begins with a comma in both cases.
        text += (first ? ", routes to " : ", to ") + o->destination + " " + o->rest;
        first = false;
    }
    if (named < routes.size()) text += ", and " + std::to_string(routes.size() - named) + " more routes";
    return text;
}

std::string routesText(const std::vector<Route>& routes) {
    std::vector<RouteWords> words;
    for (const Route& r : routes)
        words.push_back(RouteWords{r.prefix == 0, formatIpv4(r.destination) + "/" + std::to_string(r.prefix),
                                   routeRestAfter(way(r.gateway != 0 ? formatIpv4(r.gateway) : std::string()),
                                                  r.metric, r.onlink, r.table)});
    return routesText(words);
}

std::string routesText(const std::vector<DefaultRoute>& routes) {
    std::vector<RouteWords> words;
    // A DefaultRoute carries no table and no onlink flag, so the text assumes the main table and
    // leaves "onlink" out.
    for (const DefaultRoute& r : routes)
        words.push_back(RouteWords{true, "default", routeRestAfter(way(r.gateway), r.metric, false, Route::kMainTable)});
    return routesText(words);
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
