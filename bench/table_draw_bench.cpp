// The table widget's draw hook over a 20-row x 10-column page (every cell
// once, as one redraw asks), without custom colours and with 200 of them,
// against a hook that only copies one ready descriptor into each cell; and
// an alarm page with its colouring against the same page without.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "LvBench.h"
#include "ScratchProject.h"
#include "op/EventMgr.h"
#include "type/TTable.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"

namespace {

constexpr int kRows = 20;
constexpr int kCols = 10;

// Builds one entry per column, with semicolons only between entries: "C0,C0,60;C1,C1,60" and so on
// up to C9.
std::string columns() {
    std::string text;
    for (int c = 0; c < kCols; ++c) text += (c ? ";C" : "C") + std::to_string(c) + ",C" + std::to_string(c) + ",60";
    return text;
}

// Sends one draw-part record per body cell to `grid`.
void drawPage(lv_obj_t* grid, lv_obj_draw_part_dsc_t& part) {
    for (uint32_t id = 0; id < kRows * kCols; ++id) {
        // LVGL numbers table cells row by row, so with 10 columns id 37 is row 3, column 7. The
        // descriptors are not reset between cells and keep what the hook last wrote.
        part.id = id;
        lv_event_send(grid, LV_EVENT_DRAW_PART_BEGIN, &part);
    }
}

// Fills in what LVGL sets for a table cell and zeroes the rest. Only the pointers are stored, so
// rect and label must outlive the returned record.
lv_obj_draw_part_dsc_t cellPart(lv_draw_rect_dsc_t* rect, lv_draw_label_dsc_t* label) {
    lv_obj_draw_part_dsc_t part;
    std::memset(&part, 0, sizeof part);
    part.class_p = &lv_table_class;
    part.part = LV_PART_ITEMS;
    part.rect_dsc = rect;
    part.label_dsc = label;
    return part;
}

void BM_TableDrawHook(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::ZELTable table(nullptr, nullptr, "t");
    table.setMainArg(0, 0, 600, 400, columns(), kRows, true, 15);
    table.setHeadCellStyle(0xC0C0C0, 0xA0A0A0, 0, 1, 0x808080, 4, 4, 2, 2, 0, 14, "", 0);
    table.setSelCellStyle(0x3060C0, 0x204080, 0, 1, 0x808080, 4, 4, 2, 2, 0xFFFFFF, 14, "", 0);
    table.setDataCellStyle(0xFFFFFF, 0xE0E0E0, 0, 1, 0x808080, 0, 0, 0, 0, 0x202020, 14, "", 0);
    table.setColorMode(1);
    table.setSelected(3);
    // Walks the cells row by row: i = 37 gives row 3, column 7. With 200 entries every cell is
    // named exactly once; a larger count would wrap round to row 0.
    for (int i = 0; i < state.range(0); ++i)
        table.addCustomColor(false, i % 2 == 0, static_cast<uint32_t>(i / kCols % kRows),
                             static_cast<uint32_t>(i % kCols), 0x00FF00);
    lv_draw_rect_dsc_t rect;
    lv_draw_label_dsc_t label;
    lv_draw_rect_dsc_init(&rect);
    lv_draw_label_dsc_init(&label);
    lv_obj_draw_part_dsc_t part = cellPart(&rect, &label);
    // The events are sent by hand, so the hook runs for each cell but nothing is rendered.
    for (auto _ : state) drawPage(table.bodyGrid()->getObj(), part);
    benchmark::DoNotOptimize(rect.bg_color.full);
    // Items are cells, so the reported rate compares directly with the copying baseline.
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_TableDrawHook)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// Must be initialised before the first event is sent, because copyOnly() copies it whole into each
// cell's descriptor.
lv_draw_rect_dsc_t g_ready;

void copyOnly(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* dsc = lv_event_get_draw_part_dsc(e);
    if (dsc && dsc->rect_dsc) *dsc->rect_dsc = g_ready;
}

void BM_CopyOneDescriptor(benchmark::State& state) {
    zel_bench::Lib lib;
    lv_draw_rect_dsc_init(&g_ready);
    lv_obj_t* grid = lv_table_create(lv_scr_act());
    // The grid gets the same shape as the table under test but no cell text, since the hook does
    // not look at any.
    lv_table_set_col_cnt(grid, kCols);
    lv_table_set_row_cnt(grid, kRows);
    lv_obj_add_event_cb(grid, copyOnly, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_draw_rect_dsc_t rect;
    lv_draw_label_dsc_t label;
    lv_draw_rect_dsc_init(&rect);
    lv_draw_label_dsc_init(&label);
    lv_obj_draw_part_dsc_t part = cellPart(&rect, &label);
    for (auto _ : state) drawPage(grid, part);
    benchmark::DoNotOptimize(rect.bg_color.full);
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_CopyOneDescriptor)->Unit(benchmark::kMicrosecond);

// A 20-row event-log page of raised alarms, every row with colours.
void alarmPage(benchmark::State& state, bool coloured) {
    // Declared first and therefore destroyed last, after the table and the rows that are used
    // within it.
    zel_bench::ScratchProject project("tablealarms", zel_bench::ScratchProject::kDatabase |
                                                         zel_bench::ScratchProject::kDisplay);
    zel::op::EventMgr* m = zel::op::EventMgr::getInstance(nullptr);
    zel::data::TTable rows("alarms", "", "");
    for (const char* c : {"EID", "EXT1", "EXT2", "ACTN"}) rows.addColumn(c, "", 0);
    for (int r = 0; r < kRows; ++r) {
        const std::string eid = std::to_string(r);
        // Each row's EID is its number, the key used in the colour maps below. EXT1 stays empty
        // and EXT2 is filled in odd rows only, so the page mixes two kinds of row.
        rows.addRow(std::vector<std::string>{eid, "", r % 2 ? "10:00" : "", "触发"});
        if (m) {
            m->mapBgColor[eid] = 0xFFFF0000u;
            m->mapFgColor[eid] = 0xFFFFFF00u;
        }
        zel::op::EventMgr::mapBgColorConfirmed[eid] = 0x0000FF;
    }
    zel::ZELTable table(nullptr, nullptr, "t");
    // This last argument is the only difference between the two runs. The plain page fills the
    // same colour maps, so the gap between the results comes from the drawing hook.
    table.setMainArg(0, 0, 600, 400, columns(), kRows, true, coloured ? 2 : 15);
    table.setDataCellStyle(0xFFFFFF, 0xE0E0E0, 0, 1, 0x808080, 0, 0, 0, 0, 0x202020, 14, "", 0);
    table.bindData(&rows);
    lv_draw_rect_dsc_t rect;
    lv_draw_label_dsc_t label;
    lv_draw_rect_dsc_init(&rect);
    lv_draw_label_dsc_init(&label);
    lv_obj_draw_part_dsc_t part = cellPart(&rect, &label);
    for (auto _ : state) drawPage(table.bodyGrid()->getObj(), part);
    // Unbound while rows and the colour maps are still in place; the maps are emptied only
    // afterwards.
    table.disBindData();
    // This map is static and outlives the function, so entries left in it would carry over into
    // later benchmarks in the same process.
    zel::op::EventMgr::mapBgColorConfirmed.clear();
    if (m) {
        m->mapBgColor.clear();
        m->mapFgColor.clear();
    }
    state.SetItemsProcessed(state.iterations() * kRows * kCols);
}

void BM_AlarmPageColoured(benchmark::State& state) { alarmPage(state, true); }
BENCHMARK(BM_AlarmPageColoured)->Unit(benchmark::kMicrosecond);

void BM_PlainPageSameRows(benchmark::State& state) { alarmPage(state, false); }
BENCHMARK(BM_PlainPageSameRows)->Unit(benchmark::kMicrosecond);

}  // namespace
