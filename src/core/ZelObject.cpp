#include "core/ZelObject.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/ZelDispatch.h"
#include "core/ZelThread.h"
#include "util/Debug.h"

namespace zel {

namespace {
// The watchers of all objects, by the object's address, under one lock:
// they are few and change rarely. Kept apart from the objects so that a
// watcher may take itself back from an object that is already gone.
// Recursive, because a watcher told of a destruction may remove itself from
// other objects while the destruction holds the lock.
struct Watches {
    std::recursive_mutex m;
    std::unordered_map<const ZelObject*, std::vector<ZelObjectWatcher*>> byObject;
};
Watches& watches() {
    static auto* w = new Watches();
    return *w;
}

// The objects whose dispatch has ended, by address, for whoever asks from
// any thread (a looper about to run a task knows only its owner key). Mostly
// empty: the count spares the lock then.
struct EndedObjects {
    std::mutex m;
    std::unordered_set<const void*> keys;

    // Each takes the count to store (under the lock, so stores keep the
    // order of the changes).
    template <class Store>
    void add(const void* key, Store store) {
        std::lock_guard<std::mutex> lk(m);
        keys.insert(key);
        store(keys.size());
    }
    template <class Store>
    void drop(const void* key, Store store) {
        std::lock_guard<std::mutex> lk(m);
        keys.erase(key);
        store(keys.size());
    }
};
EndedObjects& endedObjects() {
    static auto* e = new EndedObjects();
    return *e;
}
}  // namespace

std::atomic<size_t> ZelObject::endedCount_{0};

void ZelObject::storeEndedCount(size_t n) { endedCount_.store(n, std::memory_order_release); }

ZelObject::ZelObject(ZelObject* parent) : looper_(ZelLooper::currentLooper()), parent_(nullptr) {
    if (parent) parent->addChild(this);
}

ZelObject::~ZelObject() {
    if (parent_) {
        parent_->removeAchild(this);
        parent_ = nullptr;
    }
    std::vector<ZelObject*> kids;
    kids.swap(children_);
    for (ZelObject* c : kids) {
        c->parent_ = nullptr;
        c->runAgain();
    }
    // A frame of its code still open (it was deleted by its own handler)
    // must not name it any more.
    ZelDispatch::forget(this);
    // The watchers are told before the object leaves the list of ended
    // objects: a thread that finds it may run (no longer ended) then also
    // finds what its keeper held of it gone (see ZelDispatch::Frame).
    if (watched_.load(std::memory_order_acquire)) {
        // Held while the watchers are told, so that none is destroyed by
        // another thread between being taken from the list and being told.
        Watches& all = watches();
        std::lock_guard<std::recursive_mutex> lk(all.m);
        auto it = all.byObject.find(this);
        if (it != all.byObject.end()) {
            const std::vector<ZelObjectWatcher*> told = std::move(it->second);
            all.byObject.erase(it);
            for (ZelObjectWatcher* w : told) w->watchedDestroyed(this);
        }
    }
    if (dispatch_ != Dispatch::Runs) endedObjects().drop(this, storeEndedCount);
    // Safety net for receivers that did not disconnect: a task left behind
    // would call into freed memory, also one posted to another thread's
    // looper for this object (or left on the looper it moved away from).
    looper_->remove(this);
    ZelLooper::removeElsewhere(this, looper_);
}

void ZelObject::moveToThread(ZelThread* thread) {
    if (!thread) {
        ZLOG(3, "%s", "moveToThread: null thread, object stays on its looper");
        return;
    }
    ZelLooper* l = thread->looper();
    if (!l) {
        // Not started: the empty id's looper, which nobody runs.
        ZLOG(2, "%s", "moveToThread: thread not started, queued calls will not run");
        l = ZelLooper::getLooper(thread->getId());
    }
    looper_ = l;
}

int ZelObject::exec() { return looper_->exec(-1); }

void ZelObject::addChild(ZelObject* child) {
    if (!child || child == this) {
        ZLOG(3, "%s", "addChild: null or self refused");
        return;
    }
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    // A child in two lists would be deleted twice or leave a dangling entry.
    if (child->parent_ && child->parent_ != this) child->parent_->removeAchild(child);
    children_.push_back(child);
    child->parent_ = this;
    if (dispatch_ != Dispatch::Runs)
        child->endUnder(Dispatch::EndedAbove);
    else
        child->runAgain();
}

void ZelObject::removeAchild(ZelObject* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    children_.erase(it);
    child->parent_ = nullptr;
    child->runAgain();
}

void ZelObject::clearChildren() {
    while (!children_.empty()) {
        ZelObject* c = children_.front();
        children_.erase(children_.begin());
        c->parent_ = nullptr;
        delete c;
    }
}

void ZelObject::addWatcher(ZelObjectWatcher* watcher) {
    if (!watcher) return;
    Watches& all = watches();
    std::lock_guard<std::recursive_mutex> lk(all.m);
    std::vector<ZelObjectWatcher*>& list = all.byObject[this];
    if (std::find(list.begin(), list.end(), watcher) == list.end()) list.push_back(watcher);
    watched_.store(true, std::memory_order_release);
}

void ZelObject::unwatch(const ZelObject* object, ZelObjectWatcher* watcher) {
    Watches& all = watches();
    std::lock_guard<std::recursive_mutex> lk(all.m);
    auto it = all.byObject.find(object);
    if (it == all.byObject.end()) return;
    it->second.erase(std::remove(it->second.begin(), it->second.end(), watcher), it->second.end());
    if (it->second.empty()) all.byObject.erase(it);
}

void ZelObject::endDispatch() { endUnder(Dispatch::Ended); }

void ZelObject::endUnder(Dispatch how) {
    const Dispatch was = dispatch_;
    if (was == Dispatch::Ended) return;
    dispatch_ = how;
    // Ended above already: so is everything under it.
    if (was != Dispatch::Runs) return;
    endedObjects().add(this, storeEndedCount);
    looper_->remove(this);
    const std::vector<ZelObject*> kids = children_;
    for (ZelObject* c : kids) c->endUnder(Dispatch::EndedAbove);
}

void ZelObject::runAgain() {
    if (dispatch_ != Dispatch::EndedAbove) return;
    dispatch_ = Dispatch::Runs;
    endedObjects().drop(this, storeEndedCount);
    for (ZelObject* c : children_) c->runAgain();
}

bool ZelObject::mayRun(const ZelObject* object) { return ownerMayRun(object); }

// The life cells of receiver watches: allocated in blocks that are never
// freed, reused once no delivery can name them (the cell has moved on
// since, so an old stamp never matches again).
struct LifeCells {
    std::mutex m;
    std::vector<uint32_t> unused;
    size_t blocks = 0;

    // 0 when every cell is taken (four million watches at once): the
    // connection then goes unwatched, as before watches existed, and says so.
    uint32_t take() {
        std::lock_guard<std::mutex> lk(m);
        if (unused.empty()) {
            if (blocks == ZelLife::kBlocks) return 0;
            auto* block = new std::atomic<uint32_t>[ZelLife::kBlockCells];
            for (size_t i = 0; i < ZelLife::kBlockCells; ++i) block[i].store(0);
            const auto first = static_cast<uint32_t>(blocks * ZelLife::kBlockCells);
            for (size_t i = ZelLife::kBlockCells; i-- > 0;)
                if (first + i != 0) unused.push_back(first + static_cast<uint32_t>(i));
            ZelLife::publish(blocks, block);
            ++blocks;
        }
        const uint32_t index = unused.back();
        unused.pop_back();
        return index;
    }
    void giveBack(uint32_t index) {
        std::lock_guard<std::mutex> lk(m);
        unused.push_back(index);
    }
};
namespace {

LifeCells& lifeCells() {
    static auto* c = new LifeCells();
    return *c;
}

}  // namespace

std::atomic<std::atomic<uint32_t>*> ZelLife::blocks_[ZelLife::kBlocks];

size_t ZelLife::inUse() {
    LifeCells& c = lifeCells();
    std::lock_guard<std::mutex> lk(c.m);
    return c.blocks == 0 ? 0 : c.blocks * kBlockCells - 1 - c.unused.size();
}

void ZelLife::publish(size_t block, std::atomic<uint32_t>* cells) {
    blocks_[block].store(cells, std::memory_order_release);
}

std::atomic<uint32_t>& ZelLife::cellToMove(uint32_t index) {
    return blocks_[index / kBlockCells].load(std::memory_order_acquire)[index % kBlockCells];
}

ZelReceiverWatch::ZelReceiverWatch(ZelObject* object, ZelLooper* home, void* owner)
    : object_(object), home_(home), owner_(owner) {
    if (!object_) return;
    cell_ = lifeCells().take();
    if (!cell_) {
        ZLOG(3, "%s", "signal: no life cell left, a connection is not watched");
        return;
    }
    life_ = ZelLife(cell_, ZelLife::cell(cell_).load());
    object_->addWatcher(this);
}

ZelReceiverWatch::~ZelReceiverWatch() {
    if (!cell_) return;
    // By address: the receiver may be gone (then it has no watchers left).
    ZelObject::unwatch(object_, this);
    // No delivery names the cell any more (its receiver's went with it, or
    // the connection's were purged or delivered): it may serve another.
    ZelLife::cellToMove(cell_).fetch_add(1);
    lifeCells().giveBack(cell_);
}

void ZelReceiverWatch::end(ZelReceiverWatch* watch) { delete watch; }

void ZelReceiverWatch::watchedDestroyed(ZelObject*) {
    // Before the object leaves the list of ended objects (see ~ZelObject),
    // so ZelDispatch can rely on the order.
    ZelLife::cellToMove(cell_).fetch_add(1);
    // Deliveries queued on a looper the receiver no longer belongs to go
    // too: no delivery outlives the receiver (its own looper is purged by
    // ~ZelObject).
    if (home_) home_->remove(owner_);
}

bool ZelObject::ownerMayRun(const void* owner) {
    if (!owner || endedCount_.load(std::memory_order_acquire) == 0) return true;
    EndedObjects& e = endedObjects();
    std::lock_guard<std::mutex> lk(e.m);
    return e.keys.count(owner) == 0;
}

}  // namespace zel
