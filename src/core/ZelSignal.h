#pragma once
// Typed signals: a list of connections, each binding the signal to one member
// function of one receiver with a delivery kind. Queued deliveries become
// tasks on the looper the receiver had when the connection was made.
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "core/ZelDispatch.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelSignalLock.h"
#include "core/ZelTask.h"
#include "util/Debug.h"

namespace zel {

enum CONNECT_TYPE : int {
    CONNECT_DIRECT = 0,  // runs on the emitting thread, under the signal mutex
    CONNECT_QUEUED = 1,  // always posted to the captured looper
    CONNECT_AUTO = 2,    // direct when the emitter runs the captured looper
};

template <class... Args>
class __Impl_Slot_base {
public:
    virtual ~__Impl_Slot_base() = default;
    virtual void run(Args&&... args) = 0;
    virtual ZelTaskBase* convertTask(Args&&... args) = 0;
    // Identity of the connection: same receiver and same member function.
    virtual bool sameAs(const void* receiver, const std::type_info& fnType, const void* fn) const = 0;
    virtual void* owner() const = 0;
    // True once the receiver is destroyed: the connection ends with it.
    virtual bool gone() const = 0;
};

// A delivery of a connection to a receiver that is a ZelObject: the owner
// is the receiver's ZelObject part, from which the receiver is found again.
// The most common task of all, kept to one cache line where its arguments
// allow (two pointers do).
template <class Receiver, class MemberFn, class... Args>
class ZelSlotTask final : public ZelTaskBase {
public:
    ZelSlotTask(Receiver* r, const MemberFn& fn, Args&&... args)
        : fn_(fn), copies_(std::forward<Args>(args)...) {
        setObject(r);
    }

    void run() override {
        auto* r = static_cast<Receiver*>(object());
        std::apply([&](auto&... a) { (r->*fn_)(a...); }, copies_);
    }
    int64_t ttl() override { return 0; }
    int type() override { return 1; }
    void setTtl(int) override {}
    void* getObj() override { return object(); }

private:
    MemberFn fn_;
    std::tuple<std::decay_t<Args>...> copies_;
};

// A connection's slot. It watches its receiver (a ZelObject): once the
// receiver is destroyed neither a direct call nor a delivery queued before
// reaches it, whether or not it disconnected; the signal then drops the
// connection. Every call goes through ZelDispatch.
template <class Receiver, class MemberFn, class... Args>
class __Impl_Slot : public __Impl_Slot_base<Args...> {
public:
    __Impl_Slot(Receiver* r, const MemberFn& fn, ZelLooper* home)
        : receiver_(r), fn_(fn), home_(home), watch_(new ZelReceiverWatch(zelObjectOf(r), home, zelOwnerOf(r))) {}
    ~__Impl_Slot() override { ZelReceiverWatch::end(watch_); }

    void run(Args&&... args) override {
        const ZelDispatch::Frame frame(nullptr, zelObjectOf(receiver_), watch_->life(), home_);
        if (!frame || !ownerRuns()) return;
        (receiver_->*fn_)(std::forward<Args>(args)...);
    }

    ZelTaskBase* convertTask(Args&&... args) override {
        // The task holds copies of the arguments, never references into the
        // emitter's frame, and the receiver's life, which the looper asks.
        ZelTaskBase* task;
        if constexpr (std::is_base_of_v<ZelObject, Receiver>) {
            task = new ZelSlotTask<Receiver, MemberFn, Args...>(receiver_, fn_, std::forward<Args>(args)...);
        } else {
            auto bound = [r = receiver_, fn = fn_,
                          copies = std::tuple<std::decay_t<Args>...>(std::forward<Args>(args)...)]() mutable {
                std::apply([&](auto&... a) { (r->*fn)(a...); }, copies);
            };
            task = makeZelTask<ZelCommonTaskPolicy>(zelOwnerOf(receiver_), std::move(bound));
        }
        task->setLife(watch_->life());
        return task;
    }

    bool sameAs(const void* receiver, const std::type_info& fnType, const void* fn) const override {
        // Equal member-function pointers: same target and same this-adjustment.
        return !gone() && receiver == static_cast<const void*>(receiver_) && fnType == typeid(MemberFn) &&
               *static_cast<const MemberFn*>(fn) == fn_;
    }

    void* owner() const override { return zelOwnerOf(receiver_); }
    bool gone() const override { return watch_->gone(); }

private:
    // A receiver that is no ZelObject has no dispatch of its own to end; its
    // owner key is still asked, as a task's is.
    bool ownerRuns() const {
        if constexpr (std::is_base_of_v<ZelObject, Receiver>) {
            return true;
        } else {
            return ZelDispatch::ownerMayRun(zelOwnerOf(receiver_));
        }
    }

    Receiver* receiver_;
    MemberFn fn_;
    ZelLooper* home_;
    ZelReceiverWatch* watch_;
};

template <class... Args>
class ZelSignal {
public:
    ZelSignal() : mtx_(std::make_shared<SignalMutex>()) {}
    // Tasks already queued by the signal stay queued; they still find out
    // when their receiver is destroyed before they run. A looper holding
    // some gets, after them, a task that holds the connections to its
    // receivers (and with them the watches the deliveries ask) until those
    // deliveries have run or gone, and no longer.
    ~ZelSignal() {
        std::vector<ZelLooper*> seen;
        for (const Connection& c : conns_) {
            if (std::find(seen.begin(), seen.end(), c.looper) != seen.end()) continue;
            seen.push_back(c.looper);
            if (!c.looper->holdsFrom(this)) continue;
            std::vector<std::shared_ptr<__Impl_Slot_base<Args...>>> held;
            for (const Connection& k : conns_)
                if (k.looper == c.looper) held.push_back(k.slot);
            c.looper->enqueue(makeZelTask<ZelCommonTaskPolicy>(nullptr, [held = std::move(held)] {}));
        }
    }
    ZelSignal(const ZelSignal&) = delete;
    ZelSignal& operator=(const ZelSignal&) = delete;

    // False, changing nothing, when this receiver and member function are
    // already connected (or the receiver is null).
    template <class Receiver, class MemberFn>
    bool connect(Receiver* r, const MemberFn& fn, CONNECT_TYPE type = CONNECT_QUEUED) {
        static_assert(std::is_member_function_pointer_v<MemberFn>, "connect needs a member function");
        if (!r || fn == nullptr) {
            ZLOG(3, "%s", "connect: null receiver or member function refused");
            return false;
        }
        // The slot is made before the signal's lock is taken, and slots that
        // go are dropped after it is released (see Dropped).
        ZelLooper* home = r->eventLooper();
        auto slot = std::make_shared<__Impl_Slot<Receiver, MemberFn, Args...>>(r, fn, home);
        Dropped dropped;
        Guard g(*mtx_, "connect");
        if (!g) return false;
        // A receiver destroyed earlier may have left its connection here; a
        // new object at its address connects anew.
        dropGone(dropped);
        if (find(r, fn) != conns_.end()) return false;
        conns_.push_back(Connection{std::move(slot), type, home});
        count_.v.store(conns_.size(), std::memory_order_release);
        return true;
    }

    // Removes the connection and deletes every task of the receiver queued on
    // the loopers of all this signal's connections, whichever signal posted
    // it. False, purging nothing, when the pair is not connected.
    template <class Receiver, class MemberFn>
    bool disconnect(Receiver* r, const MemberFn& fn) {
        std::vector<ZelTaskBase*> purged;
        Dropped dropped;
        {
            Guard g(*mtx_, "disconnect");
            if (!g) return false;
            auto it = find(r, fn);
            if (it == conns_.end()) return false;
            void* owner = it->slot->owner();
            std::vector<ZelLooper*> seen;
            for (const Connection& c : conns_) {
                if (std::find(seen.begin(), seen.end(), c.looper) != seen.end()) continue;
                seen.push_back(c.looper);
                c.looper->take(owner, purged);
            }
            dropped.push_back(std::move(*it));
            conns_.erase(it);
            count_.v.store(conns_.size(), std::memory_order_release);
        }
        // Argument copies are released with no lock held.
        deleteTasks(purged);
        return true;
    }

    void emit(Args... args) {
        ZelLooper* here = ZelLooper::currentLooper();
        Dropped dropped;
        Guard g(*mtx_, "emit");
        if (!g) return;
        bool someGone = false;
        for (const Connection& c : conns_) {
            if (c.slot->gone()) {
                someGone = true;
                continue;
            }
            switch (c.type) {
            case CONNECT_DIRECT:
                c.slot->run(Args(args)...);
                break;
            case CONNECT_AUTO:
                if (c.looper == here) {
                    c.slot->run(Args(args)...);
                    break;
                }
                post(c, args...);
                break;
            case CONNECT_QUEUED:
                post(c, args...);
                break;
            default:
                break;
            }
        }
        if (someGone) dropGone(dropped);
    }

    // Deletes every delivery of this signal still queued on the loopers of
    // its connections, for a sender about to go away: those deliveries name
    // it. The connections stay.
    void purgeQueued() {
        std::vector<ZelTaskBase*> purged;
        {
            Guard g(*mtx_, "purge");
            if (!g) return;
            std::vector<ZelLooper*> seen;
            for (const Connection& c : conns_) {
                if (std::find(seen.begin(), seen.end(), c.looper) != seen.end()) continue;
                seen.push_back(c.looper);
                c.looper->takeFrom(this, purged);
            }
        }
        deleteTasks(purged);
    }

    // The delivery kind of the connection of this receiver and member
    // function; -1 when they are not connected (or when asked from a slot of
    // this very signal run directly).
    template <class Receiver, class MemberFn>
    int connectionType(Receiver* r, const MemberFn& fn) {
        Guard g(*mtx_, "connectionType");
        if (!g) return -1;
        auto it = find(r, fn);
        return it == conns_.end() ? -1 : static_cast<int>(it->type);
    }

    // Lock-free, so it may be asked from inside a slot of this very signal.
    size_t connectionCount() const { return count_.v.load(std::memory_order_acquire); }

private:
    struct Connection {
        std::shared_ptr<__Impl_Slot_base<Args...>> slot;
        CONNECT_TYPE type;
        ZelLooper* looper;
    };

    struct SignalMutex {
        ZelSignalLock m;
        // The thread inside emit/connect/disconnect, so that a slot run
        // directly that calls back into the same signal gets an error line
        // instead of a deadlock.
        std::atomic<std::thread::id> holder{};
    };

    class Guard {
    public:
        Guard(SignalMutex& sm, const char* what) : sm_(sm) {
            const std::thread::id self = std::this_thread::get_id();
            if (sm_.holder.load(std::memory_order_relaxed) == self) {
                ZLOG(3, "signal %s from a slot of the same signal refused", what);
                return;
            }
            sm_.m.lock();
            sm_.holder.store(self, std::memory_order_relaxed);
            locked_ = true;
        }
        ~Guard() {
            if (!locked_) return;
            sm_.holder.store(std::thread::id(), std::memory_order_relaxed);
            sm_.m.unlock();
        }
        explicit operator bool() const { return locked_; }

    private:
        SignalMutex& sm_;
        bool locked_ = false;
    };

    void post(const Connection& c, Args&... args) {
        ZelTaskBase* task = c.slot->convertTask(Args(args)...);
        task->setSource(this);
        c.looper->enqueue(task);
    }

    // Connections taken out under the signal's lock and destroyed after it
    // is released (declared before the Guard). A slot's watch takes the
    // watchers' lock as it goes (and as it is made), and a receiver's
    // destruction holds that lock while its watchers run, one of which (a
    // trigger) disconnects from this very signal: the two locks are never
    // taken in the other order.
    using Dropped = std::vector<Connection>;

    // The connections of destroyed receivers go to `out` (their slots may
    // live on in deliveries still queued, which find them gone). Signal
    // mutex held.
    void dropGone(Dropped& out) {
        auto keep = std::stable_partition(conns_.begin(), conns_.end(),
                                          [](const Connection& c) { return !c.slot->gone(); });
        if (keep == conns_.end()) return;
        std::move(keep, conns_.end(), std::back_inserter(out));
        conns_.erase(keep, conns_.end());
        count_.v.store(conns_.size(), std::memory_order_release);
    }

    template <class Receiver, class MemberFn>
    typename std::vector<Connection>::iterator find(Receiver* r, const MemberFn& fn) {
        return std::find_if(conns_.begin(), conns_.end(), [&](const Connection& c) {
            return c.slot->sameAs(static_cast<const void*>(r), typeid(MemberFn), &fn);
        });
    }

    struct Count {
        std::atomic<size_t> v{0};
        Count() = default;
        Count(const Count& o) : v(o.v.load()) {}
        Count& operator=(const Count& o) {
            v.store(o.v.load());
            return *this;
        }
    };

    std::vector<Connection> conns_;
    Count count_;
    std::shared_ptr<SignalMutex> mtx_;
};

}  // namespace zel
