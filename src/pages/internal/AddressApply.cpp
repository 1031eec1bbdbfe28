#include "pages/internal/AddressApply.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "base/IDevicePlatform.h"
#include "misc/EthInf.h"
#include "misc/internal/HostAddress.h"
#include "misc/internal/RouteTable.h"
#include "util/Debug.h"

namespace zel {
namespace pages {
namespace internal {

namespace {

using misc::EthInf;
using misc::internal::AddressProblem;
using misc::internal::parseIpv4;

// Sets the address, then the netmask (none when empty). The platform
// checks an address within the subnet the interface has at the time: one
// that is no host of that subnet, only of the new one, goes on an
// interface without an address, which is in no subnet, and the netmask
// follows. The name of the step that failed, empty when both are set;
// `changed` tells whether a step before it was done.
std::string setAddress(const std::string& name, const std::string& address, const std::string& netmask,
                       bool& changed) {
    changed = false;
    uint32_t a = 0, before = 0;
    std::string mask;
    if (!address.empty() && parseIpv4(address, a) && EthInf::getLocalNetmask(name, mask) == 0 &&
        parseIpv4(mask, before) && misc::internal::addressProblem(a, before) != AddressProblem::None) {
        if (EthInf::setLocalIP(name, std::string()) != 0) return "address";
        changed = true;
    }
    if (EthInf::setLocalIP(name, address) != 0) return "address";
    changed = true;
    if (!netmask.empty() && EthInf::setLocalNetmask(name, netmask) != 0) return "netmask";
    return std::string();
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
    std::string oldAddress, oldNetmask, oldGateway;
    EthInf::getLocalIP(name, oldAddress);
    EthInf::getLocalNetmask(name, oldNetmask);
    // Every default route with its metric: a new address takes them all
    // away with the old one. A platform that cannot list them is asked for
    // the first gateway only.
    std::vector<IDevicePlatform::DefaultRoute> oldRoutes;
    const bool listed = devicePlatform().getDefaultRoutes(name, oldRoutes) == 0;
    if (!listed) EthInf::getLocalGateway(name, oldGateway);

    bool changed = false;
    std::string failed = setAddress(name, address, netmask, changed);
    if (!failed.empty() && !changed) return failed;
    if (failed.empty() && EthInf::setLocalGateway(name, gateway) != 0) failed = "gateway";
    if (failed.empty()) return failed;

    bool ignored = false;
    const bool addressBack = setAddress(name, oldAddress, oldNetmask, ignored).empty();
    bool routesBack = true;
    if (listed) {
        // Routes still as they were are left alone.
        routesBack = devicePlatform().setDefaultRoutes(name, oldRoutes) == 0;
    } else if (failed != "gateway" || address != oldAddress || netmask != oldNetmask) {
        // A gateway that alone failed on the same address has its routes
        // back from the platform already: one put back here would replace
        // them all.
        routesBack = EthInf::setLocalGateway(name, oldGateway) == 0;
    }
    const std::string earlierAddress = oldAddress.empty() ? "no address" : oldAddress + "/" + oldNetmask;
    const std::string earlierRoutes = listed ? misc::internal::routesText(oldRoutes)
                                             : oldGateway.empty() ? "no default route" : "default route via " + oldGateway;
    std::string back, lost;
    for (const auto& part : {std::make_pair(addressBack, earlierAddress), std::make_pair(routesBack, earlierRoutes)}) {
        std::string& into = part.first ? back : lost;
        into += (into.empty() ? "" : ", ") + part.second;
    }
    std::string said = back.empty() ? std::string() : "back as before: " + back;
    if (!lost.empty()) said += (said.empty() ? "" : "; ") + std::string("not put back: ") + lost;
    ZLOG(2, "%s: the %s was not set; %s", name.c_str(), failed.c_str(), said.c_str());
    return failed;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
