/*
 * Starts and stops the one system service link a process may run at a time. start() settles the
 * socket path, claims a process-wide flag, builds the link and its thread, then installs a hook
 * that wakes the link. quit() undoes this in reverse: hook, thread, link, flag. One mutex guards
 * the thread and link pointers, which outside it are either both set or both null.
 */
#include "base/UbusHelper.h"

#include <sys/un.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "base/Constants.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/SysMsg.h"
#include "base/internal/RuntimeSink.h"
#include "base/internal/SysLink.h"
#include "base/internal/UbusHelperThread.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"
#include "util/internal/LogText.h"

namespace zel {

using base::internal::SysLink;
using base::internal::Wiring;

namespace {

// The link that runs, if any: the outgoing queue has one consumer.
std::atomic<bool> g_linkRuns{false};

// Its address also identifies the hook: quit() compares against it before removing a consumer for
// good.
void wakeSysLink() { SysLink::wake(); }

}  // namespace

namespace base {
namespace internal {

// What the thread works on; outlives the thread object.
struct UbusHelperLink {
    UbusHelperLink(std::string path, IRuntime* runtime, ZelLooper* looper)
        : sink(runtime, looper), link(std::move(path), sink) {}
    // Must stay declared before `link`, whose constructor receives it: members are built in this
    // order and destroyed in reverse.
    RuntimeSink sink;
    SysLink link;
};

}  // namespace internal
}  // namespace base

UbusHelper::UbusHelper(IRuntime* runtime) : ZelObject(nullptr), runtime_(runtime) {}

UbusHelper::~UbusHelper() { quit(); }

int UbusHelper::start() {
    std::lock_guard<std::mutex> lk(mtx_);
    // A repeated start() succeeds without reading the address again, so a changed parameter takes
    // effect only after quit().
    if (thread_) return 1;
    std::string path = runtime_ ? runtime_->getParameter("sysservice") : std::string();
    if (path.empty()) {
        const char* env = std::getenv("ZEL_SYSSERVICE");
        if (env) path = env;
    }
    if (path.empty()) {
        ZLOG(1, "%s", "system service link: no address (parameter \"sysservice\" or ZEL_SYSSERVICE); not started");
        return 0;
    }
    // The size test leaves room for the terminating zero: with a 108-byte sun_path, 107 characters
    // pass and 108 are refused.
    if (path[0] != '/' || path.size() >= sizeof(sockaddr_un{}.sun_path) || path.find('\0') != std::string::npos) {
        ZLOG(2, "system service link: address \"%s\" is not an absolute socket path of at most %zu bytes; "
             "not started", util::internal::escapeControls(path).c_str(), sizeof(sockaddr_un{}.sun_path) - 1);
        return 0;
    }
    bool expected = false;
    // Claimed by exchange, so of two helpers starting at once only one goes on. Every failure
    // below must give the flag back.
    if (!g_linkRuns.compare_exchange_strong(expected, true)) {
        ZLOG(3, "%s", "system service link: another link of this process runs; not started");
        return 0;
    }
    if (!SysLink::wake()) {
        ZLOG(3, "%s", "system service link: no wake descriptor; not started");
        g_linkRuns.store(false);
        return 0;
    }
    link_ = std::make_unique<base::internal::UbusHelperLink>(path, runtime_, eventLooper());
    thread_ = std::make_unique<base::internal::UbusHelperThread>(link_->link);
    Wiring::installSndMsgConsumer(&wakeSysLink);
    if (!thread_->start()) {
        ZLOG(3, "%s", "system service link: its thread did not start");
        Wiring::installSndMsgConsumer(nullptr);
        thread_.reset();
        link_.reset();
        g_linkRuns.store(false);
        return 0;
    }
    ZLOG(1, "system service link: started for %s", util::internal::escapeControls(path).c_str());
    return 1;
}

void UbusHelper::quit() {
    std::lock_guard<std::mutex> lk(mtx_);
    if (!thread_) return;
    if (std::this_thread::get_id() == thread_->getId()) {
        // A slot run on the link's own thread: the pass in progress would
        // lose its connection under it.
        ZLOG(3, "%s", "system service link: quit() from the link's own thread refused");
        return;
    }
    // Installing null is how the current consumer is learnt; one that is not ours is put back.
    Wiring::SndMsgConsumer was = Wiring::installSndMsgConsumer(nullptr);
    if (was != &wakeSysLink) Wiring::installSndMsgConsumer(was);
    thread_->_ZelThread();
    SysLink::wake();
    thread_->stop();
    // Waits for a pass still in progress past stop()'s bound.
    thread_.reset();
    // Closed only once the thread object is gone, so no pass is still using the link.
    link_->link.close();
    link_.reset();
    // Released last, so another helper cannot start before this link is closed.
    g_linkRuns.store(false);
}

bool UbusHelper::isRunning() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return thread_ != nullptr;
}

std::string UbusHelper::address() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return link_ ? link_->link.path() : std::string();
}

}  // namespace zel
