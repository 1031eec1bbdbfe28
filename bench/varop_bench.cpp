// One ticker pass over 200 blinking and counting button operations that are
// not due, against 200 operations whose tick returns at once.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/IVarOperate.h"
#include "op/VarOpHelper.h"
#include "type/TInt.h"
#include "util/Util.h"

namespace {

// Compares the cost of ticking a list of operations through the IVarOperate interface when there
// is nothing to do. Both runs own 200 operations by base pointer and pass the same tick time again
// and again, so the difference lies in what each sendTick does itself. The real operations are
// first ticked once, untimed, to set their starting times.
class Idle : public zel::IVarOperate {
public:
    void sendEvent(uint8_t, void*) override {}
    void sendTick(uint64_t now) override { benchmark::DoNotOptimize(now); }
    int type() override { return 0; }
    int event() override { return 0; }
};

void BM_PassOver200IdleOperations(benchmark::State& state) {
    // The operations are given its address, so it is declared before them and outlives them.
    zel::data::TInt v("v");
    std::vector<std::unique_ptr<zel::IVarOperate>> ops;
    for (int i = 0; i < 200; ++i) {
        // Gives 67, 67 and 66 operations of the three types, interleaved so that neighbours in the
        // list differ in type.
        switch (i % 3) {
        case 0:
            ops.push_back(std::make_unique<zel::op::VarOpHelper2>(5, &v, 3600000));
            break;
        case 1: {
            auto op = std::make_unique<zel::op::VarOpHelper4>(7, &v, 3600000);
            op->set(7, &v, 9, "", "", "1", "0", "100", 3600000);
            op->sendEvent(1, nullptr);
            ops.push_back(std::move(op));
            break;
        }
        default: {
            auto op = std::make_unique<zel::op::VarOpHelper5>(7, &v, 3600000);
            op->set(7, &v, 12, "", "", "1", "0", "100", 3600000);
            ops.push_back(std::move(op));
            break;
        }
        }
    }
    const uint64_t now = static_cast<uint64_t>(zel::util::Util::getCurrentTimerMS(nullptr));
    // One pass to record the times; afterwards nothing is due for an hour.
    for (auto& op : ops) op->sendTick(now);
    // The time stays 1 ms past the recorded one however many passes run, far below the 3600000 ms
    // periods.
    for (auto _ : state)
        for (auto& op : ops) op->sendTick(now + 1);
}
BENCHMARK(BM_PassOver200IdleOperations);

void BM_PassOver200TrivialOperations(benchmark::State& state) {
    std::vector<std::unique_ptr<zel::IVarOperate>> ops;
    for (int i = 0; i < 200; ++i) ops.push_back(std::make_unique<Idle>());
    const uint64_t now = static_cast<uint64_t>(zel::util::Util::getCurrentTimerMS(nullptr));
    for (auto _ : state)
        for (auto& op : ops) op->sendTick(now + 1);
}
BENCHMARK(BM_PassOver200TrivialOperations);

}  // namespace
