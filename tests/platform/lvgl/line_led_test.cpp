// Lines (points kept by pointer, sized by their reach and width) and LEDs
// (brightness steps).
#include "LvTestKit.h"

using zel::lvkit::LvKitTest;

namespace {

class LineLed : public LvKitTest {};

TEST_F(LineLed, LineSizeFollowsPointsAndWidth) {
    lv_obj_t* l = lv_line_create(lv_scr_act());
    lv_point_t pts[] = {{0, 0}, {100, 50}};
    lv_obj_set_style_line_width(l, 2, 0);
    lv_line_set_points(l, pts, 2);
    EXPECT_EQ(lv_obj_get_width(l), 102);
    EXPECT_EQ(lv_obj_get_height(l), 52);
    // The caller owns the array: changed, then set again.
    pts[1] = {40, 80};
    lv_line_set_points(l, pts, 2);
    EXPECT_EQ(lv_obj_get_width(l), 42);
    EXPECT_EQ(lv_obj_get_height(l), 82);
    // A width change measures again, also while style refresh is off.
    lv_obj_enable_style_refresh(false);
    lv_obj_set_style_line_width(l, 6, 0);
    lv_obj_enable_style_refresh(true);
    EXPECT_EQ(lv_obj_get_width(l), 46);
    lv_line_set_points(l, nullptr, 2);
    EXPECT_EQ(lv_obj_get_width(l), 0);
    lv_line_set_points(l, pts, 0);
    EXPECT_EQ(lv_obj_get_height(l), 0);
    EXPECT_FALSE(lv_line_get_y_invert(l));
    lv_line_set_y_invert(l, true);
    EXPECT_TRUE(lv_line_get_y_invert(l));
}

TEST_F(LineLed, LedBrightness) {
    lv_obj_t* led = lv_led_create(lv_scr_act());
    EXPECT_EQ(lv_led_get_brightness(led), LV_LED_BRIGHT_MAX);
    struct Case {
        uint8_t from;
        void (*op)(lv_obj_t*);
        uint8_t to;
    } cases[] = {
        {100, lv_led_on, 255},     {200, lv_led_off, 80},      {255, lv_led_toggle, 80},
        {80, lv_led_toggle, 255},  {168, lv_led_toggle, 80},   {167, lv_led_toggle, 255},
        {128, [](lv_obj_t*) {}, 128}, {0, [](lv_obj_t*) {}, 0},
    };
    for (const Case& c : cases) {
        lv_led_set_brightness(led, c.from);
        c.op(led);
        EXPECT_EQ(lv_led_get_brightness(led), c.to) << int(c.from);
    }
    lv_color_t red;
    red.full = 0xFFFF0000u;
    lv_led_set_color(led, red);
    EXPECT_GT(lv_obj_get_width(led), 0);
    // Wrong objects are refused with a warning, never touched.
    lv_obj_t* plain = lv_obj_create(lv_scr_act());
    kit().clearLog();
    lv_led_on(plain);
    EXPECT_EQ(kit().warnings(), 1u);
}

}  // namespace
