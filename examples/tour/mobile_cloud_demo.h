#pragma once
// The demo's 4G and cloud pages against the fake system service: 4G turned
// on through the page's switch (off first when an earlier request brought
// it up), the address label printed after the fake's reply and after one
// refresh; then the cloud page opened over stored settings. The device
// folder is the fake's root under the working directory, with 4G and the
// cloud enabled in the environment store; it stays the device folder for
// the rest of the run, so the page pictures show the same settings.
#include <functional>

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open, after
// startSysService(). `then` runs on that thread once both pages are closed
// again (also after a failure, which is counted as a problem).
void showMobileAndCloudPages(zel::IRuntime* runtime, std::function<void()> then);

}  // namespace demo
