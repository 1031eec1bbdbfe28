/*
 * Hands a finished worker's id from its thread to whoever runs the completion hook. Ids gather in
 * one process-wide list that takeAll() empties, and WorkerHooks::take() turns an id back into its
 * worker and hook. The list and each hook map have their own mutex, and no hook is called here.
 */
#include "base/internal/WorkerCompletions.h"

#include <mutex>

#include "base/AsynWorker.h"
#include "core/ZelDispatch.h"

namespace zel {
namespace base {
namespace internal {

namespace {
struct List {
    std::mutex mtx;
    std::vector<int> ids;
};
List& list() {
    static List* const l = new List();
    return *l;
}
// Builds the list during static initialization; a caller that runs even earlier still gets it
// through list().
[[maybe_unused]] List& g_loadTime = list();
}  // namespace

AsynWorker* libraryWorker(HmiAppBase* app) {
    // Made as code of nobody in particular.
    const ZelDispatch::Frame nobody(nullptr);
    return new AsynWorker(app);
}

void WorkerCompletions::push(int id) {
    List& l = list();
    std::lock_guard<std::mutex> lk(l.mtx);
    l.ids.push_back(id);
}

std::vector<int> WorkerCompletions::takeAll() {
    List& l = list();
    std::vector<int> out;
    std::lock_guard<std::mutex> lk(l.mtx);
    // With 4 and 7 queued, the caller gets {4, 7} and the next push starts an empty list.
    out.swap(l.ids);
    return out;
}

void WorkerHooks::set(IAsynWorker* worker, int id, std::function<void()> hook) {
    std::lock_guard<std::mutex> lk(mtx_);
    hooks_[worker] = Entry{id, std::move(hook)};
}

void WorkerHooks::drop(IAsynWorker* worker) {
    std::function<void()> gone;  // released after the lock: it may hold anything
    std::lock_guard<std::mutex> lk(mtx_);
    auto it = hooks_.find(worker);
    if (it == hooks_.end()) return;
    gone.swap(it->second.hook);
    hooks_.erase(it);
}

// Searches linearly, since the map is keyed by worker, not id. On false, both outputs stay
// untouched.
bool WorkerHooks::take(int id, IAsynWorker*& worker, std::function<void()>& hook) {
    std::lock_guard<std::mutex> lk(mtx_);
    for (auto it = hooks_.begin(); it != hooks_.end(); ++it) {
        if (it->second.id != id) continue;
        worker = it->first;
        hook = std::move(it->second.hook);
        hooks_.erase(it);
        return true;
    }
    return false;
}

std::size_t WorkerHooks::size() {
    std::lock_guard<std::mutex> lk(mtx_);
    return hooks_.size();
}

void WorkerHooks::clear() {
    // Declared before the lock, so the hooks are destroyed after the mutex is released.
    std::map<IAsynWorker*, Entry> gone;
    std::lock_guard<std::mutex> lk(mtx_);
    gone.swap(hooks_);
}

}  // namespace internal
}  // namespace base
}  // namespace zel
