// User-interface flood: 5,000 variables changed every 100 ms by 2 threads,
// each change a queued notification to a receiver on the loop thread, which
// runs exec(20) and then a no-op graphics pump, as the application's loop
// does. Reported: notifications handled per second and the longest queue
// seen between passes. Beside it, the same hand-over through a plain
// mutex + condition-variable queue drained by a loop of the same shape.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "type/TInt.h"

namespace {

constexpr int kVariables = 5000;
constexpr int kWriters = 2;
constexpr int kRounds = 5;
constexpr auto kRoundPeriod = std::chrono::milliseconds(100);

void noopPump() { benchmark::ClobberMemory(); }

class Receiver : public zel::ZelObject {
public:
    void onChanged(zel::ZelObject*, zel::IVariable*) { ++handled; }
    long handled = 0;
};

// Each writer changes its share of the variables once per round.
template <class Change>
std::vector<std::thread> startWriters(Change change, std::atomic<int>& writersDone) {
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([w, change, &writersDone] {
            auto next = std::chrono::steady_clock::now();
            for (int round = 1; round <= kRounds; ++round) {
                for (int i = w; i < kVariables; i += kWriters) change(i, round);
                next += kRoundPeriod;
                std::this_thread::sleep_until(next);
            }
            ++writersDone;
        });
    }
    return writers;
}

void BM_LooperFlood(benchmark::State& state) {
    for (auto _ : state) {
        Receiver receiver;
        std::vector<std::unique_ptr<zel::data::TInt>> vars;
        for (int i = 0; i < kVariables; ++i) {
            vars.push_back(std::make_unique<zel::data::TInt>("v" + std::to_string(i)));
            vars.back()->changed.connect(&receiver, &Receiver::onChanged, zel::CONNECT_QUEUED);
        }
        zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
        std::atomic<int> done{0};
        size_t maxQueue = 0;
        auto t0 = std::chrono::steady_clock::now();
        auto writers = startWriters([&vars](int i, int round) { vars[i]->set(std::to_string(round)); }, done);
        const long expected = static_cast<long>(kVariables) * kRounds;
        while (receiver.handled < expected) {
            maxQueue = std::max(maxQueue, looper->pending());
            looper->exec(20);
            noopPump();
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (auto& t : writers) t.join();
        state.counters["tasks_per_s"] = receiver.handled / secs;
        state.counters["max_queue"] = static_cast<double>(maxQueue);
        for (auto& v : vars) v->changed.disconnect(&receiver, &Receiver::onChanged);
    }
}

// The plain hand-over: one deque of (variable index) under a mutex and a
// condition variable, drained by the same loop shape.
void BM_PlainQueueFlood(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex mtx;
        std::condition_variable cv;
        std::deque<int> queue;
        std::vector<std::atomic<int>> values(kVariables);
        long handled = 0;
        size_t maxQueue = 0;
        std::atomic<int> done{0};
        auto t0 = std::chrono::steady_clock::now();
        auto writers = startWriters(
            [&](int i, int round) {
                if (values[i].exchange(round) == round) return;  // unchanged: no notification
                std::lock_guard<std::mutex> lk(mtx);
                queue.push_back(i);
                cv.notify_all();
            },
            done);
        const long expected = static_cast<long>(kVariables) * kRounds;
        while (handled < expected) {
            std::deque<int> batch;
            {
                std::unique_lock<std::mutex> lk(mtx);
                maxQueue = std::max(maxQueue, queue.size());
                if (queue.empty()) cv.wait_for(lk, std::chrono::milliseconds(20));
                batch.swap(queue);
            }
            for (int i : batch) benchmark::DoNotOptimize(values[i].load());
            handled += static_cast<long>(batch.size());
            noopPump();
        }
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (auto& t : writers) t.join();
        state.counters["tasks_per_s"] = handled / secs;
        state.counters["max_queue"] = static_cast<double>(maxQueue);
    }
}

}  // namespace

BENCHMARK(BM_LooperFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainQueueFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
