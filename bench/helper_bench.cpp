// Refreshing a page of 200 widgets with visibility bindings: a condition
// ("?>10", one sandboxed evaluation each) against the value alone.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "db/DBMgr.h"
#include "lvgl.h"
#include "type/TInt.h"
#include "widgets/ZELPanel.h"
#include "zel_lvgl_ext.h"

namespace {

// Brings up the graphics library with a headless display, then moves the process into a new
// temporary folder so that relative paths such as data resolve there. An empty dir means no folder
// was made, and the destructor then has only the library to shut down.
struct HelperScratch {
    std::string dir, old;
    HelperScratch() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
        char tmpl[] = "/tmp/zelhelperbench.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        ::mkdir("data", 0755);
        zel::db::DBMgr::restore(false);
    }
    ~HelperScratch() {
        lv_deinit();
        if (dir.empty()) return;
        zel::db::DBMgr::closeAll();
        std::error_code ec;
        // Leaves the folder before deleting it; the error code overloads report a failure there
        // instead of throwing out of the destructor.
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
};

void refreshPage(benchmark::State& state, const char* settings) {
    // Declared first so that it is destroyed last, after the page with its 200 children and the
    // variable they are bound to.
    HelperScratch s;
    zel::data::TInt v("v");
    v.set(15);
    {
        zel::ZELPanel page(nullptr, nullptr, "page");
        for (int i = 0; i < 200; ++i) {
            auto* w = new zel::ZELPanel(nullptr, &page, "w");  // deleted with the page
            w->opVisibleObj(&v, settings);
        }
        for (auto _ : state) page.refreshAll();
    }
}

void BM_RefreshAllConditions(benchmark::State& state) { refreshPage(state, R"({"c":"1","p":"?>10"})"); }
BENCHMARK(BM_RefreshAllConditions)->Unit(benchmark::kMillisecond);

void BM_RefreshAllValuesAlone(benchmark::State& state) { refreshPage(state, R"({"c":"1","p":""})"); }
BENCHMARK(BM_RefreshAllValuesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
