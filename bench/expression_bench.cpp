// The expression evaluator's bound on work: what one evaluation of an
// expression that asks for much work costs before it is refused, against a
// plain condition, a formatted text and a condition on a quoted value (whose
// statement is explained to find where it reads the value) in the same run,
// and an expression within every bound that copies a value of the largest
// size at every level of nesting allowed.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <string>
#include <vector>

#include "support/HeavyExpressions.h"
#include "util/Debug.h"
#include "util/Util.h"
#include "util/internal/ConditionEval.h"

namespace {

std::vector<zel_test::HeavyExpression> expressions() {
    std::string chain = "length(printf('%.*c',1000000,'a')";
    for (int i = 0; i < 29; ++i) chain += "||''";
    chain += ")";
    std::vector<zel_test::HeavyExpression> list = {
        {"plain condition (baseline)", "15>10", ""},
        {"formatted text", "printf('%05d|%.2f|%s', 42, 3.14159, 'on')", ""},
        {"condition on a quoted value", "'?'='on'", "", "on"},
    };
    for (const zel_test::HeavyExpression& e : zel_test::heavyExpressions()) list.push_back(e);
    list.push_back({"concatenations at every depth", chain, ""});
    return list;
}

void BM_Expression(benchmark::State& state) {
    zel_bench::ScratchProject project("expression", zel_bench::ScratchProject::kDatabase);
    zel::util::DEBUG::set(0, false, false);
    static const std::vector<zel_test::HeavyExpression> list = expressions();
    const zel_test::HeavyExpression& e = list[static_cast<size_t>(state.range(0))];
    state.SetLabel(e.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(e.condition ? zel::util::internal::evalCondition(e.text, e.value)
                                             : zel::util::Util::simpleCalc(e.text));
}
BENCHMARK(BM_Expression)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

}  // namespace
