#include "core/ZelQueue.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "util/Debug.h"

namespace zel {

void deleteTasks(std::vector<ZelTaskBase*>& tasks) {
    for (ZelTaskBase* t : tasks) delete t;
    tasks.clear();
}

void ZelQueue::SpinLock::waitFree() const {
    // A holder that was preempted needs this core more than the spinner.
    for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins >= 64) std::this_thread::yield();
    }
}

ZelQueue::~ZelQueue() {
    for (ZelTaskBase* t : head_) delete t;
    for (ZelTaskBase* t : tasks_) delete t;
}

void ZelQueue::enqueue(ZelTaskBase*& task) {
    if (!task) {
        ZLOG(3, "%s", "enqueue: null task refused");
        return;
    }
    bool accepted = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (!closed_) {
            tasks_.push_back(task);
            tailChangedLocked();
            accepted = true;
            wake = waiters_ > 0;
        }
    }
    if (accepted) {
        // Outside the lock, so the woken consumer does not block on it at
        // once. A waiter counted above is already inside its wait and cannot
        // miss this.
        if (wake) cv_.notify_all();
        return;
    }
    drop(task);
}

void ZelQueue::enqueueFromConsumer(ZelTaskBase*& task) {
    if (!task) {
        ZLOG(3, "%s", "enqueue: null task refused");
        return;
    }
    {
        std::lock_guard<SpinLock> hl(headMtx_);
        // A task in the tail came first and runs first: behind it, then.
        // One appended after this look comes after this task either way.
        if (tailSize_.load(std::memory_order_acquire) == 0 && !closed_) {
            head_.push_back(task);
            return;
        }
    }
    enqueue(task);
}

void ZelQueue::drop(ZelTaskBase*& task) {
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

void ZelQueue::takeTailLocked() {
    head_.swap(tasks_);
    tailChangedLocked();
}

template <class Until>
void ZelQueue::waitLocked(std::unique_lock<std::mutex>& lk, Until until) {
    ++waiters_;
    until(lk);
    --waiters_;
}

bool ZelQueue::dequeue(ZelTaskBase*& out, int ms) {
    std::unique_lock<SpinLock> hl(headMtx_);
    if (head_.empty()) {
        std::unique_lock<std::mutex> lk(mtx_);
        if (tasks_.empty()) {
            // Nobody may wait for the head mutex while this thread sleeps.
            hl.unlock();
            if (closed_) return false;
            if (wakePending_) {
                wakePending_ = false;
                return false;
            }
            // A wait of 0 ms would still sleep for the timer's slack.
            if (ms == 0) return false;
            waitLocked(lk, [&](std::unique_lock<std::mutex>& l) {
                if (ms < 0) {
                    cv_.wait(l);
                } else {
                    cv_.wait_until(l, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
                }
            });
            wakePending_ = false;
            return false;
        }
        takeTailLocked();
    }
    out = head_.front();
    head_.pop_front();
    return true;
}

template <class Match>
void ZelQueue::takeWhere(Match match, std::vector<ZelTaskBase*>& out, bool alwaysWake) {
    const size_t before = out.size();
    auto sift = [&](std::deque<ZelTaskBase*>& list) {
        size_t keep = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            ZelTaskBase* t = list[i];
            if (match(t)) {
                out.push_back(t);
            } else {
                list[keep++] = t;
            }
        }
        list.resize(keep);
    };
    std::lock_guard<SpinLock> hl(headMtx_);
    std::lock_guard<std::mutex> lk(mtx_);
    sift(head_);
    sift(tasks_);
    tailChangedLocked();
    if (alwaysWake || out.size() != before) cv_.notify_all();
}

void ZelQueue::take(void* owner, std::vector<ZelTaskBase*>& out) {
    takeWhere([owner](ZelTaskBase* t) { return t->getObj() == owner; }, out);
}

void ZelQueue::takeQuietly(void* owner, std::vector<ZelTaskBase*>& out) {
    takeWhere([owner](ZelTaskBase* t) { return t->getObj() == owner; }, out, false);
}

void ZelQueue::takeFrom(const void* source, std::vector<ZelTaskBase*>& out) {
    takeWhere([source](ZelTaskBase* t) { return t->source() == source; }, out);
}

bool ZelQueue::holdsFrom(const void* source) const {
    std::lock_guard<SpinLock> hl(headMtx_);
    std::lock_guard<std::mutex> lk(mtx_);
    for (const auto* list : {&head_, &tasks_})
        for (const ZelTaskBase* t : *list)
            if (t->source() == source) return true;
    return false;
}

void ZelQueue::remove(void* owner) {
    std::vector<ZelTaskBase*> gone;
    take(owner, gone);
    // Task destructors release argument copies that may take other locks or
    // post; the queue mutexes are free by now.
    deleteTasks(gone);
}

void ZelQueue::remove(ZelObject* owner) { remove(static_cast<void*>(owner)); }

void ZelQueue::waitdelay() { waitdelay(std::chrono::steady_clock::time_point::max()); }

void ZelQueue::waitdelay(std::chrono::steady_clock::time_point limit) {
    std::unique_lock<SpinLock> hl(headMtx_);
    std::unique_lock<std::mutex> lk(mtx_);
    if (head_.empty() && tasks_.empty()) return;
    int64_t soonest = -1;
    for (const auto* list : {&head_, &tasks_}) {
        for (size_t i = 0; i < list->size() && soonest != 0; ++i) {
            int64_t t = (*list)[i]->ttl();
            if (soonest < 0 || t < soonest) soonest = t;
        }
    }
    if (soonest <= 0) return;
    hl.unlock();
    const auto due = std::min(std::chrono::steady_clock::now() + std::chrono::milliseconds(soonest), limit);
    waitLocked(lk, [&](std::unique_lock<std::mutex>& l) { cv_.wait_until(l, due); });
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
    std::deque<ZelTaskBase*> gone, goneTail;
    {
        std::lock_guard<SpinLock> hl(headMtx_);
        std::lock_guard<std::mutex> lk(mtx_);
        closed_ = true;
        gone.swap(head_);
        goneTail.swap(tasks_);
        tailChangedLocked();
        cv_.notify_all();
    }
    for (ZelTaskBase* t : gone) delete t;
    for (ZelTaskBase* t : goneTail) delete t;
}

bool ZelQueue::closed() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return closed_;
}

size_t ZelQueue::size() const {
    std::lock_guard<SpinLock> hl(headMtx_);
    std::lock_guard<std::mutex> lk(mtx_);
    return head_.size() + tasks_.size();
}

}  // namespace zel
