/*
 * Runs slow jobs one at a time off the caller's thread and brings each answer back to the looper
 * the caller named. offThread wraps the work and its answer in one job, post queues it, and run
 * executes it and so enqueues the answer on `home`. The ticket and the queue are what the two
 * threads share.
 */
#include "op/internal/HashWorker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/ZelLooper.h"
#include "core/ZelTask.h"

namespace zel {
namespace op {
namespace internal {

namespace {

class HashWorker {
public:
    static HashWorker& instance() {
        static HashWorker worker;
        return worker;
    }
    void post(std::function<void()> job) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Started by the first job, under the mutex, so two early callers cannot both start a
        // thread.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        jobs_.push_back(std::move(job));
        wake_.notify_one();
    }
    ~HashWorker() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            // Swapped out so that whatever the dropped jobs captured is destroyed after the lock
            // is released and the thread joined.
            dropped.swap(jobs_);
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    HashWorker() = default;
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // Run without the mutex, so posting never waits for a slow job.
            job();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

void offThread(ZelLooper* home, const std::shared_ptr<AuthMgr::Ticket>& ticket, std::function<void()> work,
               std::function<void()> apply, const base::internal::WatchedObject& asker) {
    HashWorker::instance().post([home, ticket, asker, work = std::move(work), apply = std::move(apply)]() mutable {
        // Even a cancelled job still enqueues its task; the ticket is read again there because it
        // may be cancelled in between.
        if (!ticket->cancelled()) work();
        home->enqueue(makeZelTask(nullptr, [ticket, asker, apply = std::move(apply)] {
            if (!ticket->cancelled()) asker.run(apply);
        }));
    });
}

}  // namespace internal
}  // namespace op
}  // namespace zel
