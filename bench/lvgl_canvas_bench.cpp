// Canvas-side cost: a QR-code update of a 100-byte text on a 200-pixel
// canvas against the encoder alone on the same bytes, and writing a
// 1024 x 600 snapshot as PNG against JPEG.
#include <benchmark/benchmark.h>

#include <qrcodegen.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

namespace {

struct Lib {
    Lib() {
        lv_init();
        zel_lv_headless_display_create(1024, 600);
    }
    ~Lib() { lv_deinit(); }
};

const std::string kText(100, 'Z');

void BM_QrEncodeOnly(benchmark::State& state) {
    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), code(qrcodegen_BUFFER_LEN_MAX);
    for (auto _ : state) {
        std::memcpy(temp.data(), kText.data(), kText.size());
        benchmark::DoNotOptimize(qrcodegen_encodeBinary(temp.data(), kText.size(), code.data(), qrcodegen_Ecc_MEDIUM,
                                                        qrcodegen_VERSION_MIN, qrcodegen_VERSION_MAX,
                                                        qrcodegen_Mask_AUTO, false));
    }
}
BENCHMARK(BM_QrEncodeOnly);

void BM_QrUpdate(benchmark::State& state) {
    Lib lib;
    lv_color_t dark, light;
    dark.full = 0xFF000000u;
    light.full = 0xFFFFFFFFu;
    lv_obj_t* qr = lv_qrcode_create(lv_scr_act(), 200, dark, light);
    for (auto _ : state)
        benchmark::DoNotOptimize(lv_qrcode_update(qr, kText.data(), static_cast<uint32_t>(kText.size())));
}
BENCHMARK(BM_QrUpdate);

void saveLoop(benchmark::State& state, bool jpeg) {
    std::vector<uint32_t> px(1024 * 600);
    for (size_t k = 0; k < px.size(); ++k) px[k] = 0xFF000000u | static_cast<uint32_t>(k * 2654435761u >> 8);
    const std::string path = "/tmp/zel-bench-snap-" + std::to_string(getpid()) + (jpeg ? ".jpg" : ".png");
    for (auto _ : state) benchmark::DoNotOptimize(save_png(path.c_str(), px.data(), 1024, 600, jpeg));
    unlink(path.c_str());
}

void BM_SavePng(benchmark::State& state) { saveLoop(state, false); }
BENCHMARK(BM_SavePng)->Unit(benchmark::kMillisecond);

void BM_SaveJpeg(benchmark::State& state) { saveLoop(state, true); }
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
