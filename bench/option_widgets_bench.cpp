// Showing a bound table in the option widgets against the layer work they
// wrap: a 1,000-row table shown by a roller and by a dropdown against
// joining the same texts with "\n"; 500 list items rebuilt from a table
// against 500 list buttons made directly through the layer.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "LvBench.h"
#include "type/TTable.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELList.h"
#include "widgets/ZELRoller.h"

namespace {

void fillTable(zel::data::TTable& t, int rows) {
    t.addColumn("id", "", 0);
    t.addColumn("name", "", 0);
    for (int i = 0; i < rows; ++i) t.addRow(std::vector<std::string>{std::to_string(i), "option " + std::to_string(i)});
}

void BM_RollerShowsTable(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::data::TTable t("bench_roller", "id", "name");
    fillTable(t, 1000);
    zel::ZELRoller roller(nullptr, nullptr, "r");
    for (auto _ : state) roller.onDataChanged(nullptr, &t);
    benchmark::DoNotOptimize(roller.getOptionCnt());
}
BENCHMARK(BM_RollerShowsTable)->Unit(benchmark::kMicrosecond);

void BM_DropdownShowsTable(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::data::TTable t("bench_dropdown", "id", "name");
    fillTable(t, 1000);
    t.setSelectedIndex(0, nullptr);
    zel::ZELDropdown dropdown(nullptr, nullptr, "d");
    for (auto _ : state) dropdown.onDataChanged(nullptr, &t);
    benchmark::DoNotOptimize(dropdown.getOptionCnt());
}
BENCHMARK(BM_DropdownShowsTable)->Unit(benchmark::kMicrosecond);

// Baseline: the same 1,000 texts joined with "\n".
void BM_JoinTexts(benchmark::State& state) {
    zel::data::TTable t("bench_join", "id", "name");
    fillTable(t, 1000);
    for (auto _ : state) {
        std::vector<std::string> values;
        t.getColumnValues("name", values);
        std::string text;
        for (size_t i = 0; i < values.size(); ++i) {
            if (i) text += "\n";
            text += values[i];
        }
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_JoinTexts)->Unit(benchmark::kMicrosecond);

void BM_ListRebuildsItems(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::data::TTable t("bench_list", "id", "name");
    fillTable(t, 500);
    zel::ZELList list(nullptr, nullptr, "l");
    list.setSize(300, 400);
    for (auto _ : state) list.onDataChanged(nullptr, &t);
    benchmark::DoNotOptimize(list.getOptionCnt());
}
BENCHMARK(BM_ListRebuildsItems)->Unit(benchmark::kMillisecond);

// Baseline: 500 list buttons made and removed directly through the layer.
void BM_LayerListButtons(benchmark::State& state) {
    zel_bench::Lib lib;
    lv_obj_t* list = lv_list_create(lv_scr_act());
    lv_obj_set_size(list, 300, 400);
    for (auto _ : state) {
        lv_obj_clean(list);
        for (int i = 0; i < 500; ++i) lv_list_add_btn(list, nullptr, ("option " + std::to_string(i)).c_str());
    }
    benchmark::DoNotOptimize(lv_obj_get_child_cnt(list));
}
BENCHMARK(BM_LayerListButtons)->Unit(benchmark::kMillisecond);

}  // namespace
