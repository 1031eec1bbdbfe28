#pragma once
// Giving a network interface a fixed address from a setting page: address,
// netmask, then gateway, through the device platform. A step that fails
// leaves the interface as it was before the first one, since an address
// without its netmask or gateway cuts the panel off the network it was
// reached through.
#include <string>

namespace zel {
namespace pages {
namespace internal {

// Whether `address` (plain dotted decimal) can be the panel's own in the
// subnet of `netmask` (contiguous): not that subnet's network or broadcast
// address, nor 0.0.0.0, 255.255.255.255, loopback or multicast, any of
// which cuts the panel off its network.
bool usableAddress(const std::string& address, const std::string& netmask);
// Whether `gateway` can serve that address: a usable address of the same
// subnet, and not the address itself.
bool usableGateway(const std::string& gateway, const std::string& address, const std::string& netmask);

// Sets the three values of interface `name` (plain dotted decimal), as one
// change of the interface: no other change of it from any thread comes in
// between. Empty when all three are set; otherwise the name of the step
// that failed ("address", "netmask" or "gateway"), after the interface got
// back what it had: on the build's own platforms what the kernel held, as
// it held it (every address, every route through it in every table, the
// link's state); otherwise its address and netmask, its routes each with
// its metric and in its order, and the link's state. One log line says
// what reads as it did before and names what does not.
std::string applyIpv4(const std::string& name, const std::string& address, const std::string& netmask,
                      const std::string& gateway);

}  // namespace internal
}  // namespace pages
}  // namespace zel
