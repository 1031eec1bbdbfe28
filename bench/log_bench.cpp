/*
 * Times zel::util::DEBUG::LOG, after DEBUG::set(0, false, false), beside an out-of-line function
 * that takes the same kinds of arguments, so the gap between the two is LOG's own work.
 */
#include <benchmark/benchmark.h>

#include "util/Debug.h"

// Baseline: a call that does nothing, kept out of line like LOG itself.
__attribute__((noinline)) void emptyCall(int level, const char* file, int line, const char* fmt, int v) {
    // Counts the argument as used, so passing it cannot be optimized away.
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(file);
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(fmt);
    benchmark::DoNotOptimize(v);
}

static void BM_EmptyCall(benchmark::State& state) {
    for (auto _ : state) emptyCall(1, __FILE__, __LINE__, "value %d", 42);
}
BENCHMARK(BM_EmptyCall);

static void BM_FilteredLog(benchmark::State& state) {
    zel::util::DEBUG::set(0, false, false);
    for (auto _ : state) zel::util::DEBUG::LOG(1, __FILE__, __LINE__, "value %d", 42);
}
BENCHMARK(BM_FilteredLog);
