#include "misc/internal/RouteTable.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "misc/internal/HostAddress.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

// How long the kernel may take to answer a dump; it answers at once.
constexpr int kReplyLimitMs = 2000;

uint32_t address(const rtattr* a) {
    uint32_t v = 0;
    if (RTA_PAYLOAD(a) >= sizeof v) std::memcpy(&v, RTA_DATA(a), sizeof v);
    return ntohl(v);
}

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
    if (m->rtm_family != AF_INET || m->rtm_type != RTN_UNICAST || (m->rtm_flags & RTM_F_CLONED) != 0 ||
        m->rtm_protocol == RTPROT_KERNEL)
        return false;
    Route r;
    r.table = m->rtm_table;
    r.prefix = m->rtm_dst_len;
    r.tos = m->rtm_tos;
    r.protocol = m->rtm_protocol;
    r.scope = m->rtm_scope;
    r.onlink = (m->rtm_flags & RTNH_F_ONLINK) != 0;
    unsigned oif = 0;
    int len = static_cast<int>(RTM_PAYLOAD(h));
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
    if (oif != index || r.table == RT_TABLE_LOCAL) return false;
    out = r;
    return true;
}

// Reads the answers to dump request `seq` on `fd` into `out`. False when
// the kernel refused it or did not answer in time.
bool readDump(int fd, unsigned seq, unsigned index, std::vector<Route>& out) {
    std::vector<char> buf(64 * 1024);
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kReplyLimitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        const size_t got = static_cast<size_t>(n);
        for (size_t at = 0; at + sizeof(nlmsghdr) <= got;) {
            const auto* h = reinterpret_cast<const nlmsghdr*>(buf.data() + at);
            if (h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > got - at) return false;
            at += NLMSG_ALIGN(h->nlmsg_len);
            if (h->nlmsg_seq != seq) continue;
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) return false;
            Route r;
            if (parseRoute(h, index, r)) out.push_back(r);
        }
    }
}

// One route of a log line, without its destination.
std::string item(const std::string& gateway, unsigned long long metric, bool onlink, uint32_t table) {
    std::string text = (gateway.empty() ? "on the link" : "via " + gateway) + " metric " + std::to_string(metric);
    if (onlink) text += " onlink";
    if (table != Route::kMainTable) text += " table " + std::to_string(table);
    return text;
}

}  // namespace

bool Route::operator==(const Route& o) const {
    return table == o.table && destination == o.destination && prefix == o.prefix && tos == o.tos &&
           gateway == o.gateway && onlink == o.onlink && metric == o.metric && protocol == o.protocol &&
           scope == o.scope && source == o.source;
}

bool readRoutes(const std::string& name, std::vector<Route>& out) {
    out.clear();
    if (name.empty() || name.size() >= IFNAMSIZ) return false;
    const unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) return errno == ENODEV || errno == ENXIO;
    // Opened by the calling thread: its network namespace, which a thread
    // may have apart from the process's first one.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return false;
    struct {
        nlmsghdr h;
        rtmsg r;
    } req;
    std::memset(&req, 0, sizeof req);
    req.h.nlmsg_len = sizeof req;
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    req.h.nlmsg_seq = 1;
    req.r.rtm_family = AF_INET;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    bool ok = ::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
              static_cast<ssize_t>(sizeof req);
    ok = ok && readDump(fd, req.h.nlmsg_seq, index, out);
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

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
    if (r.scope != (r.gateway != 0 ? Route::kUniverse : Route::kLink))
        argv.insert(argv.end(), {"scope", std::to_string(r.scope)});
    if (r.source != 0) argv.insert(argv.end(), {"src", formatIpv4(r.source)});
    return argv;
}

std::string routesText(const std::vector<Route>& routes) {
    std::vector<std::string> defaults, others;
    for (const Route& r : routes) {
        const std::string one = item(r.gateway != 0 ? formatIpv4(r.gateway) : std::string(), r.metric, r.onlink, r.table);
        if (r.prefix == 0)
            defaults.push_back(one);
        else
            others.push_back(formatIpv4(r.destination) + "/" + std::to_string(r.prefix) + " " + one);
    }
    std::string text = defaults.empty() ? "no default route" : "default routes ";
    for (const std::string& d : defaults) text += (&d == &defaults.front() ? "" : ", ") + d;
    for (const std::string& o : others) text += (&o == &others.front() ? ", routes to " : ", to ") + o;
    return text;
}

std::string routesText(const std::vector<DefaultRoute>& routes) {
    if (routes.empty()) return "no default route";
    std::string text = "default routes ";
    for (const DefaultRoute& r : routes)
        text += (&r == &routes.front() ? "" : ", ") + item(r.gateway, r.metric, false, Route::kMainTable);
    return text;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
