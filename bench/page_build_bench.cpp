// Building and destroying a page of 300 panels against creating and deleting
// 300 plain layer objects.
#include <benchmark/benchmark.h>

#include "lvgl.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "zel_lvgl_ext.h"

namespace {

// Ties the library to a scope: lv_init has to come before the display is created, and lv_deinit
// runs on leaving. Declare it first in a benchmark, so that it outlasts the objects made there.
struct Lib {
    Lib() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
    }
    ~Lib() { lv_deinit(); }
};

void BM_PageOf300Panels(benchmark::State& state) {
    Lib lib;
    for (auto _ : state) {
        auto* page = new zel::ZELPage(nullptr, 5, "page", "");
        for (int i = 0; i < 300; ++i) {
            auto* p = new zel::ZELPanel(nullptr, page, "p");
            // 20 columns by 15 rows: i = 299 gives x = 760, y = 420, and the panel ends at 798 by
            // 448, inside the 800 x 480 display.
            p->setMainArg((i % 20) * 40, (i / 20) * 30, 38, 28, 0);
        }
        delete page;
    }
}
BENCHMARK(BM_PageOf300Panels);

void BM_300PlainObjects(benchmark::State& state) {
    Lib lib;
    for (auto _ : state) {
        lv_obj_t* page = lv_obj_create(lv_scr_act());
        for (int i = 0; i < 300; ++i) {
            lv_obj_t* o = lv_obj_create(page);
            lv_obj_set_pos(o, (i % 20) * 40, (i / 20) * 30);
            lv_obj_set_size(o, 38, 28);
        }
        // Deleting the parent deletes its 300 children as well, so each round starts from an empty
        // screen.
        lv_obj_del(page);
    }
}
BENCHMARK(BM_300PlainObjects);

}  // namespace
