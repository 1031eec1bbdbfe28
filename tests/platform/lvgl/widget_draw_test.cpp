// Widget drawing: the bar's indicator, the LED, scrollbars and the
// draw-part events around what the classes draw.
#include "LvTestKit.h"

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "lv_internal.h"
#include "scenes.h"

using namespace zel::lvkit;

namespace {

// Frame::rgb() results are compared with these values exactly, so a sampled pixel has to lie
// inside an opaque shape and not on a blended edge.
constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00;

// Overrides the theme with local styles so that pixel positions can be worked out by hand: without
// padding or border, a 100 wide bar over 0..100 gives one pixel per unit. The part is used as the
// whole selector, which means its default state only. Transforms and the theme's styles for other
// states stay in force, and the pressed knob test relies on that.
void flatLook(lv_obj_t* o, lv_part_t part) {
    lv_obj_set_style_radius(o, 0, part);
    lv_obj_set_style_border_width(o, 0, part);
    lv_obj_set_style_outline_width(o, 0, part);
    lv_obj_set_style_shadow_width(o, 0, part);
    lv_obj_set_style_pad_top(o, 0, part);
    lv_obj_set_style_pad_bottom(o, 0, part);
    lv_obj_set_style_pad_left(o, 0, part);
    lv_obj_set_style_pad_right(o, 0, part);
}

class WidgetDraw : public LvKitTest {
protected:
    // The tests below use absolute pixel positions on this 160 x 120 screen, so another size would
    // move or cut off what they sample.
    WidgetDraw() : LvKitTest(160, 120) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_t* s = lv_scr_act();
        // Padding on the screen would shift its children, whose positions count from the content
        // area. A bar set to (10, 10) would then no longer start at pixel 10.
        flatLook(s, LV_PART_MAIN);
        lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), 0);
        // A screen that cannot scroll stays put when a test drags, and draws no scrollbars of its
        // own into the sampled pixels.
        lv_obj_clear_flag(s, LV_OBJ_FLAG_SCROLLABLE);
    }
    // Marks the whole screen dirty first, so the result is a complete redraw whatever the widgets
    // invalidated themselves. Tests that want to prove a widget requests its own redraw call
    // refreshAndGrab() directly instead.
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // A plain 100 x 20 (or 20 x 100) bar: white background, red indicator.
    static lv_obj_t* bar(lv_coord_t w, lv_coord_t h) {
        lv_obj_t* b = lv_bar_create(lv_scr_act());
        lv_obj_set_pos(b, 10, 10);
        lv_obj_set_size(b, w, h);
        flatLook(b, LV_PART_MAIN);
        flatLook(b, LV_PART_INDICATOR);
        // Selector 0 is the main part in its default state, here the bar's track.
        lv_obj_set_style_bg_color(b, lv_color_hex(kWhite), 0);
        lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
        lv_obj_set_style_bg_color(b, lv_color_hex(kRed), LV_PART_INDICATOR);
        lv_obj_set_style_bg_opa(b, LV_OPA_COVER, LV_PART_INDICATOR);
        return b;
    }
    // Red pixels along the bar's middle row (or column).
    static int redRun(const Frame& f, bool hor) {
        // Counts matches and does not look for gaps, so callers also check where the run begins.
        // Both bar shapes start at (10, 10) and are 20 thick, so row 20 or column 20 runs through
        // the middle of the bar.
        int n = 0;
        for (lv_coord_t i = 0; i < 100; ++i) n += (hor ? f.rgb(10 + i, 20) : f.rgb(20, 10 + i)) == kRed;
        return n;
    }
};

// With 100 pixels for 100 units the expected runs are plain arithmetic. Over -50..50 zero lies at
// offset 50, so 25 fills offsets 50..74 and -25 fills 25..49. A vertical bar grows upwards, so its
// 50 covers the lower half, offsets 50..99 counted from the top.
TEST_F(WidgetDraw, BarIndicatorByModeAndDirection) {
    struct Row {
        const char* what;
        bool hor;
        lv_bar_mode_t mode;
        int32_t min, max, start, value;
        lv_coord_t first, count;  // red pixels from `first` (offset in the bar), how many
    } rows[] = {
        {"normal 0", true, LV_BAR_MODE_NORMAL, 0, 100, 0, 0, 0, 0},
        {"normal 50", true, LV_BAR_MODE_NORMAL, 0, 100, 0, 50, 0, 50},
        {"normal 100", true, LV_BAR_MODE_NORMAL, 0, 100, 0, 100, 0, 100},
        {"symmetrical 25 of -50..50", true, LV_BAR_MODE_SYMMETRICAL, -50, 50, 0, 25, 50, 25},
        {"symmetrical -25 of -50..50", true, LV_BAR_MODE_SYMMETRICAL, -50, 50, 0, -25, 25, 25},
        {"range 20..60", true, LV_BAR_MODE_RANGE, 0, 100, 20, 60, 20, 40},
        {"vertical 50 from the bottom", false, LV_BAR_MODE_NORMAL, 0, 100, 0, 50, 50, 50},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Deletes the previous row's bar, which would otherwise still be drawn at the same place.
        // Pointers to the old children are invalid from here on.
        lv_obj_clean(lv_scr_act());
        lv_obj_t* b = r.hor ? bar(100, 20) : bar(20, 100);
        lv_bar_set_mode(b, r.mode);
        // The range has to come before the value, because LVGL clamps a value to the current
        // range: with the default 0..100, -25 would be stored as 0.
        lv_bar_set_range(b, r.min, r.max);
        lv_bar_set_value(b, r.value, LV_ANIM_OFF);
        // Set after the value, since LVGL limits the start value to the current value. Before it,
        // 20 would be cut to the initial 0.
        if (r.mode == LV_BAR_MODE_RANGE) lv_bar_set_start_value(b, r.start, LV_ANIM_OFF);
        const Frame f = frame();
        EXPECT_EQ(redRun(f, r.hor), r.count);
        if (r.count > 0) {
            const lv_coord_t at = r.hor ? 10 + r.first : 10 + r.first;
            EXPECT_EQ(r.hor ? f.rgb(at, 20) : f.rgb(20, at), kRed);
            // A run starting at offset 0 has no track pixel before it, so its left neighbour is
            // not checked.
            if (r.first > 0) {
                EXPECT_EQ(r.hor ? f.rgb(at - 1, 20) : f.rgb(20, at - 1), kWhite);
            }
        }
    }
}

// Time moves only through advance(), so the animation can be stopped at a known point. The
// half-way limits are wide (30 to 70 of 100) because the exact position depends on when the
// animation steps fall.
TEST_F(WidgetDraw, AnimatedBarIsHalfWayAtHalfTimeAndAnEmptyRangeShowsNothing) {
    lv_obj_t* b = bar(100, 20);
    lv_obj_set_style_anim_time(b, 200, 0);
    // Draws the bar at 0 first, so the animation has a settled starting point.
    lv_bar_set_value(b, 0, LV_ANIM_OFF);
    frame();
    lv_bar_set_value(b, 100, LV_ANIM_ON);
    advance(100);
    const int half = redRun(frame(), true);
    EXPECT_GT(half, 30);
    EXPECT_LT(half, 70);
    // Brings the total to 300 ms, past the 200 ms animation time, so the bar must now be exactly
    // full.
    advance(200);
    EXPECT_EQ(redRun(frame(), true), 100);

    lv_bar_set_range(b, 10, 0);  // limits from variables may cross
    lv_bar_set_value(b, 5, LV_ANIM_OFF);
    // The previous frame was red over the full 100 pixels, so a count of 0 also shows that a
    // minimum above the maximum leaves no indicator rather than a full one.
    EXPECT_EQ(redRun(frame(), true), 0);
}

// A copy of the fields the tests compare. The draw descriptor is only valid during the event, so
// its pointer must not be kept; class_p may be, because it points to a class object that lives as
// long as the program.
struct PartSeen {
    lv_event_code_t code;
    const lv_obj_class_t* class_p;
    uint32_t type;
    uint32_t part;
};
// Global because an LVGL event callback is a plain function and cannot capture. It outlives a
// single test, so each user clears it before installing the handlers.
std::vector<PartSeen> g_parts;
// Records the event, then recolours two kinds of part: an indicator drawn as a rectangle becomes
// green, and the base class's background rectangle (type 0) becomes blue. The change is made at
// BEGIN because the widget draws from the descriptor right after that event; at END the pixels are
// already there.
void recordParts(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    g_parts.push_back({lv_event_get_code(e), d->class_p, d->type, d->part});
    // The null check matters because arcs pass through this handler too, and their indicator is
    // described by arc_dsc and has no rect_dsc.
    if (lv_event_get_code(e) == LV_EVENT_DRAW_PART_BEGIN && d->part == LV_PART_INDICATOR && d->rect_dsc != nullptr)
        d->rect_dsc->bg_color = lv_color_hex(kGreen);
    if (lv_event_get_code(e) == LV_EVENT_DRAW_PART_BEGIN && d->class_p == &lv_obj_class && d->type == 0)
        d->rect_dsc->bg_color = lv_color_hex(0x0000FF);
}

TEST_F(WidgetDraw, DrawPartHandlersChangeWhatIsDrawn) {
    lv_obj_t* b = bar(100, 20);
    lv_bar_set_value(b, 50, LV_ANIM_OFF);
    g_parts.clear();
    lv_obj_add_event_cb(b, recordParts, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_obj_add_event_cb(b, recordParts, LV_EVENT_DRAW_PART_END, nullptr);
    // One full redraw should send a BEGIN and END pair for the background and another for the
    // indicator. The indicator covers x 10..59, so x 20 samples it and x 90 samples the bare
    // background.
    const Frame f = frame();
    EXPECT_EQ(f.rgb(20, 20), kGreen) << "the indicator as the handler left it";
    EXPECT_EQ(f.rgb(90, 20), 0x0000FFu) << "the background rectangle too";
    // A fatal check, because the lines below index the vector up to 3.
    ASSERT_EQ(g_parts.size(), 4u);
    EXPECT_EQ(g_parts[0].code, LV_EVENT_DRAW_PART_BEGIN);
    EXPECT_EQ(g_parts[0].class_p, &lv_obj_class);
    EXPECT_EQ(g_parts[0].part, LV_PART_MAIN);
    EXPECT_EQ(g_parts[1].code, LV_EVENT_DRAW_PART_END);
    EXPECT_EQ(g_parts[2].code, LV_EVENT_DRAW_PART_BEGIN);
    EXPECT_EQ(g_parts[2].class_p, &lv_bar_class);
    EXPECT_EQ(g_parts[2].type, 0u);
    EXPECT_EQ(g_parts[2].part, LV_PART_INDICATOR);
    EXPECT_EQ(g_parts[3].code, LV_EVENT_DRAW_PART_END);
}

// A LED shows its colour scaled by brightness / 255, and a brightness below 80 is raised to 80.
TEST_F(WidgetDraw, LedBrightnessIsKeptWithin80And255) {
    lv_obj_t* led = lv_led_create(lv_scr_act());
    lv_obj_set_pos(led, 40, 40);
    lv_obj_set_size(led, 30, 30);
    lv_led_set_color(led, lv_color_hex(0xC86400));
    // The LED covers 40..69 in both directions, so (55, 55) is its middle, well away from the
    // rounded edge and the glow.
    auto centre = [&](uint8_t bright) {
        lv_led_set_brightness(led, bright);
        return frame().rgb(55, 55);
    };
    // `stored` is what the test passes in and `drawn` the brightness expected on screen. They
    // differ only for 20, which is drawn as 80.
    struct Row {
        uint8_t stored;
        int drawn;
    } rows[] = {{80, 80}, {168, 168}, {255, 255}, {20, 80}};
    for (const Row& r : rows) {
        const uint32_t c = centre(r.stored);
        // For 0xC8 (200) at 80 this is 200 * 80 / 255 = 62, and at 168 it is 131. One step of
        // tolerance absorbs the difference between ways of rounding.
        EXPECT_NEAR(int(c >> 16), 0xC8 * r.drawn / 255, 1) << int(r.stored);
        EXPECT_NEAR(int((c >> 8) & 0xFF), 0x64 * r.drawn / 255, 1) << int(r.stored);
    }
    // The glow grows with the brightness: none at 80.
    lv_led_set_brightness(led, 80);
    // x 36 is four pixels left of the LED's edge at 40, so only the glow can colour it.
    EXPECT_EQ(frame().rgb(36, 55), kWhite);
    lv_led_set_brightness(led, 255);
    EXPECT_NE(frame().rgb(36, 55), kWhite);
}

// Compares three things for every mode: the area LVGL reports for the vertical bar, the rule for
// when there should be one, and the pixels in the strip where it belongs.
TEST_F(WidgetDraw, ScrollbarsFollowTheirMode) {
    struct Row {
        lv_scrollbar_mode_t mode;
        // True gives a child 200 tall in the 80 tall box, which overflows; false gives one of 40,
        // which fits.
        bool larger;
    } rows[] = {{LV_SCROLLBAR_MODE_OFF, true},     {LV_SCROLLBAR_MODE_ON, true},
                {LV_SCROLLBAR_MODE_ON, false},     {LV_SCROLLBAR_MODE_ACTIVE, true},
                {LV_SCROLLBAR_MODE_AUTO, true},    {LV_SCROLLBAR_MODE_AUTO, false}};
    for (const Row& r : rows) {
        // Packs both fields into one number for the failure message. The last digit is `larger`,
        // the rest is the mode.
        SCOPED_TRACE(int(r.mode) * 10 + r.larger);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* box = lv_obj_create(lv_scr_act());
        lv_obj_set_pos(box, 10, 10);
        lv_obj_set_size(box, 100, 80);
        flatLook(box, LV_PART_MAIN);
        lv_obj_set_style_bg_color(box, lv_color_hex(kWhite), 0);
        lv_obj_set_style_bg_color(box, lv_color_hex(0x000000), LV_PART_SCROLLBAR);
        lv_obj_set_style_bg_opa(box, LV_OPA_COVER, LV_PART_SCROLLBAR);
        lv_obj_set_scrollbar_mode(box, r.mode);
        lv_obj_t* child = lv_obj_create(box);
        flatLook(child, LV_PART_MAIN);
        // An invisible child only provides the scrollable extent. Were it drawn, its pixels could
        // be mistaken for the bar.
        lv_obj_set_style_bg_opa(child, LV_OPA_TRANSP, 0);
        lv_obj_set_size(child, 50, r.larger ? 200 : 40);
        // Sizes and positions are computed lazily in LVGL, so the scrollbar area would be taken
        // from old coordinates without this.
        lv_obj_update_layout(box);
        lv_area_t hor, ver;
        lv_obj_get_scrollbar_area(box, &hor, &ver);
        const Frame f = frame();
        // LVGL reports a missing scrollbar as an empty area, with x2 below x1.
        const bool want = ver.x2 >= ver.x1;
        // ACTIVE yields no bar here even with overflowing content, because nothing is being
        // scrolled. ON shows one even when the content fits.
        EXPECT_EQ(want, (r.mode == LV_SCROLLBAR_MODE_ON) || (r.mode == LV_SCROLLBAR_MODE_AUTO && r.larger));
        int dark = 0;
        // The box covers x 10..109 and y 10..89. This scans its right-hand strip, leaving out two
        // rows at the top and bottom.
        for (lv_coord_t y = 12; y < 88; ++y)
            for (lv_coord_t x = 95; x < 110; ++x) dark += f.rgb(x, y) != kWhite;
        EXPECT_EQ(dark > 0, want);
        if (want) {
            // Ties the two answers together: the middle of the reported area must really be
            // painted.
            EXPECT_NE(f.rgb((ver.x1 + ver.x2) / 2, (ver.y1 + ver.y2) / 2), kWhite);
        }
    }
}

TEST_F(WidgetDraw, ActiveScrollbarShowsWhileDragging) {
    lv_obj_t* box = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(box, 10, 10);
    lv_obj_set_size(box, 100, 80);
    flatLook(box, LV_PART_MAIN);
    lv_obj_set_style_bg_color(box, lv_color_hex(kWhite), 0);
    lv_obj_set_style_bg_color(box, lv_color_hex(0x000000), LV_PART_SCROLLBAR);
    lv_obj_set_style_bg_opa(box, LV_OPA_COVER, LV_PART_SCROLLBAR);
    // In this mode the bar appears only during a scroll, so the test takes a frame before, during
    // and after a drag.
    lv_obj_set_scrollbar_mode(box, LV_SCROLLBAR_MODE_ACTIVE);
    lv_obj_t* child = lv_obj_create(box);
    flatLook(child, LV_PART_MAIN);
    lv_obj_set_style_bg_opa(child, LV_OPA_TRANSP, 0);
    lv_obj_set_size(child, 50, 300);
    auto dark = [&](const Frame& f) {
        int n = 0;
        for (lv_coord_t y = 12; y < 88; ++y)
            for (lv_coord_t x = 95; x < 110; ++x) n += f.rgb(x, y) != kWhite;
        return n;
    };
    EXPECT_EQ(dark(frame()), 0);
    // The press lands on the child, which spans x 10..59, and the drag scrolls the box around it.
    // Four moves of 10 take the pointer from y 70 to y 30, well past LVGL's default scroll
    // threshold of 10 pixels.
    pointer().press(50, 70);
    for (int i = 1; i <= 4; ++i) pointer().move(50, 70 - 10 * i);
    // Uses refreshAndGrab() and not frame(), so the scroll itself has to invalidate the area where
    // the bar appears.
    EXPECT_GT(dark(refreshAndGrab()), 0) << "while dragging";
    pointer().release();
    // Gives the movement after the release time to run out before the bar is expected to be gone.
    advance(1000);
    EXPECT_EQ(dark(frame()), 0) << "after the scroll ends";
}

TEST_F(WidgetDraw, ThemeLookOfBarsAndLeds) {
    lv_obj_t* b = lv_bar_create(lv_scr_act());
    lv_obj_set_pos(b, 10, 10);
    lv_obj_set_size(b, 120, 14);
    lv_bar_set_value(b, 60, LV_ANIM_OFF);
    lv_obj_t* v = lv_bar_create(lv_scr_act());
    lv_obj_set_pos(v, 140, 10);
    lv_obj_set_size(v, 12, 90);
    lv_bar_set_value(v, 30, LV_ANIM_OFF);
    for (int i = 0; i < 3; ++i) {
        lv_obj_t* led = lv_led_create(lv_scr_act());
        lv_obj_set_pos(led, 20 + 40 * i, 60);
        // Yields 80, 167 and 254, which spans the LED's useful range and still fits in uint8_t.
        lv_led_set_brightness(led, static_cast<uint8_t>(80 + i * 87));
    }
    expectGolden(frame(), "theme_bars_leds");
}

}  // namespace

// ------------------------------------------------------------ slider knobs

namespace {

constexpr uint32_t kBlue = 0x0000FF, kBlack = 0x000000;

// Looser than a comparison with kRed, because the theme darkens a pressed knob. White fails on
// green and blue, and the blue indicator fails on red.
bool reddish(uint32_t c) { return (c >> 16) > 150 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60; }

// A 100 x 10 slider at (20, 40): white track, blue indicator, red square
// knob without paddings.
lv_obj_t* plainSlider() {
    lv_obj_t* s = lv_slider_create(lv_scr_act());
    lv_obj_set_pos(s, 20, 40);
    lv_obj_set_size(s, 100, 10);
    // With the knob's paddings at 0 it is a square as wide as the slider is thick, here 10 x 10.
    for (lv_part_t p : {LV_PART_MAIN, LV_PART_INDICATOR, LV_PART_KNOB}) {
        flatLook(s, p);
        lv_obj_set_style_bg_opa(s, LV_OPA_COVER, p);
    }
    lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), 0);
    lv_obj_set_style_bg_color(s, lv_color_hex(kBlue), LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(s, lv_color_hex(kRed), LV_PART_KNOB);
    return s;
}

// The first and last red column on row y, -1 when none.
std::pair<int, int> redSpan(const Frame& f, lv_coord_t y, lv_coord_t from = 0, lv_coord_t to = 159) {
    // Only the outermost red columns are kept, so a gap between them goes unnoticed.
    // SliderKnobsSitOnTheIndicatorEnds collects separate runs instead, because a range has two
    // knobs.
    int first = -1, last = -1;
    for (lv_coord_t x = from; x <= to; ++x)
        if (reddish(f.rgb(x, y))) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

}  // namespace

TEST_F(WidgetDraw, SliderKnobsSitOnTheIndicatorEnds) {
    struct Row {
        const char* what;
        lv_bar_mode_t mode;
        int32_t min, max, start, value;
        // A knob reaches from 5 pixels before the indicator's end pixel to 4 after it. For 20..60
        // the indicator covers x 40..79, giving 35..44 and 74..83. For -25 of -50..50 its left end
        // is x 45, giving 40..49.
        std::vector<std::pair<int, int>> knobs;  // red runs on the middle row, left to right
    } rows[] = {
        // The indicator of 50 ends at x 69: a 10 wide knob centred there.
        {"normal 50", LV_BAR_MODE_NORMAL, 0, 100, 0, 50, {{64, 73}}},
        {"normal 0: at the start", LV_BAR_MODE_NORMAL, 0, 100, 0, 0, {{14, 23}}},
        {"range 20..60: two knobs", LV_BAR_MODE_RANGE, 0, 100, 20, 60, {{35, 44}, {74, 83}}},
        {"symmetrical -25: at the indicator's left end", LV_BAR_MODE_SYMMETRICAL, -50, 50, 0, -25, {{40, 49}}},
        {"an empty range: at the start", LV_BAR_MODE_NORMAL, 10, 0, 0, 5, {{14, 23}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* s = plainSlider();
        lv_bar_set_mode(s, r.mode);
        lv_bar_set_range(s, r.min, r.max);
        lv_bar_set_value(s, r.value, LV_ANIM_OFF);
        if (r.mode == LV_BAR_MODE_RANGE) lv_bar_set_start_value(s, r.start, LV_ANIM_OFF);
        const Frame f = frame();
        std::vector<std::pair<int, int>> runs;
        int runStart = -1;
        // A run is stored when the first pixel that is not red follows it, so one reaching x 159
        // would be lost. The slider ends at x 119 and its knob only a few pixels later, so that
        // cannot happen here.
        for (lv_coord_t x = 0; x < 160; ++x) {
            // Row 45 is in the middle of the slider, which covers rows 40..49.
            const bool red = reddish(f.rgb(x, 45));
            if (red && runStart < 0) runStart = x;
            if (!red && runStart >= 0) {
                runs.emplace_back(runStart, x - 1);
                runStart = -1;
            }
        }
        if (r.mode == LV_BAR_MODE_RANGE && runs.size() == 1) {
            // Touching knobs would merge; they do not at these values.
            ADD_FAILURE() << "knobs merged";
        }
        EXPECT_EQ(runs, r.knobs);
        // As thick as the slider.
        EXPECT_TRUE(reddish(f.rgb(static_cast<lv_coord_t>(r.knobs[0].first + 2), 40)));
        // Row 39 is just above the slider, so a knob thicker than the track would be caught.
        EXPECT_FALSE(reddish(f.rgb(static_cast<lv_coord_t>(r.knobs[0].first + 2), 39)));
    }
}

TEST_F(WidgetDraw, PressedKnobGrowsUnlessThePressedStateSaysOtherwise) {
    // The theme grows a pressed knob; a (KNOB | PRESSED) transform of 0
    // keeps its size while pressed.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* s = plainSlider();
        if (keep) {
            // A local style for exactly this part and state takes precedence over the theme's
            // pressed transform, while the theme's darkening remains.
            lv_obj_set_style_transform_width(s, 0, LV_PART_KNOB | LV_STATE_PRESSED);
            lv_obj_set_style_transform_height(s, 0, LV_PART_KNOB | LV_STATE_PRESSED);
        }
        lv_bar_set_value(s, 50, LV_ANIM_OFF);
        const auto released = redSpan(frame(), 45);
        lv_obj_add_state(s, LV_STATE_PRESSED);
        // No full invalidation here: adding the state must itself mark the larger knob area dirty,
        // or the grown edges would be missing.
        const Frame f = refreshAndGrab();
        const auto pressed = redSpan(f, 45);
        // The theme's growth in pixels on each side. A released knob at 64..73 becomes 61..76.
        const int grow = keep ? 0 : 3;
        EXPECT_EQ(pressed.first, released.first - grow);
        EXPECT_EQ(pressed.second, released.second + grow);
        // Row 37 is the top row of a knob grown by 3 above a track that starts at row 40.
        EXPECT_EQ(reddish(f.rgb(69, 40 - 3)), !keep) << "and above the track";
        EXPECT_NE(f.rgb(69, 45), kRed) << "the theme darkens a pressed knob";
        lv_obj_clear_state(s, LV_STATE_PRESSED);
        // Row 37 must be free of red again, which needs the redraw after the state change to cover
        // the old, larger knob and not just the new one.
        EXPECT_EQ(redSpan(refreshAndGrab(), 37), (std::pair<int, int>{-1, -1})) << "the grown knob is wiped";
    }
}

// A range slider draws two knobs. Type 0 is the one at the value and type 1 the one at the start
// value, and the first pair of events must be complete before the second begins.
TEST_F(WidgetDraw, SliderKnobPartsReachHandlers) {
    lv_obj_t* s = plainSlider();
    lv_bar_set_mode(s, LV_BAR_MODE_RANGE);
    lv_bar_set_value(s, 60, LV_ANIM_OFF);
    lv_bar_set_start_value(s, 20, LV_ANIM_OFF);
    g_parts.clear();
    lv_obj_add_event_cb(s, recordParts, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_obj_add_event_cb(s, recordParts, LV_EVENT_DRAW_PART_END, nullptr);
    frame();
    std::vector<std::pair<uint32_t, uint32_t>> knobs;  // (type, code)
    // The track and indicator also send events to the same recorder. They are left out because
    // only the knobs are of interest here.
    for (const PartSeen& p : g_parts)
        if (p.part == LV_PART_KNOB) {
            EXPECT_EQ(p.class_p, &lv_slider_class);
            knobs.emplace_back(p.type, p.code);
        }
    EXPECT_EQ(knobs, (std::vector<std::pair<uint32_t, uint32_t>>{{0, LV_EVENT_DRAW_PART_BEGIN},
                                                                 {0, LV_EVENT_DRAW_PART_END},
                                                                 {1, LV_EVENT_DRAW_PART_BEGIN},
                                                                 {1, LV_EVENT_DRAW_PART_END}}));
}

// ------------------------------------------------------------------ switch

TEST_F(WidgetDraw, SwitchIndicatorIsTheTrackInEachState) {
    // The switch covers x 20..79 and y 20..49. Its knob is about as wide as the switch is tall, so
    // its centre is near x 35 when off and x 65 when on, with x 50 on the track in both states.
    lv_obj_t* sw = lv_switch_create(lv_scr_act());
    lv_obj_set_pos(sw, 20, 20);
    lv_obj_set_size(sw, 60, 30);
    // As a project sets its switch: the track off, the track on, the knob.
    lv_obj_set_style_bg_color(sw, lv_color_hex(kGreen), LV_PART_INDICATOR);
    lv_obj_set_style_bg_opa(sw, LV_OPA_COVER, LV_PART_INDICATOR);
    // Applies only while the switch is checked; otherwise the green default-state style above is
    // used.
    lv_obj_set_style_bg_color(sw, lv_color_hex(kBlue), LV_PART_INDICATOR | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(sw, lv_color_hex(kRed), LV_PART_KNOB);
    Frame f = frame();
    EXPECT_EQ(f.rgb(50, 35), kGreen) << "track off";
    EXPECT_EQ(f.rgb(35, 35), kRed) << "knob at the left end";
    EXPECT_EQ(f.rgb(65, 35), kGreen);
    lv_obj_add_state(sw, LV_STATE_CHECKED);
    f = refreshAndGrab();
    EXPECT_EQ(f.rgb(50, 35), kBlue) << "track on";
    EXPECT_EQ(f.rgb(65, 35), kRed) << "knob at the right end";
    EXPECT_EQ(f.rgb(35, 35), kBlue);
    // Clicking it turns it off again and moves the knob back.
    pointer().click(50, 35);
    f = refreshAndGrab();
    EXPECT_FALSE(lv_obj_has_state(sw, LV_STATE_CHECKED));
    EXPECT_EQ(f.rgb(35, 35), kRed);
    EXPECT_EQ(f.rgb(65, 35), kGreen);
}

TEST_F(WidgetDraw, SwitchKnobOfTheTracksColourStillShowsWhenOn) {
    // The setting pages' look: white track off, blue track on, blue knob,
    // knob and track without borders.
    lv_obj_t* sw = lv_switch_create(lv_scr_act());
    lv_obj_set_pos(sw, 20, 20);
    lv_obj_set_size(sw, 80, 30);
    lv_obj_set_style_bg_color(sw, lv_color_hex(kWhite), LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(sw, lv_color_hex(kBlue), LV_PART_INDICATOR | LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(sw, lv_color_hex(kBlue), LV_PART_KNOB);
    lv_obj_set_style_border_width(sw, 0, LV_PART_KNOB);
    // Along the middle row, from the track's middle across the knob: how
    // often the colour changes between blue and something clearly else.
    auto edges = [&](const Frame& f, lv_coord_t from, lv_coord_t to) {
        // Counts changes with a dead band: a difference from blue below 0x30 is blue, above 0x80
        // is something else, and anything between leaves the state as it was. Blended pixels at an
        // edge therefore cannot add extra changes.
        int n = 0;
        bool blue = f.rgb(from, 35) == kBlue;
        // Walks in either direction, depending on which end is larger.
        for (lv_coord_t x = from; from < to ? x <= to : x >= to; x += from < to ? 1 : -1) {
            const uint32_t c = f.rgb(x, 35);
            const bool nowBlue = zel::lvkit::channelDiff(c, kBlue) < 0x30;
            const bool other = zel::lvkit::channelDiff(c, kBlue) > 0x80;
            if ((blue && other) || (!blue && nowBlue)) {
                ++n;
                blue = nowBlue;
            }
        }
        return n;
    };
    Frame f = frame();
    EXPECT_EQ(f.rgb(35, 35), kBlue) << "off: the knob at the left end";
    EXPECT_EQ(edges(f, 60, 95), 0) << "off: white track, nothing else";
    lv_obj_add_state(sw, LV_STATE_CHECKED);
    f = refreshAndGrab();
    EXPECT_EQ(f.rgb(85, 35), kBlue) << "on: the knob's face keeps its colour";
    // Track, rim, knob face: blue, light, blue again.
    EXPECT_GE(edges(f, 45, 85), 2) << "on: the knob stands out from the track";
}

// --------------------------------------------------------------------- arc

namespace {

// A 100 x 100 arc at (10, 10), no paddings: grey ring 10 wide, red
// indicator 10 wide, a black 10 x 10 knob on the ring's middle (radius 45).
lv_obj_t* plainArc() {
    lv_obj_t* a = lv_arc_create(lv_scr_act());
    lv_obj_set_pos(a, 10, 10);
    lv_obj_set_size(a, 100, 100);
    for (lv_part_t p : {LV_PART_MAIN, LV_PART_INDICATOR, LV_PART_KNOB}) flatLook(a, p);
    lv_obj_set_style_arc_width(a, 10, 0);
    lv_obj_set_style_arc_width(a, 10, LV_PART_INDICATOR);
    // Rounded ends would reach past the true end angles and colour ring pixels the tests expect to
    // be background.
    lv_obj_set_style_arc_rounded(a, false, 0);
    lv_obj_set_style_arc_rounded(a, false, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(a, lv_color_hex(0x808080), 0);
    lv_obj_set_style_arc_color(a, lv_color_hex(kRed), LV_PART_INDICATOR);
    lv_obj_set_style_bg_color(a, lv_color_hex(kBlack), LV_PART_KNOB);
    return a;
}

// The pixel on the ring's middle at `deg` (screen angle, clockwise from the
// right).
uint32_t onRing(const Frame& f, double deg) {
    // The arc's centre is (60, 60), and the middle of a 10 wide ring with outer radius 50 lies at
    // radius 45. Screen y grows downwards, so 0 degrees gives (105, 60) and 90 degrees gives (60,
    // 105), below the centre.
    const double r = deg * M_PI / 180.0;
    return f.rgb(static_cast<lv_coord_t>(std::lround(60 + 45 * std::cos(r))),
                 static_cast<lv_coord_t>(std::lround(60 + 45 * std::sin(r))));
}

}  // namespace

TEST_F(WidgetDraw, ArcRingsAndKnobFollowModeValueAndRotation) {
    struct Row {
        const char* what;
        lv_arc_mode_t mode;
        int16_t value;
        uint16_t rotation;
        double knob, indicator, background;  // angles on the screen
    } rows[] = {
        {"normal 25", LV_ARC_MODE_NORMAL, 25, 0, 202, 160, 300},
        {"reverse 25", LV_ARC_MODE_REVERSE, 25, 0, 337, 20, 200},
        {"symmetrical 25", LV_ARC_MODE_SYMMETRICAL, 25, 0, 202, 240, 160},
        {"symmetrical 75", LV_ARC_MODE_SYMMETRICAL, 75, 0, 337, 300, 200},
        {"normal 25 turned by 90", LV_ARC_MODE_NORMAL, 25, 90, 292, 250, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* a = plainArc();
        lv_arc_set_mode(a, r.mode);
        lv_arc_set_value(a, r.value);
        lv_arc_set_rotation(a, r.rotation);
        const Frame f = frame();
        EXPECT_EQ(onRing(f, r.knob), kBlack);
        EXPECT_EQ(onRing(f, r.indicator), kRed);
        EXPECT_EQ(onRing(f, r.background), 0x808080u);
        // The gap is 90 degrees wide and centred on 90, so with a rotation of 90 it is sampled at
        // 180.
        EXPECT_EQ(onRing(f, r.rotation + 90), kWhite) << "the gap below";
        EXPECT_EQ(f.rgb(60, 60), kWhite) << "the centre";
    }
}

TEST_F(WidgetDraw, ArcPartsReachHandlersWhoMayChangeThem) {
    lv_obj_t* a = plainArc();
    lv_arc_set_value(a, 50);
    g_parts.clear();
    // Static because the handler below must convert to a plain function pointer, and a lambda that
    // captures cannot do that.
    static lv_coord_t s_radius;
    static lv_point_t s_centre;
    lv_obj_add_event_cb(a, recordParts, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    lv_obj_add_event_cb(a, recordParts, LV_EVENT_DRAW_PART_END, nullptr);
    lv_obj_add_event_cb(
        a,
        [](lv_event_t* e) {
            lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
            // The same event also arrives for the base class's rectangle and for the arc's
            // indicator and knob. Only type 0 of the arc class, the background ring, is measured
            // and recoloured.
            if (d->class_p != &lv_arc_class || d->type != 0) return;
            s_radius = d->radius;
            s_centre = *d->p1;
            d->arc_dsc->color = lv_color_hex(kGreen);
        },
        LV_EVENT_DRAW_PART_BEGIN, nullptr);
    const Frame f = frame();
    EXPECT_EQ(s_radius, 50);
    EXPECT_EQ(s_centre.x, 60);
    EXPECT_EQ(s_centre.y, 60);
    // At value 50 the indicator ends at 270 degrees, so 300 is on the background ring.
    EXPECT_EQ(onRing(f, 300), kGreen) << "the background as the handler left it";
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> arcParts;  // (type, part, code)
    for (const PartSeen& p : g_parts)
        if (p.class_p == &lv_arc_class) arcParts.emplace_back(p.type, p.part, p.code);
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> want{
        {0, LV_PART_MAIN, LV_EVENT_DRAW_PART_BEGIN},      {0, LV_PART_MAIN, LV_EVENT_DRAW_PART_END},
        {1, LV_PART_INDICATOR, LV_EVENT_DRAW_PART_BEGIN}, {1, LV_PART_INDICATOR, LV_EVENT_DRAW_PART_END},
        {2, LV_PART_KNOB, LV_EVENT_DRAW_PART_BEGIN},      {2, LV_PART_KNOB, LV_EVENT_DRAW_PART_END}};
    // The order matters as well as the content: a later part is painted over an earlier one, so
    // the knob has to come last.
    EXPECT_EQ(arcParts, want);
}

TEST_F(WidgetDraw, SpinnerArcTurnsWithTime) {
    lv_obj_t* s = lv_spinner_create(lv_scr_act(), 1000, 60);
    lv_obj_set_pos(s, 10, 10);
    lv_obj_set_size(s, 100, 100);
    for (lv_part_t p : {LV_PART_MAIN, LV_PART_INDICATOR}) flatLook(s, p);
    lv_obj_set_style_arc_width(s, 10, LV_PART_INDICATOR);
    // Hides the full background ring, so only the moving arc can be found.
    lv_obj_set_style_arc_opa(s, LV_OPA_TRANSP, 0);
    lv_obj_set_style_arc_rounded(s, false, LV_PART_INDICATOR);
    lv_obj_set_style_arc_color(s, lv_color_hex(kRed), LV_PART_INDICATOR);
    // Samples the ring at 36 angles, 10 degrees apart. An arc of 60 degrees covers about 6 or 7 of
    // them, hence the limit of 8 below.
    auto redAngles = [&](const Frame& f) {
        std::vector<int> at;
        for (int deg = 0; deg < 360; deg += 10)
            if (onRing(f, deg) == kRed) at.push_back(deg);
        return at;
    };
    advance(10);
    const std::vector<int> first = redAngles(frame());
    // A quarter of the 1000 ms turn. Only a change of position is required, not an exact angle.
    advance(250);
    const std::vector<int> later = redAngles(frame());
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(later.empty());
    EXPECT_NE(first, later);
    EXPECT_LE(first.size(), 8u) << "about 60 degrees of arc";
}

// -------------------------------------------------------------- focus key

TEST_F(WidgetDraw, FocusKeyOutlineShowsForKeysNotForClicks) {
    // A minimal rotary encoder for the group. LVGL keeps the pointer to drv, and user_data points
    // back to this object, so it must not be copied or moved once registered.
    struct Encoder {
        explicit Encoder(lv_group_t* g) {
            lv_indev_drv_init(&drv);
            drv.type = LV_INDEV_TYPE_ENCODER;
            drv.user_data = this;
            drv.read_cb = [](lv_indev_drv_t* d, lv_indev_data_t* data) {
                auto* self = static_cast<Encoder*>(d->user_data);
                data->enc_diff = self->diff;
                // It never reports a press, so the group stays in navigation mode, where a turn
                // moves the focus and does not change the slider's value.
                data->state = LV_INDEV_STATE_RELEASED;
                // Each step is handed over once; left in place, it would be counted again at the
                // next read.
                self->diff = 0;
            };
            lv_indev_set_group(lv_indev_drv_register(&drv), g);
        }
        lv_indev_drv_t drv{};
        int16_t diff = 0;
    };
    lv_group_t* g = lv_group_create();
    Encoder enc(g);
    lv_obj_t* sliders[2];
    for (int i = 0; i < 2; ++i) {
        sliders[i] = plainSlider();
        lv_obj_set_y(sliders[i], 30 + 50 * i);
        // As the widget base shows its outline: focus-key state, selector 4.
        lv_obj_set_style_outline_color(sliders[i], lv_color_hex(kGreen), LV_STATE_FOCUS_KEY);
        lv_obj_set_style_outline_width(sliders[i], 3, LV_STATE_FOCUS_KEY);
        lv_obj_set_style_outline_opa(sliders[i], LV_OPA_COVER, LV_STATE_FOCUS_KEY);
        // LVGL focuses the first object added to a group, so a single encoder step leads from
        // slider 0 to slider 1.
        lv_group_add_obj(g, sliders[i]);
    }
    // Looks up to 8 pixels beyond the track, which leaves room for a gap between track and
    // outline. Above and below are sampled at x 100, far from the knob, which stays near x 20 at
    // value 0.
    auto outlined = [&](const Frame& f, int i) {
        // Green right of the track, above it and below it.
        const lv_coord_t y = static_cast<lv_coord_t>(30 + 50 * i);
        bool right = false, above = false, below = false;
        for (lv_coord_t d = 1; d <= 8; ++d) {
            right = right || f.rgb(static_cast<lv_coord_t>(119 + d), y + 5) == kGreen;
            above = above || f.rgb(100, static_cast<lv_coord_t>(y - d)) == kGreen;
            below = below || f.rgb(100, static_cast<lv_coord_t>(y + 9 + d)) == kGreen;
        }
        return right && above && below;
    };
    auto anyGreen = [&](const Frame& f) {
        for (lv_coord_t y = 0; y < 120; ++y)
            for (lv_coord_t x = 0; x < 160; ++x)
                if (f.rgb(x, y) == kGreen) return true;
        return false;
    };
    frame();
    enc.diff = 1;
    // One read period is enough for LVGL to poll the encoder and move the focus.
    advance(zel::lvkit::kReadPeriod);
    ASSERT_EQ(lv_group_get_focused(g), sliders[1]);
    Frame f = refreshAndGrab();
    EXPECT_TRUE(outlined(f, 1)) << "reached with the encoder";
    EXPECT_FALSE(outlined(f, 0));
    // Hits slider 0, whose track covers rows 30..39. The click moves the focus there, but the
    // object does not enter the focus-key state that the outline style is bound to.
    pointer().click(40, 35);
    ASSERT_EQ(lv_group_get_focused(g), sliders[0]);
    f = refreshAndGrab();
    EXPECT_FALSE(anyGreen(f)) << "a clicked slider shows no outline";
}

// ------------------------------------------------------ looks and goldens

namespace {

// The dark pixels (text ink) inside an area, as a bounding box; x1 > x2
// when there are none.
lv_area_t inkBox(const Frame& f, const lv_area_t& a) {
    // Starts inside out, so the first dark pixel sets all four sides and an area without ink comes
    // back with x1 > x2.
    lv_area_t box{a.x2 + 1, a.y2 + 1, a.x1 - 1, a.y1 - 1};
    for (lv_coord_t y = a.y1; y <= a.y2; ++y)
        for (lv_coord_t x = a.x1; x <= a.x2; ++x) {
            const uint32_t c = f.rgb(x, y);
            // All three channels must be dark. Saturated colours such as the pure blue or red used
            // above have one bright channel and do not count as ink.
            if ((c >> 16) < 0x90 && ((c >> 8) & 0xFF) < 0x90 && (c & 0xFF) < 0x90) {
                box.x1 = std::min(box.x1, x);
                box.y1 = std::min(box.y1, y);
                box.x2 = std::max(box.x2, x);
                box.y2 = std::max(box.y2, y);
            }
        }
    return box;
}

// Text is checked by ink, not by golden: every label's box is painted one
// flat colour before the comparison, after its ink was found inside it.
Frame withoutText(Frame f, lv_obj_t* root) {
    // Walks the object tree with an explicit stack. The frame was passed by value, so painting
    // over the labels leaves the caller's frame untouched.
    std::vector<lv_obj_t*> todo{root};
    while (!todo.empty()) {
        lv_obj_t* o = todo.back();
        todo.pop_back();
        // Skips the children too, since nothing below a hidden object is drawn.
        if (lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) continue;
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) todo.push_back(lv_obj_get_child(o, i));
        if (!lv_obj_has_class(o, &lv_label_class)) continue;
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        const lv_area_t ink = inkBox(f, a);
        EXPECT_LE(ink.x1, ink.x2) << "no ink in \"" << lv_label_get_text(o) << "\"";
        // Catches text that is cut short. A label 80 wide has x2 - x1 = 79, half of that is 39, so
        // its ink must reach over at least 41 columns. A short text in a wide fixed box would not
        // pass.
        EXPECT_GT(ink.x2 - ink.x1, (a.x2 - a.x1) / 2) << "ink across \"" << lv_label_get_text(o) << "\"";
        // Pixels are written by index here, so the label's box is first clipped to the frame.
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, f.h - 1); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, f.w - 1); ++x)
                f.px[static_cast<size_t>(y) * f.w + x] = 0xFFFF00FFu;
    }
    return f;
}

// The theme's look, on a white 320 x 240 screen.
class WidgetLook : public LvKitTest {
protected:
    WidgetLook() : LvKitTest(320, 240) {}
    // Unlike WidgetDraw, this leaves the theme's styles in place, because the goldens are there to
    // record them.
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhite), 0);
    }
    static lv_obj_t* place(lv_obj_t* o, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h) {
        lv_obj_set_pos(o, x, y);
        lv_obj_set_size(o, w, h);
        return o;
    }
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
};

}  // namespace

TEST_F(WidgetLook, Bars) {
    // Columns: NORMAL, SYMMETRICAL over -50..50, RANGE from 20; rows and
    // vertical bars: 0, 50 and 100 (the range's own -50, 0, 50 when
    // symmetrical).
    const lv_bar_mode_t modes[] = {LV_BAR_MODE_NORMAL, LV_BAR_MODE_SYMMETRICAL, LV_BAR_MODE_RANGE};
    for (int m = 0; m < 3; ++m)
        for (int v = 0; v < 3; ++v) {
            lv_obj_t* h = place(lv_bar_create(lv_scr_act()), 10 + 100 * m, 10 + 25 * v, 90, 12);
            // Horizontal bars sit at y 10, 35 and 60 and the vertical ones start at y 100, so the
            // two groups never overlap.
            lv_obj_t* vert = place(lv_bar_create(lv_scr_act()), 20 + 100 * m + 25 * v, 100, 14, 120);
            for (lv_obj_t* b : {h, vert}) {
                lv_bar_set_mode(b, modes[m]);
                // Comes before the value, which would otherwise be clamped to the default range
                // and lose its -50.
                if (modes[m] == LV_BAR_MODE_SYMMETRICAL) lv_bar_set_range(b, -50, 50);
                const int32_t value = modes[m] == LV_BAR_MODE_SYMMETRICAL ? -50 + 50 * v : 50 * v;
                lv_bar_set_value(b, value, LV_ANIM_OFF);
                // The start may not lie above the value, so for the values 0, 50 and 100 this
                // gives 0, 20 and 20.
                if (modes[m] == LV_BAR_MODE_RANGE) lv_bar_set_start_value(b, std::min(20, value), LV_ANIM_OFF);
            }
        }
    expectGolden(frame(), "widget_bar");
}

TEST_F(WidgetLook, SlidersAndSwitches) {
    lv_obj_t* released = place(lv_slider_create(lv_scr_act()), 20, 20, 200, 10);
    lv_bar_set_value(released, 30, LV_ANIM_OFF);
    lv_obj_t* pressed = place(lv_slider_create(lv_scr_act()), 20, 60, 200, 10);
    lv_bar_set_value(pressed, 60, LV_ANIM_OFF);
    // Sets the state directly, without a pointer, so the golden shows the pressed look and the
    // value stays at 60.
    lv_obj_add_state(pressed, LV_STATE_PRESSED);
    lv_obj_t* range = place(lv_slider_create(lv_scr_act()), 20, 100, 200, 10);
    lv_bar_set_mode(range, LV_BAR_MODE_RANGE);
    lv_bar_set_value(range, 80, LV_ANIM_OFF);
    lv_bar_set_start_value(range, 25, LV_ANIM_OFF);
    // Taller than wide, which is what makes LVGL lay the slider out vertically.
    lv_obj_t* vertical = place(lv_slider_create(lv_scr_act()), 260, 20, 10, 150);
    lv_bar_set_value(vertical, 40, LV_ANIM_OFF);
    lv_obj_t* disabled = place(lv_slider_create(lv_scr_act()), 20, 140, 200, 10);
    lv_bar_set_value(disabled, 50, LV_ANIM_OFF);
    lv_obj_add_state(disabled, LV_STATE_DISABLED);
    expectGolden(frame(), "widget_slider");

    // The same screen is reused for a second golden, so the sliders are deleted first; their
    // pointers are invalid afterwards.
    lv_obj_clean(lv_scr_act());
    lv_obj_t* off = place(lv_switch_create(lv_scr_act()), 20, 20, 60, 32);
    lv_obj_t* on = place(lv_switch_create(lv_scr_act()), 100, 20, 60, 32);
    lv_obj_add_state(on, LV_STATE_CHECKED);
    lv_obj_t* offDisabled = place(lv_switch_create(lv_scr_act()), 20, 80, 60, 32);
    lv_obj_add_state(offDisabled, LV_STATE_DISABLED);
    lv_obj_t* onDisabled = place(lv_switch_create(lv_scr_act()), 100, 80, 60, 32);
    lv_obj_add_state(onDisabled, LV_STATE_CHECKED | LV_STATE_DISABLED);
    (void)off;
    expectGolden(frame(), "widget_switch");
}

TEST_F(WidgetLook, ArcsAndSpinners) {
    const lv_arc_mode_t modes[] = {LV_ARC_MODE_NORMAL, LV_ARC_MODE_SYMMETRICAL, LV_ARC_MODE_REVERSE};
    for (int m = 0; m < 3; ++m) {
        lv_obj_t* a = place(lv_arc_create(lv_scr_act()), 10 + 100 * m, 10, 90, 90);
        lv_arc_set_mode(a, modes[m]);
        lv_arc_set_value(a, 70);
    }
    lv_obj_t* turned = place(lv_arc_create(lv_scr_act()), 10, 120, 90, 90);
    lv_arc_set_rotation(turned, 90);
    lv_arc_set_value(turned, 40);
    expectGolden(frame(), "widget_arc");

    // Two spinners a quarter turn apart in time.
    lv_obj_clean(lv_scr_act());
    place(lv_spinner_create(lv_scr_act(), 1000, 60), 20, 20, 100, 100);
    advance(250);
    // At the time of the golden the first spinner has run for 350 ms and this one for 100 ms, so
    // the picture shows two phases of the same turn.
    place(lv_spinner_create(lv_scr_act(), 1000, 60), 160, 20, 100, 100);
    advance(100);
    expectGolden(frame(), "widget_spinner");
}

TEST_F(WidgetLook, LedsLabelsImagesAndLines) {
    // The last value is below the minimum, so the fourth LED should look like the first.
    const uint8_t stored[] = {80, 168, 255, 20};
    for (int i = 0; i < 4; ++i) {
        lv_obj_t* led = place(lv_led_create(lv_scr_act()), 20 + 50 * i, 20, 24, 24);
        lv_led_set_color(led, lv_color_hex(0xE53935));
        lv_led_set_brightness(led, stored[i]);
    }
    lv_obj_t* label = lv_label_create(lv_scr_act());
    lv_obj_set_pos(label, 20, 80);
    lv_label_set_text(label, "Temperature");
    lv_obj_t* img = lv_img_create(lv_scr_act());
    lv_obj_set_pos(img, 180, 80);
    // Static because an image source is held by pointer and the pixels are read at draw time. They
    // form a checkerboard of 4 x 4 squares in 32-bit colour.
    static uint32_t px[16 * 16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) px[y * 16 + x] = ((x / 4 + y / 4) % 2) ? 0xFF3050C0u : 0xFFF0C040u;
    static const lv_img_dsc_t picture{{LV_IMG_CF_TRUE_COLOR, 0, 0, 16, 16}, sizeof px,
                                      reinterpret_cast<const uint8_t*>(px)};
    lv_img_set_src(img, &picture);
    // lv_line_set_points() keeps the pointer and does not copy the points, so the array must live
    // as long as the line.
    static const lv_point_t points[] = {{0, 0}, {60, 30}, {120, 0}, {180, 30}};
    lv_obj_t* line = lv_line_create(lv_scr_act());
    lv_obj_set_pos(line, 20, 140);
    lv_line_set_points(line, points, 4);
    // frame() runs before the labels are visited, so their coordinates are up to date when
    // withoutText() reads them.
    expectGolden(withoutText(frame(), lv_scr_act()), "widget_led_label_img_line");
}

TEST_F(WidgetLook, SettingsScene) {
    zel::lvscenes::find("settings")->build(lv_scr_act());
    // Kept unchanged for the whole test: it serves the golden, gives the ink position before the
    // move, and is what the last frame must equal.
    const Frame f = frame();
    expectGolden(withoutText(f, lv_scr_act()), "scene_settings");

    // Showing the hidden row pushes the rows below it down in the next
    // frame; hiding it again closes the gap, with no explicit layout update.
    lv_obj_t* panel = lv_obj_get_child(lv_scr_act(), 0);
    // Depends on the order in which the scene creates its rows: child 2 must be the hidden one and
    // child 3 the next. The assertion below stops the test if a different row is found.
    lv_obj_t* hidden = lv_obj_get_child(panel, 2);
    lv_obj_t* below = lv_obj_get_child(panel, 3);
    ASSERT_TRUE(lv_obj_has_flag(hidden, LV_OBJ_FLAG_HIDDEN));
    lv_area_t belowAt;
    lv_obj_get_coords(below, &belowAt);
    const lv_area_t belowInk = inkBox(f, belowAt);
    lv_obj_clear_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    // Neither the layout nor the screen is refreshed by hand, so clearing the flag must trigger
    // both the new layout and the redraw.
    const Frame shown = refreshAndGrab();
    lv_area_t hiddenAt;
    lv_obj_get_coords(hidden, &hiddenAt);
    EXPECT_EQ(hiddenAt.y1, belowAt.y1) << "the shown row takes the place of the next";
    // One row's height plus the 4 pixel gap between rows. A row covering y 0..29 gives 29 - 0 + 1
    // + 4 = 34. The 4 has to match the row gap in the scene.
    const lv_coord_t step = static_cast<lv_coord_t>(hiddenAt.y2 - hiddenAt.y1 + 1 + 4);
    const lv_area_t moved = inkBox(shown, {belowAt.x1, static_cast<lv_coord_t>(belowAt.y1 + step), belowAt.x2,
                                           static_cast<lv_coord_t>(belowAt.y2 + step)});
    EXPECT_EQ(moved.y1, belowInk.y1 + step) << "the next row's text moved down by one row";
    lv_obj_add_flag(hidden, LV_OBJ_FLAG_HIDDEN);
    const Frame again = refreshAndGrab();
    // Compares every pixel, text included, with the full redraw from the start. Anything left over
    // from the shown row or the moved ones would fail here.
    EXPECT_EQ(again.px, f.px) << "the gap closes in the next frame";
}
