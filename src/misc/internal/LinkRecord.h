#pragma once
// The kernel's own record of one network interface, kept as the kernel
// gave it (the messages of its dumps): every address of it (IPv4 and
// IPv6, with its flags, lifetimes and label), every route through it in
// every table of both families (with all it holds: several next hops, a
// next-hop object, metrics such as mtu and initcwnd and their locks, the
// realm, the protocol, kernel's own included, the scope and the flags),
// the next-hop objects through it, and whether the link is up.
//
// A change of an interface that must be undone reads the record first and
// puts it back from it: what differs afterwards is taken away and what is
// missing is sent back as it was, over one socket. Whether it is back is
// decided by reading the record again and comparing it whole.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace misc {
namespace internal {

class Rtnl;

class LinkRecord {
public:
    enum class Kind : uint8_t { Address, Route, Nexthop };
    // One message of the kernel's: its family header and attributes.
    struct Entry {
        Kind kind = Kind::Route;
        std::string bytes;  // as the kernel gave it
        std::string same;   // what is compared: `bytes` less what moves by itself
        // Of a route: how many routes of its key (table, destination,
        // source, tos, metric) through other interfaces the kernel keeps
        // before it.
        unsigned foreignBefore = 0;
    };

    // Reads interface `name`'s record in the calling thread's network
    // namespace. False when there is no such interface or the kernel
    // cannot be read.
    static bool read(const std::string& name, LinkRecord& out);

    // Read from the kernel (a default-made record holds nothing).
    bool valid() const { return valid_; }
    // 1 up, 0 down (administratively), -1 unknown.
    int up() const { return up_; }
    const std::vector<Entry>& addresses() const { return addresses_; }
    const std::vector<Entry>& routes() const { return routes_; }
    const std::vector<Entry>& nexthops() const { return nexthops_; }

    // The same as the kernel holds it, in the kernel's order, leaving out
    // only what moves by itself (an address's time stamps and the seconds
    // left of a lifetime that is not forever).
    bool operator==(const LinkRecord& o) const;
    bool operator!=(const LinkRecord& o) const { return !(*this == o); }
    bool sameAddresses(const LinkRecord& o) const;
    bool sameRoutes(const LinkRecord& o) const;  // routes and next-hop objects

    // For a log line: "192.168.50.7/255.255.255.0, 2001:db8::7/64" (the
    // link-local IPv6 addresses the kernel makes left out), or "no
    // address".
    std::string addressesText() const;
    // The routes through the interface that are not the kernel's own for
    // its addresses, as misc/internal/RouteTable.h's routesText words them
    // ("default routes via 192.168.1.1 metric 10, ..."), the first few and
    // a count of the others.
    std::string routesText() const;
    // What of `before` is not so in this record, one text each, in order:
    // "route default via 192.168.50.1 metric 10 mtu 1400 (gone)", "address
    // 192.168.50.9/255.255.255.0 (new)", "route X (now Y)", "the link
    // down (now the link up)". Empty when the records are equal.
    std::vector<std::string> differencesFrom(const LinkRecord& before) const;

    // Makes what the kernel holds of interface `name` the record `before`
    // again: the link raised while it is changed and taken down after,
    // next-hop objects, addresses and routes that differ taken away and
    // the ones missing sent back as `before` holds them, over one socket,
    // each request answered before the next. True when a record read
    // afterwards equals `before`; otherwise `why` has the first refusal
    // ("add route default via 192.168.50.1 metric 10: Network is
    // unreachable"), or nothing when every request was done. `after` (when
    // given) gets the record read last.
    static bool restore(const std::string& name, const LinkRecord& before, std::string& why,
                        LinkRecord* after = nullptr);

private:
    static bool readWith(Rtnl& kernel, const std::string& name, LinkRecord& out);
    // Reads the record into `now` once the kernel is done with the IPv6
    // addresses of `checked` (or a while has passed), woken by what `told`
    // hears. False when it cannot be read.
    static bool settle(Rtnl& kernel, Rtnl& told, const std::string& name, const std::vector<std::string>& checked,
                       LinkRecord& now);

    bool valid_ = false;
    int up_ = -1;
    unsigned index_ = 0;
    int64_t readAtMs_ = 0;  // steady clock: how far a lifetime has run since
    std::vector<Entry> addresses_, routes_, nexthops_;
};

// At most `most` texts of `items` joined with ", ", and "and N more" for
// the others: a log line stays short whatever the table holds.
std::string firstOf(const std::vector<std::string>& items, size_t most);

// What the restore sends, each request first handed to the installed check
// as a text ("link up", "add route default via 192.168.50.1 metric 10",
// "remove address 192.168.50.9/255.255.255.0"): a non-zero answer is taken
// as the kernel's refusal with that errno, and the request is not sent. A
// seam for tests, which make the kernel refuse a request as a kernel that
// holds something else would; null (the default) sends everything.
using KernelRequestCheck = int (*)(const std::string& request);
KernelRequestCheck installKernelRequestCheck(KernelRequestCheck check);

}  // namespace internal
}  // namespace misc
}  // namespace zel
