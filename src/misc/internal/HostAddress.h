#pragma once
// Which IPv4 addresses a panel can take as its own, and which gateways it
// can reach, on an interface it is managed through: one that answers to
// no one (0.0.0.0), to everyone (255.255.255.255, the subnet's broadcast),
// to the panel itself (127/8), to a group (224/4), or that names the subnet
// rather than a host, cuts the panel off the network it was reached
// through. The setting pages check what is typed with these rules before
// anything runs, and the device platform checks every request again.
#include <cstdint>
#include <string>

namespace zel {
namespace misc {
namespace internal {

enum class AddressProblem {
    None,
    Unspecified,       // 0.0.0.0
    LimitedBroadcast,  // 255.255.255.255
    Loopback,          // 127/8
    Multicast,         // 224/4
    SubnetNetwork,     // the subnet's own address
    SubnetBroadcast,   // the subnet's broadcast address
    SameAsAddress,     // a gateway that is the interface's own address
    OutsideSubnet,     // a gateway the interface cannot reach directly
};

// Four plain decimal parts (as the system's tools read them) into a value
// in host byte order; false for anything else.
bool parseIpv4(const std::string& text, uint32_t& out);
// A value in host byte order as dotted decimal.
std::string formatIpv4(uint32_t address);

// The netmask the system gives `address` on an interface without an
// address when none is given: its class's (/8, /16, /24; /32 above the
// multicast block).
uint32_t classfulNetmask(uint32_t address);

// What keeps `address` from being the panel's own, without a subnet.
AddressProblem addressProblem(uint32_t address);
// The same within the subnet of `netmask` (a /31 or /32 has no network or
// broadcast address of its own).
AddressProblem addressProblem(uint32_t address, uint32_t netmask);
// What keeps `gateway` from serving the interface at `address`/`netmask`.
AddressProblem gatewayProblem(uint32_t gateway, uint32_t address, uint32_t netmask);

// A few words for a log line ("a loopback address").
const char* describe(AddressProblem problem);

}  // namespace internal
}  // namespace misc
}  // namespace zel
