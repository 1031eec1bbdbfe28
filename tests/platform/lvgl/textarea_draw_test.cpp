// Text area drawing: the cursor in its blink phases and after the focus
// leaves, the placeholder while the text is empty, password bullets, the
// field's own background while it is pressed.
#include "LvTestKit.h"

#include <algorithm>

#include "lv_internal.h"
#include "widgets/lv_textarea_internal.h"

using namespace zel::lvkit;

namespace {

constexpr uint32_t kWhiteTextareaDraw = 0xFFFFFF, kRed = 0xFF0000;

class TextareaDraw : public LvKitTest {
protected:
    TextareaDraw() : LvKitTest(320, 160) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhiteTextareaDraw), 0);
        ta = lv_textarea_create(lv_scr_act());
        lv_obj_set_pos(ta, 10, 10);
        lv_obj_set_size(ta, 300, 60);
        lv_obj_set_style_text_color(ta, lv_color_hex(0x000000), 0);
        lv_obj_set_style_border_color(ta, lv_color_hex(kRed), LV_PART_CURSOR);
    }
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    int count(const Frame& f, bool (*what)(uint32_t)) const {
        int n = 0;
        for (lv_coord_t y = 10; y < 70; ++y)
            for (lv_coord_t x = 10; x < 310; ++x) n += what(f.rgb(x, y));
        return n;
    }
    static bool red(uint32_t c) { return c == kRed; }
    lv_obj_t* ta = nullptr;
};

TEST_F(TextareaDraw, CursorShowsWhileFocusedInItsShownPhase) {
    lv_textarea_set_text(ta, "abc");
    EXPECT_EQ(count(frame(), red), 0) << "not focused";
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, ta);
    lv_group_focus_obj(ta);
    ASSERT_TRUE(zel::lv::textareaCursorShown(ta));
    const Frame shown = frame();
    EXPECT_GT(count(shown, red), 10);
    // The cursor stands after "abc": right of the text's ink.
    int inkRight = 0, redLeft = 400;
    for (lv_coord_t y = 10; y < 70; ++y)
        for (lv_coord_t x = 10; x < 310; ++x) {
            if (dark(shown.rgb(x, y))) inkRight = std::max<int>(inkRight, x);
            if (red(shown.rgb(x, y))) redLeft = std::min<int>(redLeft, x);
        }
    EXPECT_GE(redLeft, inkRight - 1);
    // The hidden phase of the blink.
    int guard = 0;
    while (zel::lv::textareaCursorShown(ta) && guard++ < 100) advance(20);
    ASSERT_FALSE(zel::lv::textareaCursorShown(ta));
    EXPECT_EQ(count(frame(), red), 0) << "hidden phase";
    while (!zel::lv::textareaCursorShown(ta) && guard++ < 200) advance(20);
    EXPECT_GT(count(frame(), red), 10) << "shown again";
    lv_group_remove_obj(ta);
    EXPECT_FALSE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    EXPECT_EQ(count(frame(), red), 0) << "after the focus left";
}

TEST_F(TextareaDraw, PlaceholderOnlyWhileEmptyAndBulletsForPasswords) {
    lv_textarea_set_placeholder_text(ta, "Name");
    const Frame empty = frame();
    // Half-opaque black on white: grey ink, none of it black.
    auto grey = [](uint32_t c) { return (c >> 16) > 0x40 && (c >> 16) < 0xC0; };
    int greyInk = 0, black = 0;
    for (lv_coord_t y = 10; y < 70; ++y)
        for (lv_coord_t x = 10; x < 310; ++x) {
            greyInk += grey(empty.rgb(x, y));
            black += (empty.rgb(x, y) >> 16) < 0x20;
        }
    EXPECT_GT(greyInk, 10);
    EXPECT_EQ(black, 0);
    lv_textarea_set_text(ta, "x");
    const Frame typed = frame();
    int inkRight = 0;
    for (lv_coord_t y = 10; y < 70; ++y)
        for (lv_coord_t x = 10; x < 310; ++x)
            if (dark(typed.rgb(x, y))) inkRight = std::max<int>(inkRight, x);
    lv_point_t xSize;
    lv_txt_get_size(&xSize, "x", LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    EXPECT_LT(inkRight, 10 + 40 + xSize.x) << "only the text, not the placeholder";

    // Password mode shows a bullet per letter: round blobs, not the letters.
    lv_textarea_set_text(ta, "");
    lv_textarea_set_password_mode(ta, true);
    lv_textarea_set_text(ta, "WWWW");
    advance(2000);  // the last letter's show time
    const Frame pw = frame();
    int blobs = 0;
    bool in = false;
    int top = 1000, bottom = -1;
    for (lv_coord_t x = 10; x < 310; ++x) {
        bool any = false;
        for (lv_coord_t y = 10; y < 70; ++y)
            if (dark(pw.rgb(x, y))) {
                any = true;
                top = std::min<int>(top, y);
                bottom = std::max<int>(bottom, y);
            }
        if (any && !in) ++blobs;
        in = any;
    }
    EXPECT_EQ(blobs, 4);
    lv_point_t wSize;
    lv_txt_get_size(&wSize, "W", LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    EXPECT_LT(bottom - top + 1, wSize.y / 2) << "bullets are small";
}

TEST_F(TextareaDraw, APressedFieldKeepsItsOwnBackgroundWhereABoxDarkens) {
    // An input method opened from code presses the field with no release
    // to follow: the field stays pressed for the whole edit.
    constexpr uint32_t kField = 0xF0F8E0;
    lv_obj_set_style_bg_color(ta, lv_color_hex(kField), 0);
    lv_obj_t* box = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(box, 10, 90);
    lv_obj_set_size(box, 300, 60);
    lv_obj_set_style_bg_color(box, lv_color_hex(kField), 0);
    for (lv_obj_t* o : {ta, box}) lv_event_send(o, LV_EVENT_PRESSED, nullptr);
    ASSERT_TRUE(lv_obj_has_state(ta, LV_STATE_PRESSED));
    ASSERT_TRUE(lv_obj_has_state(box, LV_STATE_PRESSED));
    const Frame f = frame();
    EXPECT_EQ(f.rgb(160, 40), kField);
    EXPECT_NE(f.rgb(160, 120), kField) << "a box still shows that it is pressed";
}

}  // namespace
