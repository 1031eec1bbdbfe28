// test-labels: threads
// The chart: geometry inside its container, series by index, real-value
// scaling and its guards, axis labels handed to the tick-label hook, the
// fade area's masks, the cursor row copied into the cursor table by a real
// press (plain chart and both trend kinds), the minimal table widget, drag
// and deletion.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "type/TTableView.h"
#include "widgets/LVTable.h"
#include "widgets/RealTrendRecord.h"
#include "widgets/ZELChart.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELRealTrend.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::LvChartSeries;
using zel::ZELChart;
using zel::ZELTable;

namespace {

// The real-time trend itself, its record open to the tests.
class RealTimeTrend : public zel::ZELRealTrend {
public:
    // The record already exists once the base constructor has run, so the reference can be bound
    // here. A test that writes to record changes the trend's own state, with no setter in between.
    RealTimeTrend() : ZELRealTrend(kitRuntime(), nullptr, "trend"), record(*trendRecord()) {}
    zel::RealTrendRecord& record;
};

// The history trend, its records and window open to the tests.
class HistoryTrend : public zel::ZELHistoryTrend {
public:
    // startMs and endMs refer to fields inside the history record. Assigning to them moves the
    // window that the trend itself reads; they are not copies.
    HistoryTrend()
        : ZELHistoryTrend(kitRuntime(), nullptr, "trend"),
          record(*trendRecord()),
          startMs(historyRecord()->startMs),
          endMs(historyRecord()->endMs) {}
    zel::RealTrendRecord& record;
    int64_t& startMs;
    int64_t& endMs;
};

// A chart of `points` points at (20, 20), 400 x 300, margins 30.
void place(ZELChart& c, int points, int type = LV_CHART_TYPE_LINE) {
    // The 3 and 5 are the horizontal and vertical division counts. The position (20, 20) matters
    // to the drag test, which measures how far the box has travelled from 20.
    c.setMainArg(20, 20, 400, 300, type, points, 3, 5, 0, "", 0x000000, 0);
    // LVGL works out coordinates lazily. Without this pass, the point positions and press
    // coordinates read right after placing could still be the old ones.
    lv_obj_update_layout(lv_scr_act());
}

// Row 0: the header grid; row r + 1: body row r.
std::string cell(ZELTable& t, uint16_t row, uint16_t col) {
    return row == 0 ? t.headerGrid()->getCellValue(0, col) : t.bodyGrid()->getCellValue(row - 1, col);
}

// The width comes from the record's columns, not from the grid. Columns that a cell write has
// added to the body grid are therefore not part of the result.
std::vector<std::string> headerRow(ZELTable& t) {
    std::vector<std::string> r;
    for (uint16_t c = 0; c < t.record()->columns.size(); ++c) r.push_back(cell(t, 0, c));
    return r;
}
// Reads body row 0, which is row 1 in the numbering of cell(). This is the row that a press on the
// chart fills.
std::vector<std::string> bodyRow(ZELTable& t) {
    std::vector<std::string> r;
    for (uint16_t c = 0; c < t.record()->columns.size(); ++c) r.push_back(cell(t, 1, c));
    return r;
}

// Columns c0, c1 ... of 60 px with empty headers, one body row.
void tableColumns(ZELTable& t, uint16_t columns, int x = 450, int y = 20) {
    std::string text;
    // Two columns give "c0,,60;c1,,60": semicolons part the columns, commas the fields, and the
    // empty middle field is the header. The table is made 60 px wide per column to match.
    for (uint16_t c = 0; c < columns; ++c) text += (c ? ";c" : "c") + std::to_string(c) + ",,60";
    t.setMainArg(x, y, 60 * columns, 100, text, 1, true, 15);
}

// What the tick-label hook makes of the layer's text `number` for a tick of
// `axis` with value `value`, in a buffer of `size` bytes.
std::string tickLabel(ZELChart& c, uint32_t axis, int32_t value, const char* number = "7", size_t size = 16) {
    // The buffer has exactly the size given in the descriptor, so a label that ignores text_length
    // runs off the heap block. It starts zeroed and strncpy copies at most size - 1 characters, so
    // the last byte stays a terminator; with size 1 the text is empty.
    std::vector<char> buf(size, '\0');
    std::strncpy(buf.data(), number, size - 1);
    lv_obj_draw_part_dsc_t d;
    // Fields not set below stay null or zero, so the hook does not see leftover stack contents.
    std::memset(&d, 0, sizeof d);
    d.class_p = &lv_chart_class;
    d.type = LV_CHART_DRAW_PART_TICK_LABEL;
    d.id = axis;
    d.value = value;
    d.text = buf.data();
    d.text_length = static_cast<uint32_t>(size);
    // The event is delivered before lv_event_send returns, and the hook edits d.text in place. The
    // buffer then holds either the replacement or the untouched number.
    lv_event_send(c.getObj(), LV_EVENT_DRAW_PART_BEGIN, &d);
    return buf.data();
}

// Shared fixture of the chart tests: it keeps a default font alive around each test and offers a
// press on a chosen point and a ready-made cursor table.
class ChartWidget : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The font is made after the base set-up and released before the base tear-down, so it
        // lives strictly inside the base fixture's lifetime. Keep both orders when adding to
        // either method.
        font_ = std::make_unique<BuiltinDefaultFont>();
    }
    void TearDown() override {
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<BuiltinDefaultFont> font_;

    // Presses display slot `id` of `s` with the fake pointer and releases.
    void pressPoint(ZELChart& c, LvChartSeries* s, uint16_t id) {
        lv_point_t p{0, 0};
        // The position comes back relative to the chart object, which is why the chart's left edge
        // is added before clicking.
        lv_chart_get_point_pos_by_id(c.getObj(), s, id, &p);
        lv_area_t a;
        lv_obj_get_coords(c.getObj(), &a);
        // Only the x matters: on a line chart LVGL picks the pressed point by its horizontal
        // distance. The y is the chart's middle, so a point with no value can be pressed as well.
        pointer().click(a.x1 + p.x, (a.y1 + a.y2) / 2);
    }

    // A cursor table of `columns` columns, hidden by the chart.
    std::unique_ptr<ZELTable> cursorTable(ZELChart& c, uint16_t columns) {
        // The caller owns the table; the chart is handed only the raw pointer. In the tests the
        // table is declared after the chart and is therefore destroyed first, so the chart has to
        // forget it.
        auto t = std::make_unique<ZELTable>(kitRuntime(), nullptr, "cursor");
        tableColumns(*t, columns);
        c.setCursorTable(t.get());
        return t;
    }
};

}  // namespace

// ------------------------------------------------------------------ geometry, series, scaling

TEST_F(ChartWidget, DivisionLinesAndMargins) {
    ZELChart c(kitRuntime(), nullptr, "c");
    struct DivCase {
        int h, v;
        int wantH, wantV;
    };
    // The getters report the count given to setMainArg plus 2: 3 and 5 read back as 5 and 7, and 0
    // as 2. With -1 the sum would be 1, and that reads back as 0.
    for (const DivCase& k : std::vector<DivCase>{{0, 0, 2, 2}, {-1, -1, 0, 0}, {3, 5, 5, 7}, {-1, 2, 0, 4}}) {
        c.setMainArg(0, 0, 200, 100, LV_CHART_TYPE_LINE, 10, k.h, k.v, 0, "", 0, 0);
        EXPECT_EQ(c.getDivLineCountH(), k.wantH) << k.h;
        EXPECT_EQ(c.getDivLineCountV(), k.wantV) << k.v;
    }
    // Here the count is taken without the addition of 2. A count of 1 gives 0, the same result as
    // -1 through setMainArg.
    c.setDivLineCount(1, 1);
    EXPECT_EQ(c.getDivLineCountH(), 0);
    EXPECT_EQ(c.getDivLineCountV(), 0);

    c.setMainArg(10, 15, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 5, 0, "", 0, 0);
    // The last four arguments are the left, right, top and bottom margins. The chart gets what
    // they leave of the box: 400 - 40 - 10 = 350 wide and 300 - 20 - 30 = 250 high, at (40, 20).
    c.setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0, 0, 0, 40, 10, 20, 30);
    lv_obj_update_layout(lv_scr_act());
    lv_obj_t* box = lv_obj_get_parent(c.getObj());
    EXPECT_EQ(lv_obj_get_x(box), 10);
    EXPECT_EQ(lv_obj_get_y(box), 15);
    EXPECT_EQ(c.getWidth(), 350);
    EXPECT_EQ(c.getHeight(), 250);
    EXPECT_EQ(c.getX(), 40);
    EXPECT_EQ(c.getY(), 20);
    // Sizes go to the box and the margins stay as they are, so the chart becomes 500 - 50 = 450 by
    // 400 - 50 = 350.
    c.setSize(500, 400);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_width(box), 500);
    EXPECT_EQ(c.getWidth(), 450);
    EXPECT_EQ(c.getHeight(), 350);
    EXPECT_EQ(c.getX(), 40);
    EXPECT_EQ(c.getY(), 20);
    // The single-dimension setters follow the same rule as setSize: 300 - 50 = 250 and 200 - 50 =
    // 150.
    c.setWidth(300);
    c.setHeight(200);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_width(box), 300);
    EXPECT_EQ(lv_obj_get_height(box), 200);
    EXPECT_EQ(c.getWidth(), 250);
    EXPECT_EQ(c.getHeight(), 150);

    // The base's setPos moves the chart inside the box, the chart's the box.
    static_cast<zel::ZELWidget&>(c).setPos(5, 6);
    c.setPos(70, 80);
    lv_obj_update_layout(lv_scr_act());
    EXPECT_EQ(lv_obj_get_x(box), 70);
    EXPECT_EQ(lv_obj_get_y(box), 80);
    // The 5 from the base's setPos has replaced the left margin of 40, and moving the box
    // afterwards does not touch it.
    EXPECT_EQ(c.getX(), 5);

    // The flag has to reach both objects. With only the chart hidden, the box would remain visible
    // as an empty frame.
    c.setHidden(true);
    EXPECT_TRUE(lv_obj_has_flag(box, LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(c.getObj(), LV_OBJ_FLAG_HIDDEN));
    c.setHidden(false);
    EXPECT_FALSE(lv_obj_has_flag(box, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(c.getObj(), LV_OBJ_FLAG_HIDDEN));
}

TEST_F(ChartWidget, SeriesInCreationOrderAndTickRecords) {
    ZELChart c(kitRuntime(), nullptr, "c");
    LvChartSeries* a = c.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    LvChartSeries* b = c.addSeries(0x00FF00, LV_CHART_AXIS_SECONDARY_Y);
    EXPECT_EQ(c.getSeriesCount(), 2);
    EXPECT_EQ(c.getSeries(0), a);
    EXPECT_EQ(c.getSeries(1), b);
    EXPECT_EQ(c.getSeries(2), nullptr);
    EXPECT_EQ(c.getSeries(-1), nullptr);
    EXPECT_EQ(a->color.full, 0xFFFF0000u) << "colours handed to the layer are opaque";
    c.fixFirstSeriesLine(b);
    EXPECT_TRUE(b->fix_first_line);
    EXPECT_FALSE(a->fix_first_line);
    // Indices are positions in the list, so b moves from 1 to 0. The pointer a must not be used
    // after this call.
    c.removeSeries(a);
    EXPECT_EQ(c.getSeries(0), b);

    c.setXAxis(10, 5, 6, 2, true, "");
    c.setY2Axis(8, 4, 3, 1, false, "", 0, 50);
    // The first argument selects the axis record, here 1 for X and 2 for the secondary Y.
    // Parameters 0 to 3 return the first four arguments of the setter, 4 the label flag as 1 or 0,
    // and 5 the draw size. An unknown parameter (6) or axis (4, -1) gives 0.
    EXPECT_EQ(c.getTickParam(1, 0), 10);
    EXPECT_EQ(c.getTickParam(1, 1), 5);
    EXPECT_EQ(c.getTickParam(1, 2), 6);
    EXPECT_EQ(c.getTickParam(1, 3), 2);
    EXPECT_EQ(c.getTickParam(1, 4), 1);
    EXPECT_EQ(c.getTickParam(1, 5), 30) << "the bottom margin is the X labels' draw size";
    EXPECT_EQ(c.getTickParam(2, 2), 3);
    EXPECT_EQ(c.getTickParam(2, 4), 0);
    EXPECT_EQ(c.getTickParam(1, 6), 0);
    EXPECT_EQ(c.getTickParam(4, 0), 0);
    EXPECT_EQ(c.getTickParam(-1, 0), 0);

    // LVGL keeps the zoom in steps of 1/256, where 1.5 is exactly 384, so this value survives the
    // round trip without rounding.
    c.setZoomX(1.5f);
    EXPECT_FLOAT_EQ(c.getZoomX(), 1.5f);
}

TEST_F(ChartWidget, RealValuesScaleIntoTheAxis) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 5);
    // The real range 0 to 100 is spread over the display range 0 to 1000, a factor of 10: 25.5 is
    // stored as 255, and calRealValue turns 255 back into 25.5.
    c.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 1000);
    LvChartSeries* s = c.addSeries(0x0000FF, LV_CHART_AXIS_PRIMARY_Y);
    c.setSeriesMinMax(s, 0, 100);
    c.setNextValue(s, 25.5f);
    EXPECT_EQ(c.getYArray(s)[0], 255);
    EXPECT_FLOAT_EQ(c.calRealValue(s, 255), 25.5f);

    // The secondary axis has its own range.
    c.setRange(LV_CHART_AXIS_SECONDARY_Y, 100, 200);
    LvChartSeries* s2 = c.addSeries(0x00FFFF, LV_CHART_AXIS_SECONDARY_Y);
    c.setSeriesMinMax(s2, 0, 10);
    // 5 is halfway through 0 to 10, so the result is halfway through the secondary range: 100 +
    // 0.5 x 100 = 150. With the primary range it would have been 500.
    EXPECT_FLOAT_EQ(c.calShowValue(s2, 5), 150);

    // A missing range is entered as 0.0; setAllSeriesMinMax reaches the
    // series that have an entry.
    LvChartSeries* s3 = c.addSeries(0, LV_CHART_AXIS_PRIMARY_Y);
    // This read is not free of effects: it enters a maximum of 0.0 for s3, which
    // setAllSeriesMinMax then changes to 1. The minimum is not read until after that call, so it
    // has no entry to change and still gives 0.0. Swapping the reads would change the expected
    // values.
    EXPECT_FLOAT_EQ(c.getSeriesMax(s3), 0.0f);
    c.setAllSeriesMinMax(-1, 1);
    EXPECT_FLOAT_EQ(c.getSeriesMin(s), -1);
    EXPECT_FLOAT_EQ(c.getSeriesMax(s3), 1);
    EXPECT_FLOAT_EQ(c.getSeriesMin(s3), 0.0f) << "s3 had a maximum entry only";

    c.setSeriesMinMax(s, 0, 100);
    c.setAllValue(s, 50);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.getYArray(s)[i], 500);
    // setAllValue passes the gap value on as "no point" instead of scaling it. setNextValue
    // differs: it scales and clamps the same value, as ScalingGuards checks.
    c.setAllValue(s, zel::kChartGapValue);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.getYArray(s)[i], LV_CHART_POINT_NONE) << i;

    // Null series: nothing.
    c.setAllValue(nullptr, 1)->setNextValue(nullptr, 1)->setNextValue2(nullptr, 1, 1)->hideSeries(nullptr, true);
}

TEST_F(ChartWidget, ARemovedSeriesTakesItsRealRangeWithIt) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 10);  // arrays of a size the series record does not share
    LvChartSeries* kept = c.addSeries(0x0000FF, LV_CHART_AXIS_PRIMARY_Y);
    LvChartSeries* gone = c.addSeries(0x00FF00, LV_CHART_AXIS_PRIMARY_Y);
    c.setSeriesMinMax(kept, 0, 10);
    c.setSeriesMinMax(gone, -1000, 1000);
    c.removeSeries(gone);
    // The layer frees the record, and a later series may get its address:
    // every new series starts without a range.
    bool reused = false;
    // Many additions make it likely that the allocator hands out the freed address at least once.
    // The check holds either way, so the test does not depend on that happening.
    for (int i = 0; i < 32; ++i) {
        LvChartSeries* next = c.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        reused = reused || next == gone;
        // A range still filed under the removed series' address would show up here as -1000 and
        // 1000.
        EXPECT_FLOAT_EQ(c.getSeriesMin(next), 0.0f) << i;
        EXPECT_FLOAT_EQ(c.getSeriesMax(next), 0.0f) << i;
    }
    (void)reused;  // whether it happened depends on the allocator
    // Removing one series must clear only its own entry; the neighbour keeps 0 to 10.
    EXPECT_FLOAT_EQ(c.getSeriesMin(kept), 0.0f);
    EXPECT_FLOAT_EQ(c.getSeriesMax(kept), 10.0f);
}

TEST_F(ChartWidget, AddedSeriesAreRightAlignedOrCut) {
    struct Case {
        std::vector<float> values;
        std::vector<int> want;  // display = real x 100
    };
    // Three values on five points fill the right end and leave two leading zeros. Of seven values
    // the first five stay and 6 and 7 are dropped. An empty list gives a series of zeros, not of
    // missing points.
    const std::vector<Case> cases = {
        {{1, 2, 3}, {0, 0, 100, 200, 300}},
        {{1, 2, 3, 4, 5, 6, 7}, {100, 200, 300, 400, 500}},
        {{}, {0, 0, 0, 0, 0}},
    };
    for (const Case& k : cases) {
        ZELChart c(kitRuntime(), nullptr, "c");
        place(c, 5);
        c.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 1000);
        // setAddSeries takes a pointer to a non-const vector, so each case works on a copy.
        std::vector<float> values = k.values;
        LvChartSeries* s = c.setAddSeries(LV_CHART_AXIS_PRIMARY_Y, 0x112233, &values, 0, 10);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->color.full, 0xFF112233u);
        EXPECT_FLOAT_EQ(c.getSeriesMax(s), 10);
        std::vector<int> got;
        // The array is a ring that begins at the series' start point. Reading from there with the
        // index modulo 5 gives the values in the order they appear from left to right.
        for (int i = 0; i < 5; ++i) got.push_back(c.getYArray(s)[(c.getXStartPoint(s) + i) % 5]);
        EXPECT_EQ(got, k.want) << k.values.size() << " values";
    }
}

// The position counter belongs to the chart, not to the series, and moves on with each call, even
// one for a null series. With 4 points the start is 3 - position, and the position wraps from 3 to
// 0.
TEST_F(ChartWidget, BackwardFillingSharesOnePosition) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 4);
    c.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 100);
    LvChartSeries* s = c.addSeries(0, LV_CHART_AXIS_PRIMARY_Y);
    c.setSeriesMinMax(s, 0, 100);
    c.setPrevValue(s, 10);  // position 1: start 2
    c.setPrevValue(s, 20);  // position 2: start 1
    c.setPrevValue(nullptr, 99);  // position 3 taken, nothing written
    c.setPrevValue(s, 30);  // position 0: start 3
    EXPECT_EQ(c.getYArray(s)[2], 10);
    EXPECT_EQ(c.getYArray(s)[1], 20);
    EXPECT_EQ(c.getYArray(s)[3], 30);
    EXPECT_EQ(c.getYArray(s)[0], LV_CHART_POINT_NONE);
    // The write at index 3 advances the start to (3 + 1) % 4 = 0, so the start read after a call
    // is one past the slot that was written.
    EXPECT_EQ(c.getXStartPoint(s), 0) << "written at start 3, then advanced";

    // setPrevValue2 writes on scatter charts only; the position still moves.
    c.setType(LV_CHART_TYPE_SCATTER);
    c.setPrevValue2(s, 7, 50);  // position 1: start 2
    // The X array has to be read while the chart is still a scatter chart, because LVGL frees the
    // X values when the type changes back.
    EXPECT_EQ(c.getXArray(s)[2], 7);
    EXPECT_EQ(c.getYArray(s)[2], 50);
    c.setType(LV_CHART_TYPE_LINE);
    c.setPrevValue2(s, 8, 60);  // position 2: start 1, no write
    // Nothing is written this time, so the start is not advanced and stays at the 1 that was set.
    // Index 1 still holds the 20 from before.
    EXPECT_EQ(c.getXStartPoint(s), 1);
    EXPECT_EQ(c.getYArray(s)[1], 20);

    // No points: no position, no division by zero.
    c.setPointCount(0);
    c.setPrevValue(s, 1);
    c.setPrevValue2(s, 1, 1);
}

// Empty ranges and values beyond the int range give defined results; the
// display value never becomes the no-point value by accident.
TEST_F(ChartWidget, ScalingGuards) {
    ZELChart c(kitRuntime(), nullptr, "c");
    // With a single point the ring has only index 0. Each setNextValue overwrites it, and the
    // checks need not follow the start point.
    place(c, 1);  // every value lands in slot 0
    c.setRange(LV_CHART_AXIS_PRIMARY_Y, 10, 1000);
    LvChartSeries* s = c.addSeries(0, LV_CHART_AXIS_PRIMARY_Y);

    // No real range set: the axis minimum.
    EXPECT_FLOAT_EQ(c.calShowValue(s, 5), 10);
    c.setNextValue(s, 5);
    EXPECT_EQ(c.getYArray(s)[0], 10);

    struct Case {
        float real;
        int want;
    };
    c.setSeriesMinMax(s, 0, 1);
    // The scale is 10 + real x 990. 0.5 gives 505, while 3e6 gives about 2.97e9, beyond int. Too
    // large a result stops one below LV_CHART_POINT_NONE, since the no-point value itself would
    // make the point vanish; too small a result stops at INT_MIN.
    for (const Case& k : std::vector<Case>{{1e30f, LV_CHART_POINT_NONE - 1},
                                          {-1e30f, INT_MIN},
                                          {3e6f, LV_CHART_POINT_NONE - 1},
                                          {zel::kChartGapValue, LV_CHART_POINT_NONE - 1},
                                          {0.5f, 505}}) {
        c.setNextValue(s, k.real);
        EXPECT_EQ(c.getYArray(s)[0], k.want) << k.real;
        // Called for the conversion of the same extreme numbers; its result is not checked. The
        // next pass writes index 0 again before reading it.
        c.setNextValue2(s, k.real, 0.5f);
    }

    // An empty display range gives the real minimum back.
    c.setRange(LV_CHART_AXIS_PRIMARY_Y, 50, 50);
    c.setSeriesMinMax(s, 3, 9);
    EXPECT_FLOAT_EQ(c.calRealValue(s, 50), 3);
    // 6 is halfway through 3 to 9, but half of a display width of zero adds nothing to 50.
    EXPECT_FLOAT_EQ(c.calShowValue(s, 6), 50);
}

TEST_F(ChartWidget, TrendRangeIsScaledByItsDecimals) {
    RealTimeTrend t;
    // The value decimals sit in the upper four bits: 0x20 means 2 and therefore a factor of 100,
    // 0x10 means 1.
    t.record.decimals = 0x20;  // two value decimals
    t.setYAxis(5, 2, 5, 1, true, "", 0, 12.7f);
    lv_coord_t lo = -1, hi = -1;
    lv_chart_get_range(t.getObj(), LV_CHART_AXIS_PRIMARY_Y, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 1200) << "12.7 is cut to 12 first";
    // The record keeps the range cut to whole numbers but unscaled, 0 to 12; the factor of 100 is
    // applied only to what the chart axis gets.
    EXPECT_EQ(t.record.y1Min, 0);
    EXPECT_EQ(t.record.y1Max, 12);

    ZELChart plain(kitRuntime(), nullptr, "p");
    plain.setYAxis(5, 2, 5, 1, true, "", -3.9f, 12.7f);
    lv_chart_get_range(plain.getObj(), LV_CHART_AXIS_PRIMARY_Y, &lo, &hi);
    // The cut goes toward zero: -3.9 becomes -3, not -4.
    EXPECT_EQ(lo, -3);
    EXPECT_EQ(hi, 12);

    // A trend kind without a record: the plain range.
    struct Unlinked : ZELChart {
        // The kind says real-time trend but the link is null. The scaling must therefore test the
        // record as well as the kind; 1 to 9 goes to the axis unchanged.
        Unlinked() : ZELChart(kitRuntime(), nullptr, "u") { setTrendLink(zel::TrendKind::RealTime, nullptr); }
    } u;
    u.setYAxis(5, 2, 5, 1, true, "", 1, 9);
    lv_chart_get_range(u.getObj(), LV_CHART_AXIS_PRIMARY_Y, &lo, &hi);
    EXPECT_EQ(hi, 9);
}

// ------------------------------------------------------------------ tick labels

TEST_F(ChartWidget, TextLabelsReplaceTickNumbers) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 10);
    // The text is split at line breaks, and on the X axes the tick's value is the index into the
    // list. Value 3 lies past the three labels.
    c.setXAxis(5, 2, 4, 1, true, "Mon\nTue\nWed");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 0), "Mon");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 2), "Wed");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 3, "3"), "3") << "tick 3 keeps its number";

    struct Split {
        const char* text;
        std::vector<std::string> labels;
    };
    for (const Split& k : std::vector<Split>{{"a\n", {"a"}}, {"a\n\nb", {"a", "", "b"}}, {"one", {"one"}},
                                             {"\n", {""}}}) {
        // A trailing line break ends the last label and does not open another, so "a\n" is one
        // label and "\n" is one empty label. An empty label in the middle counts and blanks its
        // tick.
        c.setX2Axis(5, 2, 4, 1, true, k.text);
        std::vector<std::string> got;
        // The "#" plays the layer's own number. Ticks past the end of the list must still show it.
        for (int i = 0; i < 4; ++i) got.push_back(tickLabel(c, LV_CHART_AXIS_SECONDARY_X, i, "#"));
        std::vector<std::string> want = k.labels;
        while (want.size() < 4) want.push_back("#");
        EXPECT_EQ(got, want) << k.text;
    }

    // Y labels are handed out in turn: 3 labels over 5 ticks shift from one
    // drawing to the next; setYAxis starts them again.
    c.setYAxis(5, 2, 5, 1, true, "lo\nmid\nhi", 0, 100);
    std::vector<std::string> pass1, pass2;
    // The tick's value plays no part on the Y axes; a running index does. Five ticks over three
    // labels stop after "mid", so the second pass opens with "hi".
    for (int i = 0; i < 5; ++i) pass1.push_back(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, i));
    for (int i = 0; i < 5; ++i) pass2.push_back(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, i));
    EXPECT_EQ(pass1, (std::vector<std::string>{"lo", "mid", "hi", "lo", "mid"}));
    EXPECT_EQ(pass2, (std::vector<std::string>{"hi", "lo", "mid", "hi", "lo"}));
    c.setYAxis(5, 2, 5, 1, true, "lo\nmid\nhi", 0, 100);
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, 0), "lo");
    // The secondary Y axis runs through its own list in the same way: three requests for the same
    // value 0 give "A", "B" and "A" again.
    c.setY2Axis(5, 2, 5, 1, true, "A\nB", 0, 100);
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_SECONDARY_Y, 0), "A");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_SECONDARY_Y, 0), "B");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_SECONDARY_Y, 0), "A");

    // Empty lists keep the layer's numbers.
    c.setYAxis(5, 2, 5, 1, true, "", 0, 100);
    c.setXAxis(5, 2, 4, 1, true, "");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, 0, "25"), "25");
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 0, "0"), "0");

    // Another part of the chart, or another class, is left alone.
    c.setXAxis(5, 2, 4, 1, true, "Mon");
    char buf[8] = "n";
    lv_obj_draw_part_dsc_t d;
    std::memset(&d, 0, sizeof d);
    d.class_p = &lv_chart_class;
    // The axis id and the text buffer are those of a valid tick label. Only the type differs, so
    // the hook must check it before it touches the text.
    d.type = LV_CHART_DRAW_PART_DIV_LINE_HOR;
    d.id = LV_CHART_AXIS_PRIMARY_X;
    d.text = buf;
    d.text_length = sizeof buf;
    lv_event_send(c.getObj(), LV_EVENT_DRAW_PART_BEGIN, &d);
    EXPECT_STREQ(buf, "n");
}

// On a scatter chart only the primary X axis ignores its label list. The secondary X axis still
// looks labels up by tick value, and the Y axis still hands them out in turn.
TEST_F(ChartWidget, ScatterLabels) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 10, LV_CHART_TYPE_SCATTER);
    c.setXAxis(5, 2, 4, 1, true, "x0\nx1");
    c.setX2Axis(5, 2, 4, 1, true, "t0\nt1");
    c.setYAxis(5, 2, 5, 1, true, "a\nb", 0, 100);
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 0, "0"), "0") << "the scatter X axis keeps its numbers";
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_SECONDARY_X, 1), "t1");
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) got.push_back(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, i));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "a", "b", "a"}));
}

TEST_F(ChartWidget, LongLabelIsCutToTheBuffer) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 10);
    const std::string forty(40, 'x');
    c.setXAxis(5, 2, 4, 1, true, forty + "\n" + forty);
    c.setYAxis(5, 2, 5, 1, true, forty, 0, 100);
    // Exactly the descriptor's 16 bytes (ASan watches the heap buffer).
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 1, "1", 16), std::string(15, 'x'));
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_Y, 0, "1", 16), std::string(15, 'x'));
    // One byte has room for the terminator only. The result is an empty string, not an
    // unterminated character.
    EXPECT_EQ(tickLabel(c, LV_CHART_AXIS_PRIMARY_X, 0, "1", 1), "");
}

// LVGL's mask list is global to all drawing. A mask left behind by the hook would go on cutting
// whatever is drawn next, so the hook has to remove exactly the masks it added.
TEST_F(ChartWidget, FadeAreaLeavesTheMaskListAsItFoundIt) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 10);
    c.setFadeArea(true);
    EXPECT_TRUE(c.getFadeArea());
    EXPECT_FALSE(c.isEnableCursor());

    // A mask someone else installed stays.
    lv_draw_mask_line_param_t other;
    lv_draw_mask_line_points_init(&other, 0, 0, 10, 10, LV_DRAW_MASK_LINE_SIDE_TOP);
    const int16_t otherId = lv_draw_mask_add(&other, nullptr);
    ASSERT_NE(otherId, LV_MASK_ID_INV);
    // Counted after the foreign mask went in, so both a mask left over and one removed too many
    // would change the number.
    const uint8_t before = lv_draw_mask_get_cnt();

    lv_point_t p1{60, 100}, p2{90, 80};
    lv_draw_line_dsc_t line;
    lv_draw_line_dsc_init(&line);
    lv_obj_draw_part_dsc_t d;
    std::memset(&d, 0, sizeof d);
    d.class_p = &lv_chart_class;
    d.type = LV_CHART_DRAW_PART_LINE_AND_POINT;
    d.part = LV_PART_ITEMS;
    d.line_dsc = &line;
    d.p1 = &p1;
    d.p2 = &p2;
    // With both end points set this is a line segment, the case in which there is an area below
    // the line to fade.
    lv_event_send(c.getObj(), LV_EVENT_DRAW_PART_BEGIN, &d);
    EXPECT_EQ(lv_draw_mask_get_cnt(), before);
    d.p2 = nullptr;  // a point, not a segment
    lv_event_send(c.getObj(), LV_EVENT_DRAW_PART_BEGIN, &d);
    EXPECT_EQ(lv_draw_mask_get_cnt(), before);
    // LVGL returns the parameter of the mask it removes, which shows that the foreign mask still
    // sits under its own id. The call also takes it out of the global list before the local
    // variable goes away.
    EXPECT_EQ(lv_draw_mask_remove_id(otherId), &other);
}

// ------------------------------------------------------------------ cursor

TEST_F(ChartWidget, CursorRowOfAPlainChart) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 3);
    c.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 100);
    c.setXAxis(5, 2, 3, 1, true, "a\nb\nc");
    LvChartSeries* s1 = c.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    LvChartSeries* s2 = c.addSeries(0x0000FF, LV_CHART_AXIS_PRIMARY_Y);
    for (int i = 0; i < 3; ++i) {
        // setValueById stores the number as it is, and no real range is set here, so the cells
        // later show these plain integers.
        c.setValueById(s1, i, 10 + i);
        c.setValueById(s2, i, 20 + i);
    }
    c.setValueById(s2, 2, LV_CHART_POINT_NONE);
    c.enableCusror(true);
    auto table = cursorTable(c, 3);
    EXPECT_TRUE(lv_obj_has_flag(table->getObj(), LV_OBJ_FLAG_HIDDEN)) << "setCursorTable hides the table";
    EXPECT_EQ(c.getCursorTable(), table.get());
    EXPECT_EQ(c.getLastPressedPoint(), -1);

    pressPoint(c, s1, 1);
    EXPECT_FALSE(lv_obj_has_flag(table->getObj(), LV_OBJ_FLAG_HIDDEN));
    // Column 0 holds the time or X label, and one column per visible series follows. Without a
    // trend record the headers are "serial" plus the series' number in creation order, counted
    // from 1.
    EXPECT_EQ(headerRow(*table), (std::vector<std::string>{"时间", "serial 1", "serial 2"}));
    // Slot 1 picks the second X label, "b", and the values 11 and 21.
    EXPECT_EQ(bodyRow(*table), (std::vector<std::string>{"b", "11", "21"}));
    EXPECT_EQ(c.getLastPressedPoint(), 1);
    ASSERT_NE(c.getCursor(), nullptr) << "made at the first press";
    EXPECT_EQ(c.getCursor()->color.full, 0xFF000000u);
    EXPECT_EQ(c.getCursor()->dir, LV_DIR_TOP | LV_DIR_BOTTOM);
    lv_point_t at{0, 0};
    lv_chart_get_point_pos_by_id(c.getObj(), s1, 1, &at);
    EXPECT_EQ(c.getCursor()->pos.x, at.x);
    // The cursor is placed at the point's x but at y 0. It draws only up and down, so it is a
    // vertical line whatever the value is.
    EXPECT_EQ(c.getCursor()->pos.y, 0);

    // No value at the point: an empty cell.
    pressPoint(c, s1, 2);
    EXPECT_EQ(bodyRow(*table), (std::vector<std::string>{"c", "12", ""}));

    // A hidden series gives no column; the others keep their numbers.
    c.hideSeries(s1, true);
    // A marker in the column that serial 2 filled before. With s1 hidden the row is one column
    // shorter and serial 2 moves to column 1, so the marker is out of reach.
    table->setCellValue(0, 2, "old");
    pressPoint(c, s1, 0);
    EXPECT_EQ(cell(*table, 0, 1), "serial 2");
    EXPECT_EQ(cell(*table, 1, 0), "a");
    EXPECT_EQ(cell(*table, 1, 1), "20");
    EXPECT_EQ(cell(*table, 1, 2), "old") << "only the row's columns are written";

    // The title wins over the default header.
    c.setCursorStyle(0x00FF00, 3, 6, "When");
    pressPoint(c, s1, 1);
    EXPECT_EQ(cell(*table, 0, 0), "When");
}

TEST_F(ChartWidget, NoRowStillShowsTheTable) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 5);
    // Two labels for five points: points 2 to 4 have no X label to put into the row.
    c.setXAxis(5, 2, 3, 1, true, "a\nb");
    LvChartSeries* s = c.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    c.setAllValue(s, 0);
    auto table = cursorTable(c, 2);

    struct Case {
        bool cursorOn;
        uint16_t point;
        int lastPressed;
    };
    // Cursor off; then a point beyond the X labels (the press is still
    // remembered).
    for (const Case& k : std::vector<Case>{{false, 1, -1}, {true, 4, 4}}) {
        c.enableCusror(k.cursorOn);
        // Hidden again before each press, so that a visible table afterwards is the work of that
        // press.
        table->setHidden(true);
        pressPoint(c, s, k.point);
        EXPECT_FALSE(lv_obj_has_flag(table->getObj(), LV_OBJ_FLAG_HIDDEN)) << k.point;
        EXPECT_EQ(headerRow(*table), (std::vector<std::string>{"", ""})) << k.point;
        EXPECT_EQ(c.getLastPressedPoint(), k.lastPressed);
    }
    // A value change without a pressed point builds nothing either.
    lv_event_send(c.getObj(), LV_EVENT_VALUE_CHANGED, nullptr);
    EXPECT_EQ(cell(*table, 1, 0), "");

    // A table deleted before the chart is no cursor table any more.
    table.reset();
    EXPECT_EQ(c.getCursorTable(), nullptr);
    pressPoint(c, s, 1);
}

TEST_F(ChartWidget, CursorStyleKeepsTheColourOfAnExistingCursor) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 5);
    c.setCursorStyle(0x00FF00, 3, 6, "t");
    ASSERT_NE(c.getCursor(), nullptr);
    EXPECT_EQ(c.getCursor()->color.full, 0xFF00FF00u);
    EXPECT_EQ(c.getCursor()->dir, LV_DIR_TOP | LV_DIR_BOTTOM);
    EXPECT_EQ(lv_obj_get_style_line_width(c.getObj(), LV_PART_CURSOR), 3);
    EXPECT_EQ(lv_obj_get_style_width(c.getObj(), LV_PART_CURSOR), 6);
    // Styling again must alter the cursor that is there. Another pointer would mean that a second
    // cursor had been added to the chart.
    zel::LvChartCursor* first = c.getCursor();
    c.setCursorStyle(0x123456, 2, 4, "t");
    EXPECT_EQ(c.getCursor(), first);
    EXPECT_EQ(c.getCursor()->color.full, 0x123456u) << "the colour value as given";
    EXPECT_EQ(lv_obj_get_style_line_width(c.getObj(), LV_PART_CURSOR), 2);
}

TEST_F(ChartWidget, CursorRowOfARealTimeTrend) {
    RealTimeTrend t;
    place(t, 10);
    t.record.decimals = 0x10;
    t.record.names = {"flow", "temp"};
    for (int i = 0; i < 10; ++i) t.record.pointTimes.push_back("12:00:0" + std::to_string(i));
    t.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 1000);
    LvChartSeries* a = t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    LvChartSeries* b = t.addSeries(0x00FF00, LV_CHART_AXIS_PRIMARY_Y);
    t.setSeriesMinMax(a, 0, 100);
    t.setSeriesMinMax(b, 0, 10);
    // The display values differ by a factor of 10 but so do the real ranges. Index 5 holds 50 of
    // 1000 in a range of 100 and 500 of 1000 in a range of 10: that is 5.0 in both columns.
    for (int i = 0; i < 10; ++i) {
        t.setValueById(a, i, i * 10);
        t.setValueById(b, i, i * 100);
    }
    // Slot 2 now shows index (3 + 2) % 10 = 5. The times are not rotated with it: the row takes
    // entry 2 of pointTimes, "12:00:02".
    t.setXStartPoint(a, 3);
    t.enableCusror(true);
    auto table = cursorTable(t, 3);

    pressPoint(t, a, 2);
    EXPECT_EQ(headerRow(*table), (std::vector<std::string>{"时间", "flow", "temp"}));
    // Point 2 shown with the first series started at 3 is index 5.
    EXPECT_EQ(bodyRow(*table), (std::vector<std::string>{"12:00:02", "5.0", "5.0"}));

    // Mode 1 heads the time column with the X-value variable; a title wins.
    zel::data::TInt xv("chart_x_value");
    // The header is the variable's name, not its value.
    t.record.mode = 1;
    t.record.settingVars[zel::TrendSettingVar::XValue] = &xv;
    pressPoint(t, a, 2);
    EXPECT_EQ(cell(*table, 0, 0), "chart_x_value");
    t.setCursorStyle(0, 1, 1, "Zeit");
    pressPoint(t, a, 2);
    EXPECT_EQ(cell(*table, 0, 0), "Zeit");

    // Missing times and names give empty cells.
    t.record.pointTimes.clear();
    // Fewer names than series: the second series still has its column, and the lookup must stop at
    // the end of the list.
    t.record.names = {"flow"};
    pressPoint(t, a, 2);
    EXPECT_EQ(headerRow(*table), (std::vector<std::string>{"Zeit", "flow", ""}));
    EXPECT_EQ(cell(*table, 1, 0), "");
}

TEST_F(ChartWidget, CursorRowOfAHistoryTrend) {
    // The time cell is formatted in local time. The zone is fixed so that the expected texts hold
    // on any machine.
    ScopedTz utc("UTC");
    HistoryTrend t;
    place(t, 10);
    t.startMs = 1700000000000LL;
    // The window spans 90 s. Ten points leave nine gaps of 10 s, so point 1 is start + 10 s =
    // 22:13:30 and point 9 is the end, 22:14:50.
    t.endMs = 1700000090000LL;
    t.record.names = {"level"};
    LvChartSeries* s = t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    t.setSeriesMinMax(s, 0, 100);
    std::vector<int> values(10);
    for (int i = 0; i < 10; ++i) values[i] = i;
    // LVGL does not copy an external array. The vector must outlive its use by the chart and must
    // not be resized meanwhile.
    t.setExtYArray(s, values.data());
    // Slot 9 gives the value at index 9. If the start point were applied as in the real-time
    // trend, it would be (4 + 9) % 10 = 3.
    t.setXStartPoint(s, 4);  // a history trend reads its array in place
    t.enableCusror(true);
    auto table = cursorTable(t, 2);

    pressPoint(t, s, 9);
    EXPECT_EQ(headerRow(*table), (std::vector<std::string>{"时间", "level"}));
    EXPECT_EQ(bodyRow(*table), (std::vector<std::string>{"2023-11-14 22:14:50", "9"}));
    pressPoint(t, s, 1);
    EXPECT_EQ(cell(*table, 1, 0), "2023-11-14 22:13:30");

    // One point: the window's start.
    t.setPointCount(1);
    t.setExtYArray(s, values.data());
    // Clears the time left by the previous press, so the check below cannot pass on old text.
    table->setCellValue(0, 0, "");
    pressPoint(t, s, 0);
    EXPECT_EQ(cell(*table, 1, 0), "2023-11-14 22:13:20");
}

TEST_F(ChartWidget, PressOnAChartWithoutSeries) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 3);
    c.setXAxis(5, 2, 3, 1, true, "a\nb\nc");
    c.enableCusror(true);
    auto table = cursorTable(c, 1);
    // Makes the cursor now, so that its position can be read before the press and compared
    // afterwards.
    c.setCursorStyle(0, 1, 1, "");
    const lv_point_t before = c.getCursor()->pos;
    lv_area_t a;
    lv_obj_get_coords(c.getObj(), &a);
    // pressPoint needs a series to find a position, so the click goes straight to the right edge,
    // which is nearest to the last of the three points. The row then consists of the label "c"
    // alone.
    pointer().click(a.x2 - 2, (a.y1 + a.y2) / 2);
    EXPECT_EQ(cell(*table, 1, 0), "c");
    EXPECT_EQ(c.getCursor()->pos.x, before.x) << "no series: the cursor stays";
    EXPECT_EQ(c.getCursor()->pos.y, before.y);
}

// ------------------------------------------------------------------ the minimal table widget

TEST_F(ChartWidget, TableWidgetCells) {
    ZELTable t(kitRuntime(), nullptr, "t");
    EXPECT_EQ(t.widgetType(), 20);
    tableColumns(t, 2);
    struct Case {
        const char* what;
        std::function<void()> act;
        uint16_t row, col;
        std::string want;
    };
    // The cases run in order on one table. The row to read uses the numbering of cell(), one more
    // than the body row written: setCellValue(2, 1) is read at row 3.
    const std::vector<Case> cases = {
        {"header", [&] { t.setHeaderText(1, "H1", 2); }, 0, 1, "H1"},
        {"body row 0", [&] { t.setCellValue(0, 0, "b00"); }, 1, 0, "b00"},
        {"body row 2", [&] { t.setCellValue(2, 1, "b21"); }, 3, 1, "b21"},
        {"header beyond the columns", [&] { t.setHeaderText(2, "H2", 1); }, 0, 2, ""},
        {"negative header column", [&] { t.setHeaderText(-1, "Hx", 1); }, 0, 0, ""},
        {"body beyond the grid grows it", [&] { t.setCellValue(4, 3, "far"); }, 5, 3, "far"},
    };
    for (const Case& k : cases) {
        k.act();
        EXPECT_EQ(cell(t, k.row, k.col), k.want) << k.what;
    }
    // Writing to body column 3 widened the body grid to 4 columns. The header grid keeps its 2, so
    // the two grids can differ in width.
    EXPECT_EQ(t.bodyGrid()->getColCnt(), 4);
    EXPECT_EQ(t.headerGrid()->getColCnt(), 2);
    EXPECT_EQ(t.getHeaderText(1), "H1");
    // The third argument of setHeaderText is stored as the column's decimals, along with the text.
    EXPECT_EQ(t.record()->columns[1].decimals, 2);
    t.setHeaderText(1, "H1b", -1);
    EXPECT_EQ(t.record()->columns[1].decimals, 2) << "negative decimals keep the stored ones";
    EXPECT_EQ(t.getHeaderText(1), "H1b");
}

TEST_F(ChartWidget, TableWidgetDetachesABoundTableView) {
    ZELTable t(kitRuntime(), nullptr, "t");
    const zel::IVariable* inner = t.getVariable();
    ASSERT_NE(inner, nullptr) << "the inner table is bound from the start";
    zel::data::TTableView view("chart_view", "S_CFG", "K", "V", nullptr, "", false, "");
    t.bindData(&view);
    ASSERT_EQ(t.getVariable(), &view);
    // Detaching does not leave the widget unbound: the inner table it started with takes over
    // again.
    t.setDataSource("", "", true);
    EXPECT_EQ(t.getVariable(), inner);

    ZELChart c(kitRuntime(), nullptr, "c");
    // Bound a second time so that setCursorTable itself has to detach the view. After that t no
    // longer refers to view, which is destroyed before t at the end of the test.
    t.bindData(&view);
    c.setCursorTable(&t);
    EXPECT_EQ(t.getVariable(), inner) << "the cursor table is detached";
}

// ------------------------------------------------------------------ drag and deletion

TEST_F(ChartWidget, DraggingTheBoxMovesTheChartWithIt) {
    ZELChart c(kitRuntime(), nullptr, "c");
    place(c, 5);
    c.enableDrag();
    lv_obj_t* box = lv_obj_get_parent(c.getObj());
    lv_area_t before;
    lv_obj_get_coords(c.getObj(), &before);
    // In the left margin of the box.
    pointer().drag({30, 100}, {90, 140}, 6);
    lv_obj_update_layout(lv_scr_act());
    // Only the direction is checked, since the exact distance depends on how the pointer's steps
    // are taken up. The comparison below is exact because chart and box must move by the same
    // amount.
    EXPECT_GT(lv_obj_get_x(box), 20);
    EXPECT_GT(lv_obj_get_y(box), 20);
    lv_area_t after;
    lv_obj_get_coords(c.getObj(), &after);
    EXPECT_EQ(after.x1 - before.x1, lv_obj_get_x(box) - 20);
    EXPECT_EQ(c.getX(), 30) << "the chart keeps its place in the box";
}

TEST_F(ChartWidget, DeletionTakesTheChartOutOfTheBoxFirst) {
    auto* c = new ZELChart(kitRuntime(), nullptr, "c");
    place(*c, 5);
    c->addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    c->setCursorStyle(0, 1, 1, "t");
    std::vector<float> v{1, 2};
    c->setAddSeries(0, 0, &v, 0, 10);
    lv_obj_t* box = lv_obj_get_parent(c->getObj());
    // Looked up in advance: the box cannot be asked for its parent once the chart is deleted.
    lv_obj_t* screen = lv_obj_get_parent(box);
    const uint32_t onScreen = lv_obj_get_child_cnt(screen);
    // LVGL takes a plain function pointer, so the lambda cannot capture and reports through a
    // static variable.
    static int childrenAtDelete;
    // Set anew on each run, as a static is initialised only once. A -1 left at the end would mean
    // that the delete event did not arrive.
    childrenAtDelete = -1;
    lv_obj_add_event_cb(
        box, [](lv_event_t* e) { childrenAtDelete = static_cast<int>(lv_obj_get_child_cnt(lv_event_get_target(e))); },
        LV_EVENT_DELETE, nullptr);
    delete c;
    EXPECT_EQ(childrenAtDelete, 0) << "the chart object left the box before the box went";
    EXPECT_EQ(lv_obj_get_child_cnt(screen), onScreen - 1) << "box and chart are both gone";

    // With a parent widget: deleting the parent deletes chart and box.
    auto* parent = new TestWidget(nullptr, "parent");
    parent->setSize(500, 400);
    // The pointer is dropped on purpose: the parent widget owns the child and deletes it.
    new ZELChart(kitRuntime(), parent, "child");
    // The parent's object has a single child, the box; the chart object sits inside the box and
    // not next to it.
    EXPECT_EQ(lv_obj_get_child_cnt(parent->getObj()), 1u);
    delete parent;
}
