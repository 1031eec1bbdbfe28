// Chart drawing: series of each type (hidden ones and gaps), division
// lines, cursors, ticks and the tick-label parts handlers rewrite, the
// first-entry flag of a series, and a fade drawn by a handler below each
// segment.
#include "LvTestKit.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

// Colours without an alpha byte, the form that Frame::rgb() is compared with throughout these
// tests.
constexpr uint32_t kWhiteChartDraw = 0xFFFFFF, kRed = 0xFF0000, kBlue = 0x0000FF, kBlackChartDraw = 0x000000;

class ChartDraw : public LvKitTest {
protected:
    ChartDraw() : LvKitTest(320, 240) {}
    void SetUp() override {
        // The base class has to go first, because the screen used on the next line must exist
        // before the chart is created on it.
        LvKitTest::SetUp();
        lv_obj_t* s = lv_scr_act();
        lv_obj_set_style_bg_color(s, lv_color_hex(kWhiteChartDraw), 0);
        chart = lv_chart_create(s);
        lv_obj_set_pos(chart, 60, 20);
        lv_obj_set_size(chart, 200, 150);
    }
    // A flat white plot 200 x 150 at (60, 20): no border, padding or
    // division lines, no point dots.
    void flat() {
        // Removing border, radius and padding makes the plot equal to the chart's rectangle, so
        // the tests can work out positions from x 60 to 259 and y 20 to 169 directly.
        lv_obj_set_style_border_width(chart, 0, 0);
        lv_obj_set_style_radius(chart, 0, 0);
        lv_obj_set_style_pad_top(chart, 0, 0);
        lv_obj_set_style_pad_bottom(chart, 0, 0);
        lv_obj_set_style_pad_left(chart, 0, 0);
        lv_obj_set_style_pad_right(chart, 0, 0);
        lv_obj_set_style_bg_color(chart, lv_color_hex(kWhiteChartDraw), 0);
        // The indicator part is the dot at a point. At size 0 the line alone leaves ink.
        lv_obj_set_style_width(chart, 0, LV_PART_INDICATOR);
        lv_obj_set_style_height(chart, 0, LV_PART_INDICATOR);
        lv_chart_set_div_line_count(chart, 0, 0);
    }
    Frame frame() {
        // Marks the whole screen for redrawing. Without it a second call with nothing changed
        // could skip the chart, and handlers would not run again.
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    lv_obj_t* chart = nullptr;
};

// Which rows of column x hold colour rgb.
std::vector<int> rowsOf(const Frame& f, lv_coord_t x, uint32_t rgb, lv_coord_t y1 = 0, lv_coord_t y2 = 239) {
    // Both row limits are inclusive and the colour must match exactly, so blended edge pixels are
    // left out of the result.
    std::vector<int> r;
    for (lv_coord_t y = y1; y <= y2; ++y)
        if (f.rgb(x, y) == rgb) r.push_back(y);
    return r;
}

TEST_F(ChartDraw, GoldenPerTypeWithAHiddenSeriesAGapAndACursor) {
    struct Row {
        const char* golden;
        lv_chart_type_t type;
    } rows[] = {{"chart_line", LV_CHART_TYPE_LINE}, {"chart_bar", LV_CHART_TYPE_BAR},
                {"chart_scatter", LV_CHART_TYPE_SCATTER}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.golden);
        lv_chart_set_type(chart, r.type);
        lv_chart_set_point_count(chart, 8);
        lv_chart_set_div_line_count(chart, 4, 5);
        lv_chart_series_t* a = lv_chart_add_series(chart, lv_color_hex(0xE53935), LV_CHART_AXIS_PRIMARY_Y);
        lv_chart_series_t* b = lv_chart_add_series(chart, lv_color_hex(0x1E88E5), LV_CHART_AXIS_PRIMARY_Y);
        lv_chart_series_t* hidden = lv_chart_add_series(chart, lv_color_hex(0x000000), LV_CHART_AXIS_PRIMARY_Y);
        // The missing value at index 3 makes the gap. It sits between valid points, so both the
        // way into it and the way out of it are drawn.
        const lv_coord_t va[] = {10, 40, 30, LV_CHART_POINT_NONE, 60, 80, 55, 90};
        const lv_coord_t vb[] = {70, 65, 50, 45, 30, 35, 20, 10};
        for (uint16_t i = 0; i < 8; ++i) {
            // Sets x and y together. The x values matter to the scatter type: series a runs from 0
            // up to 98 while b runs from 100 down to 16, so the two cross.
            lv_chart_set_value_by_id2(chart, a, i, static_cast<lv_coord_t>(i * 14), va[i]);
            lv_chart_set_value_by_id2(chart, b, i, static_cast<lv_coord_t>(100 - i * 12), vb[i]);
            lv_chart_set_value_by_id2(chart, hidden, i, 50, 50);
        }
        lv_chart_hide_series(chart, hidden, true);
        lv_chart_cursor_t* cur = lv_chart_add_cursor(chart, lv_color_hex(0x43A047), LV_DIR_LEFT | LV_DIR_BOTTOM);
        // Ties the cursor to point 5 of series b, so its position follows from that point's value
        // and the chart type and not from fixed pixels.
        lv_chart_set_cursor_point(chart, cur, b, 5);
        expectGolden(frame(), r.golden);
        // Deleting the chart takes its series and cursor with it. A new one for the next type
        // starts without leftovers, and its position and size have to repeat those of SetUp().
        lv_obj_del(chart);
        chart = lv_chart_create(lv_scr_act());
        lv_obj_set_pos(chart, 60, 20);
        lv_obj_set_size(chart, 200, 150);
    }
}

TEST_F(ChartDraw, DivisionLinesSpreadEdgeToEdgeAndFewerThanTwoDrawNone) {
    flat();
    lv_obj_set_style_line_color(chart, lv_color_hex(kBlackChartDraw), 0);
    lv_obj_set_style_line_width(chart, 1, 0);
    struct Row {
        uint8_t hdiv;
        // The lines divide the span from 20 to 169 evenly: four lines are 149 / 3 = 49.67 apart,
        // which gives 20, 69, 119 and 169 after rounding down.
        std::vector<int> rows;  // black rows of a column in the plot
    } rows[] = {{0, {}}, {1, {}}, {2, {20, 169}}, {4, {20, 69, 119, 169}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.hdiv));
        lv_chart_set_div_line_count(chart, r.hdiv, 0);
        EXPECT_EQ(rowsOf(frame(), 100, kBlackChartDraw), r.rows);
    }
}

TEST_F(ChartDraw, LineBrokenAtGapsHiddenSeriesSkipped) {
    flat();
    lv_chart_set_point_count(chart, 5);  // slots 50 px apart from x 60
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(kRed), LV_CHART_AXIS_PRIMARY_Y);
    lv_chart_series_t* h = lv_chart_add_series(chart, lv_color_hex(kBlue), LV_CHART_AXIS_PRIMARY_Y);
    const lv_coord_t v[] = {50, 50, LV_CHART_POINT_NONE, 50, 50};
    for (uint16_t i = 0; i < 5; ++i) {
        lv_chart_set_value_by_id(chart, s, i, v[i]);
        lv_chart_set_value_by_id(chart, h, i, 20);
    }
    lv_chart_hide_series(chart, h, true);
    const Frame f = frame();
    // The value 50 lies halfway up the plot, near y 95, so rows 80 to 110 hold the line with room
    // to spare.
    auto redAt = [&](lv_coord_t x) { return !rowsOf(f, x, kRed, 80, 110).empty(); };
    // The points are at x 60, 110, 160, 210 and about 260, and the one at 160 is missing. The
    // samples are the midpoints of the four segments, so the second and third must stay empty.
    EXPECT_TRUE(redAt(85)) << "between two points";
    EXPECT_FALSE(redAt(135)) << "into the gap";
    EXPECT_FALSE(redAt(185)) << "out of the gap";
    EXPECT_TRUE(redAt(235));
    for (lv_coord_t x = 60; x < 260; x += 10) EXPECT_TRUE(rowsOf(f, x, kBlue).empty()) << "hidden, at " << x;
}

// ------------------------------------------------------------ tick labels

struct Labels {
    std::vector<std::string> x = {"Mon", "Tue", "Wed"};
    std::vector<std::string> y = {"lo", "mid", "hi"};
    // Lives on between redraws. The order of the Y names therefore depends on how many labels were
    // drawn before, which the end of the test below checks.
    size_t yPos = 0;
    std::vector<std::string> drawn;  // what the parts left, in order
    std::vector<std::pair<uint32_t, int32_t>> idValue;
    std::vector<uint32_t> lengths;
};
// Event callbacks are plain functions, so the names to write and the record of what was seen are
// passed through this global. A test has to reset it before use.
Labels g_labels;

// As a project's chart hook names its ticks: X by index, Y in turn.
void nameTicks(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    // The same event arrives for other parts of the chart as well. Labels with text are the ones
    // to handle.
    if (!lv_obj_draw_part_check_type(d, &lv_chart_class, LV_CHART_DRAW_PART_TICK_LABEL) || d->text == nullptr) return;
    // At the end event the buffer holds what was left for drawing, after the rewriting done at the
    // begin event.
    if (lv_event_get_code(e) == LV_EVENT_DRAW_PART_END) {
        g_labels.drawn.emplace_back(d->text);
        return;
    }
    // Recorded before the text is changed, so the test sees what the chart itself passed in.
    g_labels.idValue.emplace_back(d->id, d->value);
    g_labels.lengths.push_back(d->text_length);
    // The sign is checked before the cast, as a negative value would turn into a huge index. Ticks
    // beyond the last name keep the number already in the buffer: with three names, ticks 3 and 4
    // show "3" and "4".
    if (d->id == LV_CHART_AXIS_PRIMARY_X && d->value >= 0 && size_t(d->value) < g_labels.x.size()) {
        std::snprintf(d->text, d->text_length, "%s", g_labels.x[size_t(d->value)].c_str());
    } else if (d->id == LV_CHART_AXIS_PRIMARY_Y) {
        // Wraps before reading, so the position may rest one past the end between two calls.
        if (g_labels.yPos >= g_labels.y.size()) g_labels.yPos = 0;
        std::snprintf(d->text, d->text_length, "%s", g_labels.y[g_labels.yPos++].c_str());
    }
}

TEST_F(ChartDraw, TickLabelsReachHandlersAndShowWhatTheyLeave) {
    g_labels = Labels{};
    lv_obj_set_style_text_color(chart, lv_color_hex(kBlackChartDraw), LV_PART_TICKS);
    // Five major ticks on either axis, with labels switched on and space reserved for them outside
    // the plot.
    lv_chart_set_axis_tick(chart, LV_CHART_AXIS_PRIMARY_X, 6, 3, 5, 2, true, 40);
    lv_chart_set_axis_tick(chart, LV_CHART_AXIS_PRIMARY_Y, 6, 3, 5, 1, true, 50);
    lv_obj_add_event_cb(chart, nameTicks, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_obj_add_event_cb(chart, nameTicks, LV_EVENT_DRAW_PART_END, nullptr);
    const Frame f = frame();
    // Y: five majors top to bottom with their values; X: five majors by
    // index; every buffer 64 bytes.
    const std::vector<std::pair<uint32_t, int32_t>> want{{0, 100}, {0, 75}, {0, 50}, {0, 25}, {0, 0},
                                                         {2, 0},   {2, 1},  {2, 2},  {2, 3},  {2, 4}};
    EXPECT_EQ(g_labels.idValue, want);
    for (uint32_t n : g_labels.lengths) EXPECT_EQ(n, 64u);
    EXPECT_EQ(g_labels.drawn, (std::vector<std::string>{"lo", "mid", "hi", "lo", "mid", "Mon", "Tue", "Wed", "3", "4"}));
    // Ink below each X major tick: three names wider than the numbers
    // after them.
    const lv_coord_t plotW = lv_obj_get_content_width(chart);
    const lv_coord_t x0 = static_cast<lv_coord_t>(lv_obj_get_x(chart) + lv_obj_get_style_pad_left(chart, 0) +
                                                  lv_obj_get_style_border_width(chart, 0));
    auto inkWidth = [&](int tick) {
        // Five majors have four gaps, so tick t sits at t quarters of the plot width. The search
        // covers 18 pixels to either side, in rows below the plot, which ends at y 169.
        const lv_coord_t cx = static_cast<lv_coord_t>(x0 + (plotW - 1) * tick / 4);
        int first = -1, last = -1;
        for (lv_coord_t x = cx - 18; x <= cx + 18; ++x)
            for (lv_coord_t y = 172; y < 205; ++y)
                if (x >= 0 && x < 320 && dark(f.rgb(x, y))) {
                    if (first < 0) first = x;
                    last = x;
                    // One dark pixel settles a column. The result is the distance from the first
                    // to the last inked column, so gaps between letters count as width.
                    break;
                }
        return first < 0 ? 0 : last - first + 1;
    };
    for (int t = 0; t < 3; ++t) EXPECT_GT(inkWidth(t), 14) << "a name at tick " << t;
    EXPECT_GT(inkWidth(3), 2);
    EXPECT_LT(inkWidth(3), 12) << "tick 3 keeps its number";

    // The Y names come in turn: the next redraw starts where this one ended.
    g_labels.drawn.clear();
    frame();
    // The first frame drew five Y labels from three names and stopped at position 2, so this one
    // starts with "hi" and then wraps round to "lo".
    EXPECT_EQ(std::vector<std::string>(g_labels.drawn.begin(), g_labels.drawn.begin() + 5),
              (std::vector<std::string>{"hi", "lo", "mid", "hi", "lo"}));
}

// A handler that reports a longer text than the buffer holds and fills the
// buffer to its end, unterminated.
void overlong(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (!lv_obj_draw_part_check_type(d, &lv_chart_class, LV_CHART_DRAW_PART_TICK_LABEL) || d->text == nullptr) return;
    // Fills the 64 bytes without a terminator and then reports 70. Whoever reads the label has to
    // trust the buffer's real size and neither the reported length nor a closing zero.
    std::memset(d->text, 'l', 64);
    d->text_length = 70;
}

TEST_F(ChartDraw, AnOverlongLabelIsReadWithinItsBuffer) {
    lv_obj_set_size(chart, 25, 100);
    // At the right of the screen, so that a label of 63 letters, drawn to the left of the axis,
    // still fits on it.
    lv_obj_set_pos(chart, 290, 20);
    lv_obj_set_style_text_color(chart, lv_color_hex(kBlackChartDraw), LV_PART_TICKS);
    lv_obj_set_style_pad_left(chart, 3, LV_PART_TICKS);
    lv_chart_set_axis_tick(chart, LV_CHART_AXIS_PRIMARY_Y, 4, 2, 2, 1, true, 300);
    lv_obj_add_event_cb(chart, overlong, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    const Frame f = frame();
    lv_point_t w63, w64;
    // Both lengths are measured so that the reach below can tell 63 drawn letters from 64.
    lv_txt_get_size(&w63, std::string(63, 'l').c_str(), LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    lv_txt_get_size(&w64, std::string(64, 'l').c_str(), LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    ASSERT_LT(w64.x, 280) << "the test needs the text on the screen";
    int first = 320;
    for (lv_coord_t y = 0; y < 240; ++y)
        for (lv_coord_t x = 0; x < 290; ++x)
            if (dark(f.rgb(x, y))) first = std::min<int>(first, x);
    // The text ends left of the tick (x 289 - 4) by the gap of 3: 63
    // letters reach this far left, 64 would reach further.
    const int reach = 289 - 4 - 3 - first;
    EXPECT_GT(reach, w63.x - 4);
    EXPECT_LE(reach, w63.x + 1);
    EXPECT_LT(reach, w64.x - 1);
}

// ------------------------------------------------------ first-entry flag

std::vector<int32_t> g_firstValues;
void firstPoint(lv_event_t* e) {
    // Records the value of the point drawn first in each redraw. The id counts in drawing order
    // and not in array order, which is why id 0 can carry the value of index 3.
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (lv_obj_draw_part_check_type(d, &lv_chart_class, LV_CHART_DRAW_PART_LINE_AND_POINT) && d->id == 0)
        g_firstValues.push_back(d->value);
}

TEST_F(ChartDraw, FirstEntryFlagKeepsIndexZeroOnTheLeft) {
    lv_chart_set_point_count(chart, 10);
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(kRed), LV_CHART_AXIS_PRIMARY_Y);
    for (uint16_t i = 0; i < 10; ++i) lv_chart_set_value_by_id(chart, s, i, static_cast<lv_coord_t>(i));
    // Three new values overwrite indices 0 to 2 with 90, 91 and 92. The oldest value is now at
    // index 3, so a redraw starts there with 3. With the flag set it starts at index 0 with 90.
    for (int i = 0; i < 3; ++i) lv_chart_set_next_value(chart, s, static_cast<lv_coord_t>(90 + i));
    lv_obj_add_event_cb(chart, firstPoint, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    g_firstValues.clear();
    frame();
    s->fix_first_line = 1;  // bit 5 of the flag byte
    frame();
    EXPECT_EQ(g_firstValues, (std::vector<int32_t>{3, 90})) << "index 3 leads, then index 0";
}

// ------------------------------------------------------------------ fade

// A project's fade below each segment: a line mask keeping what is below
// the segment, a fade over the chart, a faint rectangle down to the bottom.
void fadeBelow(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    // Passes on segments, which have both end points. Other parts and a point without a
    // predecessor have nothing to shade below.
    if (d->part != LV_PART_ITEMS || d->p1 == nullptr || d->p2 == nullptr) return;
    lv_obj_t* obj = lv_event_get_target(e);
    lv_draw_mask_line_param_t line;
    lv_draw_mask_line_points_init(&line, d->p1->x, d->p1->y, d->p2->x, d->p2->y, LV_DRAW_MASK_LINE_SIDE_BOTTOM);
    // Masks add up: a pixel is tinted as far as both this one and the fade let it through.
    const int16_t lineId = lv_draw_mask_add(&line, nullptr);
    lv_area_t a;
    lv_obj_get_coords(obj, &a);
    const lv_coord_t h = static_cast<lv_coord_t>(a.y2 - a.y1 + 1);
    lv_draw_mask_fade_param_t fade;
    // Full strength down to an eighth of the height, then falling to nothing at the bottom row.
    // For the 150-pixel chart at y 20 that is from y 20 + 18 = 38 to 169.
    lv_draw_mask_fade_init(&fade, &a, LV_OPA_COVER, static_cast<lv_coord_t>(a.y1 + h / 8), LV_OPA_TRANSP, a.y2);
    const int16_t fadeId = lv_draw_mask_add(&fade, nullptr);
    lv_draw_rect_dsc_t r;
    lv_draw_rect_dsc_init(&r);
    r.bg_opa = 51;
    r.bg_color = d->line_dsc->color;
    r.border_width = 0;
    // The box stops one column before the second point, because the next segment starts there and
    // the shared column would be tinted twice. The maximum keeps a box at least one column wide
    // when both points have the same x.
    lv_area_t box{d->p1->x, std::min(d->p1->y, d->p2->y), std::max<lv_coord_t>(static_cast<lv_coord_t>(d->p2->x - 1), d->p1->x),
                  a.y2};
    lv_draw_rect(d->draw_ctx, &r, &box);
    lv_draw_mask_free_param(&line);
    lv_draw_mask_free_param(&fade);
    // The chart goes on to draw the segment itself after this handler returns, and a mask left in
    // place would cut it.
    lv_draw_mask_remove_id(lineId);
    lv_draw_mask_remove_id(fadeId);
}

TEST_F(ChartDraw, AFadeBelowEachSegment) {
    flat();
    lv_chart_set_point_count(chart, 3);
    lv_chart_series_t* s = lv_chart_add_series(chart, lv_color_hex(kRed), LV_CHART_AXIS_PRIMARY_Y);
    lv_chart_set_value_by_id(chart, s, 0, 80);
    lv_chart_set_value_by_id(chart, s, 1, 80);
    lv_chart_set_value_by_id(chart, s, 2, 80);
    lv_obj_add_event_cb(chart, fadeBelow, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    const Frame f = frame();
    // The line lies at y 20 + 150 - 120 = 50: white above, tinted below,
    // fainter further down, untouched at the bottom.
    auto tint = [&](lv_coord_t y) { return 255 - int(f.rgb(120, y) & 0xFF); };
    EXPECT_EQ(f.rgb(120, 45), kWhiteChartDraw);
    EXPECT_GT(tint(55), 25);
    EXPECT_GT(tint(55), tint(120));
    EXPECT_GT(tint(120), tint(165));
    EXPECT_LE(tint(169), 2);
}

}  // namespace
