// The text area's pre-input check of one 6-character keystroke on an
// integer field (candidate, type range, pattern built and matched per call)
// against one regular-expression match of the same pattern and text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lvgl.h"
#include "type/TInt.h"
#include "util/StringUtil.h"
#include "widgets/ZELTextArea.h"
#include "zel_lvgl_ext.h"

namespace {

struct TextAreaLib {
    TextAreaLib() {
        lv_init();
        zel_lv_headless_display_create(800, 480);
    }
    ~TextAreaLib() { lv_deinit(); }
};

const char kTyped[] = "123456";
const char kPattern[] = "^(\\-|\\+)?[0-9]{0,10}(\\.[0-9]{0,0})?$|^0(\\.[0-9]{0,0})?$";

void BM_PreInputCheck6(benchmark::State& state) {
    TextAreaLib lib;
    zel::data::TInt var("bench_ta");
    auto field = std::make_unique<zel::ZELTextArea>(nullptr, nullptr, "ta");
    field->setMainArg(0, 0, 200, 40, false, true, 0, 255, 0, 0, 1000000, false);
    field->bindData(&var);
    for (auto _ : state) benchmark::DoNotOptimize(zel::ZELTextArea::textAreaPreInputCheck(field.get(), kTyped, true));
    field.reset();
}
BENCHMARK(BM_PreInputCheck6);

void BM_PatternMatch6(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(zel::util::StringUtil::match(kPattern, kTyped));
}
BENCHMARK(BM_PatternMatch6);

}  // namespace
