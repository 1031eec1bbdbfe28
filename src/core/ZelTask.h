#pragma once
// Queued units of work. A task is created by whoever posts it, owned by the
// queue from enqueue on, and deleted by the looper after it ran or when it is
// purged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/ZelLife.h"

namespace zel {

class ZelObject;

class ZelTaskBase {
public:
    virtual ~ZelTaskBase() = default;

    // Tasks are made on one thread and deleted on another, once per queued
    // call; small ones come from a recycling pool instead of the heap, which
    // would otherwise contend for its arena lock on every call.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    virtual void run() = 0;
    // Milliseconds until the task is due; 0 means due now.
    virtual int64_t ttl() = 0;
    // 1 common, 2 delayed.
    virtual int type() = 0;
    virtual void setTtl(int ms) = 0;
    // The object whose slot the task calls; compared by address only.
    virtual void* getObj() = 0;

    // The signal that posted the task, null for tasks posted otherwise; lets
    // a sender that goes away drop the deliveries that name it.
    const void* source() const { return source_; }
    void setSource(const void* source) { source_ = source; }

    // The owner as an object when it is one (null otherwise): the task runs
    // as that object's code.
    ZelObject* object() const { return object_; }
    void setObject(ZelObject* object) { object_ = object; }

    // The life of the receiver the task calls (a delivery of a signal
    // connection): the task is dropped once that receiver is gone.
    const ZelLife& life() const { return life_; }
    void setLife(const ZelLife& life) { life_ = life; }

private:
    const void* source_ = nullptr;
    ZelObject* object_ = nullptr;
    ZelLife life_;
};

class ZelTaskPolicy {
public:
    virtual ~ZelTaskPolicy() = default;
    virtual int64_t ttl() { return 0; }
    virtual int type() = 0;
    virtual void setTtl(std::chrono::milliseconds) {}
};

// Runs the moment the looper takes it out of the queue.
class ZelCommonTaskPolicy : public ZelTaskPolicy {
public:
    int64_t ttl() override { return 0; }
    int type() override { return 1; }
    void setTtl(std::chrono::milliseconds) override {}
};

// Due at a point of the steady clock, so setting the wall clock neither
// delays nor hastens it.
class ZelDelayTaskPolicy : public ZelTaskPolicy {
public:
    ZelDelayTaskPolicy();
    // Whole milliseconds left, truncated; 0 once less than 1 ms is left.
    int64_t ttl() override;
    int type() override { return 2; }
    void setTtl(std::chrono::milliseconds ms) override;

private:
    int64_t dueNs_;  // on the monotonic clock
};

template <class Policy>
class ZelTask : public ZelTaskBase {
public:
    // The bound call: receiver, member function and argument copies.
    class __Impl_base {
    public:
        virtual ~__Impl_base() = default;
        virtual void _run() = 0;
    };

    template <class Bound>
    class __Impl : public __Impl_base {
    public:
        explicit __Impl(Bound b) : bound_(std::move(b)) {}
        void _run() override { bound_(); }

    private:
        Bound bound_;
    };

    ZelTask(void* owner, std::shared_ptr<__Impl_base> call) : owner_(owner), call_(std::move(call)) {}

    void run() override {
        if (call_) call_->_run();
    }
    int64_t ttl() override { return policy_.ttl(); }
    int type() override { return policy_.type(); }
    void setTtl(int ms) override { policy_.setTtl(std::chrono::milliseconds(ms)); }
    void* getObj() override { return owner_; }

protected:
    // For tasks that carry their call themselves (see ZelFnTask).
    explicit ZelTask(void* owner) : owner_(owner) {}

private:
    void* owner_;
    std::shared_ptr<__Impl_base> call_;
    Policy policy_;
};

// A task with its callable stored inline: one allocation per task, which is
// what every queued signal delivery costs.
template <class Policy, class Fn>
class ZelFnTask final : public ZelTask<Policy> {
public:
    ZelFnTask(void* owner, Fn fn) : ZelTask<Policy>(owner), fn_(std::move(fn)) {}
    void run() override { fn_(); }

private:
    Fn fn_;
};

// A task that calls `fn` on behalf of `owner` (null: nobody purges it).
template <class Policy = ZelCommonTaskPolicy, class Fn>
ZelTask<Policy>* makeZelTask(void* owner, Fn fn) {
    return new ZelFnTask<Policy, Fn>(owner, std::move(fn));
}

}  // namespace zel
