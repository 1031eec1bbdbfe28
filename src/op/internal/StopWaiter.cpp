/*
 * Puts a thread to sleep until its time is up, a wake arrives or a stop is set. wait and hold
 * sleep on a predicate over two flags that one mutex guards, and interrupted then turns the flags
 * into the answer. Since the flags outlast the notify, a wake or stop sent before the wait begins
 * is not lost.
 */
#include "op/internal/StopWaiter.h"

#include <atomic>

namespace zel {
namespace op {
namespace internal {

namespace {
std::atomic<StopWaiter::Hook*> g_hook{nullptr};
}

StopWaiter::Hook* StopWaiter::installHook(Hook* hook) { return g_hook.exchange(hook); }

// The stop is tested first: with both flags set the answer is kStopped and the wake stays pending.
// On false, result is left alone, so callers preset kElapsed.
bool StopWaiter::interrupted(Result& result) {
    if (stopped_) {
        result = kStopped;
        return true;
    }
    if (woken_) {
        woken_ = false;
        result = kWoken;
        return true;
    }
    return false;
}

StopWaiter::Result StopWaiter::wait(std::chrono::milliseconds duration) {
    // The hook is called before m_ is taken, because hold and stopped lock it themselves and
    // std::mutex is not recursive.
    if (Hook* hook = g_hook.load()) return hook->wait(*this, duration);
    std::unique_lock<std::mutex> lk(m_);
    Result result = kElapsed;
    // A steady deadline: setting the wall clock neither shortens nor
    // stretches the wait.
    cv_.wait_for(lk, duration, [&] { return stopped_ || woken_; });
    interrupted(result);
    return result;
}

StopWaiter::Result StopWaiter::hold(const std::function<bool()>& ready) {
    std::unique_lock<std::mutex> lk(m_);
    Result result = kElapsed;
    cv_.wait(lk, [&] { return stopped_ || woken_ || ready(); });
    interrupted(result);
    return result;
}

void StopWaiter::wake() {
    std::lock_guard<std::mutex> lk(m_);
    woken_ = true;
    cv_.notify_all();
}

void StopWaiter::poke() {
    std::lock_guard<std::mutex> lk(m_);
    cv_.notify_all();
}

void StopWaiter::stop() {
    std::lock_guard<std::mutex> lk(m_);
    stopped_ = true;
    cv_.notify_all();
}

bool StopWaiter::stopped() const {
    std::lock_guard<std::mutex> lk(m_);
    return stopped_;
}

}  // namespace internal
}  // namespace op
}  // namespace zel
