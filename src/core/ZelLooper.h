#pragma once
// One looper per thread that receives queued work, found through a
// process-wide map keyed by thread id. Any thread may post to any looper;
// only the owning thread runs exec/exec_once on it.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ZelQueue.h"

namespace zel {

class ZelLooper {
public:
    // The looper registered for `id`, created (empty, running) when there is
    // none. Never null. The looper of the empty id is run by nobody.
    static ZelLooper* getLooper(const std::thread::id& id);
    // The calling thread's looper (cached per thread after the first call).
    static ZelLooper* currentLooper();

    void enqueue(ZelTaskBase* task);
    bool dequeue(ZelTaskBase*& out, int ms);
    // Deletes every queued task of `owner` (see ZelQueue::remove).
    void remove(void* owner);
    void remove(ZelObject* owner);
    void take(void* owner, std::vector<ZelTaskBase*>& out);
    // Deletes the queued tasks of `owner` on every registered looper but
    // `except`: work posted to other threads for an object that is
    // destroyed (or that moved to another thread) must not run on it.
    static void removeElsewhere(void* owner, const ZelLooper* except);
    void takeFrom(const void* source, std::vector<ZelTaskBase*>& out);
    bool holdsFrom(const void* source) const { return queue_.holdsFrom(source); }

    // Runs tasks until the queue is found empty, then waits at most once
    // (ms < 0: until woken) and returns 1. Tasks posted while it runs, also by
    // the running tasks themselves, run in the same call.
    int exec(int ms);
    // exec with a bound: returns once `ms` (0 or more) have passed, whatever
    // is queued. Due tasks run in order as in exec; a delayed task not yet
    // due stays queued and holds the call no longer than the bound. For a
    // loop that has other work each period (the user-interface loop pumps
    // the graphics layer).
    int exec_for(int ms);
    // At most one dequeue and at most one task run.
    void exec_once(int ms);
    // Sleeps until the earliest delayed task is due or anything is posted.
    void waitdelay();
    // Clears the running flag for good: exec returns before its next dequeue.
    void exit();
    bool running() const { return running_.load(); }

    // Ends the current or next wait on this looper's queue at once.
    void wakeup();
    // True once the looper's thread has ended: posts are deleted, not run.
    bool dead() const;
    size_t pending() const;

    // Wakes one waiter on every registered looper.
    static void notifyAll();
    // Drops every registered looper with its queued tasks. Only for use when
    // no thread uses any looper any more.
    static void clean();

    // Called when a thread's loop has ended: its looper leaves the map and is
    // marked dead, and the tasks left in it are deleted. The looper object
    // stays allocated because objects may still point at it. Without this a
    // new thread handed the same id would run the old thread's work.
    static void retire(const std::thread::id& id);

private:
    // Runs a dequeued task and deletes it, or puts a delayed task that is not
    // due back in the queue. True when the caller should wait for a due time
    // (the task went back, or it was of an unknown type and discarded).
    bool dispatch(ZelTaskBase* raw);
    ZelLooper() = default;
    ZelLooper(const ZelLooper&) = delete;
    ZelLooper& operator=(const ZelLooper&) = delete;

    static std::map<std::thread::id, ZelLooper*>& m_loopers();
    static std::mutex& m_mutex();

    ZelQueue queue_;
    std::atomic<bool> running_{true};
};

}  // namespace zel
