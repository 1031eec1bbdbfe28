// Taking one row on a tick: sendTick of a periodic task whose live table is
// full (5000 rows of 8 value columns: insert at row 0, drop the last, one
// notification), against pushing the same row into a 5000-entry std::deque
// ring. 20 tasks at 10 rows/s must stay far below the ticker's 99 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "op/DSTaskTimerHandler.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "op/internal/SampleTaskState.h"
#include "support/VarRuntime.h"
#include "type/TTable.h"
#include "util/KVUtil.h"

using namespace zel;

namespace {

constexpr int kValues = 8;

// Saves are not part of the measurement.
class NoSaves : public op::internal::SaveExecutor {
public:
    void run(const std::shared_ptr<op::internal::SampleTaskState>&, std::function<void()>) override {}
};

void BM_SendTickFullLiveTable(benchmark::State& state) {
    char tmpl[] = "/tmp/zelsampletick.XXXXXX";
    if (!mkdtemp(tmpl)) return state.SkipWithError("no folder");
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(tmpl);
    NoSaves noSaves;
    op::internal::SaveExecutor* previous = op::internal::SaveExecutor::install(&noSaves);
    {
        zel_test::VarRuntime rt;
        VarMgrBase vm(&rt);
        rt.vm = &vm;
        std::string vars;
        for (int v = 0; v < kValues; ++v) {
            const std::string name = "V" + std::to_string(v);
            vm.add(name, v % 2 ? 0 : 1, "{}")->set(std::to_string(v * 3 + 1));
            vars += (v ? "," : "") + name;
        }
        std::vector<KV_Str_Str> def;
        util::KVUtil::build(def, "SID,STBL,MODE,PERIOD,VARS", "5,SAMPLE_5,2,10,");
        util::KVUtil::setVal(def, "VARS", vars);
        std::unique_ptr<op::DSTaskBaseHandler> base(op::internal::buildSampleTask(def, &rt));
        auto* task = dynamic_cast<op::DSTaskTimerHandler*>(base.get());
        task->createTVtable();
        op::internal::SampleTaskAccess::setState(*task, op::DSTaskBaseHandler::kRunning);
        uint64_t now = 1;
        for (int i = 0; i < op::DSTaskBaseHandler::kLiveRows; ++i) task->sendTick(now += 10);
        for (auto _ : state) task->sendTick(now += 10);
        state.counters["rows"] = task->liveTable()->size();
        state.SetItemsProcessed(state.iterations());
    }
    op::internal::SaveExecutor::install(previous);
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(tmpl, ec);
}
BENCHMARK(BM_SendTickFullLiveTable)->Unit(benchmark::kMicrosecond);

// The same row (texts of SID, STIME, TVAR, TVAL, 8 values, SAVED) into a ring.
void BM_DequeRing(benchmark::State& state) {
    std::deque<std::vector<std::string>> ring;
    uint64_t stime = 1709600000000ULL;
    unsigned counter = 0;
    auto row = [&] {
        std::vector<std::string> r{std::to_string(++counter), std::to_string(stime += 10), "", ""};
        for (int v = 0; v < kValues; ++v) r.push_back(std::to_string(v * 3 + 1));
        r.push_back("0");
        return r;
    };
    for (int i = 0; i < op::DSTaskBaseHandler::kLiveRows; ++i) ring.push_front(row());
    for (auto _ : state) {
        ring.push_front(row());
        ring.pop_back();
        benchmark::DoNotOptimize(ring.front().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DequeRing)->Unit(benchmark::kMicrosecond);

}  // namespace
