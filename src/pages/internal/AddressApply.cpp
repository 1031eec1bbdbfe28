#include "pages/internal/AddressApply.h"

#include "misc/EthInf.h"
#include "util/Debug.h"

namespace zel {
namespace pages {
namespace internal {

std::string applyIpv4(const std::string& name, const std::string& address, const std::string& netmask,
                      const std::string& gateway) {
    using misc::EthInf;
    std::string oldAddress, oldNetmask, oldGateway;
    EthInf::getLocalIP(name, oldAddress);
    EthInf::getLocalNetmask(name, oldNetmask);
    EthInf::getLocalGateway(name, oldGateway);

    if (EthInf::setLocalIP(name, address) != 0) return "address";
    const char* failed = nullptr;
    if (EthInf::setLocalNetmask(name, netmask) != 0)
        failed = "netmask";
    else if (EthInf::setLocalGateway(name, gateway) != 0)
        failed = "gateway";
    if (!failed) return std::string();

    // A new address also takes the routes through the old one away, so the
    // gateway is put back too, whichever step failed.
    bool restored = EthInf::setLocalIP(name, oldAddress) == 0;
    if (!oldNetmask.empty()) restored = EthInf::setLocalNetmask(name, oldNetmask) == 0 && restored;
    restored = EthInf::setLocalGateway(name, oldGateway) == 0 && restored;
    ZLOG(2, "%s: the %s was not set; %s", name.c_str(), failed,
         restored ? "the earlier address, netmask and gateway are back"
                  : "the earlier address, netmask and gateway could not all be put back");
    return failed;
}

}  // namespace internal
}  // namespace pages
}  // namespace zel
