// Cost of a queued emission, cross-thread throughput of queued calls and
// cross-thread emit-to-slot latency, each next to a plain mutex +
// condition-variable queue of std::function doing the same hand-over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ZelObject.h"
#include "core/ZelSignal.h"
#include "core/ZelThread.h"

using Clock = std::chrono::steady_clock;

namespace {

// Both queued-emission benchmarks run what they have queued after this many iterations, which
// bounds the backlog and spreads the cost of running it; with 10 sinks at most 2560 calls are
// pending.
constexpr int kDrainEvery = 256;

class Sink : public zel::ZelObject {
public:
    void onValue(int v) { sum += v; }
    // The benchmarks that use this class queue and run its calls on one thread, so the sum needs
    // no atomic.
    long sum = 0;
};

// The baseline queue.
class FnQueue {
public:
    void push(std::function<void()> f) {
        std::lock_guard<std::mutex> lk(m_);
        q_.push_back(std::move(f));
        cv_.notify_all();
    }
    // Returns false and leaves f alone when nothing is queued. With wait set, that happens only
    // after stop(), and calls queued before stop() are still handed out first.
    bool pop(std::function<void()>& f, bool wait) {
        std::unique_lock<std::mutex> lk(m_);
        if (wait) cv_.wait(lk, [&] { return !q_.empty() || stop_; });
        if (q_.empty()) return false;
        // Moved out under the lock but run by the caller after the lock is released, so a running
        // call does not hold up push().
        f = std::move(q_.front());
        q_.pop_front();
        return true;
    }
    void drain() {
        std::function<void()> f;
        while (pop(f, false)) f();
    }
    void stop() {
        std::lock_guard<std::mutex> lk(m_);
        // Set under the lock, so a consumer between testing the condition and going to sleep
        // cannot miss the wake-up. Nothing resets it.
        stop_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> q_;
    bool stop_ = false;
};

void BM_QueuedEmit(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Each Sink sits on the heap so that its address stays fixed while the vector grows; connect()
    // is given that raw pointer.
    std::vector<std::unique_ptr<Sink>> sinks;
    zel::ZelSignal<int> sig;
    for (int i = 0; i < n; ++i) {
        sinks.push_back(std::make_unique<Sink>());
        sig.connect(sinks.back().get(), &Sink::onValue, zel::CONNECT_QUEUED);
    }
    zel::ZelLooper* here = zel::ZelLooper::currentLooper();
    int k = 0;
    for (auto _ : state) {
        sig.emit(1);
        if (++k == kDrainEvery) {
            here->exec(0);
            k = 0;
        }
    }
    // Gives the looper the rest of an unfinished batch while the sinks are still connected and
    // alive: 1000 iterations make three drains of 256 and leave 232 emissions.
    here->exec(0);
    for (auto& s : sinks) sig.disconnect(s.get(), &Sink::onValue);
    state.SetItemsProcessed(state.iterations());
}
// The argument is the number of connected sinks; 0 gives the cost of an emission that nobody
// receives.
BENCHMARK(BM_QueuedEmit)->Arg(0)->Arg(1)->Arg(10);

void BM_QueuedEmit_FunctionQueueBaseline(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Sink>> sinks;
    for (int i = 0; i < n; ++i) sinks.push_back(std::make_unique<Sink>());
    FnQueue q;
    int k = 0;
    for (auto _ : state) {
        for (auto& s : sinks) {
            Sink* p = s.get();
            int v = 1;
            // One closure per sink, holding pointer and value by copy because it runs after both
            // locals are gone.
            q.push([p, v] { p->onValue(v); });
        }
        if (++k == kDrainEvery) {
            q.drain();
            k = 0;
        }
    }
    q.drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuedEmit_FunctionQueueBaseline)->Arg(0)->Arg(1)->Arg(10);

// A producer hands kCalls two-pointer calls to a receiver thread that runs
// its looper with exec(5) in a loop; one iteration ends when the receiver has
// run them all. ns_per_call is the hand-over cost per call.
constexpr int kCalls = 200000;

class PairSink : public zel::ZelObject {
public:
    // The callers pass the addresses of two different variables, so every call counts. The release
    // pairs with the acquire in waitFor().
    void onPair(void* a, void* b) {
        if (a != b) received.fetch_add(1, std::memory_order_release);
    }
    std::atomic<long> received{0};
};

void waitFor(const std::atomic<long>& counter, long target) {
    while (counter.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

void BM_CrossThreadQueuedCall(benchmark::State& state) {
    std::atomic<PairSink*> sinkPtr{nullptr};
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        // Lives on this thread's stack, so the benchmark thread has to disconnect it before
        // setting stop, which lets the loop end and the object go.
        PairSink sink;
        sinkPtr.store(&sink, std::memory_order_release);
        zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
        while (!stop.load(std::memory_order_acquire)) looper->exec(5);
        sinkPtr.store(nullptr, std::memory_order_release);
        zel::ZelLooper::retire(std::this_thread::get_id());
    });
    // The acquire pairs with the receiver's release store, so the sink is fully constructed before
    // connect() uses it.
    PairSink* sink = nullptr;
    while (!(sink = sinkPtr.load(std::memory_order_acquire))) std::this_thread::yield();
    zel::ZelSignal<void*, void*> sig;
    sig.connect(sink, &PairSink::onPair, zel::CONNECT_QUEUED);
    int a = 0, b = 0;
    long target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) sig.emit(&a, &b);
        // The counter is not reset between iterations, so the target grows with it: 200000 after
        // the first, 400000 after the second.
        target += kCalls;
        waitFor(sink->received, target);
    }
    sig.disconnect(sink, &PairSink::onPair);
    stop.store(true, std::memory_order_release);
    receiver.join();
    state.SetItemsProcessed(state.iterations() * kCalls);
    // The rate is calls times 1e-9 per second, and inverting it gives nanoseconds per call. An
    // iteration of 20 ms yields 0.02 / (200000 * 1e-9) = 100.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kCalls) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// Real time is used because the receiver's share of the work does not show in the benchmark
// thread's CPU time.
BENCHMARK(BM_CrossThreadQueuedCall)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CrossThreadQueuedCall_FunctionQueueBaseline(benchmark::State& state) {
    FnQueue q;
    std::atomic<long> received{0};
    std::thread receiver([&] {
        std::function<void()> f;
        while (q.pop(f, true)) f();
    });
    int a = 0, b = 0;
    long target = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCalls; ++i) {
            void* pa = &a;
            void* pb = &b;
            q.push([&received, pa, pb] {
                if (pa != pb) received.fetch_add(1, std::memory_order_release);
            });
        }
        target += kCalls;
        waitFor(received, target);
    }
    // The receiver first finishes what is queued; then its waiting pop() returns false, its loop
    // ends and the join can return.
    q.stop();
    receiver.join();
    state.SetItemsProcessed(state.iterations() * kCalls);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kCalls) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrossThreadQueuedCall_FunctionQueueBaseline)->UseRealTime()->Unit(benchmark::kMillisecond);

// Sorts the caller's samples in place and reports microseconds. Of 1000 samples, p50 is element
// 500 and p99 element 990; with no samples no counter is set.
void reportPercentiles(benchmark::State& state, std::vector<int64_t>& ns) {
    if (ns.empty()) return;
    std::sort(ns.begin(), ns.end());
    state.counters["p50_us"] = ns[ns.size() / 2] / 1000.0;
    state.counters["p99_us"] = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1000.0;
}

class Stamp : public zel::ZelObject {
public:
    void onSent(int64_t sentNs) {
        // Read on entry to the slot, so the latency covers the emit and the hand-over but not the
        // time the emitter needs to notice done.
        int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        latency.store(now - sentNs, std::memory_order_release);
        // Stored after the latency, so a reader that sees done with acquire can read the latency
        // relaxed.
        done.store(true, std::memory_order_release);
    }
    std::atomic<int64_t> latency{0};
    std::atomic<bool> done{false};
};

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void BM_CrossThreadEmitToSlot(benchmark::State& state) {
    zel::ZelThread consumer(30);  // default body: its looper, exec(-1)
    consumer.start();
    Stamp stamp;
    // The stamp is built on the benchmark thread, so it is moved before any emission for its slot
    // to run on the consumer.
    stamp.moveToThread(&consumer);
    zel::ZelSignal<int64_t> sig;
    sig.connect(&stamp, &Stamp::onSent, zel::CONNECT_QUEUED);
    std::vector<int64_t> lat;
    lat.reserve(100000);
    for (auto _ : state) {
        // Cleared before the emit: clearing it afterwards could wipe out the slot's true and leave
        // the loop below spinning forever.
        stamp.done.store(false, std::memory_order_relaxed);
        sig.emit(nowNs());
        while (!stamp.done.load(std::memory_order_acquire)) {
        }
        lat.push_back(stamp.latency.load(std::memory_order_relaxed));
    }
    sig.disconnect(&stamp, &Stamp::onSent);
    consumer.stop();
    reportPercentiles(state, lat);
}
BENCHMARK(BM_CrossThreadEmitToSlot)->UseRealTime();

void BM_CrossThreadEmitToSlot_FunctionQueueBaseline(benchmark::State& state) {
    FnQueue q;
    std::thread consumer([&] {
        std::function<void()> f;
        while (q.pop(f, true)) f();
    });
    std::atomic<int64_t> latency{0};
    std::atomic<bool> done{false};
    std::vector<int64_t> lat;
    lat.reserve(100000);
    for (auto _ : state) {
        done.store(false, std::memory_order_relaxed);
        int64_t sent = nowNs();
        // Only sent is copied. The atomics are captured by reference, which holds because the
        // consumer is joined before they go out of scope.
        q.push([&, sent] {
            latency.store(nowNs() - sent, std::memory_order_release);
            done.store(true, std::memory_order_release);
        });
        while (!done.load(std::memory_order_acquire)) {
        }
        lat.push_back(latency.load(std::memory_order_relaxed));
    }
    q.stop();
    consumer.join();
    reportPercentiles(state, lat);
}
BENCHMARK(BM_CrossThreadEmitToSlot_FunctionQueueBaseline)->UseRealTime();

}  // namespace
