#pragma once
// A device platform that refuses every request (-1) without acting. Test
// platforms derive from it and override what they stand in for: whatever
// they leave alone is refused here instead of going to the build's own
// platform, which on the device build would restart the machine, set its
// clock or change its network.
#include <string>
#include <vector>

#include "base/IDevicePlatform.h"

namespace zel_test {

class RefusingPlatform : public zel::IDevicePlatform {
public:
    int reboot() override { return -1; }
    int setDateTime(int, int, int, int, int, int) override { return -1; }
    int setTimezone(int) override { return -1; }
    int getLocalIP(const std::string&, std::string&) override { return -1; }
    int getLocalNetmask(const std::string&, std::string&) override { return -1; }
    int getLocalGateway(const std::string&, std::string&) override { return -1; }
    int setLocalIP(const std::string&, const std::string&) override { return -1; }
    int setLocalNetmask(const std::string&, const std::string&) override { return -1; }
    int setLocalGateway(const std::string&, const std::string&) override { return -1; }
    int isUp(const std::string&) override { return -1; }
    int callDHCP(const std::string&) override { return -1; }
    int getDefaultRoutes(const std::string&, std::vector<DefaultRoute>&) override { return -1; }
    int setDefaultRoutes(const std::string&, const std::vector<DefaultRoute>&) override { return -1; }
};

}  // namespace zel_test
