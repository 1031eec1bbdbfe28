#include "base/internal/RebootRequest.h"

#include "base/IDevicePlatform.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "util/Debug.h"
#include "util/internal/OneShotThreads.h"

namespace zel {
namespace base {
namespace internal {

namespace {

// Never freed: a platform still flushing the disks at exit is left to the
// system rather than waited for.
util::internal::OneShotThreads& requests() {
    static auto* pool = new util::internal::OneShotThreads;
    return *pool;
}

}  // namespace

bool requestReboot(IDevicePlatform& platform, ZelLooper* looper, std::shared_ptr<bool> alive,
                   std::function<void()> failed) {
    IDevicePlatform* p = &platform;
    const bool started = requests().start([p, looper, alive, failed] {
        if (p->reboot() == 0) return;
        looper->enqueue(makeZelTask(nullptr, [alive, failed] {
            if (*alive) failed();
        }));
    });
    if (!started) ZLOG(2, "%s", "reboot: no thread to ask the platform on");
    return started;
}

void joinRebootRequests() { requests().joinAll(); }

}  // namespace internal
}  // namespace base
}  // namespace zel
