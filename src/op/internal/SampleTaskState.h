#pragma once
// The part of a sampling task that its threads share with it and that
// outlives it: the two mutexes handed out to readers, the waits of its start
// and saver threads, the count of its threads, and whether the task is still
// there. A thread holds a reference to this state, never to the task alone:
// it reaches the task only through whileAlive, so a thread that outlives the
// task's bounded join finishes without touching it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "op/internal/StopWaiter.h"
#include "op/internal/TaskLock.h"

namespace zel {
namespace data {
class TTable;
}
namespace op {
class DSTaskBaseHandler;

namespace internal {

struct SampleTaskState {
    TaskLock live;  // guards the live table's rows
    TaskLock nav;   // held for a whole save
    // Set by the task's deletion while it holds both mutexes, read under
    // either: a reader that looked the task up and then waited for one of
    // them finds that the task went meanwhile.
    bool gone = false;
    StopWaiter startWait;
    StopWaiter saverWait;

    // Runs `fn` on a new thread counted by `state` until it returns.
    static void spawn(const std::shared_ptr<SampleTaskState>& state, std::function<void()> fn);
    // Waits until no counted thread runs, at most `bound`; true when none does.
    bool waitThreads(std::chrono::milliseconds bound);
    // Runs `fn` unless the task is gone; false when it is. The task is not
    // destroyed while `fn` runs.
    bool whileAlive(const std::function<void()>& fn);
    // The task is going: waits for a whileAlive in progress, then no fn runs
    // any more.
    void bury();

private:
    std::mutex lifeMtx_;
    bool alive_ = true;
    std::mutex threadsMtx_;
    std::condition_variable threadsCv_;
    int threads_ = 0;
};

// Runs the one-shot save of a periodic task. The default starts a thread
// counted by the task's state; tests install one that runs it at once.
class SaveExecutor {
public:
    virtual ~SaveExecutor() = default;
    virtual void run(const std::shared_ptr<SampleTaskState>& state, std::function<void()> job) = 0;
    // Never null.
    static SaveExecutor& current();
    // Returns the executor installed before (null: the default); null
    // restores the default.
    static SaveExecutor* install(SaveExecutor* executor);
};

// Deletes a task where none of its slots can be running (its destruction
// first waits until no reader holds either of its mutexes): on its looper's
// thread while that thread runs (posted there; waits for it at most `bound`,
// past which the deletion still runs there), else on the calling thread.
void deleteSampleTask(DSTaskBaseHandler* task, std::chrono::milliseconds bound = std::chrono::milliseconds(5000));

// The live tables of destroyed tasks: a widget may still be bound to one, so
// none goes with its task. The sampling manager rebinds the widgets it bound
// and then lets go of the tables nothing is bound to any more; a table goes
// once the last share of it (SampleMgr::get hands them out) is let go.
void keepLiveTable(std::shared_ptr<data::TTable> table);
std::vector<data::TTable*> keptLiveTables();
// Lets go of the kept tables whose change signal has no receiver left (no
// widget shows them); the number let go.
int releaseUnboundLiveTables();

}  // namespace internal
}  // namespace op
}  // namespace zel
