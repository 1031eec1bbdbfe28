#pragma once
// The demo's Wi-Fi page against the fake system service: Wi-Fi switched on
// with the page's state button, the status label printed once the service
// has replied, then the hotspot page opened and its fields printed.
#include <functional>

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, after startSysService() and once the link
// is up. `done` runs on the user-interface thread when both pages are
// closed again (also when something failed, which is counted).
void showWifiPages(zel::IRuntime* runtime, std::function<void()> done);

}  // namespace demo
