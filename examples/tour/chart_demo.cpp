/*
 * Builds a chart with two series and presses it without a user. showChart registers a scripted
 * pointer with LVGL, runs the graphics loop until that pointer has pressed and let go, and then
 * reads the cursor table the chart was given. makeFlowChart also serves callers that want just the
 * filled chart; they own what it returns.
 */
#include "chart_demo.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "lvgl.h"
#include "widgets/LVTable.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELTable.h"

namespace demo {

namespace {

// A finger that touches one point for a few readings and lets go.
struct ChartFinger {
    // LVGL keeps the address of this driver, and user_data holds the address of the finger, so the
    // object must stay where it was made until its destructor deletes the device.
    lv_indev_drv_t drv{};
    lv_indev_t* indev = nullptr;
    lv_point_t at{0, 0};
    int readings = 0;

    explicit ChartFinger(lv_point_t p) : at(p) {
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_POINTER;
        drv.user_data = this;
        drv.read_cb = [](lv_indev_drv_t* d, lv_indev_data_t* data) {
            auto* self = static_cast<ChartFinger*>(d->user_data);
            data->point = self->at;
            // Readings 0, 1 and 2 report a press and later ones a release. done() waits for five,
            // so at least two readings have reported the release before the loop stops.
            data->state = self->readings < 3 ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
            ++self->readings;
        };
        indev = lv_indev_drv_register(&drv);
    }
    ~ChartFinger() { lv_indev_delete(indev); }
    bool done() const { return readings >= 5; }
};

}  // namespace

zel::ZELChart* makeFlowChart(const std::string& id, int x, int y, int w, int h, zel::LvChartSeries** flow) {
    auto* chart = new zel::ZELChart(zel::getRuntime(), nullptr, id);
    chart->setMainArg(x, y, w, h, LV_CHART_TYPE_LINE, 6, 3, 4, 0, "", 0x404040, 0);
    chart->setXAxis(5, 2, 6, 1, true, "08:00\n09:00\n10:00\n11:00\n12:00\n13:00");
    chart->setYAxis(5, 2, 5, 1, true, "", 0, 100);
    zel::LvChartSeries* f = chart->addSeries(0x2060C0, LV_CHART_AXIS_PRIMARY_Y);
    zel::LvChartSeries* level = chart->addSeries(0xC04020, LV_CHART_AXIS_PRIMARY_Y);
    chart->setSeriesMinMax(f, 0, 100);
    chart->setSeriesMinMax(level, 0, 10);
    for (float v : {12.5f, 30.0f, 45.5f, 60.0f, 52.0f, 40.0f}) chart->setNextValue(f, v);
    for (float v : {2.0f, 3.5f, 5.0f, 7.5f, 8.0f, 6.5f}) chart->setNextValue(level, v);
    if (flow) *flow = f;
    return chart;
}

void showChart() {
    zel::LvChartSeries* flow = nullptr;
    zel::ZELChart* chart = makeFlowChart("demo_chart", 400, 140, 380, 240, &flow);
    chart->setCursorStyle(0x808080, 2, 6, "");
    chart->enableCusror(true);
    auto* table = new zel::ZELTable(zel::getRuntime(), nullptr, "demo_cursor_table");
    table->setMainArg(400, 390, 300, 80, "time,,100;flow,,100;level,,100", 1, true, 15);
    chart->setCursorTable(table);

    // The finger touches the plot at point 3.
    lv_obj_update_layout(chart->getObj());
    // The point's position is relative to the chart, so the chart's left edge is added to x. For y
    // the middle of the chart will do, as the finger need not hit the line itself.
    lv_point_t p{0, 0};
    lv_chart_get_point_pos_by_id(chart->getObj(), flow, 3, &p);
    lv_area_t a;
    lv_obj_get_coords(chart->getObj(), &a);
    {
        ChartFinger finger({static_cast<lv_coord_t>(a.x1 + p.x), static_cast<lv_coord_t>((a.y1 + a.y2) / 2)});
        // Bounded in case the pointer is not read: 400 rounds of 5 ms sleep end after about 2 s.
        for (int i = 0; i < 400 && !finger.done(); ++i) {
            lv_timer_handler();
            usleep(5000);
        }
    }
    std::string row;
    for (uint16_t c = 0; c < 3; ++c) {
        row += c ? ", " : "";
        row += table->getHeaderText(c) + " = " + table->bodyGrid()->getCellValue(0, c);
    }
    std::printf("tour: chart pressed at point %d; the cursor table shows %s\n", chart->getLastPressedPoint(),
                row.c_str());
    // The chart was given the table as its cursor table, so it goes first and does not outlive it.
    delete chart;
    delete table;
}

}  // namespace demo
