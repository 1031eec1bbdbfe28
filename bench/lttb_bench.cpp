// Trend down-sampling: the library's version next to the plain reference of
// the same rules (the baseline) and the published average-based variant, and
// the time-gridded form of a day of one-second samples for eight series
// thinned to 800 points next to the reference's gridding and reduction.
// Read "per_point" across rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "widgets/Lttb.h"
#include "widgets/LttbReference.h"

namespace {

const std::vector<zel::LvPoint>& millionPoints() {
    static const std::vector<zel::LvPoint> pts = [] {
        std::mt19937 rng(1);
        std::normal_distribution<double> noise(0, 50);
        std::vector<zel::LvPoint> p(1000000);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = zel::LvPoint{int32_t(i), int32_t(1000 * std::sin(double(i) / 5000) + noise(rng))};
        return p;
    }();
    return pts;
}

struct Day {
    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;
};

const Day& dayOfSamples() {
    static const Day day = [] {
        Day d;
        std::mt19937 rng(2);
        std::uniform_real_distribution<float> v(-500, 500);
        for (int64_t r = 0; r < 86400; ++r) {
            d.times.push_back(1700000000000 + r * 1000);
            std::vector<float> row(8);
            for (auto& x : row) x = v(rng);
            d.rows.push_back(std::move(row));
        }
        return d;
    }();
    return day;
}

void perPoint(benchmark::State& state, size_t points) {
    // An inverted rate: the time per input point.
    state.counters["per_point"] = benchmark::Counter(double(state.iterations()) * double(points),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Lttb(benchmark::State& state) {
    const auto& pts = millionPoints();
    for (auto _ : state) benchmark::DoNotOptimize(zel::lttb(pts, 1000));
    perPoint(state, pts.size());
}

void BM_LttbReference(benchmark::State& state) {
    const auto& pts = millionPoints();
    for (auto _ : state) benchmark::DoNotOptimize(lttbref::nextPoint(pts, 1000));
    perPoint(state, pts.size());
}

void BM_LttbPublishedAverage(benchmark::State& state) {
    const auto& pts = millionPoints();
    for (auto _ : state) benchmark::DoNotOptimize(lttbref::average(pts, 1000));
    perPoint(state, pts.size());
}

// A day at one sample a second on a one-second grid, thinned to 800 points.
constexpr int kGridStep = 1000;

void BM_LttbGrid(benchmark::State& state) {
    Day day = dayOfSamples();
    const int64_t start = day.times.front();
    const int64_t end = start + int64_t(kGridStep) * 86399;
    for (auto _ : state)
        benchmark::DoNotOptimize(zel::lttb(kGridStep, 800, uint64_t(end - start), start, end, 8, day.times, day.rows));
    perPoint(state, day.times.size() * 8);
}

void BM_LttbGridReference(benchmark::State& state) {
    const Day& day = dayOfSamples();
    const int64_t start = day.times.front();
    const int64_t end = start + int64_t(kGridStep) * 86399;
    for (auto _ : state)
        benchmark::DoNotOptimize(lttbref::gridded(kGridStep, 800, start, end, 8, day.times, day.rows));
    perPoint(state, day.times.size() * 8);
}

}  // namespace

BENCHMARK(BM_Lttb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbPublishedAverage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LttbGridReference)->Unit(benchmark::kMillisecond);
