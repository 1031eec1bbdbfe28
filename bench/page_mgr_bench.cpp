// Kind-0 switches between two pages of 200 panels each: built anew at every
// switch, against the same two pages declared resident (taken from the
// cache), in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "LvBench.h"
#include "base/GlobalStatic.h"
#include "base/IApplication.h"
#include "base/PageMgrBase.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"

namespace {

class PanelPage : public zel::ZELPage {
public:
    PanelPage(zel::ZELWidget* parent, const std::string& id) : zel::ZELPage(nullptr, parent, id, "") {}
    // Fills the page with 20 columns by 10 rows of panels; the last, i = 199, sits at 760, 270.
    // This is the work that a page built anew repeats.
    void createParts() override {
        for (int i = 0; i < 200; ++i) {
            auto* p = new zel::ZELPanel(nullptr, this, "p");
            p->setMainArg((i % 20) * 40, (i / 20) * 30, 38, 28, 0);
        }
    }
    void display() override {}
};

class TwoPages final : public zel::IApplication {
public:
    void init() override {}
    void suspend() override {}
    void resume() override {}
    void quit() override {}
    zel::IRuntime* getRuntime() override { return nullptr; }
    // Makes a new PanelPage at each call and ignores the kind; an empty name becomes "home".
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return new PanelPage(parent, name.empty() ? "home" : name);
    }
};

void switchPages(benchmark::State& state, bool resident) {
    zel_bench::Lib lib;
    TwoPages app;
    {
        zel::PageMgrBase pm(&app);
        // Declared before the first open, so both pages are already resident when the loop asks
        // for them.
        if (resident) {
            pm.addResidentPage("P0");
            pm.addResidentPage("P1");
        }
        int k = 0;
        for (auto _ : state) {
            pm.open(k ? "P1" : "P0", 0, nullptr);
            // Flips k between 0 and 1, so the opens go P0, P1, P0 and each one asks for the page
            // that is not showing.
            k ^= 1;
        }
        pm.clearCache();
        pm.removeResidentPage("P0");
        pm.removeResidentPage("P1");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PageSwitchBuiltAnew(benchmark::State& state) { switchPages(state, false); }
BENCHMARK(BM_PageSwitchBuiltAnew);

void BM_PageSwitchResident(benchmark::State& state) { switchPages(state, true); }
BENCHMARK(BM_PageSwitchResident);

}  // namespace
