#include "misc/internal/LinkRecord.h"

#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "misc/internal/HostAddress.h"
#include "misc/internal/RouteTable.h"
#include "misc/internal/Rtnl.h"

namespace zel {
namespace misc {
namespace internal {

namespace {

using Entry = LinkRecord::Entry;
using Kind = LinkRecord::Kind;

constexpr uint32_t kForever = 0xFFFFFFFFu;
// How often a restore sends what still differs: taking the link down
// takes IPv6 addresses with it, which go back in the next round; a next
// hop whose gateway is reached through a route put back comes in the next.
constexpr int kRounds = 4;
// How often a dump the kernel changed under is taken again.
constexpr int kDumpAttempts = 5;
// How long a restore waits for the kernel to finish with the IPv6
// addresses it sent back: their duplicate check runs apart from the
// request (one that is off ends at once, one that runs takes a second or
// two), and an address's own routes come when it ends.
constexpr int kSettleMs = 3000;

std::atomic<KernelRequestCheck> g_check{nullptr};

int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- messages --------------------------------------------------------------------

// The size of each kind's family header, before its attributes.
size_t headerSize(Kind kind) {
    switch (kind) {
        case Kind::Address: return NLMSG_ALIGN(sizeof(ifaddrmsg));
        case Kind::Route: return NLMSG_ALIGN(sizeof(rtmsg));
        case Kind::Nexthop: return NLMSG_ALIGN(sizeof(nhmsg));
    }
    return 0;
}

struct Attr {
    uint16_t type;
    const char* data;
    size_t size;
};

// Calls `f` with each attribute in `bytes` from `at`; stops at the first
// that does not fit.
void eachAttr(const std::string& bytes, size_t at, const std::function<void(const Attr&)>& f) {
    while (at + sizeof(nlattr) <= bytes.size()) {
        nlattr a;
        std::memcpy(&a, bytes.data() + at, sizeof a);
        if (a.nla_len < sizeof(nlattr) || at + a.nla_len > bytes.size()) return;
        f(Attr{static_cast<uint16_t>(a.nla_type & NLA_TYPE_MASK), bytes.data() + at + NLA_HDRLEN,
               static_cast<size_t>(a.nla_len) - NLA_HDRLEN});
        at += NLA_ALIGN(a.nla_len);
    }
}

void putAttr(std::string& out, uint16_t type, const char* data, size_t size) {
    nlattr a{};
    a.nla_len = static_cast<uint16_t>(NLA_HDRLEN + size);
    a.nla_type = type;
    out.append(reinterpret_cast<const char*>(&a), sizeof a);
    out.append(data, size);
    out.append(NLA_ALIGN(size) - size, '\0');
}

template <class T>
T header(const std::string& bytes) {
    T h{};
    std::memcpy(&h, bytes.data(), std::min(sizeof h, bytes.size()));
    return h;
}

uint32_t u32(const Attr& a) {
    uint32_t v = 0;
    if (a.size >= sizeof v) std::memcpy(&v, a.data, sizeof v);
    return v;
}

// An address attribute of `family` as text ("" when it is none).
std::string addressText(int family, const char* data, size_t size) {
    char text[INET6_ADDRSTRLEN] = {0};
    if ((family == AF_INET && size == 4) || (family == AF_INET6 && size == 16))
        if (inet_ntop(family, data, text, sizeof text)) return text;
    return std::string();
}

std::string interfaceName(unsigned index) {
    char name[IF_NAMESIZE] = {0};
    return if_indextoname(index, name) ? name : "#" + std::to_string(index);
}

// ---- what is compared ------------------------------------------------------------

// An address with its lifetimes and time stamps (IFA_CACHEINFO) made
// into what `life` makes of them.
std::string withLife(const std::string& bytes, const std::function<std::string(const ifa_cacheinfo&)>& life) {
    std::string out = bytes.substr(0, headerSize(Kind::Address));
    eachAttr(bytes, headerSize(Kind::Address), [&](const Attr& a) {
        if (a.type != IFA_CACHEINFO) {
            putAttr(out, a.type, a.data, a.size);
            return;
        }
        ifa_cacheinfo c{};
        std::memcpy(&c, a.data, std::min(sizeof c, a.size));
        const std::string made = life(c);
        putAttr(out, a.type, made.data(), made.size());
    });
    return out;
}

// An address less its time stamps, with a lifetime that is not forever
// kept only as that: the seconds left move on by themselves.
std::string addressSame(const std::string& bytes) {
    return withLife(bytes, [](const ifa_cacheinfo& c) {
        return std::string{c.ifa_prefered == kForever ? 'p' : '-', c.ifa_valid == kForever ? 'v' : '-'};
    });
}

// The hundredths of a second an IPv6 route has left (its cache
// information), or 0 for one that does not expire.
uint32_t expiresIn(const Attr& a) {
    rta_cacheinfo c{};
    std::memcpy(&c, a.data, std::min(sizeof c, a.size));
    return c.rta_expires;
}

// A route less its cache information (an IPv6 route's use counts, and the
// time it has left, kept only as whether it expires), and where it stands
// among the routes of its key through other interfaces (`foreignBefore`
// of them come first): the kernel tries them in that order.
std::string routeSame(const std::string& bytes, unsigned foreignBefore) {
    std::string out = bytes.substr(0, headerSize(Kind::Route));
    eachAttr(bytes, headerSize(Kind::Route), [&](const Attr& a) {
        if (a.type != RTA_CACHEINFO) {
            putAttr(out, a.type, a.data, a.size);
            return;
        }
        const char expires = expiresIn(a) != 0 ? 'e' : '-';
        putAttr(out, a.type, &expires, 1);
    });
    return out + "#" + std::to_string(foreignBefore);
}

Entry entry(Kind kind, const nlmsghdr& h) {
    Entry e;
    e.kind = kind;
    e.bytes.assign(reinterpret_cast<const char*>(&h) + NLMSG_HDRLEN, h.nlmsg_len - NLMSG_HDRLEN);
    e.same = kind == Kind::Address ? addressSame(e.bytes) : kind == Kind::Route ? routeSame(e.bytes, 0) : e.bytes;
    return e;
}

bool sameList(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const Entry& x, const Entry& y) { return x.same == y.same; });
}

// ---- routes ----------------------------------------------------------------------

struct Hop {
    std::string gateway;  // "" for none
    unsigned ifindex = 0;
    unsigned weight = 1;
    bool onlink = false;
};

// What a route message holds, read for its words and its place.
struct RouteView {
    rtmsg m{};
    uint32_t table = 0;
    std::string destination, source, gateway, prefsrc;
    bool hasPriority = false;
    uint32_t priority = 0;
    unsigned oif = 0;
    uint32_t nhid = 0;
    uint32_t flow = 0;
    bool hasFlow = false;
    int pref = -1;  // IPv6 router preference
    std::vector<Hop> hops;
    std::vector<std::pair<uint16_t, uint32_t>> metrics;  // in the kernel's order, RTAX_LOCK apart
    uint32_t locked = 0;
    std::string congestion;
    // Where the kernel keeps it among the others: routes of one key are one
    // list of the kernel's, in its order.
    std::string key;
};

std::vector<Hop> multipath(int family, const Attr& a) {
    std::vector<Hop> hops;
    size_t at = 0;
    while (at + sizeof(rtnexthop) <= a.size) {
        rtnexthop n;
        std::memcpy(&n, a.data + at, sizeof n);
        if (n.rtnh_len < sizeof n || at + n.rtnh_len > a.size) break;
        Hop h;
        h.ifindex = static_cast<unsigned>(n.rtnh_ifindex);
        h.weight = n.rtnh_hops + 1u;
        h.onlink = (n.rtnh_flags & RTNH_F_ONLINK) != 0;
        const std::string inner(a.data + at + RTNH_ALIGN(sizeof n), n.rtnh_len - RTNH_ALIGN(sizeof n));
        eachAttr(inner, 0, [&](const Attr& x) {
            if (x.type == RTA_GATEWAY) h.gateway = addressText(family, x.data, x.size);
        });
        hops.push_back(h);
        at += RTNH_ALIGN(n.rtnh_len);
    }
    return hops;
}

RouteView viewRoute(const std::string& bytes) {
    RouteView v;
    v.m = header<rtmsg>(bytes);
    v.table = v.m.rtm_table;
    const int family = v.m.rtm_family;
    eachAttr(bytes, headerSize(Kind::Route), [&](const Attr& a) {
        switch (a.type) {
            case RTA_TABLE: v.table = u32(a); break;
            case RTA_DST: v.destination = addressText(family, a.data, a.size); break;
            case RTA_SRC: v.source = addressText(family, a.data, a.size); break;
            case RTA_GATEWAY: v.gateway = addressText(family, a.data, a.size); break;
            case RTA_PREFSRC: v.prefsrc = addressText(family, a.data, a.size); break;
            case RTA_PRIORITY:
                v.hasPriority = true;
                v.priority = u32(a);
                break;
            case RTA_OIF: v.oif = u32(a); break;
            case RTA_NH_ID: v.nhid = u32(a); break;
            case RTA_FLOW:
                v.hasFlow = true;
                v.flow = u32(a);
                break;
            case RTA_PREF:
                if (a.size >= 1) v.pref = static_cast<unsigned char>(a.data[0]);
                break;
            case RTA_MULTIPATH: v.hops = multipath(family, a); break;
            case RTA_METRICS:
                eachAttr(std::string(a.data, a.size), 0, [&](const Attr& x) {
                    if (x.type == RTAX_LOCK)
                        v.locked = u32(x);
                    else if (x.type == RTAX_CC_ALGO)
                        v.congestion = std::string(x.data, x.size).c_str();
                    else
                        v.metrics.emplace_back(x.type, u32(x));
                });
                break;
            default: break;
        }
    });
    v.key = std::string(1, static_cast<char>(family)) + std::to_string(v.table) + "|" + v.destination + "/" +
            std::to_string(v.m.rtm_dst_len) + "|" + v.source + "/" + std::to_string(v.m.rtm_src_len) + "|" +
            std::to_string(v.m.rtm_tos) + "|" + std::to_string(v.priority);
    return v;
}

// Whether route `v` goes out through interface `index` (itself, by one of
// its next hops or by a next-hop object of `ids`).
bool through(const RouteView& v, unsigned index, const std::set<uint32_t>& ids) {
    if (v.oif == index || (v.nhid != 0 && ids.count(v.nhid) != 0)) return true;
    for (const Hop& h : v.hops)
        if (h.ifindex == index) return true;
    return false;
}

// The kernel makes these itself for an address: they come and go with it.
bool kernelsOwn(const RouteView& v) {
    return v.table == RT_TABLE_LOCAL ||
           (v.m.rtm_protocol == RTPROT_KERNEL && v.gateway.empty() && v.hops.empty() && v.nhid == 0);
}

const char* metricName(uint16_t type) {
    switch (type) {
        case RTAX_MTU: return "mtu";
        case RTAX_WINDOW: return "window";
        case RTAX_RTT: return "rtt";
        case RTAX_RTTVAR: return "rttvar";
        case RTAX_SSTHRESH: return "ssthresh";
        case RTAX_CWND: return "cwnd";
        case RTAX_ADVMSS: return "advmss";
        case RTAX_REORDERING: return "reordering";
        case RTAX_HOPLIMIT: return "hoplimit";
        case RTAX_INITCWND: return "initcwnd";
        case RTAX_FEATURES: return "features";
        case RTAX_RTO_MIN: return "rto_min";
        case RTAX_INITRWND: return "initrwnd";
        case RTAX_QUICKACK: return "quickack";
        case RTAX_FASTOPEN_NO_COOKIE: return "fastopen_no_cookie";
        default: return nullptr;
    }
}

const char* typeName(unsigned char type) {
    switch (type) {
        case RTN_LOCAL: return "local";
        case RTN_BROADCAST: return "broadcast";
        case RTN_ANYCAST: return "anycast";
        case RTN_MULTICAST: return "multicast";
        case RTN_BLACKHOLE: return "blackhole";
        case RTN_UNREACHABLE: return "unreachable";
        case RTN_PROHIBIT: return "prohibit";
        case RTN_THROW: return "throw";
        case RTN_NAT: return "nat";
        default: return nullptr;
    }
}

std::string protocolName(unsigned char p) {
    switch (p) {
        case RTPROT_REDIRECT: return "redirect";
        case RTPROT_KERNEL: return "kernel";
        case RTPROT_RA: return "ra";
        case RTPROT_DHCP: return "dhcp";
        default: return std::to_string(p);
    }
}

std::string scopeName(unsigned char s) {
    switch (s) {
        case RT_SCOPE_UNIVERSE: return "global";
        case RT_SCOPE_SITE: return "site";
        case RT_SCOPE_LINK: return "link";
        case RT_SCOPE_HOST: return "host";
        case RT_SCOPE_NOWHERE: return "nowhere";
        default: return std::to_string(s);
    }
}

std::string realmText(uint32_t flow) {
    const uint32_t to = flow & 0xFFFF, from = flow >> 16;
    return from != 0 ? " realms " + std::to_string(from) + "/" + std::to_string(to) : " realm " + std::to_string(to);
}

// A route's words without its destination: as routesText words one, then
// what else it holds, in ip(8)'s words; with `state`, also what the kernel
// says of it that no one gave it (a next hop dead, a link without carrier).
std::string routeRestOf(const RouteView& v, unsigned index, bool state) {
    std::string way = v.gateway.empty() ? std::string("on the link") : "via " + v.gateway;
    if (v.nhid != 0) {
        way = "nhid " + std::to_string(v.nhid);
    } else if (!v.hops.empty()) {
        way.clear();
        for (const Hop& h : v.hops) {
            way += std::string(way.empty() ? "" : " ") + "nexthop " +
                   (h.gateway.empty() ? std::string("on the link") : "via " + h.gateway);
            if (h.ifindex != index) way += " dev " + interfaceName(h.ifindex);
            if (h.weight != 1) way += " weight " + std::to_string(h.weight);
            if (h.onlink) way += " onlink";
        }
    }
    std::string text = routeRestAfter(way, v.priority, (v.m.rtm_flags & RTNH_F_ONLINK) != 0, v.table);
    if (v.m.rtm_tos != 0) text += " tos " + std::to_string(v.m.rtm_tos);
    if (v.m.rtm_protocol != RTPROT_BOOT && v.m.rtm_protocol != RTPROT_STATIC)
        text += " proto " + protocolName(v.m.rtm_protocol);
    const bool viaSomething = !v.gateway.empty() || !v.hops.empty() || v.nhid != 0;
    const unsigned char usual = v.m.rtm_type == RTN_LOCAL                                    ? RT_SCOPE_HOST
                                : v.m.rtm_type == RTN_BROADCAST || v.m.rtm_type == RTN_ANYCAST ? RT_SCOPE_LINK
                                : v.m.rtm_family == AF_INET6 || viaSomething                 ? RT_SCOPE_UNIVERSE
                                                                                             : RT_SCOPE_LINK;
    if (v.m.rtm_scope != usual) text += " scope " + scopeName(v.m.rtm_scope);
    if (!v.prefsrc.empty()) text += " src " + v.prefsrc;
    for (const auto& m : v.metrics) {
        const char* name = metricName(m.first);
        text += std::string(" ") + (name ? name : "metric-" + std::to_string(m.first)) +
                ((v.locked & (1u << m.first)) != 0 ? " lock " : " ") + std::to_string(m.second);
    }
    if (!v.congestion.empty()) text += " congctl " + v.congestion;
    if (v.hasFlow) text += realmText(v.flow);
    if (v.pref == 1) text += " pref high";
    if (v.pref == 3) text += " pref low";
    if (state && (v.m.rtm_flags & RTNH_F_DEAD) != 0) text += " dead";
    if (state && (v.m.rtm_flags & RTNH_F_LINKDOWN) != 0) text += " linkdown";
    return text;
}

std::string routeDestination(const RouteView& v) {
    const unsigned whole = v.m.rtm_family == AF_INET6 ? 128 : 32;
    std::string d = v.m.rtm_dst_len == 0 ? std::string("default")
                                         : (v.destination.empty() ? std::string("?") : v.destination) +
                                               (v.m.rtm_dst_len == whole ? "" : "/" + std::to_string(v.m.rtm_dst_len));
    if (const char* type = typeName(v.m.rtm_type)) d = std::string(type) + " " + d;
    if (v.m.rtm_src_len != 0) d += " from " + v.source + "/" + std::to_string(v.m.rtm_src_len);
    return d;
}

std::string routeWords(const std::string& bytes, unsigned index) {
    const RouteView v = viewRoute(bytes);
    return routeDestination(v) + " " + routeRestOf(v, index, true);
}

// ---- addresses -------------------------------------------------------------------

struct AddressView {
    ifaddrmsg m{};
    std::string local, peer, label;
    uint32_t flags = 0;
    ifa_cacheinfo life{};
    bool hasLife = false;
    std::string key;  // family, address and prefix length: one address of the interface
};

AddressView viewAddress(const std::string& bytes) {
    AddressView v;
    v.m = header<ifaddrmsg>(bytes);
    v.flags = v.m.ifa_flags;
    eachAttr(bytes, headerSize(Kind::Address), [&](const Attr& a) {
        switch (a.type) {
            case IFA_LOCAL: v.local = addressText(v.m.ifa_family, a.data, a.size); break;
            case IFA_ADDRESS: v.peer = addressText(v.m.ifa_family, a.data, a.size); break;
            case IFA_LABEL: v.label = std::string(a.data, a.size).c_str(); break;
            case IFA_FLAGS: v.flags = u32(a); break;
            case IFA_CACHEINFO:
                v.hasLife = a.size >= sizeof v.life;
                if (v.hasLife) std::memcpy(&v.life, a.data, sizeof v.life);
                break;
            default: break;
        }
    });
    // IPv6 gives the address as IFA_ADDRESS alone.
    if (v.local.empty()) v.local.swap(v.peer);
    if (v.peer == v.local) v.peer.clear();
    v.key = std::to_string(v.m.ifa_family) + "|" + v.local + "/" + std::to_string(v.m.ifa_prefixlen);
    return v;
}

bool linkLocal6(const AddressView& v) { return v.m.ifa_family == AF_INET6 && v.m.ifa_scope == RT_SCOPE_LINK; }

std::string addressWords(const std::string& bytes) {
    const AddressView v = viewAddress(bytes);
    std::string text = v.local;
    if (v.m.ifa_family == AF_INET) {
        const uint32_t mask = v.m.ifa_prefixlen == 0 ? 0 : ~0u << (32 - std::min<unsigned>(v.m.ifa_prefixlen, 32));
        text += "/" + formatIpv4(mask);
    } else {
        text += "/" + std::to_string(v.m.ifa_prefixlen);
    }
    if (!v.peer.empty()) text += " peer " + v.peer;
    return text;
}

// The address with what else it holds that its plain words leave out.
std::string addressWordsWhole(const std::string& bytes, const std::string& interface) {
    const AddressView v = viewAddress(bytes);
    std::string text = addressWords(bytes);
    if (v.m.ifa_scope != RT_SCOPE_UNIVERSE) text += " scope " + scopeName(v.m.ifa_scope);
    struct Flag {
        uint32_t bit;
        const char* name;
    } const flags[] = {{IFA_F_SECONDARY, "secondary"},         {IFA_F_NODAD, "nodad"},
                       {IFA_F_OPTIMISTIC, "optimistic"},       {IFA_F_DADFAILED, "dadfailed"},
                       {IFA_F_HOMEADDRESS, "home"},            {IFA_F_DEPRECATED, "deprecated"},
                       {IFA_F_TENTATIVE, "tentative"},         {IFA_F_MANAGETEMPADDR, "mngtmpaddr"},
                       {IFA_F_NOPREFIXROUTE, "noprefixroute"}, {IFA_F_MCAUTOJOIN, "autojoin"}};
    for (const Flag& f : flags)
        if ((v.flags & f.bit) != 0) text += std::string(" ") + f.name;
    if (!v.label.empty() && v.label != interface) text += " label " + v.label;
    if (v.hasLife && v.life.ifa_valid != kForever) text += " with a lifetime";
    return text;
}

// ---- next-hop objects ------------------------------------------------------------

struct NexthopView {
    nhmsg m{};
    uint32_t id = 0;
    unsigned oif = 0;
    std::string gateway;
    std::vector<uint32_t> group;
};

NexthopView viewNexthop(const std::string& bytes) {
    NexthopView v;
    v.m = header<nhmsg>(bytes);
    eachAttr(bytes, headerSize(Kind::Nexthop), [&](const Attr& a) {
        switch (a.type) {
            case NHA_ID: v.id = u32(a); break;
            case NHA_OIF: v.oif = u32(a); break;
            case NHA_GATEWAY: v.gateway = addressText(v.m.nh_family, a.data, a.size); break;
            case NHA_GROUP:
                for (size_t at = 0; at + sizeof(nexthop_grp) <= a.size; at += sizeof(nexthop_grp)) {
                    nexthop_grp g;
                    std::memcpy(&g, a.data + at, sizeof g);
                    v.group.push_back(g.id);
                }
                break;
            default: break;
        }
    });
    return v;
}

std::string nexthopWords(const std::string& bytes) {
    const NexthopView v = viewNexthop(bytes);
    std::string text = "next hop " + std::to_string(v.id);
    if (!v.group.empty()) {
        text += " group";
        for (size_t i = 0; i < v.group.size(); ++i) text += (i == 0 ? " " : "/") + std::to_string(v.group[i]);
    } else {
        text += v.gateway.empty() ? " on the link" : " via " + v.gateway;
    }
    if ((v.m.nh_flags & RTNH_F_ONLINK) != 0) text += " onlink";
    return text;
}

std::string words(const Entry& e, unsigned index) {
    switch (e.kind) {
        case Kind::Address: return "address " + addressWordsWhole(e.bytes, interfaceName(index));
        case Kind::Route: return "route " + routeWords(e.bytes, index);
        case Kind::Nexthop: return nexthopWords(e.bytes);
    }
    return std::string();
}

// Where an entry stands among the others of its kind: the one it would
// be taken for.
std::string placeOf(const Entry& e) {
    switch (e.kind) {
        case Kind::Address: return viewAddress(e.bytes).key;
        case Kind::Route: return viewRoute(e.bytes).key;
        case Kind::Nexthop: return std::to_string(viewNexthop(e.bytes).id);
    }
    return std::string();
}

// ---- reading ---------------------------------------------------------------------

// One whole read of interface `index`; false with `status` set when a dump
// failed (EINTR: the kernel changed the table meanwhile).
bool readOnce(Rtnl& kernel, unsigned index, int& up, std::vector<Entry>& addresses, std::vector<Entry>& routes,
              std::vector<Entry>& nexthops, int& status) {
    up = -1;
    addresses.clear();
    routes.clear();
    nexthops.clear();
    ifinfomsg link{};
    status = kernel.dump(RTM_GETLINK, &link, sizeof link, [&](const nlmsghdr& h) {
        if (h.nlmsg_type != RTM_NEWLINK || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        ifinfomsg m;
        std::memcpy(&m, reinterpret_cast<const char*>(&h) + NLMSG_HDRLEN, sizeof m);
        if (static_cast<unsigned>(m.ifi_index) == index) up = (m.ifi_flags & IFF_UP) != 0 ? 1 : 0;
    });
    if (status != 0) return false;
    if (up < 0) {
        status = ENODEV;
        return false;
    }
    for (int family : {AF_INET, AF_INET6}) {
        ifaddrmsg req{};
        req.ifa_family = static_cast<unsigned char>(family);
        status = kernel.dump(RTM_GETADDR, &req, sizeof req, [&](const nlmsghdr& h) {
            if (h.nlmsg_type != RTM_NEWADDR || h.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
            Entry e = entry(Kind::Address, h);
            const ifaddrmsg m = header<ifaddrmsg>(e.bytes);
            if (m.ifa_index == index && m.ifa_family == family) addresses.push_back(std::move(e));
        });
        if (status != 0) return false;
    }
    // Next-hop objects through the interface, then the groups of them. A
    // kernel without them (before 5.3) has none.
    nhmsg nreq{};
    std::vector<Entry> all;
    status = kernel.dump(RTM_GETNEXTHOP, &nreq, sizeof nreq, [&](const nlmsghdr& h) {
        if (h.nlmsg_type == RTM_NEWNEXTHOP && h.nlmsg_len >= NLMSG_LENGTH(sizeof(nhmsg)))
            all.push_back(entry(Kind::Nexthop, h));
    });
    if (status == EINTR) return false;
    std::set<uint32_t> ids;
    if (status == 0) {
        for (const Entry& e : all) {
            const NexthopView v = viewNexthop(e.bytes);
            if (v.group.empty() && v.oif == index) ids.insert(v.id);
        }
        for (const Entry& e : all) {
            const NexthopView v = viewNexthop(e.bytes);
            bool ours = v.group.empty() && v.oif == index;
            for (uint32_t member : v.group) ours = ours || ids.count(member) != 0;
            if (ours) nexthops.push_back(e);
            if (ours && !v.group.empty()) ids.insert(v.id);
        }
    }
    for (int family : {AF_INET, AF_INET6}) {
        rtmsg req{};
        req.rtm_family = static_cast<unsigned char>(family);
        // How many routes of each key through other interfaces came so far.
        std::map<std::string, unsigned> foreign;
        status = kernel.dump(RTM_GETROUTE, &req, sizeof req, [&](const nlmsghdr& h) {
            if (h.nlmsg_type != RTM_NEWROUTE || h.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
            Entry e = entry(Kind::Route, h);
            const RouteView v = viewRoute(e.bytes);
            if (v.m.rtm_family != family || (v.m.rtm_flags & RTM_F_CLONED) != 0) return;
            if (!through(v, index, ids)) {
                ++foreign[v.key];
                return;
            }
            e.foreignBefore = foreign[v.key];
            e.same = routeSame(e.bytes, e.foreignBefore);
            routes.push_back(std::move(e));
        });
        if (status != 0) return false;
    }
    return true;
}

// ---- putting back ----------------------------------------------------------------

// The body of a request that adds (or removes) a route as the kernel gave
// it: less what the kernel says of it but takes from no one (its state,
// its cache information, the next hop it shows for a next-hop object's);
// one that expires gets the seconds it had left less `elapsedMs`.
std::string routeRequest(const std::string& bytes, int64_t elapsedMs) {
    const RouteView v = viewRoute(bytes);
    rtmsg m = v.m;
    m.rtm_flags &= ~static_cast<unsigned>(RTNH_COMPARE_MASK | RTM_F_OFFLOAD | RTM_F_TRAP | RTM_F_NOTIFY |
                                          RTM_F_CLONED);
#ifdef RTM_F_OFFLOAD_FAILED
    m.rtm_flags &= ~static_cast<unsigned>(RTM_F_OFFLOAD_FAILED);
#endif
    std::string out(reinterpret_cast<const char*>(&m), sizeof m);
    out.resize(headerSize(Kind::Route), '\0');
    eachAttr(bytes, headerSize(Kind::Route), [&](const Attr& a) {
        if (a.type == RTA_CACHEINFO) {
            const int64_t left = static_cast<int64_t>(expiresIn(a)) / 100 - elapsedMs / 1000;
            if (expiresIn(a) == 0) return;
            const uint32_t seconds = static_cast<uint32_t>(std::max<int64_t>(1, left));
            putAttr(out, RTA_EXPIRES, reinterpret_cast<const char*>(&seconds), sizeof seconds);
            return;
        }
        if (v.nhid != 0 && (a.type == RTA_OIF || a.type == RTA_GATEWAY || a.type == RTA_VIA ||
                            a.type == RTA_MULTIPATH || a.type == RTA_FLOW || a.type == RTA_ENCAP ||
                            a.type == RTA_ENCAP_TYPE))
            return;
        if (a.type != RTA_MULTIPATH) {
            putAttr(out, a.type, a.data, a.size);
            return;
        }
        std::string hops(a.data, a.size);
        for (size_t at = 0; at + sizeof(rtnexthop) <= hops.size();) {
            rtnexthop n;
            std::memcpy(&n, &hops[at], sizeof n);
            if (n.rtnh_len < sizeof n) break;
            n.rtnh_flags &= static_cast<unsigned char>(~RTNH_COMPARE_MASK);
            std::memcpy(&hops[at], &n, sizeof n);
            at += RTNH_ALIGN(n.rtnh_len);
        }
        putAttr(out, a.type, hops.data(), hops.size());
    });
    return out;
}

// An address as the kernel gave it, its lifetimes less the time gone
// since it was read.
std::string addressRequest(const std::string& bytes, int64_t elapsedMs) {
    const uint32_t gone = static_cast<uint32_t>(std::max<int64_t>(0, elapsedMs / 1000));
    return withLife(bytes, [gone](const ifa_cacheinfo& c) {
        const auto left = [gone](uint32_t s, uint32_t least) {
            return s == kForever ? s : std::max(least, s > gone ? s - gone : 0u);
        };
        ifa_cacheinfo life{};
        life.ifa_valid = left(c.ifa_valid, 1);
        life.ifa_prefered = std::min(left(c.ifa_prefered, 0), life.ifa_valid);
        return std::string(reinterpret_cast<const char*>(&life), sizeof life);
    });
}

// A next-hop object as the kernel gave it, less what only the kernel
// gives (its scope, its state, a group's time out of balance, what newer
// kernels tell of it).
std::string nexthopRequest(const std::string& bytes) {
    nhmsg m = header<nhmsg>(bytes);
    m.nh_scope = 0;
    m.resvd = 0;
    m.nh_flags &= ~static_cast<unsigned>(RTNH_COMPARE_MASK);
    std::string out(reinterpret_cast<const char*>(&m), sizeof m);
    out.resize(headerSize(Kind::Nexthop), '\0');
    eachAttr(bytes, headerSize(Kind::Nexthop), [&](const Attr& a) {
        switch (a.type) {
            case NHA_ID:
            case NHA_GROUP:
            case NHA_GROUP_TYPE:
            case NHA_BLACKHOLE:
            case NHA_OIF:
            case NHA_GATEWAY:
            case NHA_ENCAP_TYPE:
            case NHA_ENCAP:
            case NHA_FDB: putAttr(out, a.type, a.data, a.size); break;
            case NHA_RES_GROUP: {
                std::string settings;
                eachAttr(std::string(a.data, a.size), 0, [&](const Attr& x) {
                    if (x.type == NHA_RES_GROUP_BUCKETS || x.type == NHA_RES_GROUP_IDLE_TIMER ||
                        x.type == NHA_RES_GROUP_UNBALANCED_TIMER)
                        putAttr(settings, x.type, x.data, x.size);
                });
                putAttr(out, NLA_F_NESTED | NHA_RES_GROUP, settings.data(), settings.size());
                break;
            }
            default: break;
        }
    });
    return out;
}

std::string nexthopRemoval(const std::string& bytes) {
    const NexthopView v = viewNexthop(bytes);
    nhmsg m{};
    m.nh_family = v.m.nh_family;
    std::string out(reinterpret_cast<const char*>(&m), sizeof m);
    out.resize(headerSize(Kind::Nexthop), '\0');
    putAttr(out, NHA_ID, reinterpret_cast<const char*>(&v.id), sizeof v.id);
    return out;
}

// Sends what a restore asks of the kernel, one request answered before the
// next, and keeps the first refusal.
class Restorer {
public:
    Restorer(Rtnl& kernel, unsigned index, int64_t readAtMs) : kernel_(kernel), index_(index), readAtMs_(readAtMs) {}

    void link(bool up) {
        ifinfomsg m{};
        m.ifi_family = AF_UNSPEC;
        m.ifi_index = static_cast<int>(index_);
        m.ifi_flags = up ? IFF_UP : 0;
        m.ifi_change = IFF_UP;
        send(up ? "link up" : "link down", RTM_NEWLINK, 0, std::string(reinterpret_cast<const char*>(&m), sizeof m), 0);
    }
    void add(const Entry& e) {
        switch (e.kind) {
            case Kind::Address: {
                // One there already (the link-local address the kernel
                // makes when the link comes up) is compared afterwards.
                send("add " + words(e, index_), RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL,
                     addressRequest(e.bytes, steadyMs() - readAtMs_), EEXIST);
                const AddressView v = viewAddress(e.bytes);
                if (v.m.ifa_family == AF_INET6 && (v.flags & IFA_F_TENTATIVE) == 0) checked_.push_back(v.key);
                break;
            }
            case Kind::Route: {
                // IPv4 keeps routes of one key in the order they came: an
                // append goes after every other, a prepend before (so one
                // that stood before another interface's comes back there).
                // IPv6 puts a route after those of its metric (exclusive,
                // it would refuse one beside another interface's), and
                // would merge one of a gateway into a multipath route of
                // the same metric only where they were one before.
                const bool v4 = header<rtmsg>(e.bytes).rtm_family == AF_INET;
                const uint16_t where = !v4 ? 0 : e.foreignBefore == 0 ? 0 : NLM_F_APPEND;
                send("add " + words(e, index_), RTM_NEWROUTE, static_cast<uint16_t>(NLM_F_CREATE | where),
                     routeRequest(e.bytes, steadyMs() - readAtMs_), 0);
                break;
            }
            case Kind::Nexthop:
                // One of the same id may be there without a next hop of
                // this interface (a group that lost it): it is made what
                // it was, and the routes through it stay.
                send("add " + words(e, index_), RTM_NEWNEXTHOP, NLM_F_CREATE | NLM_F_REPLACE,
                     nexthopRequest(e.bytes), 0);
                break;
        }
    }
    // What a removal finds gone already (taken with an address or next
    // hop removed before it) is no refusal.
    void remove(const Entry& e) {
        switch (e.kind) {
            case Kind::Address: send("remove " + words(e, index_), RTM_DELADDR, 0, e.bytes, EADDRNOTAVAIL); break;
            case Kind::Route: send("remove " + words(e, index_), RTM_DELROUTE, 0, routeRequest(e.bytes, 0), ESRCH); break;
            case Kind::Nexthop:
                send("remove " + words(e, index_), RTM_DELNEXTHOP, 0, nexthopRemoval(e.bytes), ENOENT);
                break;
        }
    }
    const std::string& why() const { return why_; }
    int sent() const { return sent_; }
    // The IPv6 addresses sent back that had been through their duplicate
    // check (their places, AddressView::key).
    const std::vector<std::string>& checked() const { return checked_; }

private:
    void send(const std::string& what, uint16_t type, uint16_t flags, const std::string& body, int gone) {
        ++sent_;
        std::string said;
        const KernelRequestCheck check = g_check.load(std::memory_order_acquire);
        int err = check ? check(what) : 0;
        if (err == 0) err = kernel_.request(type, flags, body, &said);
        if (err == 0 || (gone != 0 && (err == gone || err == ENOENT || err == ESRCH))) return;
        if (why_.empty()) why_ = what + ": " + (said.empty() ? std::string(std::strerror(err)) : said);
    }

    Rtnl& kernel_;
    unsigned index_;
    int64_t readAtMs_;
    std::string why_;
    int sent_ = 0;
    std::vector<std::string> checked_;
};

// Addresses of one family from `now` to `before`. IPv4 keeps an
// interface's addresses in the order they came, a subnet's first one its
// primary: what follows the part both share goes, and `before`'s rest
// comes in its order. IPv6 puts a new address first among those of its
// scope: what comes before the part both end with goes, and `before`'s
// come last first.
void putAddressesBack(Restorer& r, int family, const std::vector<Entry>& before, const std::vector<Entry>& now) {
    std::vector<const Entry*> b, n;
    for (const Entry& e : before)
        if (header<ifaddrmsg>(e.bytes).ifa_family == family) b.push_back(&e);
    for (const Entry& e : now)
        if (header<ifaddrmsg>(e.bytes).ifa_family == family) n.push_back(&e);
    const auto same = [](const Entry* x, const Entry* y) { return x->same == y->same; };
    if (family == AF_INET) {
        size_t keep = 0;
        while (keep < b.size() && keep < n.size() && same(b[keep], n[keep])) ++keep;
        for (size_t i = keep; i < n.size(); ++i) r.remove(*n[i]);
        for (size_t i = keep; i < b.size(); ++i) r.add(*b[i]);
        return;
    }
    size_t keep = 0;
    while (keep < b.size() && keep < n.size() && same(b[b.size() - 1 - keep], n[n.size() - 1 - keep])) ++keep;
    for (size_t i = 0; i + keep < n.size(); ++i) r.remove(*n[i]);
    for (size_t i = b.size() - keep; i-- > 0;) r.add(*b[i]);
}

// Next-hop objects from `now` to `before`: each of `before` that is not
// so made again, the next hops before the groups that hold them; then the
// ones `before` lacks go.
void putNexthopsBack(Restorer& r, const std::vector<Entry>& before, const std::vector<Entry>& now) {
    const auto byId = [](const std::vector<Entry>& list, uint32_t id) -> const Entry* {
        for (const Entry& e : list)
            if (viewNexthop(e.bytes).id == id) return &e;
        return nullptr;
    };
    for (bool groups : {false, true})
        for (const Entry& e : before) {
            const NexthopView v = viewNexthop(e.bytes);
            const Entry* there = byId(now, v.id);
            if (v.group.empty() != groups && (!there || there->same != e.same)) r.add(e);
        }
    for (const Entry& e : now)
        if (!byId(before, viewNexthop(e.bytes).id)) r.remove(e);
}

// Routes of one key are one list of the kernel's: where the lists differ,
// the one there goes whole and `before`'s comes back in its order. Routes
// of a key `before` lacks go last: one of them (the subnet route of an
// address, on a link to be taken down) may be the way to a gateway of the
// routes that come back.
void putRoutesBack(Restorer& r, const std::vector<Entry>& before, const std::vector<Entry>& now) {
    std::map<std::string, std::vector<const Entry*>> b, n;
    std::vector<std::string> order;
    for (const Entry& e : before) {
        const std::string key = viewRoute(e.bytes).key;
        if (b[key].empty()) order.push_back(key);
        b[key].push_back(&e);
    }
    for (const Entry& e : now) n[viewRoute(e.bytes).key].push_back(&e);
    const auto differ = [&](const std::string& key) {
        const auto& x = b[key];
        const auto& y = n[key];
        return x.size() != y.size() || !std::equal(x.begin(), x.end(), y.begin(), [](const Entry* p, const Entry* q) {
                   return p->same == q->same;
               });
    };
    // Routes on the link first: a gateway is reached through one of them.
    const auto direct = [&](const std::string& key) {
        return std::all_of(b[key].begin(), b[key].end(), [](const Entry* e) {
            const RouteView v = viewRoute(e->bytes);
            return v.gateway.empty() && v.hops.empty() && v.nhid == 0;
        });
    };
    for (bool onTheLink : {true, false})
        for (const std::string& key : order) {
            if (direct(key) != onTheLink || !differ(key)) continue;
            for (const Entry* e : n[key]) r.remove(*e);
            // Those that stood before every other interface's go in last
            // first, each put before the others.
            const auto& back = b[key];
            for (auto e = back.rbegin(); e != back.rend(); ++e)
                if ((*e)->foreignBefore == 0) r.add(**e);
            for (const Entry* e : back)
                if (e->foreignBefore != 0) r.add(*e);
        }
    for (const Entry& e : now)
        if (b.find(viewRoute(e.bytes).key) == b.end()) r.remove(e);
}

}  // namespace

bool LinkRecord::settle(Rtnl& kernel, Rtnl& told, const std::string& name, const std::vector<std::string>& checked,
                        LinkRecord& now) {
    const int64_t until = steadyMs() + kSettleMs;
    for (;;) {
        if (!readWith(kernel, name, now)) return false;
        const bool pending = std::any_of(now.addresses_.begin(), now.addresses_.end(), [&](const Entry& e) {
            const AddressView v = viewAddress(e.bytes);
            return (v.flags & IFA_F_TENTATIVE) != 0 && (v.flags & IFA_F_DADFAILED) == 0 &&
                   std::find(checked.begin(), checked.end(), v.key) != checked.end();
        });
        const int64_t left = until - steadyMs();
        // Woken by whatever the kernel tells of an address; the record
        // says whether it is the one awaited.
        if (!pending || left <= 0 || !told.next(static_cast<int>(left), [](const nlmsghdr&) {})) return true;
    }
}

bool LinkRecord::read(const std::string& name, LinkRecord& out) {
    Rtnl kernel;
    return readWith(kernel, name, out);
}

bool LinkRecord::readWith(Rtnl& kernel, const std::string& name, LinkRecord& out) {
    out = LinkRecord();
    if (name.empty() || name.size() >= IFNAMSIZ || !kernel.isOpen()) return false;
    const unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) return false;
    LinkRecord r;
    r.index_ = index;
    int status = EINTR;
    for (int attempt = 0; attempt < kDumpAttempts && status == EINTR; ++attempt) {
        r.readAtMs_ = steadyMs();
        if (readOnce(kernel, index, r.up_, r.addresses_, r.routes_, r.nexthops_, status)) status = 0;
    }
    if (status != 0) return false;
    r.valid_ = true;
    out = std::move(r);
    return true;
}

bool LinkRecord::operator==(const LinkRecord& o) const {
    return valid_ == o.valid_ && up_ == o.up_ && sameAddresses(o) && sameRoutes(o);
}

bool LinkRecord::sameAddresses(const LinkRecord& o) const { return sameList(addresses_, o.addresses_); }

bool LinkRecord::sameRoutes(const LinkRecord& o) const {
    return sameList(routes_, o.routes_) && sameList(nexthops_, o.nexthops_);
}

std::string LinkRecord::addressesText() const {
    std::vector<std::string> shown;
    for (const Entry& e : addresses_)
        if (!linkLocal6(viewAddress(e.bytes))) shown.push_back(addressWords(e.bytes));
    return shown.empty() ? std::string("no address") : firstOf(shown, 4);
}

std::string LinkRecord::routesText() const {
    std::vector<RouteWords> shown;
    for (const Entry& e : routes_) {
        const RouteView v = viewRoute(e.bytes);
        if (!kernelsOwn(v))
            shown.push_back(RouteWords{v.m.rtm_dst_len == 0, routeDestination(v), routeRestOf(v, index_, false)});
    }
    return internal::routesText(shown);
}

std::vector<std::string> LinkRecord::differencesFrom(const LinkRecord& before) const {
    std::vector<std::string> out;
    const unsigned index = before.index_ != 0 ? before.index_ : index_;
    const auto link = [](int up) { return up == 1 ? "the link up" : up == 0 ? "the link down" : "the link unknown"; };
    if (up_ != before.up_) out.push_back(std::string(link(before.up_)) + " (now " + link(up_) + ")");
    const auto kind = [&](const std::vector<Entry>& was, const std::vector<Entry>& is) {
        // Each entry of one side that the other lacks; one gone and one new
        // in the same place are one change.
        const auto lacking = [](const std::vector<Entry>& from, const std::vector<Entry>& other) {
            std::multiset<std::string> there;
            for (const Entry& e : other) there.insert(e.same);
            std::vector<const Entry*> out;
            for (const Entry& e : from) {
                auto it = there.find(e.same);
                if (it == there.end())
                    out.push_back(&e);
                else
                    there.erase(it);
            }
            return out;
        };
        const std::vector<const Entry*> gone = lacking(was, is), added = lacking(is, was);
        std::vector<bool> paired(added.size(), false);
        for (const Entry* g : gone) {
            const std::string place = placeOf(*g);
            size_t match = added.size();
            for (size_t i = 0; i < added.size() && match == added.size(); ++i)
                if (!paired[i] && placeOf(*added[i]) == place) match = i;
            const std::string was = words(*g, index);
            if (match == added.size()) {
                out.push_back(was + " (gone)");
                continue;
            }
            paired[match] = true;
            const std::string now = words(*added[match], index);
            out.push_back(was + " (now " + (now == was ? "otherwise" : now) + ")");
        }
        for (size_t i = 0; i < added.size(); ++i)
            if (!paired[i]) out.push_back(words(*added[i], index) + " (new)");
        if (gone.empty() && added.empty() && !sameList(was, is) && !was.empty())
            out.push_back(std::string(was.front().kind == Kind::Address ? "the addresses" : "the routes") +
                          " in another order");
    };
    kind(before.addresses_, addresses_);
    kind(before.nexthops_, nexthops_);
    kind(before.routes_, routes_);
    if (valid_ != before.valid_) out.push_back(valid_ ? "the interface (new)" : "the interface (gone)");
    return out;
}

bool LinkRecord::restore(const std::string& name, const LinkRecord& before, std::string& why, LinkRecord* after) {
    why.clear();
    LinkRecord last;
    LinkRecord& now = after ? *after : last;
    if (!before.valid_) {
        why = "nothing was read before";
        return false;
    }
    Rtnl kernel;
    const auto unread = [&] {
        if (why.empty()) why = "the interface cannot be read";
        return false;
    };
    for (int round = 0; round < kRounds; ++round) {
        if (!readWith(kernel, name, now)) return unread();
        if (now == before) return true;
        Restorer r(kernel, now.index_, before.readAtMs_);
        // A link that is down takes no route through a gateway: one that
        // was up is raised first; one that was down is changed while it is
        // up, if it is, and taken down after (which takes its IPv6
        // addresses: they come back in the next round, on the link down).
        const int up = now.up_;
        // Heard from before anything is sent: nothing it tells is missed.
        Rtnl told(RTMGRP_IPV6_IFADDR);
        if (before.up_ == 1 && up == 0) r.link(true);
        for (int family : {AF_INET, AF_INET6}) putAddressesBack(r, family, before.addresses_, now.addresses_);
        // The kernel adds and takes routes with addresses and next hops
        // (a next hop's gateway is reached through an address's subnet):
        // what is left to change is read again after each, once the kernel
        // is done with the addresses.
        if (r.sent() > 0 && !settle(kernel, told, name, r.checked(), now)) return unread();
        const int sent = r.sent();
        putNexthopsBack(r, before.nexthops_, now.nexthops_);
        if (r.sent() > sent && !readWith(kernel, name, now)) return unread();
        putRoutesBack(r, before.routes_, now.routes_);
        if (before.up_ == 0 && up == 1) r.link(false);
        // What the last round could not do is what stands in the way.
        why = r.why();
    }
    return readWith(kernel, name, now) ? now == before : unread();
}

std::string firstOf(const std::vector<std::string>& items, size_t most) {
    std::string text;
    for (size_t i = 0; i < items.size() && i < most; ++i) text += (i == 0 ? "" : ", ") + items[i];
    if (items.size() > most) text += ", and " + std::to_string(items.size() - most) + " more";
    return text;
}

KernelRequestCheck installKernelRequestCheck(KernelRequestCheck check) {
    return g_check.exchange(check, std::memory_order_acq_rel);
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
