// Cost of one cron check as the page timer makes it (the text parsed again
// on every call) against matching fields parsed once, for three typical
// schedules, in the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <string>

#include "util/internal/CronExpr.h"

namespace {

namespace cron = zel::util::internal;

const char* const kExpressions[] = {
    "0 30 8 * * * ",                // every day at 08:30:00
    "*/15 * * * * * ",              // every 15 seconds
    "0 0 12 * jan,jul mon-fri ",    // weekday noons in January and July
};

struct tm sampleTime() {
    struct tm t = {};
    t.tm_year = 2023 - 1900;
    t.tm_mon = 6;
    t.tm_mday = 5;
    t.tm_hour = 12;
    t.tm_wday = 3;
    return t;
}

void BM_ParseAndMatch(benchmark::State& state) {
    const std::string expr = kExpressions[state.range(0)];
    const struct tm now = sampleTime();
    for (auto _ : state) benchmark::DoNotOptimize(cron::cronExpressParse(expr, now));
    state.SetLabel(expr);
}

void BM_MatchPreParsed(benchmark::State& state) {
    const std::string expr = kExpressions[state.range(0)];
    const struct tm now = sampleTime();
    cron::CronFields fields;
    if (!cron::parseCron(expr, fields)) {
        state.SkipWithError("expression does not parse");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(&fields);
        benchmark::DoNotOptimize(cron::cronMatches(fields, now));
    }
    state.SetLabel(expr);
}

}  // namespace

BENCHMARK(BM_ParseAndMatch)->DenseRange(0, 2);
BENCHMARK(BM_MatchPreParsed)->DenseRange(0, 2);
