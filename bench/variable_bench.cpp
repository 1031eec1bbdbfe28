// Cost of a changing TInt::set with 0, 1 and 10 queued receivers, next to a
// bare atomic store (what the set costs without compare and signal).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "type/TInt.h"

namespace {

// The receivers' tasks are run every so many sets, outside the timing, so the
// queue stays short: what is measured is compare, store, emit and enqueue.
// (An emptied looper also waits once before returning, which would swamp the
// numbers.)
constexpr int kDrainEvery = 256;

class Sink : public zel::ZelObject {
public:
    void onChange(zel::ZelObject*, zel::IVariable* v) { sum += v->size(); }
    long sum = 0;
};

void BM_TIntSetChanging(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    zel::data::TInt v("v");
    std::vector<std::unique_ptr<Sink>> sinks;
    for (int i = 0; i < n; ++i) {
        sinks.push_back(std::make_unique<Sink>());
        v.changed.connect(sinks.back().get(), &Sink::onChange, zel::CONNECT_QUEUED);
    }
    zel::ZelLooper* here = zel::ZelLooper::currentLooper();
    int value = 0;
    int k = 0;
    for (auto _ : state) {
        v.set(++value);  // always a new value
        if (++k == kDrainEvery) {
            state.PauseTiming();
            here->exec(0);
            state.ResumeTiming();
            k = 0;
        }
    }
    here->exec(0);
    for (auto& s : sinks) v.changed.disconnect(s.get(), &Sink::onChange);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TIntSetChanging)->Arg(0)->Arg(1)->Arg(10);

void BM_AtomicStoreBaseline(benchmark::State& state) {
    std::atomic<int> a{0};
    int value = 0;
    for (auto _ : state) {
        a.store(++value);
        benchmark::DoNotOptimize(a);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AtomicStoreBaseline);

}  // namespace
