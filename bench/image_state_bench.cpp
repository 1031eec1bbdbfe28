// The image's state selection: a change that has to try five condition keys
// (one bound evaluation each, no key matching) against one over five exact
// keys, the cost a page of conditioned images pays per change.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "widgets/ZELImage.h"
#include "zel_lvgl_ext.h"

namespace {

struct ImageScratch : zel_bench::ScratchProject {
    ImageScratch() : ScratchProject("image", zel_bench::ScratchProject::kDatabase | zel_bench::ScratchProject::kDisplay) {}
};

void runStates(benchmark::State& state, const char* const keys[5]) {
    ImageScratch s;
    zel::ZELImage img(nullptr, nullptr, "img");
    for (int i = 0; i < 5; ++i) img.addStateImg(keys[i], "S:missing" + std::to_string(i) + ".png");
    int round = 0;
    for (auto _ : state) {
        img.setState(std::to_string(1000 + (++round % 7)));  // matches no key: every key is tried
        benchmark::DoNotOptimize(img.getSrc());
    }
}

void BM_SetStateFiveConditions(benchmark::State& state) {
    static const char* const keys[5] = {"?<0", "?=1", "?=2", "?>5000", "?=-7"};
    runStates(state, keys);
}
BENCHMARK(BM_SetStateFiveConditions);

void BM_SetStateFiveExactKeys(benchmark::State& state) {
    static const char* const keys[5] = {"-1", "1", "2", "5000", "-7"};
    runStates(state, keys);
}
BENCHMARK(BM_SetStateFiveExactKeys);

}  // namespace
