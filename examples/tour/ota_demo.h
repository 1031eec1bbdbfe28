#pragma once
// The demo's OTA update page against the fake system service: a small
// package signed with a key made here (its public half installed as the
// device key under the fake's root), the settings saved through the page,
// a manual update followed to the installation question, answered with OK,
// and the version the fake installed printed.
#include <string>

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open, after
// startSysService(). False when a step did not happen as it should.
bool showOtaPage(zel::IRuntime* runtime);
// The device root the OTA page's settings were stored under; empty before
// showOtaPage() ran.
const std::string& otaDeviceRoot();

}  // namespace demo
