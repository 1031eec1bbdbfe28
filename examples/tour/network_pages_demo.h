#pragma once
// The demo's Ethernet address page over the fake system service's simulated
// interfaces: the fields as the page fills them, a port-1 address with
// leading zeros and a gateway typed on the on-screen keys and applied, and
// the calls that reached the fake's interfaces printed.

namespace zel {
class IRuntime;
}

namespace demo {

// On the user-interface thread, with the home page open, after
// startSysService(). False when the page did not open or the change was not
// applied as typed (in plain decimal).
bool showNetworkPages(zel::IRuntime* runtime);

}  // namespace demo
