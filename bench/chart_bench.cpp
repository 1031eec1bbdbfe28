// The chart's real-value path and its cursor row against their plain
// equivalents: 4 series x 1,000 points handed in as reals and scaled,
// against pre-scaled integers handed to the layer; and a press that builds
// the cursor row of 8 series into the cursor table, against a press with
// the cursor off and against the same table writes without a chart.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "LvBench.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELTable.h"

namespace {

constexpr int kSeries = 4;
constexpr int kPoints = 1000;
constexpr int kRowSeries = 8;

// Each series gets as many values per iteration as it holds points. Values 0.5 to 99.5 in a series
// range of 0 to 100, on an axis of 0 to 10000, correspond to the integers 50 to 9950 that
// BM_LayerNextValueInt stores.
void BM_ChartNextValueReal(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::ZELChart chart(nullptr, nullptr, "c");
    chart.setPointCount(kPoints);
    chart.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 10000);
    std::vector<zel::LvChartSeries*> series;
    for (int s = 0; s < kSeries; ++s) {
        series.push_back(chart.addSeries(0x102030 * (s + 1), LV_CHART_AXIS_PRIMARY_Y));
        chart.setSeriesMinMax(series.back(), 0, 100);
    }
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            for (zel::LvChartSeries* s : series) chart.setNextValue(s, static_cast<float>(i % 100) + 0.5f);
    }
    benchmark::DoNotOptimize(chart.getYArray(series[0])[0]);
    state.SetItemsProcessed(state.iterations() * kSeries * kPoints);
}
BENCHMARK(BM_ChartNextValueReal)->Unit(benchmark::kMicrosecond);

void BM_LayerNextValueInt(benchmark::State& state) {
    zel_bench::Lib lib;
    lv_obj_t* chart = lv_chart_create(lv_scr_act());
    lv_chart_set_point_count(chart, kPoints);
    lv_chart_set_range(chart, LV_CHART_AXIS_PRIMARY_Y, 0, 10000);
    std::vector<lv_chart_series_t*> series;
    for (int s = 0; s < kSeries; ++s)
        series.push_back(lv_chart_add_series(chart, lv_color_hex(0x102030 * (s + 1)), LV_CHART_AXIS_PRIMARY_Y));
    // Scaled before the timed loop, so only the layer's own calls are measured. For i = 37 this
    // gives 3750, the counterpart of the real 37.5 in BM_ChartNextValueReal.
    std::vector<lv_coord_t> scaled(kPoints);
    for (int i = 0; i < kPoints; ++i) scaled[i] = (i % 100) * 100 + 50;
    for (auto _ : state) {
        for (int i = 0; i < kPoints; ++i)
            for (lv_chart_series_t* s : series) lv_chart_set_next_value(chart, s, scaled[i]);
    }
    benchmark::DoNotOptimize(lv_chart_get_y_array(chart, series[0])[0]);
    state.SetItemsProcessed(state.iterations() * kSeries * kPoints);
}
BENCHMARK(BM_LayerNextValueInt)->Unit(benchmark::kMicrosecond);

// The cursor table's columns: the time and one per series.
std::string rowColumns() {
    // Columns are separated by semicolons, giving "time,,100;s0,,100" and so on up to s7. The time
    // takes column 0, so series s sits in column s + 1.
    std::string text = "time,,100";
    for (int s = 0; s < kRowSeries; ++s) text += ";s" + std::to_string(s) + ",,100";
    return text;
}

// A pointer that the benchmark presses and releases by hand.
struct BenchPointer {
    // LVGL keeps a pointer to the registered driver, and user_data points back at this object, so
    // a BenchPointer must stay at its address while the library runs.
    lv_indev_drv_t drv{};
    lv_indev_t* indev = nullptr;
    lv_point_t at{0, 0};
    bool pressed = false;

    BenchPointer() {
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_POINTER;
        drv.read_cb = [](lv_indev_drv_t* d, lv_indev_data_t* data) {
            auto* self = static_cast<BenchPointer*>(d->user_data);
            data->point = self->at;
            data->state = self->pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
        };
        drv.user_data = this;
        indev = lv_indev_drv_register(&drv);
    }
    void step() {
        // Moving the tick on by one read period makes the input read timer due when the handler
        // runs. Other timers that are due run in the same call and count towards the timed click.
        zel_bench::g_tick += LV_INDEV_DEF_READ_PERIOD;
        lv_timer_handler();
    }
    // Press and release each need their own step to be read. Without the release, the next click
    // would continue the old press instead of starting a new one.
    void click(lv_point_t p) {
        at = p;
        pressed = true;
        step();
        pressed = false;
        step();
    }
};

// A chart of 8 series, 100 points, and its cursor table; `cursor` turns the
// cursor row on.
struct CursorScene {
    // Declared first and therefore destroyed last, after the pointer, chart and table that use the
    // library.
    zel_bench::Lib lib;
    BenchPointer pointer;
    std::unique_ptr<zel::ZELChart> chart;
    std::unique_ptr<zel::ZELTable> table;
    lv_point_t points[2]{};

    explicit CursorScene(bool cursor) {
        chart = std::make_unique<zel::ZELChart>(nullptr, nullptr, "c");
        chart->setPos(0, 0);
        chart->setSize(800, 400);
        chart->setPointCount(100);
        std::string labels;
        for (int i = 0; i < 100; ++i) labels += "t" + std::to_string(i) + "\n";
        chart->setXAxis(5, 2, 10, 1, true, labels);
        for (int s = 0; s < kRowSeries; ++s) {
            zel::LvChartSeries* ser = chart->addSeries(0x101010 * (s + 1), LV_CHART_AXIS_PRIMARY_Y);
            chart->setSeriesMinMax(ser, 0, 100);
            // 7 and 100 share no factor, so each series takes every value from 0 to 99 once,
            // shifted by s: i = 15 in series 2 gives 107 % 100 = 7.
            for (int i = 0; i < 100; ++i) chart->setNextValue(ser, static_cast<float>((i * 7 + s) % 100));
        }
        table = std::make_unique<zel::ZELTable>(nullptr, nullptr, "t");
        table->setMainArg(0, 420, 900, 100, rowColumns(), 1, true, 15);
        chart->setCursorTable(table.get());
        chart->enableCusror(cursor);
        // LVGL computes positions lazily; without this the coordinates read below could be stale.
        lv_obj_update_layout(lv_scr_act());
        lv_area_t a;
        lv_obj_get_coords(chart->getObj(), &a);
        for (int k = 0; k < 2; ++k) {
            lv_point_t p{0, 0};
            lv_chart_get_point_pos_by_id(chart->getObj(), chart->getSeries(0), static_cast<uint16_t>(30 + k), &p);
            // The point position is relative to the chart, so the chart's left edge is added to
            // get a screen x. The y is the chart's mid-height, whatever the point's value.
            points[k] = {a.x1 + p.x, (a.y1 + a.y2) / 2};
        }
    }
    ~CursorScene() {
        // The chart was given a raw pointer to the table, so it goes first; default member
        // destruction would free the table before it.
        chart.reset();
        table.reset();
    }
};

void BM_CursorRowPress(benchmark::State& state) {
    CursorScene scene(true);
    int k = 0;
    // k flips between 1 and 0, so successive presses land on neighbouring points 31 and 30 and
    // never repeat the previous one.
    for (auto _ : state) scene.pointer.click(scene.points[k ^= 1]);
    // Column 8 belongs to the last series, so its heading shows that the presses filled the row to
    // its end.
    if (scene.table->getHeaderText(kRowSeries) != "serial 8")
        state.SkipWithError("no cursor row was built");
}
BENCHMARK(BM_CursorRowPress)->Unit(benchmark::kMicrosecond);

void BM_PressCursorOff(benchmark::State& state) {
    // Same scene and clicks as BM_CursorRowPress, so the difference between the two is the cost of
    // the cursor row.
    CursorScene scene(false);
    int k = 0;
    for (auto _ : state) scene.pointer.click(scene.points[k ^= 1]);
}
BENCHMARK(BM_PressCursorOff)->Unit(benchmark::kMicrosecond);

void BM_TableRowWrites(benchmark::State& state) {
    zel_bench::Lib lib;
    zel::ZELTable table(nullptr, nullptr, "t");
    table.setMainArg(0, 420, 900, 100, rowColumns(), 1, true, 15);
    // Texts are built before the loop, leaving only the table calls timed: nine headings and nine
    // cells per iteration, the last pair being "serial 8" and "70".
    std::vector<std::string> heads{"时间"}, values{"t30"};
    for (int s = 0; s < kRowSeries; ++s) {
        heads.push_back("serial " + std::to_string(s + 1));
        values.push_back(std::to_string(s * 10));
    }
    for (auto _ : state) {
        table.setHidden(false);
        for (size_t c = 0; c < heads.size(); ++c) {
            table.setHeaderText(static_cast<int>(c), heads[c], 0);
            table.setCellValue(0, static_cast<uint16_t>(c), values[c]);
        }
    }
}
BENCHMARK(BM_TableRowWrites)->Unit(benchmark::kMicrosecond);

}  // namespace
