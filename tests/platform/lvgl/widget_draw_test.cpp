// Widget drawing: the bar's indicator, the LED, scrollbars and the
// draw-part events around what the classes draw.
#include "LvTestKit.h"

#include <functional>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00;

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
    WidgetDraw() : LvKitTest(160, 120) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_t* s = lv_scr_act();
        flatLook(s, LV_PART_MAIN);
        lv_obj_set_style_bg_color(s, lv_color_hex(kWhite), 0);
        lv_obj_clear_flag(s, LV_OBJ_FLAG_SCROLLABLE);
    }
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
        lv_obj_set_style_bg_color(b, lv_color_hex(kWhite), 0);
        lv_obj_set_style_bg_opa(b, LV_OPA_COVER, 0);
        lv_obj_set_style_bg_color(b, lv_color_hex(kRed), LV_PART_INDICATOR);
        lv_obj_set_style_bg_opa(b, LV_OPA_COVER, LV_PART_INDICATOR);
        return b;
    }
    // Red pixels along the bar's middle row (or column).
    static int redRun(const Frame& f, bool hor) {
        int n = 0;
        for (lv_coord_t i = 0; i < 100; ++i) n += (hor ? f.rgb(10 + i, 20) : f.rgb(20, 10 + i)) == kRed;
        return n;
    }
};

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
        lv_obj_clean(lv_scr_act());
        lv_obj_t* b = r.hor ? bar(100, 20) : bar(20, 100);
        lv_bar_set_mode(b, r.mode);
        lv_bar_set_range(b, r.min, r.max);
        lv_bar_set_value(b, r.value, LV_ANIM_OFF);
        if (r.mode == LV_BAR_MODE_RANGE) lv_bar_set_start_value(b, r.start, LV_ANIM_OFF);
        const Frame f = frame();
        EXPECT_EQ(redRun(f, r.hor), r.count);
        if (r.count > 0) {
            const lv_coord_t at = r.hor ? 10 + r.first : 10 + r.first;
            EXPECT_EQ(r.hor ? f.rgb(at, 20) : f.rgb(20, at), kRed);
            if (r.first > 0) {
                EXPECT_EQ(r.hor ? f.rgb(at - 1, 20) : f.rgb(20, at - 1), kWhite);
            }
        }
    }
}

TEST_F(WidgetDraw, AnimatedBarIsHalfWayAtHalfTimeAndAnEmptyRangeShowsNothing) {
    lv_obj_t* b = bar(100, 20);
    lv_obj_set_style_anim_time(b, 200, 0);
    lv_bar_set_value(b, 0, LV_ANIM_OFF);
    frame();
    lv_bar_set_value(b, 100, LV_ANIM_ON);
    advance(100);
    const int half = redRun(frame(), true);
    EXPECT_GT(half, 30);
    EXPECT_LT(half, 70);
    advance(200);
    EXPECT_EQ(redRun(frame(), true), 100);

    lv_bar_set_range(b, 10, 0);  // limits from variables may cross
    lv_bar_set_value(b, 5, LV_ANIM_OFF);
    EXPECT_EQ(redRun(frame(), true), 0);
}

struct PartSeen {
    lv_event_code_t code;
    const lv_obj_class_t* class_p;
    uint32_t type;
    uint32_t part;
};
std::vector<PartSeen> g_parts;
void recordParts(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    g_parts.push_back({lv_event_get_code(e), d->class_p, d->type, d->part});
    if (lv_event_get_code(e) == LV_EVENT_DRAW_PART_BEGIN && d->part == LV_PART_INDICATOR)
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
    const Frame f = frame();
    EXPECT_EQ(f.rgb(20, 20), kGreen) << "the indicator as the handler left it";
    EXPECT_EQ(f.rgb(90, 20), 0x0000FFu) << "the background rectangle too";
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

TEST_F(WidgetDraw, LedBrightnessIsKeptWithin80And255) {
    lv_obj_t* led = lv_led_create(lv_scr_act());
    lv_obj_set_pos(led, 40, 40);
    lv_obj_set_size(led, 30, 30);
    lv_led_set_color(led, lv_color_hex(0xC86400));
    auto centre = [&](uint8_t bright) {
        lv_led_set_brightness(led, bright);
        return frame().rgb(55, 55);
    };
    struct Row {
        uint8_t stored;
        int drawn;
    } rows[] = {{80, 80}, {168, 168}, {255, 255}, {20, 80}};
    for (const Row& r : rows) {
        const uint32_t c = centre(r.stored);
        EXPECT_NEAR(int(c >> 16), 0xC8 * r.drawn / 255, 1) << int(r.stored);
        EXPECT_NEAR(int((c >> 8) & 0xFF), 0x64 * r.drawn / 255, 1) << int(r.stored);
    }
    // The glow grows with the brightness: none at 80.
    lv_led_set_brightness(led, 80);
    EXPECT_EQ(frame().rgb(36, 55), kWhite);
    lv_led_set_brightness(led, 255);
    EXPECT_NE(frame().rgb(36, 55), kWhite);
}

TEST_F(WidgetDraw, ScrollbarsFollowTheirMode) {
    struct Row {
        lv_scrollbar_mode_t mode;
        bool larger;
    } rows[] = {{LV_SCROLLBAR_MODE_OFF, true},     {LV_SCROLLBAR_MODE_ON, true},
                {LV_SCROLLBAR_MODE_ON, false},     {LV_SCROLLBAR_MODE_ACTIVE, true},
                {LV_SCROLLBAR_MODE_AUTO, true},    {LV_SCROLLBAR_MODE_AUTO, false}};
    for (const Row& r : rows) {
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
        lv_obj_set_style_bg_opa(child, LV_OPA_TRANSP, 0);
        lv_obj_set_size(child, 50, r.larger ? 200 : 40);
        lv_obj_update_layout(box);
        lv_area_t hor, ver;
        lv_obj_get_scrollbar_area(box, &hor, &ver);
        const Frame f = frame();
        const bool want = ver.x2 >= ver.x1;
        EXPECT_EQ(want, (r.mode == LV_SCROLLBAR_MODE_ON) || (r.mode == LV_SCROLLBAR_MODE_AUTO && r.larger));
        int dark = 0;
        for (lv_coord_t y = 12; y < 88; ++y)
            for (lv_coord_t x = 95; x < 110; ++x) dark += f.rgb(x, y) != kWhite;
        EXPECT_EQ(dark > 0, want);
        if (want) {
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
    pointer().press(50, 70);
    for (int i = 1; i <= 4; ++i) pointer().move(50, 70 - 10 * i);
    EXPECT_GT(dark(refreshAndGrab()), 0) << "while dragging";
    pointer().release();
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
        lv_led_set_brightness(led, static_cast<uint8_t>(80 + i * 87));
    }
    expectGolden(frame(), "theme_bars_leds");
}

}  // namespace
