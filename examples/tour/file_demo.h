#pragma once
// The demo's file manager: a small tree in the working folder (internal
// storage) and a USB disk folder under a device root of the demo's own,
// the page opened from the settings menu's file tile, a file selected (the
// picture "file-manager" with --pages), copied to the disk through the
// page, and both listings printed.
#include <functional>

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open. The copy runs on
// the page's thread: `then` runs once everything is closed again (also
// after a problem, which is counted).
void showFilePage(zel::IRuntime* runtime, std::function<void()> then);

}  // namespace demo
