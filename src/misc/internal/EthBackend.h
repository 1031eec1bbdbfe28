#pragma once
// The network half of the device platform (base/IDevicePlatform.h), as the
// build's own platforms carry it out: the desktop's reads the host and
// refuses every change, so the desktop's network is never touched; the
// device's runs the system's network tools (EthTools.h).
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"
#include "misc/internal/LinkRecord.h"
#include "misc/internal/RouteTable.h"

namespace zel {
namespace misc {
namespace internal {

// What a new address takes from an interface besides its address and
// netmask: every route through it, in every table, goes with the old
// address, a second address of the subnet goes with the first, and the
// tools that set one raise the link. A failed change reads it first and
// puts it back after.
struct LinkState {
    int up = -1;  // 1 up, 0 down (administratively), -1 unknown
    // The kernel's own record of the interface, whole, where a kernel is
    // asked (misc/internal/LinkRecord.h).
    LinkRecord record;
    // Where none is (a stand-in for the system), the routes it keeps.
    std::vector<Route> routes;
    bool operator==(const LinkState& o) const {
        return record.valid() || o.record.valid() ? record == o.record : up == o.up && routes == o.routes;
    }
    bool operator!=(const LinkState& o) const { return !(*this == o); }
};

class EthBackend {
public:
    virtual ~EthBackend() = default;
    // As IDevicePlatform's functions of the same names: 0 with `out` set,
    // -1 with `out` untouched.
    virtual int getLocalIP(const std::string& name, std::string& out) = 0;
    virtual int getLocalNetmask(const std::string& name, std::string& out) = 0;
    virtual int getLocalGateway(const std::string& name, std::string& out) = 0;
    virtual int getDefaultRoutes(const std::string& name, std::vector<IDevicePlatform::DefaultRoute>& out) = 0;
    // 0 when done, -1 when refused or failed. An address goes with
    // `netmask` and the broadcast address that follows from it, or, when
    // that is empty, with what the system gives its class.
    virtual int setLocalIP(const std::string& name, const std::string& value, const std::string& netmask) = 0;
    virtual int setLocalNetmask(const std::string& name, const std::string& value) = 0;
    virtual int setLocalGateway(const std::string& name, const std::string& value) = 0;
    virtual int setDefaultRoutes(const std::string& name, const std::vector<IDevicePlatform::DefaultRoute>& routes) = 0;
    // 1 up, 0 down, -1 no such interface.
    virtual int isUp(const std::string& name) = 0;
    // 0 once a lease is asked for (not awaited), -1 when refused.
    virtual int callDHCP(const std::string& name) = 0;
    // 0 with `out` set; -1 when it cannot be read.
    virtual int readLinkState(const std::string& name, LinkState& out) = 0;
    // Makes the interface what `state` holds again (with a kernel's
    // record: its addresses, its routes and the link's state; without one,
    // the routes and the link's state), whatever checks a new gateway
    // would face (a route on the link may have a gateway outside the
    // subnet). 0 when done.
    virtual int restoreLinkState(const std::string& name, const LinkState& state) = 0;
};

// The host-reading, change-refusing backend; never null.
EthBackend& hostEthBackend();

}  // namespace internal
}  // namespace misc
}  // namespace zel
