// Refresh cost: redrawing a whole typical page against redrawing a 100 x 100
// dirty area of it, and cairo's fill of a 1024 x 600 buffer against memset
// of the same bytes.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::g_tick;
using zel_bench::Lib;

// A page as a panel shows it: a header, a grid of rounded buttons with
// borders, a gradient panel.
void buildPage() {
    lv_obj_t* scr = lv_scr_act();
    lv_obj_t* header = lv_obj_create(scr);
    lv_obj_set_pos(header, 0, 0);
    lv_obj_set_size(header, 1024, 60);
    lv_obj_set_style_bg_color(header, lv_color_hex(0x203040), 0);
    lv_obj_set_style_radius(header, 0, 0);
    for (int i = 0; i < 24; ++i) {
        lv_obj_t* b = lv_obj_create(scr);
        // i % 6 picks the column and i / 6 the row, so 24 buttons make 6 columns by 4 rows. The
        // last, i = 23, lands at x = 820, y = 410 and ends at y = 500, clear of the panel at 530.
        lv_obj_set_pos(b, 20 + (i % 6) * 160, 80 + (i / 6) * 110);
        lv_obj_set_size(b, 140, 90);
        // Each step adds 1 to red, 2 to green and 3 to blue. At i = 23 the colour is 0x45AB77, so
        // no channel carries into the next and the shades change evenly.
        lv_obj_set_style_bg_color(b, lv_color_hex(0x2E7D32 + i * 0x010203), 0);
    }
    lv_obj_t* panel = lv_obj_create(scr);
    lv_obj_set_pos(panel, 20, 530);
    lv_obj_set_size(panel, 980, 60);
    lv_obj_set_style_bg_grad_color(panel, lv_color_hex(0x1E88E5), 0);
    lv_obj_set_style_bg_grad_dir(panel, LV_GRAD_DIR_HOR, 0);
    // Draws the page once here, so the first layout and drawing stay out of the timed loop.
    lv_refr_now(nullptr);
}

void BM_RedrawWholePage(benchmark::State& state) {
    Lib lib;
    buildPage();
    for (auto _ : state) {
        // A refresh draws only invalidated areas; without this line the loop would time a refresh
        // with nothing to do.
        lv_obj_invalidate(lv_scr_act());
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_RedrawWholePage)->Unit(benchmark::kMicrosecond);

void BM_RedrawDirty100x100(benchmark::State& state) {
    Lib lib;
    buildPage();
    // Created last, so it lies above the page's buttons and overlaps the one at 340, 300.
    lv_obj_t* spot = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(spot, 400, 300);
    lv_obj_set_size(spot, 100, 100);
    // Uses up the dirty area left by creating and placing the spot, so that the first timed round
    // redraws no more than the later ones.
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        lv_obj_invalidate(spot);
        lv_refr_now(lib.disp);
    }
}
BENCHMARK(BM_RedrawDirty100x100)->Unit(benchmark::kMicrosecond);

constexpr int kW = 1024, kH = 600;

void BM_CairoFill1024x600(benchmark::State& state) {
    // Cairo draws straight into this memory and does not own it, so the vector has to outlive the
    // surface. ARGB32 takes one uint32_t a pixel, which makes a row kW * 4 = 4096 bytes.
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(px.data()),
                                                              CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
    cairo_t* cr = cairo_create(s);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 0, 0, kW, kH);
        cairo_fill(cr);
        // Completes any pending drawing, so the pixels are in px before the round ends.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(px.data());
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoFill1024x600)->Unit(benchmark::kMicrosecond);

void BM_MemsetBaseline1024x600(benchmark::State& state) {
    std::vector<uint32_t> px(static_cast<size_t>(kW) * kH);
    for (auto _ : state) {
        // 0xFF in each byte gives 0xFFFFFFFF, opaque white, the same pixels that the cairo fill
        // leaves.
        std::memset(px.data(), 0xFF, px.size() * 4);
        benchmark::DoNotOptimize(px.data());
        // Makes the compiler treat the written memory as read, so it cannot drop the memset.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetBaseline1024x600)->Unit(benchmark::kMicrosecond);

}  // namespace
