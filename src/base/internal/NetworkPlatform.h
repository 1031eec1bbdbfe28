#pragma once
// A device platform whose network requests go to a network backend: the
// build's own platforms and the fake system service's stand-in share it.
// An address or gateway that would cut the panel off its network
// (misc/internal/HostAddress.h) is refused here, before the backend runs
// anything; the subnet is the one the interface has when asked. Changes of
// one interface are made one at a time, from whatever thread
// (misc/internal/InterfaceLock.h).
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"
#include "misc/internal/EthBackend.h"

namespace zel {
namespace base {
namespace internal {

class NetworkPlatform : public IDevicePlatform {
public:
    // `network` outlives the platform.
    explicit NetworkPlatform(misc::internal::EthBackend& network) : net_(network) {}

    int getLocalIP(const std::string& name, std::string& out) override { return net_.getLocalIP(name, out); }
    int getLocalNetmask(const std::string& name, std::string& out) override {
        return net_.getLocalNetmask(name, out);
    }
    int getLocalGateway(const std::string& name, std::string& out) override {
        return net_.getLocalGateway(name, out);
    }
    int setLocalIP(const std::string& name, const std::string& value) override;
    int setLocalNetmask(const std::string& name, const std::string& value) override;
    int setLocalGateway(const std::string& name, const std::string& value) override;
    int isUp(const std::string& name) override { return net_.isUp(name); }
    int callDHCP(const std::string& name) override { return net_.callDHCP(name); }
    int getDefaultRoutes(const std::string& name, std::vector<DefaultRoute>& out) override {
        return net_.getDefaultRoutes(name, out);
    }
    int setDefaultRoutes(const std::string& name, const std::vector<DefaultRoute>& routes) override;

    // The address with its netmask in one step: checked against that
    // netmask, as setLocalIP checks one against the interface's, and set
    // with it and the broadcast address that follows. For an address no
    // host of the interface's subnet (or of its class, on an interface
    // without an address) that is one of the new one.
    int setLocalAddress(const std::string& name, const std::string& value, const std::string& netmask);
    // What a failed change of an address puts back: every route through
    // the interface and whether the link is up (misc/internal/EthBackend.h).
    int readLinkState(const std::string& name, misc::internal::LinkState& out) {
        return net_.readLinkState(name, out);
    }
    int restoreLinkState(const std::string& name, const misc::internal::LinkState& state);

private:
    bool gatewayRefused(const char* what, const std::string& name, const std::string& value);

    misc::internal::EthBackend& net_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
