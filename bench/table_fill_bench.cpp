// The table widget's cell fill against the bare cell writes: a bound
// 50-row x 10-column page refilled from its table (every cell through the
// language manager's getTag), against writing the same texts into a bare
// table object with lv_table_set_cell_value. And a 50-row event-log page
// (timestamps, durations, class and level names) against the plain fill of
// the same texts.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <memory>
#include <string>
#include <vector>

#include "base/IRuntime.h"
#include "base/LanguageMgrBase.h"
#include "op/EventMgr.h"
#include "type/TTable.h"
#include "widgets/ZELTable.h"

namespace {

// Builds pages of text rows once, then times repeated refills from the same unchanged data. The
// widget runs bind the page to a ZELTable, call onDataChanged by hand in the timed loop and unbind
// before the page is destroyed. The bare run reads its page cell by cell and writes straight into
// an lv_table. Both event benchmarks share one function and differ only in the kind number they
// pass. Throughput is counted in cells.
constexpr int kRows = 50;
constexpr int kCols = 10;

// A runtime with a real language manager and nothing else.
struct FillRuntime : zel::IRuntime {
    FillRuntime() : lm(this) {}
    std::string getLanguage() override { return "en_US"; }
    zel::ILanguageManager* getILanguageMgr() override { return &lm; }
    zel::LanguageMgrBase lm;
};

std::unique_ptr<zel::data::TTable> page() {
    auto t = std::make_unique<zel::data::TTable>("page", "", "");
    for (int c = 0; c < kCols; ++c) t->addColumn("C" + std::to_string(c), "", 0);
    for (int r = 0; r < kRows; ++r) {
        std::vector<std::string> row;
        // Row 3, column 7 gives 307.5. The factor 100 keeps all texts distinct as long as there
        // are no more than 100 columns.
        for (int c = 0; c < kCols; ++c) row.push_back(std::to_string(r * 100 + c) + ".5");
        t->addRow(row);
    }
    return t;
}

std::string columns() {
    std::string text;
    // Gives C0,C0,60;C1,C1,60 and so on, with the separator put before each entry but the first.
    // The names match those page() adds.
    for (int c = 0; c < kCols; ++c) text += (c ? ";C" : "C") + std::to_string(c) + ",C" + std::to_string(c) + ",60";
    return text;
}

void BM_TableFill(benchmark::State& state) {
    zel_bench::ScratchProject project("tablefill", zel_bench::ScratchProject::kDatabase |
                                                       zel_bench::ScratchProject::kDisplay);
    FillRuntime rt;
    auto rows = page();
    // Declared after the runtime and the rows it is given by pointer, so it is destroyed before
    // them.
    zel::ZELTable table(&rt, nullptr, "t");
    table.setMainArg(0, 0, 600, 400, columns(), kRows, true, 15);
    table.bindData(rows.get());
    for (auto _ : state) table.onDataChanged(nullptr, rows.get());
    table.disBindData();
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_TableFill)->Unit(benchmark::kMicrosecond);

void BM_BareCellWrites(benchmark::State& state) {
    zel_bench::ScratchProject project("tablecells", zel_bench::ScratchProject::kDisplay);
    auto rows = page();
    lv_obj_t* grid = lv_table_create(lv_scr_act());
    // Sized before the loop, so that growing the grid is not timed as cell writing.
    lv_table_set_col_cnt(grid, kCols);
    lv_table_set_row_cnt(grid, kRows);
    for (auto _ : state) {
        for (int c = 0; c < kCols; ++c)
            for (int r = 0; r < kRows; ++r)
                lv_table_set_cell_value(grid, static_cast<uint16_t>(r), static_cast<uint16_t>(c),
                                        rows->getValue(r, c).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_BareCellWrites)->Unit(benchmark::kMicrosecond);

// An event-log page: time, duration, acknowledgement, class and level.
std::unique_ptr<zel::data::TTable> eventPage() {
    auto t = std::make_unique<zel::data::TTable>("events", "", "");
    for (const char* c : {"LTIME", "EXT1", "EXT2", "CLSS", "WLVL"}) t->addColumn(c, "", 0);
    // Row 3 becomes 1700000003000, 3702, 1700000003500, 3, 3: the second time is the first plus
    // 500. LL is needed because these times do not fit in 32 bits.
    for (int r = 0; r < kRows; ++r)
        t->addRow(std::vector<std::string>{std::to_string(1700000000000LL + r * 1000), std::to_string(r * 1234),
                                           std::to_string(1700000000500LL + r * 1000), std::to_string(r % 4),
                                           std::to_string(r % 4)});
    return t;
}

void eventFill(benchmark::State& state, int kind) {
    zel_bench::ScratchProject project("tableevents", zel_bench::ScratchProject::kDatabase |
                                                         zel_bench::ScratchProject::kDisplay);
    FillRuntime rt;
    // The keys 0 to 3 cover the r % 4 values of the class column. The map is static and outlives
    // this call, so it is emptied again after the run.
    zel::op::EventMgr::mapEventCatalog = {{"0", "Pumps"}, {"1", "Tanks"}, {"2", "Valves"}, {"3", "Doors"}};
    auto rows = eventPage();
    zel::ZELTable table(&rt, nullptr, "t");
    table.setMainArg(0, 0, 600, 400, "LTIME,T,120;EXT1,D,60;EXT2,A,120;CLSS,C,60;WLVL,L,60", kRows, true, kind);
    table.setDateMode(2);
    table.bindData(rows.get());
    for (auto _ : state) table.onDataChanged(nullptr, rows.get());
    table.disBindData();
    zel::op::EventMgr::mapEventCatalog.clear();
    // The 5 is the column count of eventPage(), so one refill counts 250 cells.
    state.SetItemsProcessed(state.iterations() * kRows * 5);
}

void BM_EventLogFill(benchmark::State& state) { eventFill(state, 2); }
BENCHMARK(BM_EventLogFill)->Unit(benchmark::kMicrosecond);

// 15 is the kind BM_TableFill also uses; rows, column layout and date mode stay those of
// BM_EventLogFill.
void BM_PlainFillOfTheSameTexts(benchmark::State& state) { eventFill(state, 15); }
BENCHMARK(BM_PlainFillOfTheSameTexts)->Unit(benchmark::kMicrosecond);

}  // namespace
