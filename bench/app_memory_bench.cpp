// Memory of an application at rest: the empty application (graphics layer,
// variable registry with its system variables, page manager, no page)
// against the same application with 10,000 variables (integer, float, text
// and long in turn, every other one savable, each with an initial value)
// and 100 cached pages of 20 widgets each (labels showing variables,
// buttons, panels). Both are built in one run; each stage is measured after
// the heap has handed its free memory back, as the resident size (RSS,
// /proc/self/status) and the heap in use (mallinfo2).
//
// Reported (bytes, in the counters): RSS and heap above the empty
// application, bytes of heap per variable (the variables' stage alone) and
// per widget (the pages' stage alone, the page objects included), and
// goal_met, 1 when the RSS above the empty application is 64 MB or less.
//
// One iteration: the figures are sizes, not times. The numbers depend on the
// allocator and the graphics layer's object size, not on the machine's load.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "LvBench.h"
#include "base/IApplication.h"
#include "base/IVariable.h"
#include "base/PageMgrBase.h"
#include "base/internal/VarMgrBase.h"
#include "support/VarRuntime.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"

namespace {

constexpr int kVariables = 10000;
constexpr int kPages = 100;
constexpr int kWidgetsPerPage = 20;
constexpr double kGoalBytes = 64.0 * 1024 * 1024;

struct Usage {
    double rss = 0;   // bytes
    double heap = 0;  // bytes
};

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string want = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, want.size(), want) == 0) return std::strtol(line.c_str() + want.size(), nullptr, 10);
    return -1;
}

Usage usage() {
    malloc_trim(0);
    Usage u;
    u.rss = double(statusKb("VmRSS")) * 1024.0;
    struct mallinfo2 mi = mallinfo2();
    u.heap = double(mi.uordblks + mi.hblkhd);
    return u;
}

// A page of 20 widgets: 8 labels each showing one of the variables, 6
// buttons, 6 panels.
class WidgetPage : public zel::ZELPage {
public:
    WidgetPage(zel::IRuntime* rt, zel::ZELWidget* parent, const std::string& id, int number)
        : zel::ZELPage(rt, parent, id, ""), rt_(rt), number_(number) {
        ++live;
    }
    ~WidgetPage() override { --live; }
    // Pages alive now: all of them must be, or the figures mean nothing.
    static inline int live = 0;
    void createParts() override {
        zel::VarMgrBase* vm = zel::VarMgrBase::getInstance();
        for (int i = 0; i < kWidgetsPerPage; ++i) {
            const int x = (i % 5) * 200, y = (i / 5) * 140;
            if (i < 8) {
                auto* l = new zel::ZELLabel(rt_, this, "l" + std::to_string(i));
                l->setMainArg(x, y, 180, 30, "", 0, 0, 0);
                const int var = (number_ * kWidgetsPerPage + i) % kVariables;
                if (vm) l->setValue(vm->get("v" + std::to_string(var)));
            } else if (i < 14) {
                auto* b = new zel::ZELButton(rt_, this, "b" + std::to_string(i), 0);
                b->setMainArg(x, y, 180, 40, false);
                b->setReleasedArg("Off", 0xFFFFFF, "", 16, 0);
                b->setPressedArg("On", 0xFFFF00, "", 16, 0);
            } else {
                auto* p = new zel::ZELPanel(rt_, this, "p" + std::to_string(i));
                p->setMainArg(x, y, 180, 120, 0);
            }
        }
    }
    void display() override {}

private:
    zel::IRuntime* rt_;
    int number_;
};

class WidgetPages final : public zel::IApplication {
public:
    explicit WidgetPages(zel::IRuntime* rt) : rt_(rt) {}
    void init() override {}
    void suspend() override {}
    void resume() override {}
    void quit() override {}
    zel::IRuntime* getRuntime() override { return rt_; }
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        const int number = name.size() > 1 ? std::atoi(name.c_str() + 1) : 0;
        return new WidgetPage(rt_, parent, name.empty() ? "home" : name, number);
    }

private:
    zel::IRuntime* rt_;
};

void addVariables(zel::VarMgrBase& vm) {
    static const uint8_t kTypes[] = {0, 1, 2, 3};
    static const char* const kInitial[] = {"12", "1.5", "text value", "1234567890123"};
    for (int i = 0; i < kVariables; ++i) {
        const int t = i % 4;
        const std::string settings = std::string("{\"s\":\"") + (i % 2 ? "1" : "0") + "\",\"i\":\"" + kInitial[t] +
                                     "\"}";
        vm.add("v" + std::to_string(i), kTypes[t], settings);
    }
}

void BM_AppMemory(benchmark::State& state) {
    for (auto _ : state) {
        zel_bench::Lib lib;
        zel_test::VarRuntime rt;
        auto vm = std::make_unique<zel::VarMgrBase>(&rt);
        rt.vm = vm.get();
        WidgetPages app(&rt);
        auto pm = std::make_unique<zel::PageMgrBase>(&app);

        const Usage empty = usage();

        addVariables(*vm);
        const Usage withVariables = usage();

        for (int p = 0; p < kPages; ++p) pm->addResidentPage("P" + std::to_string(p));
        // Opening the next page caches the one before; the last one stays
        // current, which keeps it alive just the same.
        for (int p = 0; p < kPages; ++p) pm->open("P" + std::to_string(p), 0, nullptr);
        const Usage full = usage();
        if (WidgetPage::live != kPages) {
            state.SkipWithError("not every page stayed cached");
            break;
        }

        const double rssAbove = full.rss - empty.rss;
        const double heapAbove = full.heap - empty.heap;
        const double perVariable = (withVariables.heap - empty.heap) / kVariables;
        const double perWidget = (full.heap - withVariables.heap) / (kPages * kWidgetsPerPage);
        state.counters["empty_rss_B"] = empty.rss;
        state.counters["empty_heap_B"] = empty.heap;
        state.counters["rss_above_empty_B"] = rssAbove;
        state.counters["heap_above_empty_B"] = heapAbove;
        state.counters["heap_B_per_variable"] = perVariable;
        state.counters["heap_B_per_widget"] = perWidget;
        state.counters["goal_met"] = rssAbove <= kGoalBytes ? 1 : 0;
        std::printf(
            "app memory: empty RSS %.1f MB heap %.1f MB; with %d variables and %d cached pages of %d widgets: "
            "RSS +%.1f MB, heap +%.1f MB (goal RSS +%.0f MB: %s); %.0f B heap per variable, %.0f B heap per "
            "widget\n",
            empty.rss / 1048576.0, empty.heap / 1048576.0, kVariables, kPages, kWidgetsPerPage,
            rssAbove / 1048576.0, heapAbove / 1048576.0, kGoalBytes / 1048576.0,
            rssAbove <= kGoalBytes ? "met" : "missed", perVariable, perWidget);

        for (int p = 0; p < kPages; ++p) pm->removeResidentPage("P" + std::to_string(p));
        pm->clearCache();
        pm.reset();
        vm->clearAll();
        vm.reset();
    }
}
BENCHMARK(BM_AppMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
