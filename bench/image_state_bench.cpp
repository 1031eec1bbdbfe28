// The image's state selection: a change that has to try five condition keys
// (one bound evaluation each, no key matching) against one over five exact
// keys, the cost a page of conditioned images pays per change.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "widgets/ZELImage.h"
#include "zel_lvgl_ext.h"

namespace {

struct ImageScratch {
    std::string dir, old;
    ImageScratch() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
        char tmpl[] = "/tmp/zelimagebench.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
    }
    ~ImageScratch() {
        if (!dir.empty()) {
            zel::db::DBMgr::closeAll();
            std::error_code ec;
            std::filesystem::current_path(old, ec);
            std::filesystem::remove_all(dir, ec);
        }
        lv_deinit();
    }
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
