#include "core/ZelQueue.h"

#include <algorithm>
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
    reportDropped(task->getObj());
    delete task;
    task = nullptr;
}

void ZelQueue::reportDropped(void* owner) {
    // Enough to name every receiver of a real program; beyond it the drops
    // go unreported rather than grow the list without bound.
    constexpr size_t kMaxReported = 1024;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (dropReported_.size() >= kMaxReported) return;
        if (std::find(dropReported_.begin(), dropReported_.end(), owner) != dropReported_.end()) return;
        dropReported_.push_back(owner);
    }
    ZLOG(2, "looper %p has stopped: calls to %p are dropped", static_cast<void*>(this), owner);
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

template <class Match>
void ZelQueue::takeWhere(Match match, std::vector<ZelTaskBase*>& out) {
    std::lock_guard<std::mutex> lk(mtx_);
    size_t keep = 0;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        ZelTaskBase* t = tasks_[i];
        if (match(t)) {
            out.push_back(t);
        } else {
            tasks_[keep++] = t;
        }
    }
    tasks_.resize(keep);
    cv_.notify_all();
}

void ZelQueue::take(void* owner, std::vector<ZelTaskBase*>& out) {
    takeWhere([owner](ZelTaskBase* t) { return t->getObj() == owner; }, out);
}

void ZelQueue::takeFrom(const void* source, std::vector<ZelTaskBase*>& out) {
    takeWhere([source](ZelTaskBase* t) { return t->source() == source; }, out);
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
