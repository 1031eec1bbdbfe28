// Label and image cost. 1 000 label texts set with their size refreshed (a
// bound numeric label) against 1 000 width changes of a plain object; an
// image source set from a 1024 x 600 PNG (its header read) against a hit in
// the cache of decoded pictures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "img/lv_img_cache_internal.h"
#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace {

uint32_t fakeTick() { return 0; }

struct Lib {
    Lib() {
        zel_lv_tick_set_source(fakeTick);
        lv_init();
        zel_lv_headless_display_create(1024, 600);
    }
    ~Lib() {
        lv_deinit();
        zel_lv_tick_set_source(nullptr);
    }
};

void BM_LabelSetText1000(benchmark::State& state) {
    Lib lib;
    lv_obj_t* l = lv_label_create(lv_scr_act());
    char buf[16];
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            std::snprintf(buf, sizeof buf, "%d", i * 7);
            lv_label_set_text(l, buf);
            benchmark::DoNotOptimize(lv_obj_get_width(l));
        }
    }
}
BENCHMARK(BM_LabelSetText1000);

void BM_Baseline_ObjSetWidth1000(benchmark::State& state) {
    Lib lib;
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            lv_obj_set_width(o, 20 + (i & 63));
            benchmark::DoNotOptimize(lv_obj_get_width(o));
        }
    }
}
BENCHMARK(BM_Baseline_ObjSetWidth1000);

struct Png {
    std::string path = "/tmp/zel_bench_img_" + std::to_string(getpid()) + ".png";
    Png() {
        std::vector<uint32_t> px(1024 * 600, 0xFF336699u);
        save_png(path.c_str(), px.data(), 1024, 600, false);
    }
    ~Png() { std::remove(path.c_str()); }
};

void BM_ImgSetSrcHeader1024x600(benchmark::State& state) {
    Lib lib;
    Png png;
    lv_obj_t* o = lv_img_create(lv_scr_act());
    for (auto _ : state) {
        lv_img_set_src(o, png.path.c_str());
        benchmark::DoNotOptimize(lv_obj_get_width(o));
    }
}
BENCHMARK(BM_ImgSetSrcHeader1024x600);

void BM_Baseline_ImgCacheHit1024x600(benchmark::State& state) {
    Lib lib;
    Png png;
    zel::lv::img::cacheGet(png.path.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(zel::lv::img::cacheGet(png.path.c_str()));
}
BENCHMARK(BM_Baseline_ImgCacheHit1024x600);

}  // namespace
