// One pass of the graphics layer's timer handler with 100 colour-flicker
// helpers due (each flashes a label's text colour, which the pass then
// redraws), against 100 due timers with an empty handler.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "LvBench.h"
#include "type/TInt.h"
#include "widgets/LVTimer.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"

namespace {

constexpr int kCount = 100;
constexpr uint32_t kPeriod = 100;  // speed 2

void BM_FlickerPass(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::data::TInt v("v");
    v.set(1);
    {
        zel::ZELPanel page(nullptr, nullptr, "page");
        page.setMainArg(0, 0, 800, 480, 0);
        for (int i = 0; i < kCount; ++i) {
            auto* l = new zel::ZELLabel(nullptr, &page, "l");  // deleted with the page
            l->setMainArg(10 + (i % 10) * 70, 10 + (i / 10) * 40, 60, 30, "flash", 0, 0, 0);
            l->opFlickObj(&v, R"({"c":"1","m":"1","s":"2","p":[{"k":"fc","v":"FF0000"}]})");
            l->refresh();
        }
        lv_timer_handler();
        for (auto _ : state) {
            zel_bench::g_tick += kPeriod;
            lv_timer_handler();
        }
    }
}
BENCHMARK(BM_FlickerPass)->Unit(benchmark::kMicrosecond);

struct Empty : zel::ZelObject {
    void tick(uint16_t, zel::LvEvent) {}
};

void BM_EmptyTimerPass(benchmark::State& state) {
    zel_bench::Lib lib;
    Empty rx;
    std::vector<std::unique_ptr<zel::LVTimer>> timers;
    for (int i = 0; i < kCount; ++i) {
        timers.push_back(std::make_unique<zel::LVTimer>(nullptr, kPeriod, 0));
        timers.back()->onTimerHandler(&rx, static_cast<zel::LvEventHandler>(&Empty::tick));
        timers.back()->start();
    }
    lv_timer_handler();
    for (auto _ : state) {
        zel_bench::g_tick += kPeriod;
        lv_timer_handler();
    }
    timers.clear();
}
BENCHMARK(BM_EmptyTimerPass)->Unit(benchmark::kMicrosecond);

}  // namespace
