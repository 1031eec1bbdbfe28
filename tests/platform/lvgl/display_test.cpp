/*
 * Checks how displays supply screens and layers, and how a resolution change spreads to them and
 * to their children. The Display tests run on the fixture's headless 1024 by 600 display, reached
 * through disp. The DisplayDriver tests call lv_init and lv_deinit themselves, so they decide
 * whether a display exists at all and how it is registered. Rotation is followed from the
 * display's resolution through the screen and layer sizes down to centred and percentage-sized
 * objects.
 */
#include "platform/lvgl/LvFixture.h"

#include <memory>

using namespace zel::lvtest;

namespace {

class Display : public LvTest {};

TEST_F(Display, HeadlessDisplayScreensAndLayers) {
    EXPECT_EQ(lv_disp_get_default(), disp);
    // A null display stands for the default one.
    EXPECT_EQ(lv_disp_get_hor_res(nullptr), 1024);
    EXPECT_EQ(lv_disp_get_ver_res(disp), 600);
    lv_obj_t* layers[] = {lv_scr_act(), lv_layer_top(), lv_layer_sys()};
    for (lv_obj_t* l : layers) {
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(lv_obj_get_width(l), 1024);
        EXPECT_EQ(lv_obj_get_height(l), 600);
        EXPECT_EQ(lv_obj_get_disp(l), disp);
        EXPECT_EQ(lv_obj_get_parent(l), nullptr);
    }
    EXPECT_TRUE(lv_obj_has_flag(lv_scr_act(), LV_OBJ_FLAG_CLICKABLE));
    // The layers cover the whole screen, so if they were clickable they would take presses meant
    // for the widgets below.
    EXPECT_FALSE(lv_obj_has_flag(lv_layer_top(), LV_OBJ_FLAG_CLICKABLE));
    EXPECT_FALSE(lv_obj_has_flag(lv_layer_sys(), LV_OBJ_FLAG_CLICKABLE));
    EXPECT_NE(lv_layer_top(), lv_layer_sys());

    // Objects land on the layer they are created in; a new screen is not active.
    lv_obj_t* onTop = lv_obj_create(lv_layer_top());
    EXPECT_EQ(lv_obj_get_screen(onTop), lv_layer_top());
    // A null parent creates a screen on the default display. It takes the display's size at once
    // but is not shown until it is loaded.
    lv_obj_t* other = lv_obj_create(nullptr);
    EXPECT_EQ(lv_obj_get_disp(other), disp);
    EXPECT_NE(lv_scr_act(), other);
    EXPECT_EQ(lv_obj_get_width(other), 1024);

    // A second display does not take over as default.
    lv_disp_t* second = zel_lv_headless_display_create(320, 240);
    EXPECT_EQ(lv_disp_get_default(), disp);
    EXPECT_EQ(lv_obj_get_width(lv_disp_get_scr_act(second)), 320);
}

// At file scope because the event callback is a plain function; the test resets it before
// registering the callback.
int g_screenResized = 0;
void countResize(lv_event_t*) { ++g_screenResized; }

TEST_F(Display, RotationSwapsResolutionAndReplacesChildren) {
    g_screenResized = 0;
    lv_obj_add_event_cb(lv_scr_act(), countResize, LV_EVENT_SIZE_CHANGED, nullptr);
    lv_obj_t* c = lv_obj_create(lv_scr_act());
    lv_obj_set_size(c, 100, 50);
    lv_obj_center(c);
    lv_obj_t* full = lv_obj_create(lv_layer_top());
    lv_obj_set_size(full, LV_PCT(100), LV_PCT(100));
    EXPECT_EQ(lv_obj_get_x(c), 462);

    // The centred object is 100 by 50, so x is (1024 - 100) / 2 = 462 and y is (600 - 50) / 2 =
    // 275, or 250 and 487 with the sides swapped. Rotation 0 comes last because the display starts
    // there, and setting it first would change nothing.
    const struct {
        uint8_t rotation;
        lv_coord_t w, h, cx, cy;
    } cases[] = {{1, 600, 1024, 250, 487}, {2, 1024, 600, 462, 275}, {3, 600, 1024, 250, 487}, {0, 1024, 600, 462, 275}};
    for (const auto& tc : cases) {
        lv_disp_set_rotation(disp, tc.rotation);
        EXPECT_EQ(lv_disp_get_hor_res(disp), tc.w) << int(tc.rotation);
        EXPECT_EQ(lv_disp_get_ver_res(disp), tc.h) << int(tc.rotation);
        EXPECT_EQ(lv_obj_get_width(lv_scr_act()), tc.w) << int(tc.rotation);
        EXPECT_EQ(lv_obj_get_height(lv_layer_sys()), tc.h) << int(tc.rotation);
        EXPECT_EQ(lv_obj_get_width(full), tc.w) << int(tc.rotation);
        EXPECT_EQ(lv_obj_get_x(c), tc.cx) << int(tc.rotation);
        EXPECT_EQ(lv_obj_get_y(c), tc.cy) << int(tc.rotation);
    }
    EXPECT_EQ(g_screenResized, 4);  // every step above swaps width and height
    // Valid rotations are 0 to 3, so 4 must log one warning and keep the resolution.
    size_t w = warnings();
    lv_disp_set_rotation(disp, 4);
    EXPECT_EQ(warnings(), w + 1);
    EXPECT_EQ(lv_disp_get_hor_res(disp), 1024);
}

TEST(DisplayDriver, RegisteredThroughTheDriverRecord) {
    lv_init();
    constexpr lv_coord_t W = 800, H = 480;
    auto buf = std::make_unique<lv_color_t[]>(W * H);
    // LVGL keeps pointers to the driver record and the draw buffer instead of copying them, so
    // both must outlive the registration. The pixel memory lives until the end of the test, after
    // lv_deinit.
    static lv_disp_draw_buf_t drawBuf;
    static lv_disp_drv_t drv;
    lv_disp_draw_buf_init(&drawBuf, buf.get(), nullptr, W * H);
    EXPECT_EQ(drawBuf.buf1, buf.get());
    EXPECT_EQ(drawBuf.size, static_cast<uint32_t>(W * H));
    // Fills the record with defaults, so it has to come before the fields are set.
    lv_disp_drv_init(&drv);
    drv.hor_res = W;
    drv.ver_res = H;
    drv.draw_buf = &drawBuf;
    drv.sw_rotate = 1;
    // The record keeps the unrotated 800 by 480, while the display reports the swapped size from
    // the start: 480 wide and 800 high.
    drv.rotated = 1;  // a board mounted rotated starts rotated
    lv_disp_t* d = lv_disp_drv_register(&drv);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(lv_disp_get_default(), d);
    EXPECT_EQ(lv_disp_get_hor_res(d), H);
    EXPECT_EQ(lv_obj_get_width(lv_scr_act()), H);
    EXPECT_EQ(lv_obj_get_height(lv_layer_top()), W);
    lv_disp_set_rotation(d, 0);
    EXPECT_EQ(lv_obj_get_width(lv_scr_act()), W);
    lv_disp_flush_ready(&drv);
    lv_deinit();
}

TEST(DisplayDriver, NoDisplayMeansNoScreen) {
    lv_init();
    // With no default display, lookups give null or 0 and a screen cannot be created. A headless
    // display with a zero side is refused too.
    EXPECT_EQ(lv_scr_act(), nullptr);
    EXPECT_EQ(lv_obj_create(nullptr), nullptr);
    EXPECT_EQ(lv_disp_get_hor_res(nullptr), 0);
    EXPECT_EQ(zel_lv_headless_display_create(0, 100), nullptr);
    lv_deinit();
}

}  // namespace
