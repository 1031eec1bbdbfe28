/*
 * Converts IPv4 text to host-order integers and back, and names what keeps such a value from
 * serving as an interface's address or gateway. The checks nest: the gateway check runs the subnet
 * check, which first runs the one without a subnet, and the first problem found is the answer.
 * Nothing here keeps state. The shifts and masks assume host byte order, which the parser
 * delivers.
 */
#include "misc/internal/HostAddress.h"

#include <arpa/inet.h>

namespace zel {
namespace misc {
namespace internal {

bool parseIpv4(const std::string& text, uint32_t& out) {
    in_addr a;
    if (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    // inet_pton takes no leading zeros already; the round trip says so
    // outright, since the tools would read "010" as octal.
    char back[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &a, back, sizeof back) || text != back) return false;
    // Written only on success; a failed parse leaves the caller's value as it was.
    out = ntohl(a.s_addr);
    return true;
}

std::string formatIpv4(uint32_t address) {
    in_addr a;
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {0};
    return inet_ntop(AF_INET, &a, text, sizeof text) ? std::string(text) : std::string();
}

uint32_t classfulNetmask(uint32_t address) {
    if ((address >> 31) == 0) return 0xFF000000u;
    if ((address >> 30) == 0x2) return 0xFFFF0000u;
    if ((address >> 29) == 0x6) return 0xFFFFFF00u;
    return 0xFFFFFFFFu;
}

AddressProblem addressProblem(uint32_t address) {
    if (address == 0) return AddressProblem::Unspecified;
    if (address == 0xFFFFFFFFu) return AddressProblem::LimitedBroadcast;
    if ((address >> 24) == 127) return AddressProblem::Loopback;
    if ((address >> 28) == 0xE) return AddressProblem::Multicast;
    return AddressProblem::None;
}

AddressProblem addressProblem(uint32_t address, uint32_t netmask) {
    const AddressProblem own = addressProblem(address);
    if (own != AddressProblem::None) return own;
    // /31 links have two hosts and no broadcast; a /32 is one host.
    if (~netmask <= 1u) return AddressProblem::None;
    if ((address & ~netmask) == 0) return AddressProblem::SubnetNetwork;
    if ((address & ~netmask) == ~netmask) return AddressProblem::SubnetBroadcast;
    return AddressProblem::None;
}

AddressProblem gatewayProblem(uint32_t gateway, uint32_t address, uint32_t netmask) {
    const AddressProblem own = addressProblem(gateway, netmask);
    if (own != AddressProblem::None) return own;
    if (gateway == address) return AddressProblem::SameAsAddress;
    if ((gateway & netmask) != (address & netmask)) return AddressProblem::OutsideSubnet;
    return AddressProblem::None;
}

const char* describe(AddressProblem problem) {
    switch (problem) {
        case AddressProblem::None: return "a host address";
        case AddressProblem::Unspecified: return "the unspecified address";
        case AddressProblem::LimitedBroadcast: return "the broadcast address of every network";
        case AddressProblem::Loopback: return "a loopback address";
        case AddressProblem::Multicast: return "a multicast address";
        case AddressProblem::SubnetNetwork: return "the network address of its subnet";
        case AddressProblem::SubnetBroadcast: return "the broadcast address of its subnet";
        case AddressProblem::SameAsAddress: return "the interface's own address";
        case AddressProblem::OutsideSubnet: return "outside the interface's subnet";
    }
    return "not usable";
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
