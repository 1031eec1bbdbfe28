// One ticker pass over 200 page timers that are running but not due, against
// 200 operations whose tick returns at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/IVarOperate.h"
#include "util/Util.h"
#include "widgets/ZELTimer.h"

namespace {

// Times sweeps of sendTick over 200 objects through IVarOperate pointers. The timers and the
// trivial clients are called the same way, so the gap between the two results is the timers' own
// work. One iteration is a whole sweep, so divide by 200 for the cost per object.
class Idle : public zel::IVarOperate {
public:
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t now) override { benchmark::DoNotOptimize(now); }
    int type() override { return 0; }
    int event() override { return 0; }
};

void BM_PassOver200IdleTimers(benchmark::State& state) {
    std::vector<std::unique_ptr<zel::ZELTimer>> timers;
    for (int i = 0; i < 200; ++i) {
        timers.push_back(std::make_unique<zel::ZELTimer>(nullptr, nullptr, "t", false));
        timers.back()->set(3600000, 0, "")->start();  // due in an hour
    }
    std::vector<zel::IVarOperate*> ops;
    for (auto& t : timers) ops.push_back(t.get());
    // Read once, after the timers are started, and reused for each pass: the clock call stays out
    // of the timing, and no timer comes nearer to its hour however long the run lasts.
    const uint64_t now = static_cast<uint64_t>(zel::util::Util::getCurrentTimerMS(nullptr));
    for (auto _ : state)
        for (zel::IVarOperate* op : ops) op->sendTick(now);
}
BENCHMARK(BM_PassOver200IdleTimers);

void BM_PassOver200TrivialClients(benchmark::State& state) {
    std::vector<std::unique_ptr<Idle>> idle;
    for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<Idle>());
    std::vector<zel::IVarOperate*> ops;
    for (auto& i : idle) ops.push_back(i.get());
    const uint64_t now = static_cast<uint64_t>(zel::util::Util::getCurrentTimerMS(nullptr));
    for (auto _ : state)
        for (zel::IVarOperate* op : ops) op->sendTick(now);
}
BENCHMARK(BM_PassOver200TrivialClients);

}  // namespace
