// Looking up today's event log: getEventDB("") on a cached key, which reads
// the storage-mode setting from the project database at every call, against
// the bare cache lookup (a mutex, today's key, a map) in the same run.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "util/DateUtil.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

using namespace zel;

namespace {

struct ScratchCwd : zel_bench::ScratchProject {
    ScratchCwd() : ScratchProject("event", zel_bench::ScratchProject::kDatabase) {}
};

void BM_GetEventDBCached(benchmark::State& state) {
    ScratchCwd cwd;
    util::KVUtil::setVal(op::EventHelper::K_Event_IsByDay, state.range(0) ? "1" : "0");
    if (!op::EventHelper::getEventDB("", true)) return state.SkipWithError("no event log");
    for (auto _ : state) benchmark::DoNotOptimize(op::EventHelper::getEventDB("", false));
}
BENCHMARK(BM_GetEventDBCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BareCacheLookup(benchmark::State& state) {
    std::mutex m;
    std::map<std::string, db::IDatabase*> cache;
    const std::string key = util::StringUtil::snprintf("%d", util::DateUtil::today());
    cache[key] = nullptr;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lk(m);
        benchmark::DoNotOptimize(cache.find(util::StringUtil::snprintf("%d", util::DateUtil::today())));
    }
}
BENCHMARK(BM_BareCacheLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
