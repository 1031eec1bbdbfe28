#pragma once
// A reboot asked for from the screen: the platform's reboot runs on a thread
// of its own, since flushing the disks first may take a while and the screen
// should show what is happening meanwhile. Only a failure comes back.
#include <functional>
#include <memory>

namespace zel {

class IDevicePlatform;
class ZelLooper;

namespace base {
namespace internal {

// Asks `platform` to reboot on a new thread. When it answers failure,
// `failed` runs on `looper` unless `alive` is false by then. False (log
// line) when no thread could be started: nothing was asked then.
bool requestReboot(IDevicePlatform& platform, ZelLooper* looper, std::shared_ptr<bool> alive,
                   std::function<void()> failed);
// Waits for every reboot request started so far to be answered.
void joinRebootRequests();

}  // namespace internal
}  // namespace base
}  // namespace zel
