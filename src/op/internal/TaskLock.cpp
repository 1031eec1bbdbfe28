/*
 * The lock is the flag held_; m_ guards only its reads and writes, so each thread releases the
 * mutex it took itself, even when unlock comes from another thread.
 */
#include "op/internal/TaskLock.h"

namespace zel {
namespace op {
namespace internal {

void TaskLock::lock() {
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [this] { return !held_; });
    held_ = true;
}

bool TaskLock::try_lock() {
    std::lock_guard<std::mutex> lk(m_);
    if (held_) return false;
    held_ = true;
    return true;
}

void TaskLock::unlock() {
    {
        std::lock_guard<std::mutex> lk(m_);
        held_ = false;
    }
    cv_.notify_one();
}

}  // namespace internal
}  // namespace op
}  // namespace zel
