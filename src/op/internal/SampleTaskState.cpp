/*
 * Coordinates the end of a sampling task with work that may still be running on other threads.
 * Detached threads are counted in a state they share, so waitThreads can wait for the count to
 * reach zero, while whileAlive and bury exclude each other through one mutex. Save jobs go through
 * a replaceable executor that by default uses spawn. Live tables are parked in a process-wide list
 * until nothing is connected to them.
 */
#include "op/internal/SampleTaskState.h"

#include <atomic>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "op/DSTaskBaseHandler.h"
#include "type/TTable.h"
#include "util/Debug.h"

namespace zel {
namespace op {
namespace internal {

void SampleTaskState::spawn(const std::shared_ptr<SampleTaskState>& state, std::function<void()> fn) {
    {
        // Counted before the thread exists, so a waitThreads call right after spawn cannot miss
        // it.
        std::lock_guard<std::mutex> lk(state->threadsMtx_);
        ++state->threads_;
    }
    // The captured share keeps the mutex and condition variable alive for the detached thread,
    // even when the task has dropped its own.
    std::thread([state, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> lk(state->threadsMtx_);
        --state->threads_;
        state->threadsCv_.notify_all();
    }).detach();
}

bool SampleTaskState::waitThreads(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lk(threadsMtx_);
    // False means the bound passed with threads still running; they are not stopped.
    return threadsCv_.wait_for(lk, bound, [this] { return threads_ == 0; });
}

bool SampleTaskState::whileAlive(const std::function<void()>& fn) {
    // Held for the whole of `fn`, so bury returns only after a running `fn` has finished, and
    // later calls get false. `fn` must not call whileAlive or bury on the same state, as the mutex
    // is not recursive.
    std::lock_guard<std::mutex> lk(lifeMtx_);
    if (!alive_) return false;
    fn();
    return true;
}

void SampleTaskState::bury() {
    std::lock_guard<std::mutex> lk(lifeMtx_);
    alive_ = false;
}

namespace {

// Gives each job a thread of its own, so two jobs may overlap unless they lock for themselves.
class ThreadExecutor final : public SaveExecutor {
public:
    void run(const std::shared_ptr<SampleTaskState>& state, std::function<void()> job) override {
        SampleTaskState::spawn(state, std::move(job));
    }
};

// Null selects the thread-per-job fallback.
std::atomic<SaveExecutor*> g_executor{nullptr};

}  // namespace

SaveExecutor& SaveExecutor::current() {
    // Never destroyed, so it can still be used while other statics are torn down at exit.
    static ThreadExecutor* const fallback = new ThreadExecutor();
    SaveExecutor* installed = g_executor.load();
    return installed ? *installed : *fallback;
}

// Returns the executor installed before, so a caller can put it back; null restores the fallback.
// Ownership stays with the caller.
SaveExecutor* SaveExecutor::install(SaveExecutor* executor) { return g_executor.exchange(executor); }

void deleteSampleTask(DSTaskBaseHandler* task, std::chrono::milliseconds bound) {
    if (!task) return;
    ZelLooper* looper = task->eventLooper();
    // Waiting on the looper's own thread would block the very thread that has to run the posted
    // work, so there the task is deleted directly.
    if (!looper || looper == ZelLooper::currentLooper() || looper->dead()) {
        delete task;
        return;
    }
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    // Shared because the wait below can give up first; work that runs later still needs a valid
    // mutex and condition variable.
    auto done = std::make_shared<Done>();
    // Owned by the posted work: should the looper's thread end before it
    // runs, the task is deleted with the work, on that thread.
    std::shared_ptr<DSTaskBaseHandler> owned(task);
    looper->enqueue(makeZelTask(nullptr, [owned, done]() mutable {
        owned.reset();
        std::lock_guard<std::mutex> lk(done->m);
        done->done = true;
        done->cv.notify_all();
    }));
    owned.reset();
    std::unique_lock<std::mutex> lk(done->m);
    if (!done->cv.wait_for(lk, bound, [&] { return done->done; }))
        ZLOG(2, "sample task: deletion still pending on its thread after %lld ms", static_cast<long long>(bound.count()));
}

namespace {

struct Kept {
    std::mutex m;
    std::vector<std::shared_ptr<data::TTable>> tables;
};

// Never destroyed: the tables must outlive everything bound to them.
Kept& kept() {
    static Kept* k = new Kept();
    return *k;
}

}  // namespace

void keepLiveTable(std::shared_ptr<data::TTable> table) {
    if (!table) return;
    std::lock_guard<std::mutex> lk(kept().m);
    kept().tables.push_back(std::move(table));
}

// The pointers carry no ownership: a later releaseUnboundLiveTables may free the tables behind
// them.
std::vector<data::TTable*> keptLiveTables() {
    std::lock_guard<std::mutex> lk(kept().m);
    std::vector<data::TTable*> out;
    for (const auto& table : kept().tables) out.push_back(table.get());
    return out;
}

int releaseUnboundLiveTables() {
    // Collects the tables so that they are freed after the list's mutex is released, not under it.
    std::vector<std::shared_ptr<data::TTable>> unbound;
    {
        std::lock_guard<std::mutex> lk(kept().m);
        auto& tables = kept().tables;
        for (auto it = tables.begin(); it != tables.end();) {
            if ((*it)->changed.connectionCount() == 0) {
                unbound.push_back(std::move(*it));
                it = tables.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Freed here unless a share of one is still held elsewhere.
    const int count = static_cast<int>(unbound.size());
    unbound.clear();
    return count;
}

}  // namespace internal
}  // namespace op
}  // namespace zel
