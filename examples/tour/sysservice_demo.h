#pragma once
// The link to the device's system service, against the fake service: the
// fake runs on a thread of its own (socket and device root in the working
// folder), answers the 4G "up" request, and the reply reaches a listener on
// the user-interface thread.
#include <functional>
#include <string>
#include <vector>

namespace zel {
class IRuntime;
namespace sysfake {
class FakeService;
}
}  // namespace zel

namespace demo {

// Starts the fake with its host stand-ins. False when it cannot listen.
bool startSysService();
// From onReady: names the fake's socket in the runtime parameter
// "sysservice" (init() starts the link right after onReady), listens for
// replies and sends the 4G "up" request, which waits in the queue until
// the link is up. `replied` runs on the user-interface thread once the
// reply is there.
void sendSysRequest(zel::IRuntime* runtime, std::function<void()> replied);
// True once the reply came.
bool sysReplyDone();
// The calls the pages made on the fake's simulated network interfaces,
// oldest first; empty without the fake.
std::vector<std::string> fakeEthCalls();
// The fake itself (null when it did not start), for the steps that script it.
zel::sysfake::FakeService* fakeService();
// After the application ended: stops the fake. True when the reply came
// on the user-interface thread.
bool endSysService();

}  // namespace demo
