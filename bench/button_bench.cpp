// The button's state selection: a table of four plain keys against four
// condition keys, each of which is evaluated with the value bound.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "widgets/ZELButton.h"
#include "zel_lvgl_ext.h"

namespace {

struct ButtonScratch : zel_bench::ScratchProject {
    ButtonScratch() : ScratchProject("button", zel_bench::ScratchProject::kDatabase | zel_bench::ScratchProject::kDisplay) {}
};

void runStates(benchmark::State& state, const char* const keys[4]) {
    ButtonScratch s;
    zel::ZELButton b(nullptr, nullptr, "b", 1);
    for (int i = 0; i < 4; ++i) b.setImg(keys[i], "none.png", "t");
    // The last key matches: every key is tried.
    for (auto _ : state) b.setState("35");
    benchmark::DoNotOptimize(b.getState());
}

void BM_SetStatePlainKeys(benchmark::State& state) {
    static const char* const keys[4] = {"5", "15", "25", "35"};
    runStates(state, keys);
}
BENCHMARK(BM_SetStatePlainKeys);

void BM_SetStateConditionKeys(benchmark::State& state) {
    static const char* const keys[4] = {"?<10", "?<20", "?<30", "?>=30"};
    runStates(state, keys);
}
BENCHMARK(BM_SetStateConditionKeys);

}  // namespace
