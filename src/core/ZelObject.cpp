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
    std::atomic<size_t> count{0};

    void add(const void* key) {
        std::lock_guard<std::mutex> lk(m);
        keys.insert(key);
        count.store(keys.size(), std::memory_order_release);
    }
    void drop(const void* key) {
        std::lock_guard<std::mutex> lk(m);
        keys.erase(key);
        count.store(keys.size(), std::memory_order_release);
    }
};
EndedObjects& endedObjects() {
    static auto* e = new EndedObjects();
    return *e;
}
}  // namespace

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
    if (dispatch_ != Dispatch::Runs) endedObjects().drop(this);
    // A frame of its code still open (it was deleted by its own handler)
    // must not name it any more.
    ZelDispatch::forget(this);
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
    // Safety net for receivers that did not disconnect: a task left behind
    // would call into freed memory.
    looper_->remove(this);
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
    endedObjects().add(this);
    looper_->remove(this);
    const std::vector<ZelObject*> kids = children_;
    for (ZelObject* c : kids) c->endUnder(Dispatch::EndedAbove);
}

void ZelObject::runAgain() {
    if (dispatch_ != Dispatch::EndedAbove) return;
    dispatch_ = Dispatch::Runs;
    endedObjects().drop(this);
    for (ZelObject* c : children_) c->runAgain();
}

bool ZelObject::mayRun(const ZelObject* object) { return ownerMayRun(object); }

bool ZelObject::ownerMayRun(const void* owner) {
    EndedObjects& e = endedObjects();
    if (!owner || e.count.load(std::memory_order_acquire) == 0) return true;
    std::lock_guard<std::mutex> lk(e.m);
    return e.keys.count(owner) == 0;
}

}  // namespace zel
