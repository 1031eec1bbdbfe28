#include "core/ZelQueue.h"

#include <chrono>

#include "util/Debug.h"

namespace zel {

void deleteTasks(std::vector<ZelTaskBase*>& tasks) {
    for (ZelTaskBase* t : tasks) delete t;
    tasks.clear();
}

ZelQueue::~ZelQueue() {
    for (ZelTaskBase* t : tasks_) delete t;
}

void ZelQueue::enqueue(ZelTaskBase*& task) {
    if (!task) {
        ZLOG(3, "%s", "enqueue: null task refused");
        return;
    }
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (!closed_) {
            tasks_.push_back(task);
            cv_.notify_all();
            return;
        }
    }
    // The looper's thread has ended: the task would never run.
    delete task;
    task = nullptr;
}

bool ZelQueue::dequeue(ZelTaskBase*& out, int ms) {
    std::unique_lock<std::mutex> lk(mtx_);
    if (!tasks_.empty()) {
        out = tasks_.front();
        tasks_.pop_front();
        return true;
    }
    if (closed_) return false;
    if (wakePending_) {
        wakePending_ = false;
        return false;
    }
    if (ms < 0) {
        cv_.wait(lk);
    } else {
        cv_.wait_until(lk, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
    }
    wakePending_ = false;
    return false;
}

void ZelQueue::take(void* owner, std::vector<ZelTaskBase*>& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    size_t keep = 0;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        ZelTaskBase* t = tasks_[i];
        if (t->getObj() == owner) {
            out.push_back(t);
        } else {
            tasks_[keep++] = t;
        }
    }
    tasks_.resize(keep);
    cv_.notify_all();
}

void ZelQueue::remove(void* owner) {
    std::vector<ZelTaskBase*> gone;
    take(owner, gone);
    // Task destructors release argument copies that may take other locks or
    // post; the queue mutex is free by now.
    deleteTasks(gone);
}

void ZelQueue::remove(ZelObject* owner) { remove(static_cast<void*>(owner)); }

void ZelQueue::waitdelay() {
    std::unique_lock<std::mutex> lk(mtx_);
    if (tasks_.empty()) return;
    int64_t soonest = tasks_.front()->ttl();
    for (size_t i = 1; i < tasks_.size() && soonest > 0; ++i) {
        int64_t t = tasks_[i]->ttl();
        if (t < soonest) soonest = t;
    }
    if (soonest <= 0) return;
    cv_.wait_until(lk, std::chrono::steady_clock::now() + std::chrono::milliseconds(soonest));
}

void ZelQueue::notifyOne() {
    std::lock_guard<std::mutex> lk(mtx_);
    cv_.notify_one();
}

void ZelQueue::wakeup() {
    std::lock_guard<std::mutex> lk(mtx_);
    wakePending_ = true;
    cv_.notify_all();
}

void ZelQueue::close() {
    std::deque<ZelTaskBase*> gone;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        closed_ = true;
        gone.swap(tasks_);
        cv_.notify_all();
    }
    for (ZelTaskBase* t : gone) delete t;
}

bool ZelQueue::closed() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return closed_;
}

size_t ZelQueue::size() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return tasks_.size();
}

}  // namespace zel
