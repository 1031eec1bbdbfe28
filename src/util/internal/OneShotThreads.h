#pragma once
// Threads that each run one job and end, for work the caller must not wait
// for (a DHCP client, a name lookup). Each ended thread is joined by the
// next start or by joinAll(), so none is left detached. Any thread.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zel {
namespace util {
namespace internal {

class OneShotThreads {
public:
    OneShotThreads() = default;
    // Joins the threads still there.
    ~OneShotThreads() { joinAll(); }
    OneShotThreads(const OneShotThreads&) = delete;
    OneShotThreads& operator=(const OneShotThreads&) = delete;

    // Runs `job` on a new thread; false when no thread could be started
    // (`job` never runs then).
    bool start(std::function<void()> job);
    // Waits for every job started so far to end.
    void joinAll();

private:
    struct Shot {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    // Joins the threads that have ended; the caller holds the lock.
    void reapEnded();

    std::mutex mtx_;
    std::list<std::unique_ptr<Shot>> shots_;
};

}  // namespace internal
}  // namespace util
}  // namespace zel
