#include "pages/internal/AddressApply.h"

#include <cstdint>
#include <vector>

#include "base/IDevicePlatform.h"
#include "base/internal/NetworkPlatform.h"
#include "misc/EthInf.h"
#include "misc/internal/HostAddress.h"
#include "misc/internal/InterfaceLock.h"
#include "misc/internal/LinkRecord.h"
#include "misc/internal/RouteTable.h"
#include "util/Debug.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

using base::internal::NetworkPlatform;
using misc::EthInf;
using misc::internal::AddressProblem;
using misc::internal::LinkState;
using misc::internal::parseIpv4;
using DefaultRoutes = std::vector<IDevicePlatform::DefaultRoute>;

// The build's own platforms, which set an address with its netmask in one
// step and read and put back all that a new address takes away; null for
// an application's own, which is asked through its public operations.
NetworkPlatform* ownPlatform() { return dynamic_cast<NetworkPlatform*>(&devicePlatform()); }

// How many differences a log line names; the others are counted.
constexpr size_t kNamedDifferences = 5;

// What the interface has, as far as its platform tells: its address and
// netmask, and the routes a new address takes away with the old one; on
// the build's own platforms the kernel's own record of all of it.
struct Held {
    enum class Routes {
        All,       // `link`: every route through it, and whether the link is up
        Defaults,  // `defaults`: its default routes with their metrics
        Gateway,   // `gateway`: its first default route's gateway
    };
    std::string address, netmask;
    Routes routes = Routes::Gateway;
    LinkState link;
    DefaultRoutes defaults;
    std::string gateway;
    int up = -1;  // 1 up, 0 down, -1 unknown

    bool kernel() const { return routes == Routes::All && link.record.valid(); }
    std::string addressText() const {
        if (kernel()) return link.record.addressesText();
        return address.empty() ? "no address" : address + "/" + netmask;
    }
    std::string routesText() const {
        switch (routes) {
            case Routes::All:
                return link.record.valid() ? link.record.routesText() : misc::internal::routesText(link.routes);
            case Routes::Defaults: return misc::internal::routesText(defaults);
            case Routes::Gateway: break;
        }
        return gateway.empty() ? "no default route" : "default route via " + gateway;
    }
    bool sameAddresses(const Held& o) const {
        if (kernel() && o.kernel()) return link.record.sameAddresses(o.link.record);
        return address == o.address && netmask == o.netmask;
    }
    bool sameRoutes(const Held& o) const {
        if (kernel() && o.kernel()) return link.record.sameRoutes(o.link.record);
        return routes == o.routes && link.routes == o.link.routes && defaults == o.defaults && gateway == o.gateway;
    }
    bool same(const Held& o) const {
        if (kernel() && o.kernel()) return link.record == o.link.record;
        return sameAddresses(o) && sameRoutes(o) && up == o.up;
    }
};

Held held(const std::string& name) {
    Held h;
    EthInf::getLocalIP(name, h.address);
    EthInf::getLocalNetmask(name, h.netmask);
    if (NetworkPlatform* own = ownPlatform()) {
        if (own->readLinkState(name, h.link) == 0) {
            h.routes = Held::Routes::All;
            h.up = h.link.up;
            return h;
        }
    } else if (devicePlatform().getDefaultRoutes(name, h.defaults) == 0) {
        h.routes = Held::Routes::Defaults;
    }
    if (h.routes == Held::Routes::Gateway) EthInf::getLocalGateway(name, h.gateway);
    h.up = devicePlatform().isUp(name);
    return h;
}

// Sets the address, then the netmask (none when empty). The platform
// checks an address within the subnet the interface has at the time (or,
// without an address, within its class): one that is no host there, only
// in the new subnet, goes with its netmask in one step on the build's own
// platforms; another platform gets it on an interface without an address,
// which is in no subnet, and the netmask after it. The name of the step
// that failed, empty when both are set; `changed` tells whether anything
// may have changed.
std::string setAddress(const std::string& name, const std::string& address, const std::string& netmask,
                       bool& changed) {
    changed = false;
    uint32_t a = 0, before = 0;
    std::string mask;
    const bool hasMask = EthInf::getLocalNetmask(name, mask) == 0 && parseIpv4(mask, before);
    if (!address.empty() && parseIpv4(address, a) &&
        (!hasMask || misc::internal::addressProblem(a, before) != AddressProblem::None)) {
        if (NetworkPlatform* own = ownPlatform()) {
            // A tool that fails half-way may have set the address alone.
            changed = true;
            return own->setLocalAddress(name, address, netmask) == 0 ? std::string() : "address";
        }
        if (hasMask) {
            if (EthInf::setLocalIP(name, std::string()) != 0) return "address";
            changed = true;
        }
    }
    if (EthInf::setLocalIP(name, address) != 0) return "address";
    changed = true;
    if (!netmask.empty() && EthInf::setLocalNetmask(name, netmask) != 0) return "netmask";
    return std::string();
}

// Gives the interface back what `before` read: from the kernel's record,
// all of it at once; otherwise its address and netmask, then its routes
// and the link's state.
void putBack(const std::string& name, const Held& before, const std::string& failed, const std::string& address,
             const std::string& netmask) {
    bool ignored = false;
    if (!before.kernel()) setAddress(name, before.address, before.netmask, ignored);
    switch (before.routes) {
        case Held::Routes::All:
            // What is still as it was is left alone.
            if (NetworkPlatform* own = ownPlatform()) own->restoreLinkState(name, before.link);
            break;
        case Held::Routes::Defaults: devicePlatform().setDefaultRoutes(name, before.defaults); break;
        case Held::Routes::Gateway:
            // A gateway that alone failed on the same address has its
            // routes back from the platform already: one put back here
            // would replace them all.
            if (failed != "gateway" || address != before.address || netmask != before.netmask)
                EthInf::setLocalGateway(name, before.gateway);
            break;
    }
}

// The log line of a failed apply: what reads as it did before, and what
// does not, named one by one (the first few, and a count of the others).
void logPutBack(const std::string& name, const std::string& failed, const Held& before, const Held& after) {
    const auto link = [](int up) { return up == 1 ? "the link up" : up == 0 ? "the link down" : "the link unknown"; };
    std::vector<std::string> back, lost;
    if (before.kernel() && after.kernel()) {
        if (after.sameAddresses(before)) back.push_back(before.addressText());
        if (after.sameRoutes(before)) back.push_back(before.routesText());
        if (before.up == 0 && after.up == 0) back.push_back(link(0));
        lost = after.link.record.differencesFrom(before.link.record);
    } else {
        const auto part = [&](bool same, const std::string& was, const std::string& now) {
            if (same)
                back.push_back(was);
            else
                lost.push_back(was + " (now " + now + ")");
        };
        part(after.sameAddresses(before), before.addressText(), after.addressText());
        part(after.sameRoutes(before), before.routesText(), after.routesText());
        // Worth a word only when it is down, or no longer as it was.
        if (before.up == 0 || after.up != before.up) part(after.up == before.up, link(before.up), link(after.up));
    }
    std::string said = back.empty() ? std::string() : "back as before: " + misc::internal::firstOf(back, back.size());
    if (!lost.empty())
        said += (said.empty() ? "" : "; ") + std::string("not put back: ") +
                misc::internal::firstOf(lost, kNamedDifferences);
    ZLOG(2, "%s: the %s was not set; %s", name.c_str(), failed.c_str(), said.c_str());
}

}  // namespace

bool usableAddress(const std::string& address, const std::string& netmask) {
    uint32_t a = 0, m = 0;
    return parseIpv4(address, a) && parseIpv4(netmask, m) &&
           misc::internal::addressProblem(a, m) == AddressProblem::None;
}

bool usableGateway(const std::string& gateway, const std::string& address, const std::string& netmask) {
    uint32_t g = 0, a = 0, m = 0;
    return parseIpv4(gateway, g) && parseIpv4(address, a) && parseIpv4(netmask, m) &&
           misc::internal::gatewayProblem(g, a, m) == AddressProblem::None;
}

std::string applyIpv4(const std::string& name, const std::string& address, const std::string& netmask,
                      const std::string& gateway) {
    // The platform's own steps take it too; held over all of them, no other
    // change of the interface comes between them and their putting back.
    misc::internal::InterfaceLock lock(name);
    const Held before = held(name);
    bool changed = false;
    std::string failed = setAddress(name, address, netmask, changed);
    // A tool that answers a failure may have done part of its work.
    if (!failed.empty() && !changed && held(name).same(before)) return failed;
    if (failed.empty() && EthInf::setLocalGateway(name, gateway) != 0) failed = "gateway";
    if (failed.empty()) return failed;
    putBack(name, before, failed, address, netmask);
    logPutBack(name, failed, before, held(name));
    return failed;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
