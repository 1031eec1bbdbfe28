// Canvas-side cost: a QR-code update of a 100-byte text on a 200-pixel
// canvas against the encoder alone on the same bytes; writing a 1024 x 600
// snapshot as PNG against JPEG; a snapshot of a 400 x 300 panel with
// children against redrawing the same area on the screen; a rectangle drawn
// into a 200 x 200 canvas of format 5 (converted) against format 4
// (drawn in place).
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

// A 400 x 300 panel of buttons and bars.
lv_obj_t* busyPanel() {
    lv_obj_t* p = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(p, 50, 50);
    lv_obj_set_size(p, 400, 300);
    for (int i = 0; i < 12; ++i) {
        lv_obj_t* b = lv_obj_create(p);
        lv_obj_set_pos(b, (i % 4) * 90, (i / 4) * 80);
        lv_obj_set_size(b, 80, 40);
        lv_obj_t* bar = lv_bar_create(p);
        lv_obj_set_pos(bar, (i % 4) * 90, (i / 4) * 80 + 50);
        lv_obj_set_size(bar, 80, 10);
        lv_bar_set_value(bar, i * 8, LV_ANIM_OFF);
    }
    lv_refr_now(nullptr);
    return p;
}

void BM_SnapshotPanel(benchmark::State& state) {
    Lib lib;
    lv_obj_t* p = busyPanel();
    for (auto _ : state) {
        lv_img_dsc_t* s = lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR_ALPHA);
        benchmark::DoNotOptimize(s);
        lv_snapshot_free(s);
    }
}
BENCHMARK(BM_SnapshotPanel)->Unit(benchmark::kMicrosecond);

// Baseline: the same area redrawn on the screen.
void BM_RefreshPanelArea(benchmark::State& state) {
    Lib lib;
    lv_obj_t* p = busyPanel();
    for (auto _ : state) {
        lv_obj_invalidate(p);
        lv_refr_now(nullptr);
    }
}
BENCHMARK(BM_RefreshPanelArea)->Unit(benchmark::kMicrosecond);

void rectLoop(benchmark::State& state, lv_img_cf_t cf) {
    Lib lib;
    std::vector<uint32_t> buf(200 * 200, 0xFFFFFFFFu);
    lv_obj_t* c = lv_canvas_create(lv_scr_act());
    lv_canvas_set_buffer(c, buf.data(), 200, 200, cf);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    d.bg_color = lv_color_hex(0x3366CC);
    d.radius = 8;
    for (auto _ : state) lv_canvas_draw_rect(c, 20, 20, 160, 160, &d);
}
// Format 4 (in place) is the baseline.
void BM_CanvasRectFormat4(benchmark::State& state) { rectLoop(state, LV_IMG_CF_TRUE_COLOR); }
BENCHMARK(BM_CanvasRectFormat4)->Unit(benchmark::kMicrosecond);
void BM_CanvasRectFormat5(benchmark::State& state) { rectLoop(state, LV_IMG_CF_TRUE_COLOR_ALPHA); }
BENCHMARK(BM_CanvasRectFormat5)->Unit(benchmark::kMicrosecond);

}  // namespace
