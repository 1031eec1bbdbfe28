#pragma once
// The demo's built-in setting pages: the settings menu opened by name, the
// system information page opened from its first tile, the page stack, and
// both closed again through the page manager; the date and time page's
// synchronisation switch.

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open. False when a page
// did not open or close as it should.
bool showSettingsPages(zel::IRuntime* runtime);

// The date and time page: automatic synchronisation switched on with a tap
// (the ini key and the shared state printed), then off again. The ini file
// goes to a device folder under the working directory.
bool showTimePage(zel::IRuntime* runtime);

}  // namespace demo
