// The history trend's background read, over one day of one-second samples of
// four series (86,400 rows) put onto 800 chart points, each next to its
// baseline:
//  - Regrid: the library's regridding (linear) against a plain regridding
//    written here, a binary search for each grid point's neighbours;
//  - Lttb: the down-sampling path (the time grid of the trend's step, then
//    LTTB) against the plain reference of the tests;
//  - Job: the whole read (query into a table, typed reads, regridding) of a
//    sample file as the sampling task writes it (no index), against the same
//    file with an index on STIME, for the whole day and for one hour of it.
// Before timing, each pair is checked to give the same points. The day and
// its files are made once per run, outside the timed loops.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SampleDay.h"
#include "ScratchProject.h"
#include "db/DBMgr.h"
#include "widgets/Lttb.h"
#include "widgets/LttbReference.h"
#include "widgets/internal/HistoryRefine.h"

namespace {

using zel::widgets::internal::HistoryRefineJob;
using zel::widgets::internal::kHistoryGap;
using Result = std::map<uint8_t, std::vector<float>>;

constexpr int kSeries = 4;
constexpr int kPoints = 800;
constexpr int32_t kPeriod = 1000;
constexpr int64_t kDayMs = 86400000;

// The rows in memory; not const because the down-sampling takes its inputs by
// reference (it changes neither).
zel_bench::SampleDay& day() {
    static zel_bench::SampleDay d(kSeries);
    return d;
}

// The same rows as two sample files in a scratch folder (the working
// directory while the run lasts): SAMPLE_1 as written in use, SAMPLE_2 with
// an index on STIME.
struct Files {
    Files() : project("historyrefine", 0) {
        ok = !project.dir.empty() && day().write("data/SAMPLE_1.db", "1", false) &&
             day().write("data/SAMPLE_2.db", "2", true);
    }
    ~Files() { zel::db::DBMgr::closeAll(); }
    zel_bench::ScratchProject project;
    bool ok = false;
};

const Files& files() {
    static Files f;
    return f;
}

// The regridding from its rules, sharing nothing with the library: a grid
// point takes the last sample at or before it and the first after it (not
// beyond `limit`); at most two steps apart they give the earlier values
// (type 0) or the line between them in single precision (type 1).
Result plainRegrid(int64_t start, int32_t step, int points, int64_t limit, int seriesCount, int type,
                   const std::vector<int64_t>& times, const std::vector<std::vector<float>>& rows) {
    Result out;
    for (int s = 0; s < seriesCount; ++s) out[uint8_t(s)].assign(size_t(points), kHistoryGap);
    for (int i = 0; i < points; ++i) {
        const int64_t g = start + int64_t(i) * step;
        const size_t n = size_t(std::upper_bound(times.begin(), times.end(), g) - times.begin());
        if (n == 0 || n == times.size() || times[n] > limit) continue;
        const size_t p = n - 1;
        const int64_t apart = times[n] - times[p];
        if (apart > 2 * int64_t(step) || (type != 0 && type != 1)) continue;
        for (int s = 0; s < seriesCount; ++s) {
            const float a = rows[p][size_t(s)], b = rows[n][size_t(s)];
            out[uint8_t(s)][size_t(i)] = type == 0 ? a : (b - a) * float(g - times[p]) / float(apart) + a;
        }
    }
    return out;
}

// Down-sampled points as the read stores them.
Result toResult(const std::vector<std::vector<zel::LvPoint>>& thinned) {
    Result out;
    for (size_t s = 0; s < thinned.size(); ++s) {
        std::vector<float>& v = out[uint8_t(s)];
        v.assign(size_t(kPoints), 0.0f);
        for (size_t u = 0; u < thinned[s].size() && u < v.size(); ++u) v[u] = float(thinned[s][u].y);
    }
    return out;
}

// The trend's window over the whole day: 800 points, a step of 108 s.
constexpr int64_t kStart = zel_bench::SampleDay::kStart;
constexpr int32_t kStep = int32_t(kDayMs / kPoints);
constexpr int64_t kLimit = kStart + kDayMs + kPeriod;

Result libraryRegrid() {
    Result r;
    zel::widgets::internal::regridHistory(kStart, kStep, kPoints, kLimit, kSeries, 1, day().times, day().rows, r);
    return r;
}

void BM_RegridLibrary(benchmark::State& state) {
    if (libraryRegrid() != plainRegrid(kStart, kStep, kPoints, kLimit, kSeries, 1, day().times, day().rows))
        return state.SkipWithError("the regriddings disagree");
    for (auto _ : state) benchmark::DoNotOptimize(libraryRegrid());
    state.SetItemsProcessed(state.iterations() * zel_bench::SampleDay::kRows);
}

void BM_RegridPlain(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(plainRegrid(kStart, kStep, kPoints, kLimit, kSeries, 1, day().times, day().rows));
    state.SetItemsProcessed(state.iterations() * zel_bench::SampleDay::kRows);
}

Result libraryLttb() {
    return toResult(zel::lttb(kStep, kPoints, uint64_t(kDayMs), kStart, kStart + kDayMs, kSeries, day().times,
                              day().rows));
}

Result referenceLttb() {
    return toResult(lttbref::gridded(kStep, kPoints, kStart, kStart + kDayMs, kSeries, day().times, day().rows));
}

void BM_LttbLibrary(benchmark::State& state) {
    if (libraryLttb() != referenceLttb()) return state.SkipWithError("the down-samplings disagree");
    for (auto _ : state) benchmark::DoNotOptimize(libraryLttb());
    state.SetItemsProcessed(state.iterations() * zel_bench::SampleDay::kRows);
}

void BM_LttbReference(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(referenceLttb());
    state.SetItemsProcessed(state.iterations() * zel_bench::SampleDay::kRows);
}

// The read of a window of `seconds` ending at the day's end (type 1).
HistoryRefineJob job(const std::string& sid, int64_t seconds) {
    HistoryRefineJob j;
    j.aliveName = "bench";
    j.sampleId = sid;
    j.downSamplingType = 1;
    j.end = kStart + kDayMs;
    j.start = j.end - seconds * 1000;
    j.span = uint64_t(j.end - j.start);
    j.step = int32_t(j.span / kPoints);
    j.period = kPeriod;
    j.points = kPoints;
    j.seriesCount = kSeries;
    return j;
}

void runJob(benchmark::State& state, const std::string& sid) {
    if (!files().ok) return state.SkipWithError("sample files not written");
    const HistoryRefineJob j = job(sid, state.range(0));
    // The first read also opens the connection; its points are checked
    // against the plain regridding of the rows in memory.
    const zel::HistoryTrendResult first = zel::widgets::internal::readHistoryWindow(j);
    if (first.values != plainRegrid(j.start, j.step, j.points, j.end + j.period, kSeries, 1, day().times, day().rows))
        return state.SkipWithError("the read gives other points than the rows in memory");
    for (auto _ : state) benchmark::DoNotOptimize(zel::widgets::internal::readHistoryWindow(j));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JobNoIndex(benchmark::State& state) { runJob(state, "1"); }
void BM_JobIndexOnTime(benchmark::State& state) { runJob(state, "2"); }

}  // namespace

BENCHMARK(BM_RegridLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegridPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobNoIndex)->Arg(86400)->Arg(3600)->ArgName("seconds")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobIndexOnTime)->Arg(86400)->Arg(3600)->ArgName("seconds")->Unit(benchmark::kMillisecond);
