#pragma once
// The ids of finished asynchronous workers, in the order they finished.
// A worker appends its id here before it announces completion through
// "$resvint0"; the application drains the list on the user-interface thread.
// Several workers may finish before that thread runs, and one variable can
// only hold the last id, so the list is what makes every hook run.
// Process-wide and never freed: worker threads may finish after the
// application is gone.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace zel {

class AsynWorker;
class HmiAppBase;
class IAsynWorker;

namespace base {
namespace internal {

// A worker whose job and completion hook are the library's own code (a
// transfer, an export, a periodic worker's loop), whatever code asks for
// it: a page that closes meanwhile neither waits for the job nor drops the
// hook (a worker made by page code itself runs as that page's code).
AsynWorker* libraryWorker(HmiAppBase* app);

class WorkerCompletions {
public:
    static void push(int id);
    // Every id pushed so far and not yet taken, oldest first.
    static std::vector<int> takeAll();
};

// The completion hooks an application holds for its workers, one per
// worker. The workers that registered one keep it weakly, so a worker
// destroyed before its hook ran takes the hook back (a later worker at the
// same address must not inherit it), and one that outlives the application
// finds nothing to take. Any thread.
class WorkerHooks {
public:
    // Replaces the worker's earlier hook.
    void set(IAsynWorker* worker, int id, std::function<void()> hook);
    void drop(IAsynWorker* worker);
    // Takes out the worker that has `id` with its hook; false when none.
    bool take(int id, IAsynWorker*& worker, std::function<void()>& hook);
    void clear();
    // How many hooks wait for their worker's completion.
    std::size_t size();

private:
    struct Entry {
        int id;
        std::function<void()> hook;
    };
    std::mutex mtx_;
    std::map<IAsynWorker*, Entry> hooks_;
};

}  // namespace internal
}  // namespace base
}  // namespace zel
