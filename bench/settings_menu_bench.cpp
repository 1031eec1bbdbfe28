// The settings menu opened by name through the page manager, shown, drawn
// once in full and closed again, against creating, drawing and deleting the
// same number of plain layer objects (one page, one panel, 13 tiles of
// three objects each) in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "LvBench.h"
#include "base/AppRuntime.h"
#include "base/FntMgrBase.h"
#include "base/IApplication.h"
#include "base/IRuntime.h"
#include "base/PageMgrBase.h"
#include "base/internal/PageMgrAccess.h"
#include "widgets/ZELPage.h"

namespace {

// The project application: an empty home page below the menu.
class HomeOnly final : public zel::IApplication {
public:
    void init() override {}
    void suspend() override {}
    void resume() override {}
    void quit() override {}
    zel::IRuntime* getRuntime() override { return zel::getRuntime(); }
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new zel::ZELPage(zel::getRuntime(), parent, "home", "") : nullptr;
    }
};

void drawAll() {
    lv_obj_invalidate(lv_scr_act());
    lv_refr_now(nullptr);
}

void BM_SettingsMenuOpenShowDrawClose(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::IRuntime* runtime = zel::getRuntime();
    // The fonts of an earlier layer are gone with it.
    auto* fonts = dynamic_cast<zel::FntMgrBase*>(runtime->getIFntMgr());
    if (fonts) fonts->forgetFonts();
    zel::base::internal::PageMgrAccess::setScreenSaverTicker(true, nullptr);
    HomeOnly app;
    {
        zel::PageMgrBase pm(&app);
        runtime->setIPageMgr(&pm);
        pm.open("", 0, nullptr);
        for (auto _ : state) {
            if (!pm.open("$PageSetting", 0, nullptr)) state.SkipWithError("the menu did not open");
            drawAll();
            pm.close("$PageSetting");
        }
        runtime->setIPageMgr(nullptr);
    }
    if (fonts) fonts->forgetFonts();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingsMenuOpenShowDrawClose);

void BM_PlainObjectsOfTheMenu(benchmark::State& state) {
    zel_bench::Lib lib;
    for (auto _ : state) {
        lv_obj_t* page = lv_obj_create(lv_scr_act());
        lv_obj_set_size(page, 1024, 600);
        lv_obj_t* panel = lv_obj_create(page);
        lv_obj_set_pos(panel, 9, 53);
        lv_obj_set_size(panel, 1006, 537);
        lv_obj_set_flex_flow(panel, LV_FLEX_FLOW_ROW_WRAP);
        for (int i = 0; i < 13; ++i) {
            lv_obj_t* tile = lv_obj_create(panel);
            lv_obj_set_size(tile, 203, 122);
            lv_obj_t* icon = lv_label_create(tile);
            lv_label_set_text(icon, LV_SYMBOL_LIST);
            lv_obj_t* caption = lv_label_create(tile);
            lv_label_set_text(caption, "caption");
        }
        drawAll();
        lv_obj_del(page);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainObjectsOfTheMenu);

}  // namespace
