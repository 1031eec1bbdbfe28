#pragma once
// Default answers of the fake for the areas of the setting pages, each
// installed as handlers by the fake's constructor (scripts replace them).
#include "zel_sysservice_fake.h"

namespace zel {
namespace sysfake {

// "4G": "up" replies success, then publishes kFake4GAddress in "$fgip" and
// kFake4GNetwork in "$fgssid"; "down" replies success and empties both.
extern const char* const kFake4GAddress;
extern const char* const kFake4GNetwork;
void addFourGAnswers(FakeService& fake);

// "cloud": "start" publishes "$cloudstatus" kCloudConnecting, then
// kCloudConnected when "cloud:server" of the root's
// "/customer/ucloud.conf" is not empty, else kCloudDisconnected; "stop"
// publishes kCloudDisconnected.
constexpr int kCloudConnecting = 2;
constexpr int kCloudConnected = 4;
constexpr int kCloudDisconnected = 5;
void addCloudAnswers(FakeService& fake);

}  // namespace sysfake
}  // namespace zel
