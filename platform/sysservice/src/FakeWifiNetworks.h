#pragma once
// The fake system service's Wi-Fi networks: the list a scan reports, the
// answers to "connect" and "forget", and the saved-networks file, which it
// keeps as the device's service does (network blocks of a wpa_supplicant
// configuration, written 0600 and replaced atomically).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zel_sysservice_fake.h"

namespace zel {
namespace sysfake {

class FakeWifiNetworks {
public:
    // What a connection changes beyond the replies: "wlan0" gets or loses
    // its lease.
    using LeaseFn = std::function<void(bool leased)>;

    FakeWifiNetworks(std::string savedFile, LeaseFn lease);

    void setScan(std::vector<std::string> names);
    std::vector<std::string> scan() const;
    // {"c":"call","p":"wifi","t":"scan","result":"success","list":[{"ssid":…},…]};
    // bytes outside printable ASCII and the backslash are written "\xHH".
    std::string scanReport() const;

    std::vector<Action> connect(const Request& request);
    std::vector<Action> forget(const Request& request);

    const std::string& savedFile() const { return savedFile_; }
    std::string connected() const;

    // Test hooks, also used by the fake's own tests.
    static std::string escapeName(const std::string& name);
    // A status report {"c":"call","p":"wifi","t":"status","status":code}.
    static std::string statusReport(const std::string& code);

private:
    bool appendBlock(const std::string& ssid, const std::string& psk);
    bool removeBlocks(const std::string& ssid);

    const std::string savedFile_;
    const LeaseFn lease_;
    mutable std::mutex mtx_;
    std::vector<std::string> scan_;
    std::string connected_;
};

}  // namespace sysfake
}  // namespace zel
