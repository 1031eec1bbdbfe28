// Table cell access by column name (a linear scan of the columns) next to
// access by index, and the CSV text form of a large table with and without
// cells that need quoting, in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "type/TTable.h"
#include "type/internal/TableFill.h"

using zel::data::TTable;
using zel::data::internal::TableFill;

namespace {

void fillTable(TTable& t, int rows, int cols, bool quoted) {
    std::vector<std::string> names;
    for (int c = 0; c < cols; ++c) names.push_back("column" + std::to_string(c));
    TableFill fill(t, names);
    std::vector<std::string> row(static_cast<std::size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            row[c] = quoted ? "v" + std::to_string(r) + ", \"" + std::to_string(c) + "\"\nend"
                            : "v" + std::to_string(r) + "_" + std::to_string(c);
        fill.addRow(row);
    }
}

void BM_GetValueByIndex(benchmark::State& state) {
    TTable t("t", "", "");
    fillTable(t, 50, 20, false);
    for (auto _ : state)
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 20; ++c) benchmark::DoNotOptimize(t.getValue(r, c));
    state.SetItemsProcessed(state.iterations() * 50 * 20);
}

void BM_GetValueByName(benchmark::State& state) {
    TTable t("t", "", "");
    fillTable(t, 50, 20, false);
    const std::vector<std::string> names = t.getColumnNames();
    for (auto _ : state)
        for (int r = 0; r < 50; ++r)
            for (const std::string& name : names) benchmark::DoNotOptimize(t.getValue(r, name));
    state.SetItemsProcessed(state.iterations() * 50 * 20);
}

// Arg: 0 plain cells, 1 every cell quoted (comma, quote and line end).
void BM_CsvToStr10k(benchmark::State& state) {
    TTable t("t", "", "");
    fillTable(t, 10000, 5, state.range(0) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(t.toStr(0));
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_CsvSet10k(benchmark::State& state) {
    TTable src("src", "", "");
    fillTable(src, 10000, 5, state.range(0) != 0);
    const std::string text = src.toStr(0);
    TTable t("t", "", "");
    for (auto _ : state) t.set(text);
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_GetValueByIndex);
BENCHMARK(BM_GetValueByName);
BENCHMARK(BM_CsvToStr10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvSet10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
