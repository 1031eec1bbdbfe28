#pragma once
// Base of every object that receives signals. An object belongs to the looper
// of the thread that constructed it; its queued slot calls run there.
// Parent and child lists have no lock: only the owning thread changes them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/ZelLife.h"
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
    // them and deletes the object's tasks still queued, on its looper and on
    // any other. Destroy a receiver on its looper's thread: a task already
    // running elsewhere cannot be purged.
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
    // however often it is added); removeWatcher takes it back. Any thread.
    // A watcher that goes away takes itself back first (a destruction
    // telling it meanwhile is waited for).
    void addWatcher(ZelObjectWatcher* watcher);
    void removeWatcher(ZelObjectWatcher* watcher) { unwatch(this, watcher); }
    // The same by address: `object` is never read, so it may be gone
    // already (it then has no watchers left).
    static void unwatch(const ZelObject* object, ZelObjectWatcher* watcher);

    // For an object that is as good as gone but cannot be deleted yet,
    // because code of its is on the call stack (a page closed from its own
    // handler): from now on neither it nor any object under it (its
    // children, theirs, and those added later) runs code by dispatch. Their
    // queued tasks are deleted now, a task queued later is deleted instead of
    // run, and every caller of handlers asks mayRun before calling one. The
    // code already on the call stack returns normally. An object that leaves
    // an ended parent (a resident page cached out of a panel) runs again
    // unless it was ended itself. Owning thread only; there is no way back.
    void endDispatch();
private:
    // Whether this object's code may still run is asked of ZelDispatch, the
    // one place that decides it; these are its inputs. False from the
    // object's endDispatch, or that of an object it lies under, until it is
    // destroyed; by address, so any thread may ask.
    friend class ZelDispatch;
    friend class ZelReceiverWatch;
    static bool mayRun(const ZelObject* object);
    // The same for the owner key of a task (zelOwnerOf): false only for the
    // key of an object whose dispatch has ended.
    static bool ownerMayRun(const void* owner);
    // How many objects have ended dispatch; mostly none, which answers both
    // above without a lock.
    static std::atomic<size_t> endedCount_;
    static void storeEndedCount(size_t n);

    // Where the object stands: running, ended itself, or ended because an
    // object above it was. Changed on the owning thread only; what other
    // threads ask is answered from the process-wide list of ended objects.
    enum class Dispatch : uint8_t { Runs, Ended, EndedAbove };
    void endUnder(Dispatch how);
    void runAgain();

    ZelLooper* looper_;
    ZelObject* parent_;
    std::vector<ZelObject*> children_;
    // Set once the object has had a watcher, so that the destruction of the
    // many objects without any takes no lock. The watchers themselves are
    // kept by address, apart from the object.
    std::atomic<bool> watched_{false};
    Dispatch dispatch_ = Dispatch::Runs;
};

// What a signal connection holds of its receiver: a watch that notices the
// receiver's destruction however long the connection lives. From then on
// the connection and every delivery it queued find the receiver gone
// (ZelLife), and the deliveries still queued on the connection's looper are
// deleted.
class ZelReceiverWatch final : private ZelObjectWatcher {
public:
    // `object` null: nothing to watch (a receiver that is no ZelObject).
    // `home`: the looper the connection posts to; `owner`: the owner key of
    // its deliveries.
    ZelReceiverWatch(ZelObject* object, ZelLooper* home, void* owner);
    ZelReceiverWatch(const ZelReceiverWatch&) = delete;
    ZelReceiverWatch& operator=(const ZelReceiverWatch&) = delete;

    ZelLife life() const { return life_; }
    bool gone() const { return life_.gone(); }

    // Ends the watch of a connection that goes (null: nothing). Any thread.
    static void end(ZelReceiverWatch* watch);

private:
    ~ZelReceiverWatch();
    void watchedDestroyed(ZelObject* object) override;

    ZelObject* object_;
    ZelLooper* home_;
    void* owner_;
    uint32_t cell_ = 0;  // 0: none
    ZelLife life_;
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

// `receiver` as an object when it is one, else null.
template <class T>
ZelObject* zelObjectOf(T* receiver) {
    if constexpr (std::is_base_of_v<ZelObject, T>) {
        return static_cast<ZelObject*>(const_cast<std::remove_const_t<T>*>(receiver));
    } else {
        return nullptr;
    }
}

}  // namespace zel
