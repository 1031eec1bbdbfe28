// Styling through the shared facade against the layer's own setters.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "widgets/ZELStyle.h"
#include "zel_lvgl_ext.h"

namespace {

// The order matters: lv_init() comes before the display, and the display before the objects,
// because lv_scr_act() needs one.
struct Lib {
    Lib() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
        a = lv_obj_create(lv_scr_act());
        b = lv_obj_create(lv_scr_act());
    }
    ~Lib() { lv_deinit(); }
    lv_obj_t* a;
    lv_obj_t* b;
};

void BM_FacadeAttachColourPad(benchmark::State& state) {
    Lib lib;
    int i = 0;
    for (auto _ : state) {
        // Odd rounds style a and even rounds b, so each attach() changes object. Round 17 styles a
        // with colour 17 and padding 17 & 15 = 1.
        ++i;
        zel::ZELStyle* st = zel::ZELStyleHelper::attach(i & 1 ? lib.a : lib.b, 1);
        st->bg->setColor(i, 0);
        st->pad->setTop(i & 15, 0);
    }
}
BENCHMARK(BM_FacadeAttachColourPad);

// Uses the same objects, values and selector as the facade benchmark, so the difference is the
// facade's own cost.
void BM_LayerSettersColourPad(benchmark::State& state) {
    Lib lib;
    int i = 0;
    for (auto _ : state) {
        ++i;
        lv_obj_t* o = i & 1 ? lib.a : lib.b;
        lv_obj_set_style_bg_color(o, lv_color_hex(static_cast<uint32_t>(i)), 0);
        lv_obj_set_style_pad_top(o, i & 15, 0);
    }
}
BENCHMARK(BM_LayerSettersColourPad);

}  // namespace
