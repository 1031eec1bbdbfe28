#pragma once
// The one wait of the operations' own threads (a task's start delay, the
// triggered saver's minute, the alarm refresher, the operation-log writer):
// a wait on the steady clock that stop() ends at once, for good, and wake()
// ends once. Tests install a hook that records each requested duration and
// lets the wait return when the test says so, so no test sleeps.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zel {
namespace op {
namespace internal {

class StopWaiter {
public:
    enum Result { kElapsed, kWoken, kStopped };

    // Replaces the default wait; installed by tests only.
    class Hook {
    public:
        virtual ~Hook() = default;
        // Answers like StopWaiter::wait; `waiter.hold` is the way to block.
        virtual Result wait(StopWaiter& waiter, std::chrono::milliseconds duration) = 0;
    };

    // Waits `duration` (through the installed hook, if any), or until
    // wake() or stop(). A wake() that came while nobody waited ends the next
    // wait at once; after stop() every wait returns kStopped at once.
    Result wait(std::chrono::milliseconds duration);
    void wake();
    void stop();
    bool stopped() const;

    // For hooks: blocks until `ready()` holds (kElapsed), wake() or stop().
    // `ready` is tested under the waiter's lock, again at every poke().
    Result hold(const std::function<bool()>& ready);
    void poke();

    // Returns the hook installed before; null restores the real wait.
    static Hook* installHook(Hook* hook);

private:
    // A pending wake or the stop, consumed (the wake) by the caller. Lock held.
    bool interrupted(Result& result);

    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stopped_ = false;
    bool woken_ = false;
};

}  // namespace internal
}  // namespace op
}  // namespace zel
