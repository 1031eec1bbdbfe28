// Chart: defaults, the series list, point values in both update modes,
// external arrays, point counts, tick records and other read-backs, the
// pressed point, point positions and cursors.
#include "LvTestKit.h"

#include <cstring>
#include <vector>

#include "lv_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// Typed as lv_coord_t so that it can fill the expected vectors and be compared with stored points.
// The pressed point is a uint32_t index, which is why those checks cast the macro themselves.
constexpr lv_coord_t kNone = LV_CHART_POINT_NONE;

// Gives each test a chart with default settings on the active screen. The screen owns the chart as
// its parent, so the fixture holds a plain pointer and deletes nothing itself.
class Chart : public LvKitTest {
protected:
    // The base SetUp has to run first, because lv_scr_act() needs a display to return a screen. A
    // failed assertion here makes GoogleTest skip the test body, so tests can use the chart
    // without a null check.
    void SetUp() override {
        LvKitTest::SetUp();
        chart = lv_chart_create(lv_scr_act());
        ASSERT_NE(chart, nullptr);
    }
    // Copies the y values in storage order, starting at slot 0 whatever the start point is, so a
    // wrapped series is not unrolled. It reads the current point count from the chart, and the
    // array must hold at least that many entries.
    std::vector<lv_coord_t> values(lv_chart_series_t* s) {
        lv_coord_t* a = lv_chart_get_y_array(chart, s);
        return std::vector<lv_coord_t>(a, a + lv_chart_get_point_count(chart));
    }
    lv_obj_t* chart = nullptr;
};

TEST_F(Chart, DefaultsAndTheSeriesList) {
    EXPECT_EQ(lv_chart_get_type(chart), LV_CHART_TYPE_LINE);
    EXPECT_EQ(lv_chart_get_point_count(chart), 10);
    uint8_t h = 0, v = 0;
    lv_chart_get_div_line_count(chart, &h, &v);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(lv_chart_get_zoom_x(chart), 256);
    EXPECT_EQ(lv_chart_get_zoom_y(chart), 256);
    for (lv_chart_axis_t axis : {LV_CHART_AXIS_PRIMARY_Y, LV_CHART_AXIS_SECONDARY_Y, LV_CHART_AXIS_PRIMARY_X,
                                 LV_CHART_AXIS_SECONDARY_X}) {
        // Both start at -1, a value the test does not expect, so a getter that wrote nothing would
        // fail here.
        lv_coord_t lo = -1, hi = -1;
        lv_chart_get_range(chart, axis, &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 100);
    }
    EXPECT_EQ(lv_chart_get_series_next(chart, nullptr), nullptr);
    EXPECT_EQ(lv_chart_get_pressed_point(chart), static_cast<uint32_t>(LV_CHART_POINT_NONE));
    EXPECT_FALSE(zel::lv::classAttr(chart->class_p, &lv_obj_class_t::editable));
    EXPECT_FALSE(zel::lv::classAttr(chart->class_p, &lv_obj_class_t::group_def));

    lv_chart_series_t* a = lv_chart_add_series(chart, lv_color_hex(0xFF0000), LV_CHART_AXIS_PRIMARY_Y);
    lv_chart_series_t* b = lv_chart_add_series(chart, lv_color_hex(0x00FF00), LV_CHART_AXIS_SECONDARY_Y);
    // Passing null asks for the head of the list. New series go in at the head, so the walk runs
    // from newest to oldest: b, then a, then null.
    EXPECT_EQ(lv_chart_get_series_next(chart, nullptr), b);
    EXPECT_EQ(lv_chart_get_series_next(chart, b), a);
    EXPECT_EQ(lv_chart_get_series_next(chart, a), nullptr);
    EXPECT_EQ(values(a), std::vector<lv_coord_t>(10, kNone));
    EXPECT_EQ(a->start_point, 0);
    EXPECT_EQ(a->y_axis_sec, 0);
    EXPECT_EQ(b->y_axis_sec, 1);
    EXPECT_EQ(a->x_points, nullptr) << "x values only for scatter charts";
    // Changing the type has to give x arrays to series that already exist. Slot 9 is the last of
    // the ten points, so the check covers the array up to its end.
    lv_chart_set_type(chart, LV_CHART_TYPE_SCATTER);
    ASSERT_NE(a->x_points, nullptr);
    EXPECT_EQ(a->x_points[9], kNone);
    lv_chart_hide_series(chart, a, true);
    EXPECT_EQ(a->hidden, 1);
    lv_chart_remove_series(chart, b);
    EXPECT_EQ(lv_chart_get_series_next(chart, nullptr), a);
}

TEST_F(Chart, ValuesInBothUpdateModes) {
    for (lv_chart_update_mode_t mode : {LV_CHART_UPDATE_MODE_SHIFT, LV_CHART_UPDATE_MODE_CIRCULAR}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Cleaning the screen deletes the chart made by the fixture or by the previous pass, so
        // the member must be reassigned before values() reads it again. The expectations are the
        // same for both modes: the mode does not change where values are stored.
        lv_obj_clean(lv_scr_act());
        chart = lv_chart_create(lv_scr_act());
        lv_chart_set_update_mode(chart, mode);
        lv_chart_set_point_count(chart, 3);
        lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0), LV_CHART_AXIS_PRIMARY_Y);
        // Each write goes to the slot at start_point and then advances it modulo the count. With 3
        // points it runs 0, 1, 2 and back to 0, so the fourth value replaces the 1 in slot 0 and
        // leaves start_point at 1.
        lv_chart_set_next_value(chart, s, 1);
        lv_chart_set_next_value(chart, s, 2);
        EXPECT_EQ(s->start_point, 2);
        lv_chart_set_next_value(chart, s, 3);
        EXPECT_EQ(s->start_point, 0) << "wraps";
        lv_chart_set_next_value(chart, s, 4);
        EXPECT_EQ(values(s), (std::vector<lv_coord_t>{4, 2, 3}));
        lv_chart_set_value_by_id(chart, s, 2, 9);
        lv_chart_set_value_by_id(chart, s, 3, 99);  // out of range: nothing
        EXPECT_EQ(values(s), (std::vector<lv_coord_t>{4, 2, 9}));
        lv_chart_set_x_start_point(chart, s, 7);  // out of range: nothing
        // Still 1 from the fourth write, since the rejected 7 must leave the old start point in
        // place.
        EXPECT_EQ(lv_chart_get_x_start_point(chart, s), 1);
        lv_chart_set_all_value(chart, s, kNone);  // a gap everywhere
        EXPECT_EQ(values(s), std::vector<lv_coord_t>(3, kNone));
        EXPECT_EQ(s->start_point, 0);
    }
}

TEST_F(Chart, ExternalArraysStayTheCallers) {
    // Ten entries to match the default point count, because the chart indexes the caller's array
    // up to that count.
    std::vector<lv_coord_t> ext(10, 5);
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0), LV_CHART_AXIS_PRIMARY_Y);
    lv_chart_set_ext_y_array(chart, s, ext.data());
    EXPECT_EQ(lv_chart_get_y_array(chart, s), ext.data());
    EXPECT_EQ(s->y_ext_buf_assigned, 1);
    // Writing through the chart's pointer and reading the result from ext shows that both name the
    // same memory and no copy was made. The next value then lands in ext[0], because start_point
    // is still 0.
    lv_chart_get_y_array(chart, s)[3] = 42;
    lv_chart_set_next_value(chart, s, 7);
    EXPECT_EQ(ext[3], 42);
    EXPECT_EQ(ext[0], 7);
    lv_chart_remove_series(chart, s);
    ext[9] = 1;  // still the caller's memory (the sanitizer build checks)
    EXPECT_EQ(ext[3], 42);
}

TEST_F(Chart, PointCountKeepsTheFirstValues) {
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0), LV_CHART_AXIS_PRIMARY_Y);
    for (lv_coord_t i = 0; i < 10; ++i) lv_chart_set_value_by_id(chart, s, static_cast<uint16_t>(i), i * 10);
    // Slot 8 is valid while there are 10 points but not once there are 5, so shrinking has to move
    // the start back to 0. Otherwise the next write would land past the end of the shorter array.
    lv_chart_set_x_start_point(chart, s, 8);
    lv_chart_set_point_count(chart, 5);
    EXPECT_EQ(values(s), (std::vector<lv_coord_t>{0, 10, 20, 30, 40}));
    EXPECT_EQ(s->start_point, 0) << "no longer below the count";
    // Growing keeps the five surviving values and marks the 15 new slots as empty. The old values
    // 50 to 90 must not reappear.
    lv_chart_set_point_count(chart, 20);
    std::vector<lv_coord_t> expect{0, 10, 20, 30, 40};
    expect.resize(20, kNone);
    EXPECT_EQ(values(s), expect);
}

TEST_F(Chart, TickRecordsAndReadBacks) {
    // Pairs an axis constant with the position of its record. The two are listed explicitly
    // because the records alternate between the Y and X axes.
    struct Case {
        lv_chart_axis_t axis;
        uint8_t index;
    };
    const Case cases[] = {{LV_CHART_AXIS_PRIMARY_Y, 0},
                          {LV_CHART_AXIS_PRIMARY_X, 1},
                          {LV_CHART_AXIS_SECONDARY_Y, 2},
                          {LV_CHART_AXIS_SECONDARY_X, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.axis));
        // The counts come before the label flag and the draw size in the call, but the record
        // stores the draw size as its third word and packs both counts and the flag into the
        // fourth.
        lv_chart_set_axis_tick(chart, c.axis, 10, 5, 6, 2, true, 30);
        lv_chart_tick_dsc_t* t = lv_chart_get_tick_dsc(chart, c.index);
        ASSERT_NE(t, nullptr);
        uint32_t words[4];
        static_assert(sizeof(lv_chart_tick_dsc_t) == sizeof(words), "four 32-bit words");
        std::memcpy(words, t, sizeof(words));
        EXPECT_EQ(words[0], 10u);
        EXPECT_EQ(words[1], 5u);
        EXPECT_EQ(words[2], 30u);
        // The minor count is in the low 15 bits, the major count in the next 15 and the label flag
        // in bit 30: 2 + 196608 + 1073741824 = 1073938434.
        EXPECT_EQ(words[3], 2u | 6u << 15 | 1u << 30);
        // All axes are given the same numbers, so without this reset a lookup that returned an
        // earlier axis's record would still pass.
        lv_chart_set_axis_tick(chart, c.axis, 0, 0, 0, 0, false, 0);
    }
    // Both counts exceed 15 bits. 0x12345 loses bit 16 and becomes 0x2345, and 0x8001 loses bit 15
    // and becomes 1, without spilling into the neighbouring field or the label flag.
    lv_chart_set_axis_tick(chart, LV_CHART_AXIS_PRIMARY_Y, 1, 1, 0x12345, 0x8001, false, 0);
    EXPECT_EQ(lv_chart_get_tick_dsc(chart, 0)->major_cnt, 0x2345u) << "cut to 15 bits";
    EXPECT_EQ(lv_chart_get_tick_dsc(chart, 0)->minor_cnt, 1u);
    // The four records have indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(lv_chart_get_tick_dsc(chart, 4), nullptr);

    lv_chart_set_div_line_count(chart, 0, 2);
    uint8_t h = 9, v = 9;
    lv_chart_get_div_line_count(chart, &h, &v);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 2);
    // Zoom is fixed point with 256 meaning no zoom, so a factor of 1.5 is stored as 384.
    lv_chart_set_zoom_x(chart, static_cast<uint16_t>(1.5 * 256));
    EXPECT_EQ(lv_chart_get_zoom_x(chart), 384);
    lv_chart_set_range(chart, LV_CHART_AXIS_SECONDARY_Y, -50, 250);
    lv_coord_t lo = 0, hi = 0;
    lv_chart_get_range(chart, LV_CHART_AXIS_SECONDARY_Y, &lo, &hi);
    EXPECT_EQ(lo, -50);
    EXPECT_EQ(hi, 250);
    lv_chart_set_trend_flag(chart, 0xA5);
    EXPECT_EQ(lv_chart_get_trend_flag(chart), 0xA5);

    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0), LV_CHART_AXIS_PRIMARY_Y);
    s->fix_first_line = 1;
    uint8_t flags = 0;
    // A bit field has no address, so the flags are read as the byte right after start_point. The
    // result equals 32 only if the other flags there are clear, which holds for a visible series
    // on the primary axis with no external arrays.
    std::memcpy(&flags, reinterpret_cast<const uint8_t*>(&s->start_point) + sizeof(s->start_point), 1);
    EXPECT_EQ(flags, 1u << 5);
}

TEST_F(Chart, PressedPointFollowsThePointer) {
    lv_obj_set_pos(chart, 0, 0);
    lv_obj_set_size(chart, 470, 200);
    lv_obj_set_style_pad_left(chart, 10, 0);
    lv_obj_set_style_pad_right(chart, 10, 0);
    // A border would also narrow the plot, so it is removed to leave 470 - 10 - 10 = 450 pixels,
    // or nine gaps of 50 between ten points.
    lv_obj_set_style_border_width(chart, 0, 0);
    // Sizes and styles are applied lazily, so the layout is brought up to date before the pointer
    // is tested against it.
    lv_obj_update_layout(chart);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(chart);
    // 450-pixel plot, 10 points: slot 3 at x = 10 + 150.
    pointer().press(160, 100);
    EXPECT_EQ(lv_chart_get_pressed_point(chart), 3u);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    // 160 pixels into the plot is 3.2 gaps, which is nearest to slot 3, so no second event is due.
    // The next move, to 210, is exactly four gaps in.
    pointer().move(170, 100);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u) << "still slot 3";
    pointer().move(210, 100);
    EXPECT_EQ(lv_chart_get_pressed_point(chart), 4u);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
    // Releasing clears the pressed point without sending another value change, so the count stays
    // at 2.
    pointer().release();
    EXPECT_EQ(lv_chart_get_pressed_point(chart), static_cast<uint32_t>(LV_CHART_POINT_NONE));
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 2u);
}

TEST_F(Chart, PointPositionsAndCursors) {
    lv_obj_set_pos(chart, 0, 0);
    // The plot is 450 by 200 pixels. Point i lies at x = 10 + 50 * i, and with the default range 0
    // to 100 a value lies at y = 210 - 2 * value, so 50 gives 110 and 100 gives 10.
    lv_obj_set_size(chart, 470, 220);
    lv_obj_set_style_pad_left(chart, 10, 0);
    lv_obj_set_style_pad_right(chart, 10, 0);
    lv_obj_set_style_pad_top(chart, 10, 0);
    lv_obj_set_style_pad_bottom(chart, 10, 0);
    lv_obj_set_style_border_width(chart, 0, 0);
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(0), LV_CHART_AXIS_PRIMARY_Y);
    lv_chart_set_value_by_id(chart, s, 0, 0);
    lv_chart_set_value_by_id(chart, s, 1, 50);
    lv_chart_set_value_by_id(chart, s, 9, 100);
    lv_point_t p;
    lv_chart_get_point_pos_by_id(chart, s, 0, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 210);
    lv_chart_get_point_pos_by_id(chart, s, 1, &p);
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 110);
    lv_chart_get_point_pos_by_id(chart, s, 9, &p);
    EXPECT_EQ(p.x, 460);
    EXPECT_EQ(p.y, 10);
    lv_chart_get_point_pos_by_id(chart, s, 5, &p);
    EXPECT_EQ(p.y, kNone) << "no value";

    // SHIFT mode shows the oldest value first.
    lv_chart_set_x_start_point(chart, s, 9);
    // The id counts from the start point here: id 0 now reads slot 9, whose value 100 lies at the
    // top of the plot.
    lv_chart_get_point_pos_by_id(chart, s, 0, &p);
    EXPECT_EQ(p.y, 10);

    lv_chart_cursor_t* cur = lv_chart_add_cursor(chart, lv_color_hex(0x0000FF), LV_DIR_LEFT | LV_DIR_BOTTOM);
    lv_point_t at{120, 80};
    lv_chart_set_cursor_pos(chart, cur, &at);
    lv_point_t back = lv_chart_get_cursor_point(chart, cur);
    EXPECT_EQ(back.x, 120);
    EXPECT_EQ(back.y, 80);
    // Resetting the start makes id 1 mean slot 1 again, at (60, 110). Tying the cursor to a point
    // replaces the fixed position set before.
    lv_chart_set_x_start_point(chart, s, 0);
    lv_chart_set_cursor_point(chart, cur, s, 1);
    back = lv_chart_get_cursor_point(chart, cur);
    EXPECT_EQ(back.x, 60);
    EXPECT_EQ(back.y, 110);

    // One point and an empty range: no division by zero.
    lv_chart_set_point_count(chart, 1);
    // With one point there are no gaps to divide the width by, and equal limits leave a range of
    // 0. Both coordinates fall back to the plot's lower left corner.
    lv_chart_set_range(chart, LV_CHART_AXIS_PRIMARY_Y, 40, 40);
    lv_chart_get_point_pos_by_id(chart, s, 0, &p);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 210);
}

}  // namespace
