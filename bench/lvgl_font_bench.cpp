// Font cost: measuring a wrapped mixed Latin/Chinese text with a cold glyph
// cache against a warm one, and making a FreeType font of a new size when
// another font keeps its face open against when the face must be opened.
#include <benchmark/benchmark.h>

#include <string>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace zel::lv {
void fontCacheClear();  // the layer's internal hook: drops every cached glyph
}

namespace {

struct Lib {
    Lib() {
        lv_init();
        zel_lv_headless_display_create(1024, 600);
    }
    ~Lib() { lv_deinit(); }
};

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// 200 letters: Latin words and Chinese runs.
std::string mixedText() {
    std::string s;
    const char* parts[] = {"Pump ", "压力", " station ", "温度正常", " level 42% ", "报警确认", " valve open, "};
    size_t letters = 0;
    for (int k = 0; letters < 200; ++k) {
        const char* p = parts[k % 7];
        s += p;
        for (const char* c = p; *c; ++c) letters += (static_cast<unsigned char>(*c) & 0xC0) != 0x80;
    }
    return s;
}

void measure(benchmark::State& state, bool cold) {
    Lib lib;
    const std::string text = mixedText();
    lv_point_t p;
    lv_txt_get_size(&p, text.c_str(), &lv_font_montserrat_18, 0, 0, 300, LV_TEXT_FLAG_NONE);
    for (auto _ : state) {
        if (cold) zel::lv::fontCacheClear();
        lv_txt_get_size(&p, text.c_str(), &lv_font_montserrat_18, 0, 0, 300, LV_TEXT_FLAG_NONE);
        benchmark::DoNotOptimize(p);
    }
}

void BM_TxtSizeWarmCache(benchmark::State& state) { measure(state, false); }
BENCHMARK(BM_TxtSizeWarmCache);

void BM_TxtSizeColdCache(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_TxtSizeColdCache);

void fontPair(benchmark::State& state, bool faceHeld) {
    Lib lib;
    lv_ft_info_t holder{};
    holder.name = kDejaVu;
    holder.weight = 20;
    if (faceHeld && !lv_ft_font_init(&holder)) state.SkipWithError("font file missing");
    for (auto _ : state) {
        lv_ft_info_t info{};
        info.name = kDejaVu;
        info.weight = 23;
        if (!lv_ft_font_init(&info)) {
            state.SkipWithError("font file missing");
            break;
        }
        lv_ft_font_destroy(info.font);
    }
    lv_ft_font_destroy(holder.font);
}

void BM_FtFontInitFaceHeld(benchmark::State& state) { fontPair(state, true); }
BENCHMARK(BM_FtFontInitFaceHeld);

void BM_FtFontInitFaceOpened(benchmark::State& state) { fontPair(state, false); }
BENCHMARK(BM_FtFontInitFaceOpened);

}  // namespace
