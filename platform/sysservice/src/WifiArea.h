#pragma once
// The fake system service's Wi-Fi area: the default answers to the "wifi"
// requests and the switches tests turn (a failing or silent radio, no
// module). Kept apart from the transport so later Wi-Fi requests join here.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zel_sysservice_fake.h"

namespace zel {
namespace sysfake {

class WifiArea {
public:
    // Told when an answer of the area switches the radio on or off; the
    // actions it returns follow that answer.
    using RadioFn = std::function<std::vector<Action>(bool on)>;

    // Adds the area's handlers to `fake`; they use this object, which
    // lives as long as the fake.
    void install(FakeService& fake, RadioFn radio);

    void set(const FakeService::WifiSettings& settings);
    FakeService::WifiSettings settings() const;

    // The host stand-ins' Wi-Fi module probe: the last fake's switch.
    static bool moduleProbe();

    // The service's spontaneous status report: {"c":"call","p":"wifi",
    // "t":"status","status":STATUS}.
    static Action status(const std::string& status);

private:
    std::vector<Action> open(const Request& r);
    std::vector<Action> close(const Request& r);
    std::vector<Action> hotspot(const Request& r, const char* value);
    // `answer`, then what the radio's switching adds.
    std::vector<Action> switched(bool on, std::vector<Action> answer);

    RadioFn radio_;
    mutable std::mutex mtx_;
    FakeService::WifiSettings settings_;
    static std::atomic<bool> modulePresent_;
};

}  // namespace sysfake
}  // namespace zel
