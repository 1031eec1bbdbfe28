#pragma once
// The demo's Wi-Fi network list page over the fake system service: the
// fake's scan report fills the scanned list, the first network is selected
// and connected to with a password typed into the prompt, and the network
// the service reports and its saved networks are printed.

namespace zel {
class IRuntime;
class ZELWidget;
}  // namespace zel

namespace demo {

// On the user-interface thread, with the home page open, after
// startSysService() and once the link is up. False when a step failed.
bool showWifiListPage(zel::IRuntime* runtime);

// For the page pictures: fills an open Wi-Fi list page's scanned list with
// the fake's scan report (nothing for any other page).
void fillWifiListForPicture(zel::ZELWidget* page);

}  // namespace demo
