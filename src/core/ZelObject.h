#pragma once
// Base of every object that receives signals. An object belongs to the looper
// of the thread that constructed it; its queued slot calls run there.
// Parent and child lists have no lock: only the owning thread changes them.
#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/ZelLooper.h"

namespace zel {

class ZelThread;
class ZelObject;

// Told when an object it watches is destroyed, so that whatever it keeps
// about that object (a handler to call on it) goes with the object.
class ZelObjectWatcher {
public:
    // Called once, from ~ZelObject on the destroying thread, after the
    // object's derived parts are gone: only the address may be used. The
    // watcher may delete itself here.
    virtual void watchedDestroyed(ZelObject* object) = 0;

protected:
    ~ZelObjectWatcher() = default;
};

class ZelObject {
public:
    explicit ZelObject(ZelObject* parent = nullptr);
    // Leaves the parent's child list, detaches the children without deleting
    // them and deletes the object's tasks still queued on its looper. Destroy
    // a receiver on its looper's thread: a task already running elsewhere
    // cannot be purged.
    virtual ~ZelObject();

    ZelObject(const ZelObject&) = delete;
    ZelObject& operator=(const ZelObject&) = delete;

    ZelLooper* eventLooper() const { return looper_; }

    // Binds the object to the looper of `thread`. Call it after the thread has
    // started and before connecting: connections keep the looper they
    // captured.
    void moveToThread(ZelThread* thread);

    // Runs the object's looper until its first wake-up on an empty queue.
    int exec();

    // Appends `child` unless it is already a child; it leaves its previous
    // parent and this object becomes its parent.
    void addChild(ZelObject* child);
    // Takes `child` out of the list and clears its parent; not deleted.
    void removeAchild(ZelObject* child);
    // Takes each child out, clears its parent and deletes it.
    void clearChildren();

    ZelObject* parent() const { return parent_; }
    const std::vector<ZelObject*>& children() const { return children_; }

    // Registers `watcher` to be told when this object is destroyed (once,
    // however often it is added); removeWatcher takes it back. Any thread;
    // a watcher must not be destroyed while the object's destruction is
    // telling it.
    void addWatcher(ZelObjectWatcher* watcher);
    void removeWatcher(ZelObjectWatcher* watcher);

private:
    ZelLooper* looper_;
    ZelObject* parent_;
    std::vector<ZelObject*> children_;
    // Set while the object has watchers, so that the destruction of the
    // many objects without any takes no lock.
    std::atomic<bool> watched_{false};
    std::unique_ptr<std::vector<ZelObjectWatcher*>> watchers_;
};

// The owner key a task carries for `receiver`: its ZelObject sub-object's
// address when it has one, so ~ZelObject and disconnect purge the same tasks
// whichever base pointer they start from.
template <class T>
void* zelOwnerOf(T* receiver) {
    if constexpr (std::is_base_of_v<ZelObject, T>) {
        return static_cast<ZelObject*>(const_cast<std::remove_const_t<T>*>(receiver));
    } else {
        return const_cast<void*>(static_cast<const void*>(receiver));
    }
}

}  // namespace zel
