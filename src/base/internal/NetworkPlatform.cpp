#include "base/internal/NetworkPlatform.h"

#include <cstdint>

#include "misc/internal/HostAddress.h"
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

}  // namespace

// Values that are no dotted quad go on to the backend, which refuses them
// in its own words.
int NetworkPlatform::setLocalIP(const std::string& name, const std::string& value) {
    uint32_t address = 0, netmask = 0;
    if (!value.empty() && parseIpv4(value, address)) {
        const AddressProblem p = current(&misc::internal::EthBackend::getLocalNetmask, net_, name, netmask)
                                     ? misc::internal::addressProblem(address, netmask)
                                     : misc::internal::addressProblem(address);
        if (p != AddressProblem::None) return refused("setLocalIP", name, value, p);
    }
    return net_.setLocalIP(name, value);
}

int NetworkPlatform::setLocalNetmask(const std::string& name, const std::string& value) {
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

int NetworkPlatform::setLocalGateway(const std::string& name, const std::string& value) {
    uint32_t gateway = 0, address = 0, netmask = 0;
    if (!value.empty() && parseIpv4(value, gateway)) {
        // Without an address the interface is in no subnet: the system
        // itself finds no way to the gateway then.
        const AddressProblem p = current(&misc::internal::EthBackend::getLocalIP, net_, name, address) &&
                                         current(&misc::internal::EthBackend::getLocalNetmask, net_, name, netmask)
                                     ? misc::internal::gatewayProblem(gateway, address, netmask)
                                     : misc::internal::addressProblem(gateway);
        if (p != AddressProblem::None) return refused("setLocalGateway", name, value, p);
    }
    return net_.setLocalGateway(name, value);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
