#include "core/ZelDispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "core/internal/CurrentLooper.h"
#include "util/internal/FastTls.h"

namespace zel {

namespace {

// This thread's innermost open frame (each links to the one outside it) and
// their number, read on every dispatched call. Plain values: objects
// destroyed during the thread's exit still find them.
struct Frames {
    void* innermost;
    size_t depth;
};
thread_local Frames t_frames ZEL_FAST_TLS = {nullptr, 0};

bool liesUnder(const ZelObject* object, const ZelObject* root) {
    for (const ZelObject* o = object; o; o = o->parent())
        if (o == root) return true;
    return false;
}

}  // namespace

// The frames open on threads other than their object's own, process-wide.
// Whoever frees a page asks here whether code under it still runs. Mostly
// empty: the count spares the lock then.
struct ZelDispatchElsewhere {
    std::mutex m;
    std::condition_variable ended;
    std::vector<ZelDispatch::Record*> frames;
    std::atomic<size_t> count{0};

    bool busyLocked(const ZelObject* root) const {
        for (const ZelDispatch::Record* r : frames)
            if (r->listed && liesUnder(r->listed, root)) return true;
        return false;
    }
};

namespace {

ZelDispatchElsewhere& elsewhere() {
    // Never destroyed: threads may dispatch during the process's exit.
    static auto* e = new ZelDispatchElsewhere();
    return *e;
}

}  // namespace

// Mostly no object has ended dispatch: the count answers without the lock.
inline bool ZelDispatch::mayRunHere(const ZelObject* object) {
    return !object || ZelObject::endedCount_.load(std::memory_order_acquire) == 0 || ZelObject::mayRun(object);
}

// The order matters for a receiver destroyed on another thread meanwhile:
// its destruction moves its life on (the keepers' `life` is gone) before the
// object leaves the list of ended objects, so a thread that finds it may run
// (no longer listed) also finds it gone.
inline bool ZelDispatch::allowed(const ZelObject* source, const ZelObject* object, const ZelLife& life,
                                 const std::atomic<bool>* halted) {
    if (!mayRunHere(object) || !mayRunHere(source)) return false;
    if (halted && halted->load()) return false;
    return !life.gone();
}

inline void ZelDispatch::push(Record& rec, ZelObject* object) {
    rec.object = object;
    rec.outer = static_cast<Record*>(t_frames.innermost);
    t_frames.innermost = &rec;
    ++t_frames.depth;
}

inline void ZelDispatch::pop(Record& rec) {
    t_frames.innermost = rec.outer;
    --t_frames.depth;
    if (rec.elsewhere) unlist(rec);
}

void ZelDispatch::listLocked(ZelDispatchElsewhere& e, Record& rec, ZelObject* object) {
    rec.listed = object;
    rec.elsewhere = true;
    e.frames.push_back(&rec);
    e.count.store(e.frames.size(), std::memory_order_release);
}

bool ZelDispatch::openElsewhere(Record& rec, ZelObject* source, ZelObject* object, const ZelLife& life,
                                const std::atomic<bool>* halted) {
    // A page freed after this finds the frame listed; one retired before it
    // is found ended here.
    ZelDispatchElsewhere& e = elsewhere();
    std::lock_guard<std::mutex> lk(e.m);
    if (!allowed(source, object, life, halted)) return false;
    listLocked(e, rec, object);
    return true;
}

void ZelDispatch::unlist(Record& rec) {
    ZelDispatchElsewhere& e = elsewhere();
    {
        std::lock_guard<std::mutex> lk(e.m);
        e.frames.erase(std::find(e.frames.begin(), e.frames.end(), &rec));
        e.count.store(e.frames.size(), std::memory_order_release);
    }
    e.ended.notify_all();
}

ZelDispatch::Frame::Frame(ZelObject* object) {
    if (object && object->eventLooper() != g_currentLooper) {
        ZelDispatchElsewhere& e = elsewhere();
        std::lock_guard<std::mutex> lk(e.m);
        listLocked(e, rec_, object);
    }
    push(rec_, object);
    open_ = true;
}

ZelDispatch::Frame::Frame(ZelObject* source, ZelObject* object, const ZelLife& life, const ZelLooper* home,
                          const std::atomic<bool>* halted) {
    if (object && (home ? home : object->eventLooper()) != g_currentLooper) {
        if (!openElsewhere(rec_, source, object, life, halted)) return;
    } else if (!allowed(source, object, life, halted)) {
        return;
    }
    push(rec_, object);
    open_ = true;
}

ZelDispatch::Frame::~Frame() {
    if (open_) pop(rec_);
}

ZelDispatch::Hold::Hold(ZelObject* object, const ZelLife& life) {
    if (!object) return;
    // Asked and listed in one step, as a frame elsewhere is: a page freed
    // after this finds the hold listed.
    ZelDispatchElsewhere& e = elsewhere();
    std::lock_guard<std::mutex> lk(e.m);
    if (life.gone()) return;
    listLocked(e, rec_, object);
    open_ = true;
}

ZelDispatch::Hold::~Hold() {
    if (open_) unlist(rec_);
}

void ZelDispatch::runTask(ZelTaskBase& task, const ZelLooper* looper) {
    ZelObject* object = task.object();
    // A task of an owner that is no object of ours (or was posted without
    // naming it) is still dropped once that owner's dispatch has ended.
    if (!object && ZelObject::endedCount_.load(std::memory_order_acquire) != 0 &&
        !ZelObject::ownerMayRun(task.getObj()))
        return;
    Record rec;
    if (object && looper != g_currentLooper) {
        if (!openElsewhere(rec, nullptr, object, task.life(), nullptr)) return;
    } else if (!allowed(nullptr, object, task.life(), nullptr)) {
        return;
    }
    push(rec, object);
    struct Closing {
        Record& rec;
        ~Closing() { pop(rec); }
    } closing{rec};
    task.run();
}

size_t ZelDispatch::depth() { return t_frames.depth; }

ZelObject* ZelDispatch::innermost() {
    const auto* rec = static_cast<const Record*>(t_frames.innermost);
    return rec ? rec->object : nullptr;
}

bool ZelDispatch::mayRun(const ZelObject* object) { return mayRunHere(object); }

bool ZelDispatch::ownerMayRun(const void* owner) { return ZelObject::ownerMayRun(owner); }

bool ZelDispatch::call(ZelObject* source, ZelObject* receiver, LvEventHandler handler, uint16_t code,
                       const LvEvent& event) {
    if (!receiver || !handler) return false;
    const Frame frame(source, receiver, ZelLife());
    if (!frame) return false;
    (receiver->*handler)(code, event);
    return true;
}

bool ZelDispatch::run(ZelObject* object, const std::function<void()>& fn) {
    if (!fn) return false;
    const Frame frame(nullptr, object, ZelLife());
    if (!frame) return false;
    fn();
    return true;
}

void ZelDispatch::forget(const ZelObject* object) {
    for (auto* r = static_cast<Record*>(t_frames.innermost); r; r = r->outer)
        if (r->object == object) r->object = nullptr;
    ZelDispatchElsewhere& e = elsewhere();
    if (e.count.load(std::memory_order_acquire) == 0) return;
    std::lock_guard<std::mutex> lk(e.m);
    for (Record* r : e.frames)
        if (r->listed == object) r->listed = nullptr;
}

bool ZelDispatch::runsElsewhere(const ZelObject* root) {
    ZelDispatchElsewhere& e = elsewhere();
    if (!root || e.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> lk(e.m);
    return e.busyLocked(root);
}

bool ZelDispatch::waitElsewhere(const ZelObject* root, int ms) {
    ZelDispatchElsewhere& e = elsewhere();
    if (!root) return true;
    std::unique_lock<std::mutex> lk(e.m);
    return e.ended.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 0), [&] { return !e.busyLocked(root); });
}

}  // namespace zel
