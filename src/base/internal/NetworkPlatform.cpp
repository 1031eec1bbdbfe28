#include "base/internal/NetworkPlatform.h"

#include <cstdint>

#include "misc/internal/HostAddress.h"
#include "misc/internal/InterfaceLock.h"
#include "util/Debug.h"

namespace zel {
namespace base {
namespace internal {

namespace {

using misc::internal::AddressProblem;
using misc::internal::parseIpv4;

// The interface's address or netmask as a number; false when it has none.
bool current(int (misc::internal::EthBackend::*get)(const std::string&, std::string&),
             misc::internal::EthBackend& net, const std::string& name, uint32_t& out) {
    std::string text;
    return (net.*get)(name, text) == 0 && parseIpv4(text, out);
}

int refused(const char* what, const std::string& name, const std::string& value, AddressProblem problem) {
    ZLOG(2, "platform: %s of %s refused: %s is %s; nothing was changed", what, name.c_str(), value.c_str(),
         misc::internal::describe(problem));
    return -1;
}

// Whether address `value` is refused within the subnet of `netmask` (with
// a log line saying why). Values that are no dotted quad go on to the
// backend, which refuses them in its own words.
bool addressRefused(const char* what, const std::string& name, const std::string& value, uint32_t netmask) {
    uint32_t address = 0;
    if (value.empty() || !parseIpv4(value, address)) return false;
    const AddressProblem p = misc::internal::addressProblem(address, netmask);
    if (p == AddressProblem::None) return false;
    refused(what, name, value, p);
    return true;
}

}  // namespace

// The address goes with the netmask it was checked against: the one the
// system would give it (its class's) could make it its subnet's network or
// broadcast address. An interface without an address gets its class's from
// the system, and the address is checked against that.
int NetworkPlatform::setLocalIP(const std::string& name, const std::string& value) {
    misc::internal::InterfaceLock lock(name);
    uint32_t address = 0, netmask = 0;
    std::string mask;
    const bool haveMask = net_.getLocalNetmask(name, mask) == 0 && parseIpv4(mask, netmask);
    if (!haveMask) {
        mask.clear();
        netmask = parseIpv4(value, address) ? misc::internal::classfulNetmask(address) : 0;
    }
    if (addressRefused("setLocalIP", name, value, netmask)) return -1;
    return net_.setLocalIP(name, value, mask);
}

int NetworkPlatform::setLocalAddress(const std::string& name, const std::string& value, const std::string& netmask) {
    misc::internal::InterfaceLock lock(name);
    if (netmask.empty()) return setLocalIP(name, value);
    uint32_t mask = 0;
    if (parseIpv4(netmask, mask) && addressRefused("setLocalIP", name, value, mask)) return -1;
    return net_.setLocalIP(name, value, netmask);
}

int NetworkPlatform::setLocalNetmask(const std::string& name, const std::string& value) {
    misc::internal::InterfaceLock lock(name);
    uint32_t netmask = 0, address = 0;
    if (parseIpv4(value, netmask) && current(&misc::internal::EthBackend::getLocalIP, net_, name, address)) {
        const AddressProblem p = misc::internal::addressProblem(address, netmask);
        if (p != AddressProblem::None) {
            ZLOG(2, "platform: setLocalNetmask of %s refused: with %s the address of %s would be %s; nothing was "
                    "changed",
                 name.c_str(), value.c_str(), name.c_str(), misc::internal::describe(p));
            return -1;
        }
    }
    return net_.setLocalNetmask(name, value);
}

// Whether `value` is refused as a gateway of the interface (with a log
// line saying why).
bool NetworkPlatform::gatewayRefused(const char* what, const std::string& name, const std::string& value) {
    uint32_t gateway = 0, address = 0, netmask = 0;
    if (value.empty() || !parseIpv4(value, gateway)) return false;
    // Without an address the interface is in no subnet: the system itself
    // finds no way to the gateway then.
    const AddressProblem p = current(&misc::internal::EthBackend::getLocalIP, net_, name, address) &&
                                     current(&misc::internal::EthBackend::getLocalNetmask, net_, name, netmask)
                                 ? misc::internal::gatewayProblem(gateway, address, netmask)
                                 : misc::internal::addressProblem(gateway);
    if (p == AddressProblem::None) return false;
    refused(what, name, value, p);
    return true;
}

int NetworkPlatform::setLocalGateway(const std::string& name, const std::string& value) {
    misc::internal::InterfaceLock lock(name);
    if (gatewayRefused("setLocalGateway", name, value)) return -1;
    return net_.setLocalGateway(name, value);
}

int NetworkPlatform::setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) {
    misc::internal::InterfaceLock lock(name);
    for (const DefaultRoute& r : routes)
        if (gatewayRefused("setDefaultRoutes", name, r.gateway)) return -1;
    return net_.setDefaultRoutes(name, routes);
}

int NetworkPlatform::restoreLinkState(const std::string& name, const misc::internal::LinkState& state) {
    misc::internal::InterfaceLock lock(name);
    return net_.restoreLinkState(name, state);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
