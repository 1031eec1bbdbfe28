#pragma once
// Network interfaces, named as the system names them ("eth0", "wlan0").
// Addresses and masks are dotted-decimal text. The address, netmask and
// gateway functions, isUp and callDHCP ask the device platform
// (base/IDevicePlatform.h): the device build's carries them out; the
// desktop build's reads the host and refuses every change (-1), since the
// desktop's network belongs to the desktop.
#include <string>
#include <vector>

namespace zel {
namespace misc {

class EthInf {
public:
    // Refused on this build: -1.
    static int turnOn(std::string const& name);
    static int turnOff(std::string const& name);
    // 1 when the interface is up, 0 when it is down, -1 when there is none.
    static int isUp(std::string const& name);

    // 0 with the value in `out`; -1 with `out` untouched when the interface
    // or the value (an IPv4 address, a broadcast address, a default route)
    // is missing.
    static int getLocalIP(std::string const& name, std::string& out);
    // Six lower-case hexadecimal pairs joined by ":".
    static int getLocalMac(std::string const& name, std::string& out);
    static int getLocalNetmask(std::string const& name, std::string& out);
    static int getLocalBroadcast(std::string const& name, std::string& out);
    static int getLocalGateway(std::string const& name, std::string& out);

    // 0 when set; -1 when the platform refused or failed (the desktop's
    // always refuses). setLocalMac and setLocalBroadcast are refused.
    static int setLocalIP(std::string const& name, std::string const& value);
    static int setLocalMac(std::string const& name, std::string const& value);
    static int setLocalNetmask(std::string const& name, std::string const& value);
    static int setLocalBroadcast(std::string const& name, std::string const& value);
    static int setLocalGateway(std::string const& name, std::string const& value);

    // The interfaces that are up, each once, in the system's order.
    static std::vector<std::string> getUpEthInfo();
    // 0 once a lease is asked for (not awaited); the desktop's platform
    // refuses: -1.
    static int callDHCP(std::string const& name);
};

}  // namespace misc
}  // namespace zel
