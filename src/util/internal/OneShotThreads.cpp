/*
 * Keeps started threads in a list under one mutex; each sets its done flag last, which tells
 * start() what it can join without waiting for a job.
 */
#include "util/internal/OneShotThreads.h"

#include <system_error>
#include <utility>

namespace zel {
namespace util {
namespace internal {

void OneShotThreads::reapEnded() {
    for (auto it = shots_.begin(); it != shots_.end();) {
        if ((*it)->done.load(std::memory_order_acquire)) {
            (*it)->thread.join();
            it = shots_.erase(it);
        } else {
            ++it;
        }
    }
}

bool OneShotThreads::start(std::function<void()> job) {
    std::lock_guard<std::mutex> lk(mtx_);
    reapEnded();
    auto shot = std::make_unique<Shot>();
    // Stays valid after the move into the list: the Shot itself is on the heap.
    Shot* s = shot.get();
    try {
        s->thread = std::thread([s, job = std::move(job)] {
            job();
            s->done.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    shots_.push_back(std::move(shot));
    return true;
}

void OneShotThreads::joinAll() {
    std::list<std::unique_ptr<Shot>> all;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        // Joined outside the lock, so a job that calls start() meanwhile cannot deadlock; its new
        // thread is not waited for.
        all.swap(shots_);
    }
    for (auto& s : all) s->thread.join();
}

}  // namespace internal
}  // namespace util
}  // namespace zel
