#pragma once
// A lock that the thread that took it need not be the one to release:
// the locks a sampling task lends out through SampleMgr::lock/locknav belong
// to the sample id, and a reader's job may end on another thread than it
// began on. Meets BasicLockable and Lockable, so std::lock_guard and
// std::unique_lock take it. Not recursive.
#include <condition_variable>
#include <mutex>

namespace zel {
namespace op {
namespace internal {

class TaskLock {
public:
    TaskLock() = default;
    TaskLock(const TaskLock&) = delete;
    TaskLock& operator=(const TaskLock&) = delete;

    void lock();
    bool try_lock();
    // From any thread; releasing a lock that is not held does nothing.
    void unlock();

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool held_ = false;
};

}  // namespace internal
}  // namespace op
}  // namespace zel
