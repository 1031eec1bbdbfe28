#include "core/ZelLooper.h"

#include <chrono>
#include <exception>
#include <memory>

#include "core/ZelDispatch.h"
#include "core/ZelObject.h"
#include "core/internal/CurrentLooper.h"
#include "util/Debug.h"
#include "util/internal/FastTls.h"

namespace zel {

namespace {

// Retired loopers stay reachable here: objects may still hold them.
std::vector<ZelLooper*>& graveyard() {
    static auto* g = new std::vector<ZelLooper*>();
    return *g;
}
}  // namespace

// Loopers are never freed while threads run, so the cached pointer stays
// valid; retire() clears it for its own thread.
thread_local ZelLooper* g_currentLooper ZEL_FAST_TLS = nullptr;

// Created on first use and never destroyed: ticker threads use the map from
// library load until the process exits, after static destructors have run.
std::map<std::thread::id, ZelLooper*>& ZelLooper::m_loopers() {
    static auto* m = new std::map<std::thread::id, ZelLooper*>();
    return *m;
}

std::mutex& ZelLooper::m_mutex() {
    static auto* m = new std::mutex();
    return *m;
}

ZelLooper* ZelLooper::getLooper(const std::thread::id& id) {
    std::lock_guard<std::mutex> lk(m_mutex());
    auto& map = m_loopers();
    auto it = map.find(id);
    if (it != map.end()) return it->second;
    ZelLooper* l = new ZelLooper();
    map.emplace(id, l);
    return l;
}

ZelLooper* ZelLooper::currentLooper() {
    if (!g_currentLooper) g_currentLooper = getLooper(std::this_thread::get_id());
    return g_currentLooper;
}

void ZelLooper::retire(const std::thread::id& id) {
    ZelLooper* l = nullptr;
    {
        std::lock_guard<std::mutex> lk(m_mutex());
        auto& map = m_loopers();
        auto it = map.find(id);
        if (it != map.end()) {
            l = it->second;
            map.erase(it);
            graveyard().push_back(l);
        }
    }
    if (id == std::this_thread::get_id()) g_currentLooper = nullptr;
    if (l) l->queue_.close();
}

void ZelLooper::enqueue(ZelTaskBase* task) {
    // The calling thread's own looper: it is the consumer, not waiting.
    if (this == g_currentLooper)
        queue_.enqueueFromConsumer(task);
    else
        queue_.enqueue(task);
}

bool ZelLooper::dequeue(ZelTaskBase*& out, int ms) { return queue_.dequeue(out, ms); }

void ZelLooper::remove(void* owner) { queue_.remove(owner); }

void ZelLooper::remove(ZelObject* owner) { queue_.remove(owner); }

void ZelLooper::removeElsewhere(void* owner, const ZelLooper* except) {
    std::vector<ZelTaskBase*> gone;
    {
        // Lock order: the map, then a queue. Nothing is deleted under either:
        // a task's destructor may destroy objects, which come back here.
        std::lock_guard<std::mutex> lk(m_mutex());
        for (const auto& e : m_loopers())
            if (e.second != except) e.second->queue_.takeQuietly(owner, gone);
    }
    deleteTasks(gone);
}

void ZelLooper::take(void* owner, std::vector<ZelTaskBase*>& out) { queue_.take(owner, out); }

void ZelLooper::takeFrom(const void* source, std::vector<ZelTaskBase*>& out) { queue_.takeFrom(source, out); }

bool ZelLooper::dispatch(ZelTaskBase* raw) {
    // Owned from here: deleted after it ran, also when it throws.
    std::unique_ptr<ZelTaskBase> task(raw);
    const int type = task->type();
    if (type == 1 || (type == 2 && task->ttl() == 0)) {
        // The last guard: what a task throws ends that task only, never the
        // looper's thread (an exception leaving a thread ends the process).
        // Queued for an object whose dispatch has ended since, or for a
        // receiver destroyed since: dropped there.
        try {
            ZelDispatch::runTask(*task, this);
        } catch (const std::exception& e) {
            ZLOG(3, "looper: a task ended with an exception: %s", e.what());
        } catch (...) {
            ZLOG(3, "looper: a task ended with an exception");
        }
        return false;
    }
    if (type == 2) {
        queue_.enqueue(raw);
        task.release();
        return true;
    }
    ZLOG(3, "looper: task of unknown type %d discarded", type);
    return true;
}

int ZelLooper::exec(int ms) {
    for (;;) {
        if (!running_.load()) return 1;
        ZelTaskBase* raw = nullptr;
        if (!queue_.dequeue(raw, ms)) return 1;
        if (dispatch(raw)) queue_.waitdelay();
    }
}

int ZelLooper::exec_for(int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    for (;;) {
        if (!running_.load()) return 1;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ZelTaskBase* raw = nullptr;
        if (!queue_.dequeue(raw, left > 0 ? static_cast<int>(left) : 0)) return 1;
        if (dispatch(raw)) queue_.waitdelay(deadline);
        if (Clock::now() >= deadline) return 1;
    }
}

void ZelLooper::exec_once(int ms) {
    ZelTaskBase* raw = nullptr;
    if (queue_.dequeue(raw, ms)) dispatch(raw);
}

void ZelLooper::waitdelay() { queue_.waitdelay(); }

void ZelLooper::exit() { running_.store(false); }

void ZelLooper::wakeup() { queue_.wakeup(); }

bool ZelLooper::dead() const { return queue_.closed(); }

size_t ZelLooper::pending() const { return queue_.size(); }

void ZelLooper::notifyAll() {
    std::lock_guard<std::mutex> lk(m_mutex());
    for (auto& kv : m_loopers()) kv.second->queue_.notifyOne();
}

void ZelLooper::clean() {
    std::map<std::thread::id, ZelLooper*> all;
    {
        std::lock_guard<std::mutex> lk(m_mutex());
        all.swap(m_loopers());
    }
    g_currentLooper = nullptr;
    // Deleting a looper deletes its queue and the tasks still in it.
    for (auto& kv : all) delete kv.second;
}

}  // namespace zel
