// The history trend's background read, each next to its baseline:
//  - Regrid: the library's regridding (linear) of one day of one-second
//    samples of four series (86,400 rows) onto 800 chart points, against a
//    plain regridding written here, a binary search for each grid point's
//    neighbours;
//  - Lttb: the down-sampling path (the time grid of the trend's step, then
//    LTTB) against the plain reference of the tests;
//  - Job: the whole read of that day from a sample file as the sampling task
//    writes it (no index), against the same file with an index on STIME, for
//    the whole day and for one hour of it;
//  - Million: a window of 1,000,000 rows of two series on 740 points, for
//    each down-sampling type: the read as it is (rows put on the grid as
//    they arrive) against the read as it was before (the whole window as a
//    text table, then one vector per row), with the peak memory of the read
//    (peak_MB, above the resident size before it) next to the time.
// Before timing, each pair is checked to give the same points. The samples
// and their files are made once per run, outside the timed loops.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SampleDay.h"
#include "ScratchProject.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "type/TTable.h"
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

constexpr int kMillion = 1000000;
constexpr int kWideSeries = 2;
constexpr int kWidePoints = 740;

// The same rows as two sample files in a scratch folder (the working
// directory while the run lasts): SAMPLE_1 as written in use, SAMPLE_2 with
// an index on STIME; and SAMPLE_3, a million rows of two series (not kept
// in memory).
struct Files {
    Files() : project("historyrefine", 0) {
        ok = !project.dir.empty() && day().write("data/SAMPLE_1.db", "1", false) &&
             day().write("data/SAMPLE_2.db", "2", true) &&
             zel_bench::SampleDay(kWideSeries, kMillion).write("data/SAMPLE_3.db", "3", false);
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
    const int32_t step = int32_t(zel::widgets::internal::historyGridStep(j.span, j.points));
    if (first.values != plainRegrid(j.start, step, j.points, j.end + j.period, kSeries, 1, day().times, day().rows))
        return state.SkipWithError("the read gives other points than the rows in memory");
    for (auto _ : state) benchmark::DoNotOptimize(zel::widgets::internal::readHistoryWindow(j));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JobNoIndex(benchmark::State& state) { runJob(state, "1"); }
void BM_JobIndexOnTime(benchmark::State& state) { runJob(state, "2"); }

// ---- a window of a million rows

// A line of /proc/self/status in kB.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, want.size(), want) == 0) return std::strtol(line.c_str() + want.size(), nullptr, 10);
    return -1;
}

// Peak memory from here on: what the heap keeps free goes back to the
// system, and the kernel's high-water mark is set back to the resident size.
struct PeakMemory {
    PeakMemory() {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        base = statusKb("VmRSS");
    }
    double megabytes() const { return double(statusKb("VmHWM") - base) / 1024.0; }
    long base;
};

// All million rows: 1,000,000 s ending one second after the last one.
HistoryRefineJob millionJob(int type) {
    HistoryRefineJob j;
    j.aliveName = "bench";
    j.sampleId = "3";
    j.downSamplingType = uint8_t(type);
    j.end = kStart + int64_t(kMillion) * 1000;
    j.start = j.end - int64_t(kMillion) * 1000;
    j.span = uint64_t(j.end - j.start);
    j.period = kPeriod;
    j.points = kWidePoints;
    j.seriesCount = kWideSeries;
    return j;
}

// The read as it was: the whole window as a table of texts, each row then
// copied into a vector of its own, and only then put on the grid.
zel::HistoryTrendResult readAsBefore(const HistoryRefineJob& j) {
    zel::HistoryTrendResult result;
    const int S = j.seriesCount;
    for (int s = 0; s < S; ++s) result.values[uint8_t(s)].assign(size_t(j.points), 0.0f);
    zel::db::IDatabase* db = zel::op::SampleMgrHelper::getSampleDB(j.sampleId, "", 0, "", true, 0);
    if (!db) return result;
    std::string columns;
    for (int c = 1; c <= S; ++c) columns += (c > 1 ? ",D" : "D") + std::to_string(c);
    const std::string sql = "SELECT * FROM (SELECT " + columns + ", STIME AS X1 FROM SAMPLE_" + j.sampleId +
                            ") WHERE X1>=" + std::to_string(std::max<int64_t>(0, j.start - j.period)) +
                            " AND X1<=" + std::to_string(j.end + j.period);
    auto table = std::make_unique<zel::data::TTable>("", "", "");
    db->query(sql, table.get());
    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;
    for (int r = 0; r < table->size(); ++r) {
        long long t = 0;
        table->getValue(r, S, t);
        std::vector<float> v(size_t(S), 0.0f);
        for (int c = 0; c < S; ++c) table->getValue(r, c, v[size_t(c)]);
        times.push_back(t);
        rows.push_back(std::move(v));
    }
    table.reset();
    const int64_t step = zel::widgets::internal::historyGridStep(j.span, j.points);
    if (j.downSamplingType == 2) {
        const auto thinned = zel::lttb(int(step), j.points, j.span, j.start, j.end, S, times, rows);
        for (size_t s = 0; s < thinned.size(); ++s)
            for (size_t u = 0; u < thinned[s].size() && u < size_t(j.points); ++u)
                result.values[uint8_t(s)][u] = float(thinned[s][u].y);
    } else {
        zel::widgets::internal::regridHistory(j.start, step, j.points, j.end + j.period, S, j.downSamplingType,
                                              times, rows, result.values);
    }
    return result;
}

template <class Read>
void runMillion(benchmark::State& state, Read read) {
    if (!files().ok) return state.SkipWithError("sample files not written");
    const HistoryRefineJob j = millionJob(int(state.range(0)));
    if (zel::widgets::internal::readHistoryWindow(j).values != readAsBefore(j).values)
        return state.SkipWithError("the reads disagree");
    const PeakMemory peak;
    for (auto _ : state) benchmark::DoNotOptimize(read(j));
    state.counters["peak_MB"] = peak.megabytes();
    state.SetItemsProcessed(state.iterations() * kMillion);
}

void BM_MillionNow(benchmark::State& state) {
    runMillion(state, [](const HistoryRefineJob& j) { return zel::widgets::internal::readHistoryWindow(j); });
}
void BM_MillionBefore(benchmark::State& state) { runMillion(state, readAsBefore); }

}  // namespace

BENCHMARK(BM_RegridLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegridPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobNoIndex)->Arg(86400)->Arg(3600)->ArgName("seconds")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobIndexOnTime)->Arg(86400)->Arg(3600)->ArgName("seconds")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionNow)->DenseRange(0, 2)->ArgName("type")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionBefore)->DenseRange(0, 2)->ArgName("type")->Unit(benchmark::kMillisecond);
