// Drawing cost of shadows and turned pictures: a 200 x 100 object with a
// 30-pixel shadow against the same object without one, and a 100 x 100
// picture at zoom 256, angle 0 against zoom 384, angle 900.
#include <benchmark/benchmark.h>

#include <vector>

#include "lvgl.h"
#include "zel_lvgl_ext.h"

#include "LvBench.h"

namespace {

using zel_bench::Lib;

// Only the shadow width differs between the two callers; with 0 the vertical offset set below has
// no shadow to move.
void drawObject(benchmark::State& state, lv_coord_t shadow) {
    Lib lib;
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(o, 300, 200);
    lv_obj_set_size(o, 200, 100);
    lv_obj_set_style_radius(o, 10, 0);
    lv_obj_set_style_shadow_width(o, shadow, 0);
    lv_obj_set_style_shadow_ofs_y(o, 5, 0);
    // Draws the new screen once before timing, so the loop measures redraws of the object's area
    // alone.
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        // Without this nothing would be marked as changed and the refresh would have no work to
        // time.
        lv_obj_invalidate(o);
        lv_refr_now(lib.disp);
    }
}

void BM_ObjectWithoutShadow(benchmark::State& state) { drawObject(state, 0); }
BENCHMARK(BM_ObjectWithoutShadow)->Unit(benchmark::kMicrosecond);

void BM_ObjectWithShadow30(benchmark::State& state) { drawObject(state, 30); }
BENCHMARK(BM_ObjectWithShadow30)->Unit(benchmark::kMicrosecond);

void drawPicture(benchmark::State& state, uint16_t zoom, int16_t angle) {
    Lib lib;
    std::vector<uint32_t> px(100 * 100);
    // Scatters colours while the OR keeps each pixel opaque: i = 1 gives 0x9E3779B1 >> 8 =
    // 0x9E3779, stored as 0xFF9E3779.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    // The descriptor points at px instead of copying it, so px must stay alive and unresized while
    // the picture is drawn.
    lv_img_dsc_t dsc{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 100, 100}, 100 * 100 * 4,
                     reinterpret_cast<const uint8_t*>(px.data())};
    lv_obj_t* im = lv_img_create(lv_scr_act());
    lv_img_set_src(im, &dsc);
    lv_obj_set_pos(im, 400, 250);
    // Zoom 256 is the natural size and angles count tenths of a degree, so 384 and 900 mean 1.5
    // times the size turned by 90 degrees.
    lv_img_set_zoom(im, zoom);
    lv_img_set_angle(im, angle);
    lv_refr_now(lib.disp);
    for (auto _ : state) {
        lv_obj_invalidate(im);
        lv_refr_now(lib.disp);
    }
}

void BM_PictureAsItIs(benchmark::State& state) { drawPicture(state, 256, 0); }
BENCHMARK(BM_PictureAsItIs)->Unit(benchmark::kMicrosecond);

void BM_PictureZoom384Angle900(benchmark::State& state) { drawPicture(state, 384, 900); }
BENCHMARK(BM_PictureZoom384Angle900)->Unit(benchmark::kMicrosecond);

}  // namespace
