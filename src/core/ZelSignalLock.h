#pragma once
// The lock of a signal: taken on every emission, by any thread, and held
// while slots connected directly run. Uncontended (nearly always) it costs
// one atomic exchange each way, inline; a thread that finds it held sleeps
// in the kernel until it is released, so a long direct slot costs the
// waiters no processor time.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace zel {

class ZelSignalLock {
public:
    void lock() {
        int c = 0;
        if (state_.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
        // 2: held, and someone may sleep on it.
        if (c != 2) c = state_.exchange(2, std::memory_order_acquire);
        while (c != 0) {
            wait();
            c = state_.exchange(2, std::memory_order_acquire);
        }
    }
    void unlock() {
        if (state_.fetch_sub(1, std::memory_order_release) != 1) {
            state_.store(0, std::memory_order_release);
            wake();
        }
    }

private:
    void wait() { syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0); }
    void wake() { syscall(SYS_futex, reinterpret_cast<int*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the kernel waits on the int itself");
    std::atomic<int> state_{0};
};

}  // namespace zel
