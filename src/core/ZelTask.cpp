#include "core/ZelTask.h"

#include <mutex>
#include <new>
#include <vector>

#include "util/internal/ClockSource.h"
#include "util/internal/FastTls.h"

namespace zel {

// The monotonic clock through the one place that reads it, so tests move
// due times without sleeping.
ZelDelayTaskPolicy::ZelDelayTaskPolicy() : dueNs_(util::internal::ClockSource::monoNowNs()) {}

int64_t ZelDelayTaskPolicy::ttl() {
    const int64_t left = dueNs_ - util::internal::ClockSource::monoNowNs();
    if (left < 1000000) return 0;
    return left / 1000000;
}

void ZelDelayTaskPolicy::setTtl(std::chrono::milliseconds ms) {
    dueNs_ = util::internal::ClockSource::monoNowNs() +
             std::chrono::duration_cast<std::chrono::nanoseconds>(ms).count();
}

// ---- task memory ------------------------------------------------------------
//
// Every block of the pool has the same size. Each thread keeps the blocks it
// freed; a thread that frees more than it allocates (a consumer) hands them
// on in batches through a shared depot, where a thread that allocates more
// than it frees (a producer) takes them. The depot's lock is taken once per
// batch, not once per task. Sanitizer builds use the heap directly, so that
// a task used after it was deleted is still caught.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZEL_TASK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZEL_TASK_POOL 0
#endif
#endif
#ifndef ZEL_TASK_POOL
#define ZEL_TASK_POOL 1
#endif

#if ZEL_TASK_POOL
namespace {

constexpr std::size_t kTaskBlockSize = 128;
// On cache-line bounds: a task then spans as few lines as its size needs,
// which the queued call writes and the looper reads once each.
constexpr std::align_val_t kTaskBlockAlign{64};
constexpr std::size_t kTaskBatch = 64;
// At most this many batches wait in the depot; beyond it blocks go back to
// the heap, so a burst does not keep its memory for good.
constexpr std::size_t kTaskDepotBatches = 64;

struct TaskDepot {
    std::mutex mtx;
    std::vector<std::vector<void*>> batches;
};

TaskDepot& taskDepot() {
    // Never destroyed: threads may delete tasks while the process exits.
    static auto* d = new TaskDepot();
    return *d;
}

struct TaskCache {
    std::vector<void*> blocks;
    bool alive = true;

    ~TaskCache() {
        alive = false;
        giveBack(blocks.size());
    }

    // Moves `n` blocks to the depot in batches, or to the heap when the depot
    // is full.
    void giveBack(std::size_t n) {
        while (n > 0) {
            const std::size_t take = n < kTaskBatch ? n : kTaskBatch;
            std::vector<void*> batch(blocks.end() - static_cast<std::ptrdiff_t>(take), blocks.end());
            blocks.resize(blocks.size() - take);
            n -= take;
            {
                TaskDepot& d = taskDepot();
                std::lock_guard<std::mutex> lk(d.mtx);
                if (d.batches.size() < kTaskDepotBatches) {
                    d.batches.push_back(std::move(batch));
                    continue;
                }
            }
            for (void* p : batch) ::operator delete(p, kTaskBlockAlign);
        }
    }

    bool refill() {
        TaskDepot& d = taskDepot();
        std::lock_guard<std::mutex> lk(d.mtx);
        if (d.batches.empty()) return false;
        blocks.swap(d.batches.back());
        d.batches.pop_back();
        return true;
    }
};

// The thread's cache once made, null before and after its life. A plain
// pointer, so reading it needs no guard of a constructor.
thread_local TaskCache* t_taskCache ZEL_FAST_TLS = nullptr;

// Makes the thread's cache, whose destructor at the thread's end hands its
// blocks on; null once it was destroyed.
TaskCache* makeTaskCache() {
    struct Owner {
        TaskCache cache;
        ~Owner() { t_taskCache = nullptr; }
    };
    thread_local Owner owner;
    if (!owner.cache.alive) return nullptr;
    t_taskCache = &owner.cache;
    return t_taskCache;
}

TaskCache* taskCache() {
    if (TaskCache* c = t_taskCache) return c;
    return makeTaskCache();
}

}  // namespace
#endif

void* ZelTaskBase::operator new(std::size_t size) {
#if ZEL_TASK_POOL
    if (size <= kTaskBlockSize) {
        TaskCache* c = taskCache();
        if (c && (!c->blocks.empty() || c->refill())) {
            void* p = c->blocks.back();
            c->blocks.pop_back();
            return p;
        }
        return ::operator new(kTaskBlockSize, kTaskBlockAlign);
    }
#endif
    return ::operator new(size);
}

void ZelTaskBase::operator delete(void* p, std::size_t size) {
    (void)size;  // only the pool looks at it
    if (!p) return;
#if ZEL_TASK_POOL
    if (size <= kTaskBlockSize) {
        TaskCache* c = taskCache();
        if (!c) {
            ::operator delete(p, kTaskBlockAlign);
            return;
        }
        c->blocks.push_back(p);
        if (c->blocks.size() >= 2 * kTaskBatch) c->giveBack(kTaskBatch);
        return;
    }
#endif
    ::operator delete(p);
}

}  // namespace zel
