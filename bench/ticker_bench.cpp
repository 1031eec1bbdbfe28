// Tick-interval distribution of a private 20-ms ticker: idle, with 50 clients,
// and under a task flood; next to a plain thread sleeping 20 ms on the steady
// clock. Each run records a fixed number of intervals.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/IVarOperate.h"
#include "core/RTThreadVarOpHelper.h"
#include "core/ZelTask.h"

using Clock = std::chrono::steady_clock;

namespace {

// Collects steady-clock stamps and turns the gaps between neighbours into counters. In the ticker
// runs a probe client stamps each tick while the benchmark thread polls its count; the clients are
// then unregistered and the ticker stopped before the stamps are read. A mutex guards the probe's
// stamps, since ticks arrive on another thread. The baseline needs no lock because its thread is
// joined before its stamps are reported.
constexpr int kIntervals = 25;
constexpr int kPeriod = 20;

class Stamper : public zel::IVarOperate {
public:
    explicit Stamper(bool record) : record_(record) {}
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t) override {
        if (!record_) return;
        std::lock_guard<std::mutex> lk(m);
        stamps.push_back(Clock::now());
    }
    int type() override { return 0; }
    int event() override { return 0; }
    size_t count() {
        std::lock_guard<std::mutex> lk(m);
        return stamps.size();
    }
    std::mutex m;
    std::vector<Clock::time_point> stamps;

private:
    bool record_;
};

void report(benchmark::State& state, const std::vector<Clock::time_point>& stamps) {
    std::vector<double> ms;
    for (size_t i = 1; i < stamps.size(); ++i)
        ms.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["p50_ms"] = ms[ms.size() / 2];
    // With 25 gaps the median is index 12, and 25 * 99 / 100 gives 24, the last index, so p99
    // equals the maximum in so short a run.
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["max_ms"] = ms.back();
    state.counters["intervals"] = static_cast<double>(ms.size());
}

void waitForStamps(Stamper& s, size_t n) {
    while (s.count() < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void runTicker(benchmark::State& state, int extraClients, bool flood) {
    for (auto _ : state) {
        zel::op::_RTThread_VarOpHelper ticker("bench", kPeriod);
        std::vector<std::unique_ptr<Stamper>> others;
        for (int i = 0; i < extraClients; ++i) {
            others.push_back(std::make_unique<Stamper>(false));
            ticker.put(others.back().get());
        }
        Stamper probe(true);
        ticker.put(&probe);
        std::atomic<bool> stop{false};
        std::thread flooder;
        if (flood) {
            flooder = std::thread([&] {
                zel::ZelLooper* l = ticker.looper();
                while (!stop.load()) {
                    // Keeps the looper busy but its queue at about 64 tasks, so the flood cannot
                    // pile up without bound.
                    if (l->pending() < 64) {
                        l->enqueue(zel::makeZelTask(nullptr, [] {}));
                    } else {
                        std::this_thread::yield();
                    }
                }
            });
        }
        // 26 stamps make 25 gaps. Ticks go on until the probe is removed, so a run may report a
        // few more.
        waitForStamps(probe, kIntervals + 1);
        stop = true;
        // The flooder uses ticker and stop by reference, so it must end before the ticker is
        // stopped and both go out of scope.
        if (flooder.joinable()) flooder.join();
        // The ticker was given raw pointers and is destroyed after the clients, so they are taken
        // out first.
        ticker.remove(&probe);
        for (auto& o : others) ticker.remove(o.get());
        ticker.stop();
        std::lock_guard<std::mutex> lk(probe.m);
        report(state, probe.stamps);
    }
}

void BM_TickerIdle(benchmark::State& state) { runTicker(state, 0, false); }
// The probe itself is the fiftieth client.
void BM_Ticker50Clients(benchmark::State& state) { runTicker(state, 49, false); }
void BM_TickerTaskFlood(benchmark::State& state) { runTicker(state, 0, true); }

void BM_PlainSleepingThreadBaseline(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Clock::time_point> stamps;
        std::thread t([&] {
            for (int i = 0; i <= kIntervals; ++i) {
                stamps.push_back(Clock::now());
                // Sleeps for a period, not until a deadline, so an overshoot lengthens its gap and
                // is not made up later.
                std::this_thread::sleep_for(std::chrono::milliseconds(kPeriod));
            }
        });
        t.join();
        report(state, stamps);
    }
}

BENCHMARK(BM_PlainSleepingThreadBaseline)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickerIdle)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ticker50Clients)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TickerTaskFlood)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
