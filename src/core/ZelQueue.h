#pragma once
// First-in first-out list of tasks. The queue owns the tasks in it.
//
// The list has two parts: the head, which the consumer took over in one
// piece, and the tail, where producers append. Each part has its own lock,
// so a consumer working through the head never contends with producers, and
// a producer wakes the consumer only when it is waiting. Operations that
// look at the whole list (remove, take, size, close) hold both locks, the
// head's first. No lock is held while a task runs or is destroyed.
//
// The head's lock is held only for a few pointer moves (or one pass over the
// list by a purge), and nobody waits for anything while holding it, so it
// spins instead of sleeping: its release is a plain store, where a mutex's
// release is a second atomic exchange. The consumer takes it once per task.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "core/ZelTask.h"

namespace zel {

class ZelObject;

class ZelQueue {
public:
    ZelQueue() = default;
    ~ZelQueue();
    ZelQueue(const ZelQueue&) = delete;
    ZelQueue& operator=(const ZelQueue&) = delete;

    // Appends at the tail and wakes every waiter (there is none to wake while
    // the consumer is busy). A closed queue deletes the task instead. A null
    // task is refused with an error line.
    void enqueue(ZelTaskBase*& task);
    // The same, for the consumer's own thread only: a consumer posting to
    // itself is not waiting, so while the tail is empty the task goes
    // straight to the end of the head, under the head's lock alone. The
    // order is the same as through the tail.
    void enqueueFromConsumer(ZelTaskBase*& task);

    // Takes the head into `out` and returns true. On an empty queue waits once
    // (ms < 0: without deadline, else at most ms on the steady clock) and
    // returns false without looking again; `out` is left untouched.
    bool dequeue(ZelTaskBase*& out, int ms);

    // Deletes every queued task owned by `owner`, keeping the others' order,
    // and wakes every waiter even when nothing matched.
    void remove(void* owner);
    void remove(ZelObject* owner);

    // Unlinks the tasks of `owner` into `out` for the caller to delete once it
    // holds no lock. Wakes every waiter.
    void take(void* owner, std::vector<ZelTaskBase*>& out);
    // The same without waking anybody unless a task was taken: for the
    // queues of other threads, most of which hold nothing of `owner`.
    void takeQuietly(void* owner, std::vector<ZelTaskBase*>& out);
    // The same for the tasks posted by the signal `source`.
    void takeFrom(const void* source, std::vector<ZelTaskBase*>& out);
    // Whether a task posted by the signal `source` is queued.
    bool holdsFrom(const void* source) const;

    // Sleeps until the soonest queued task is due, or until anything is
    // posted. Returns at once when the queue is empty or a task is due.
    void waitdelay();
    // The same, but never past `limit`.
    void waitdelay(std::chrono::steady_clock::time_point limit);

    // Wakes one waiter.
    void notifyOne();
    // Wakes every waiter and makes the next wait on an empty queue return at
    // once, so a wake-up sent just before the wait begins is not lost.
    void wakeup();

    // Deletes every queued task without running it; from then on posts are
    // deleted and dequeue never waits.
    void close();
    bool closed() const;

    size_t size() const;

private:
    // A lock for a few instructions' worth of work: spins, then yields.
    class SpinLock {
    public:
        void lock() {
            while (held_.exchange(true, std::memory_order_acquire)) waitFree();
        }
        void unlock() { held_.store(false, std::memory_order_release); }

    private:
        void waitFree() const;
        std::atomic<bool> held_{false};
    };

    template <class Match>
    void takeWhere(Match match, std::vector<ZelTaskBase*>& out, bool alwaysWake = true);
    // One WARN per owner whose post a closed queue dropped.
    void reportDropped(void* owner);

    // Takes the whole tail into the empty head; both locks held.
    void takeTailLocked();
    // The tail's length changed; mtx_ held.
    void tailChangedLocked() { tailSize_.store(tasks_.size(), std::memory_order_release); }
    // A task the closed queue will not take: reported and deleted.
    void drop(ZelTaskBase*& task);
    // Waits on cv_ with mtx_ held by `lk`, counted as a waiter.
    template <class Until>
    void waitLocked(std::unique_lock<std::mutex>& lk, Until until);

    // Guards head_. Taken before mtx_ when both are needed.
    mutable SpinLock headMtx_;
    std::deque<ZelTaskBase*> head_;
    // Guards tasks_ (the tail), waiters_, wakePending_, closed_ and
    // dropReported_. closed_ changes with both locks held, so either lock
    // suffices to read it.
    mutable std::mutex mtx_;
    std::condition_variable cv_;
    std::deque<ZelTaskBase*> tasks_;
    // tasks_.size(), readable without mtx_ (see enqueueFromConsumer).
    std::atomic<size_t> tailSize_{0};
    int waiters_ = 0;
    bool wakePending_ = false;
    bool closed_ = false;
    // Owners already reported by reportDropped (bounded).
    std::vector<void*> dropReported_;
};

// Deletes tasks taken out of a queue.
void deleteTasks(std::vector<ZelTaskBase*>& tasks);

}  // namespace zel
