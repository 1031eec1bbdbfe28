// Browse mode's window query over a sample file of one day at one second
// (86,400 rows, 4 series, no index, as the sampling task writes it), for a
// window of N = 1000 and of N = 43,200 points one second apart ending at the
// newest sample, with pages of L = 512 rows:
//  - Page: one page query (the recursive grid, joined on exact times, LIMIT
//    512), run and read as a window load reads it, against the same 512
//    points from a plain range SELECT (after the aggregate that places the
//    grid) with the grid built in C++;
//  - Window: a whole window load (every page) against the plain SELECT of
//    the whole window and its grid in C++. The 43,200-point load (85 page
//    queries, several seconds each run) is registered only with
//    ZEL_BENCH_LONG=1 set.
// Before timing, each pair is checked to give the same times and values.
// The day's file is made once per run, outside the timed loops.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "SampleDay.h"
#include "ScratchProject.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "type/TTable.h"
#include "util/StringUtil.h"
#include "widgets/BrowseModeOperate.h"

namespace {

constexpr int kSeries = 4;
constexpr uint64_t kStep = 1000;
constexpr uint64_t kPageSize = 512;
constexpr int32_t kNoValue = 2147483647;
const std::string kTable = "SAMPLE_1";

// The day as the sampling task's file ./data/SAMPLE_1.db in a scratch folder
// (the working directory while the run lasts).
struct File {
    File() : project("browsemode", 0) {
        zel_bench::SampleDay day(kSeries);
        end = day.times.back();
        if (project.dir.empty() || !day.write("data/SAMPLE_1.db", "1", false)) return;
        db = zel::op::SampleMgrHelper::getSampleDB("1", "", 0, "", true, 0);
    }
    ~File() { zel::db::DBMgr::closeAll(); }
    zel_bench::ScratchProject project;
    int64_t end = 0;
    zel::db::IDatabase* db = nullptr;
};

File& file() {
    static File f;
    return f;
}

// Loaded points: a time text and the values of each series.
struct Points {
    std::vector<std::string> times;
    std::vector<std::vector<int32_t>> values;
    bool operator==(const Points& o) const { return times == o.times && values == o.values; }
    bool operator!=(const Points& o) const { return !(*this == o); }
};

// A window ending at the newest sample, set up as browse mode sets it up.
struct Window : zel::BrowseModeInfo {
    explicit Window(uint16_t n) {
        database = file().db;
        table = kTable;
        endTime = file().end;
        step = kStep;
        points = n;
        pageSize = kPageSize;
        seriesCount = kSeries;
    }
    // One page query, run and read the way a window load reads its pages.
    Points page(int number) const {
        Points out;
        out.values.resize(kSeries);
        zel::data::TTable rows = database->query(makeQuerySql(number));
        for (int r = 0; r < rows.size(); ++r) {
            const std::vector<std::string> row = rows.getRow(r);
            out.times.push_back(row.empty() ? std::string() : row[0]);
            for (int j = 0; j < kSeries; ++j)
                out.values[size_t(j)].push_back(size_t(j) + 1 < row.size() ? zel::util::StringUtil::safeStoi(row[size_t(j) + 1])
                                                                           : 0);
        }
        return out;
    }
    Points loaded() const { return Points{times, values}; }
};

// The window's grid points [from, from + count) the plain way: the aggregate
// that places the grid (its newest time at or before the end, at most N
// points back to the oldest sample), one range SELECT of the samples under
// those points, and the grid in C++ (a sample counts where its time is a grid
// time exactly). Unique sample times assumed, as a sampling task writes them.
Points plainWindow(zel::db::IDatabase* db, int64_t end, uint64_t n, uint64_t from, uint64_t count) {
    Points out;
    out.values.resize(kSeries);
    zel::data::TTable span = db->query("SELECT MAX(STIME), MIN(STIME) FROM " + kTable +
                                       " WHERE STIME<=" + std::to_string(end));
    const std::string newestText = span.size() == 1 ? span.getValue(0, 0) : std::string();
    if (newestText.empty()) {  // no samples: one point without time or values
        if (from > 0) return out;
        out.times.emplace_back();
        for (auto& v : out.values) v.push_back(kNoValue);
        return out;
    }
    const int64_t newest = zel::util::StringUtil::safeStoll(newestText);
    const int64_t oldest = zel::util::StringUtil::safeStoll(span.getValue(0, 1));
    const uint64_t all = std::min<uint64_t>(uint64_t(newest - oldest) / kStep + 1, n);
    if (from >= all) return out;
    count = std::min(count, all - from);
    const int64_t first = newest - int64_t((all - 1) * kStep) + int64_t(from * kStep);
    const int64_t last = first + int64_t((count - 1) * kStep);

    std::string columns;
    for (int j = 1; j <= kSeries; ++j) columns += ",D" + std::to_string(j);
    zel::data::TTable rows = db->query("SELECT STIME" + columns + " FROM " + kTable + " WHERE STIME>=" +
                                       std::to_string(first) + " AND STIME<=" + std::to_string(last));
    for (auto& v : out.values) v.assign(count, kNoValue);
    for (int r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> row = rows.getRow(r);
        const int64_t at = zel::util::StringUtil::safeStoll(row[0]) - first;
        if (at % int64_t(kStep) != 0) continue;
        const size_t i = size_t(at / int64_t(kStep));
        for (int j = 0; j < kSeries; ++j)
            if (!row[size_t(j) + 1].empty())
                out.values[size_t(j)][i] = zel::util::StringUtil::safeStoi(row[size_t(j) + 1]);
    }
    out.times.reserve(count);
    char text[32];
    for (uint64_t i = 0; i < count; ++i) {
        const time_t seconds = time_t((first + int64_t(i * kStep)) / 1000);
        struct tm local {};
        localtime_r(&seconds, &local);
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        out.times.emplace_back(text);
    }
    return out;
}

// Standard output away while a load prints its "done" line per run.
struct QuietStdout {
    QuietStdout() {
        std::fflush(stdout);
        saved = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, 1);
            ::close(saved);
        }
    }
    int saved = -1;
};

void BM_PageQuery(benchmark::State& state) {
    if (!file().db) return state.SkipWithError("sample file not written");
    const Window w(static_cast<uint16_t>(state.range(0)));
    if (w.page(0) != plainWindow(w.database, file().end, uint64_t(state.range(0)), 0, kPageSize))
        return state.SkipWithError("the page query and the plain window disagree");
    for (auto _ : state) benchmark::DoNotOptimize(w.page(0));
    state.SetItemsProcessed(state.iterations() * int64_t(kPageSize));
}

void BM_PlainRangePage(benchmark::State& state) {
    if (!file().db) return state.SkipWithError("sample file not written");
    for (auto _ : state)
        benchmark::DoNotOptimize(plainWindow(file().db, file().end, uint64_t(state.range(0)), 0, kPageSize));
    state.SetItemsProcessed(state.iterations() * int64_t(kPageSize));
}

void BM_WindowLoad(benchmark::State& state) {
    if (!file().db) return state.SkipWithError("sample file not written");
    const uint64_t n = uint64_t(state.range(0));
    Window w(static_cast<uint16_t>(n));
    {
        QuietStdout quiet;
        w.prepareData();
    }
    if (w.loaded() != plainWindow(w.database, file().end, n, 0, n))
        return state.SkipWithError("the window load and the plain window disagree");
    {
        QuietStdout quiet;
        for (auto _ : state) w.prepareData();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

void BM_PlainRangeWindow(benchmark::State& state) {
    if (!file().db) return state.SkipWithError("sample file not written");
    const uint64_t n = uint64_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(plainWindow(file().db, file().end, n, 0, n));
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}

// Registered here so that the long load can depend on the environment.
[[maybe_unused]] const bool registered = [] {
    const bool longRun = std::getenv("ZEL_BENCH_LONG") && *std::getenv("ZEL_BENCH_LONG") == '1';
    for (int n : {1000, 43200}) {
        benchmark::RegisterBenchmark("BM_PageQuery", BM_PageQuery)->Arg(n)->ArgName("N")->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PlainRangePage", BM_PlainRangePage)
            ->Arg(n)
            ->ArgName("N")
            ->Unit(benchmark::kMillisecond);
    }
    for (int n : {1000, 43200}) {
        if (n > 1000 && !longRun) continue;
        benchmark::RegisterBenchmark("BM_WindowLoad", BM_WindowLoad)->Arg(n)->ArgName("N")->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PlainRangeWindow", BM_PlainRangeWindow)
            ->Arg(n)
            ->ArgName("N")
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
