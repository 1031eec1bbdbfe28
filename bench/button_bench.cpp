// The button's state selection: a table of four plain keys against four
// condition keys, each of which is evaluated with the value bound.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "widgets/ZELButton.h"
#include "zel_lvgl_ext.h"

namespace {

struct ButtonScratch {
    std::string dir, old;
    ButtonScratch() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
        char tmpl[] = "/tmp/zelbuttonbench.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
    }
    ~ButtonScratch() {
        lv_deinit();
        if (dir.empty()) return;
        zel::db::DBMgr::closeAll();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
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
