// The label's display path and the condition evaluator against their plain
// equivalents: a round of 1000 bound labels (queued change, format, vertical
// centring) against 1000 bare label texts, and one condition against the
// same expression written out.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "lvgl.h"
#include "type/TInt.h"
#include "util/Util.h"
#include "util/internal/ConditionEval.h"
#include "widgets/ZELLabel.h"
#include "zel_lvgl_ext.h"

namespace {

constexpr int kLabels = 1000;

struct LabelLib {
    LabelLib() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
    }
    ~LabelLib() { lv_deinit(); }
};

void BM_BoundLabelsRound(benchmark::State& state) {
    LabelLib lib;
    std::vector<std::unique_ptr<zel::data::TInt>> vars;
    // Declared after the library and the variables, and cleared before the end, so that no label
    // outlives the variable bound to it or the library.
    std::vector<std::unique_ptr<zel::ZELLabel>> labels;
    for (int i = 0; i < kLabels; ++i) {
        vars.push_back(std::make_unique<zel::data::TInt>("v" + std::to_string(i)));
        labels.push_back(std::make_unique<zel::ZELLabel>(nullptr, nullptr, "l"));
        labels.back()->setMainArg(0, 0, 80, 30, "", 0, 0, 0);
        labels.back()->setFormatNumerical(1, true, 1, 0.1, 0, 0, false, "", " C");
        labels.back()->bindData(vars.back().get());
    }
    int round = 0;
    for (auto _ : state) {
        // Counts up so that each variable gets a value different from its last one: 1, then 2, is
        // a change every round, and the looper call then handles what those changes queued.
        ++round;
        for (auto& v : vars) v->set(round);
        zel::ZelLooper::currentLooper()->exec(0);
    }
    benchmark::DoNotOptimize(labels.back()->getTextHeight());
    labels.clear();
}
BENCHMARK(BM_BoundLabelsRound)->Unit(benchmark::kMillisecond);

void BM_BareLabelTexts(benchmark::State& state) {
    LabelLib lib;
    std::vector<lv_obj_t*> labels;
    for (int i = 0; i < kLabels; ++i) labels.push_back(lv_label_create(lv_scr_act()));
    int round = 0;
    for (auto _ : state) {
        // Built once a round and shared by the 1000 labels, so the first round formats 1.0 C once,
        // not 1000 times. Each label copies the text, so the string may go when the round ends.
        const std::string text = std::to_string(++round) + ".0 C";
        for (lv_obj_t* l : labels) lv_label_set_text(l, text.c_str());
    }
}
BENCHMARK(BM_BareLabelTexts)->Unit(benchmark::kMillisecond);

struct CalcScratch : zel_bench::ScratchProject {
    CalcScratch() : ScratchProject("label", zel_bench::ScratchProject::kDatabase) {}
};

void BM_ConditionBound(benchmark::State& state) {
    CalcScratch s;
    // Tried once before timing: 15 in place of the mark makes 15>10, which holds and gives 1. Any
    // other answer skips the run, so a failed evaluation is not timed.
    if (zel::util::internal::evalCondition("?>10", "15") != "1") return state.SkipWithError("no default database");
    for (auto _ : state) benchmark::DoNotOptimize(zel::util::internal::evalCondition("?>10", "15"));
}
BENCHMARK(BM_ConditionBound);

// The baseline for the bound condition: the value already stands in the text, so there is no mark
// to fill.
void BM_SimpleCalcWrittenOut(benchmark::State& state) {
    CalcScratch s;
    if (zel::util::Util::simpleCalc("15>10") != "1") return state.SkipWithError("no default database");
    for (auto _ : state) benchmark::DoNotOptimize(zel::util::Util::simpleCalc("15>10"));
}
BENCHMARK(BM_SimpleCalcWrittenOut);

}  // namespace
