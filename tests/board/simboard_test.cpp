// test-labels: board arm
// The simulated board's input module: start-up, encoder, button and keypad
// readers fed through the exported posting functions.
#include "LvTestKit.h"
#include "zel_assets.h"

using namespace zel::lvkit;

namespace {

using Codes = std::vector<lv_event_code_t>;

// Each test starts with a board set up afresh at 800 by 480, unrotated, and finds the board's
// devices by type. A test posts input with a send_ function and then calls poll() to let the
// devices read it.
class SimBoard : public ::testing::Test {
protected:
    void SetUp() override {
        kit = std::make_unique<Harness>(0, 0);  // the board makes the display
        zel_simboard_init(800, 480, 0);
        g = get_global_group();
        // A type with no device leaves its pointer null, and with two of a type the later one in
        // the list is kept; StartUpState asserts that all three were found.
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i)) {
            switch (lv_indev_get_type(i)) {
            case LV_INDEV_TYPE_ENCODER: encoder = i; break;
            case LV_INDEV_TYPE_BUTTON: button = i; break;
            case LV_INDEV_TYPE_KEYPAD: keypad = i; break;
            default: break;
            }
        }
    }
    // The steps undo SetUp in reverse: the board is shut down while the harness it was started on
    // still exists.
    void TearDown() override {
        kit->dropDevices();
        zel_simboard_deinit();
        kit.reset();
    }
    // One poll of every device.
    void poll() { kit->advance(kReadPeriod); }
    // Objects lie 120 apart and are 101 wide, so they do not overlap: the first spans x 10 to 110,
    // the second 130 to 230. The odd sizes give each a whole centre pixel, (60, 50) for the first.
    // In a test that calls this once, objs and the group have the same order.
    void addObjects(int n) {
        for (int k = 0; k < n; ++k) {
            lv_obj_t* o = lv_obj_create(lv_scr_act());
            lv_obj_set_pos(o, 10 + 120 * k, 30 + 7 * k);
            lv_obj_set_size(o, 101, 41);
            lv_group_add_obj(g, o);
            objs.push_back(o);
        }
    }

    std::unique_ptr<Harness> kit;
    lv_group_t* g = nullptr;
    lv_indev_t* encoder = nullptr;
    lv_indev_t* button = nullptr;
    lv_indev_t* keypad = nullptr;
    std::vector<lv_obj_t*> objs;
};

TEST_F(SimBoard, StartUpState) {
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(lv_group_get_default(), g);
    EXPECT_EQ(lv_disp_get_hor_res(nullptr), 800);
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_NE(keypad, nullptr);
    lv_obj_t* cur = get_encoder_cursor();
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(lv_obj_get_parent(cur), lv_layer_sys());
    EXPECT_TRUE(lv_obj_has_flag(cur, LV_OBJ_FLAG_HIDDEN));
    EXPECT_FALSE(lv_obj_has_flag(cur, LV_OBJ_FLAG_CLICKABLE));
    EXPECT_TRUE(lv_obj_has_flag(cur, 0x60000));
    EXPECT_EQ(lv_obj_get_width(cur), 14);
    EXPECT_EQ(lv_obj_get_height(cur), 20);
    // An image showing the arrow.
    EXPECT_TRUE(lv_obj_check_type(cur, &lv_img_class));
    EXPECT_EQ(lv_img_get_src(cur), &mouse_cursor_icon);

    // Bound to the group and enabled: a posted step moves the focus.
    addObjects(2);
    // The first object added to an empty group takes the focus, so one step forward, code 3, lands
    // on objs[1].
    send_encoder_key(3);
    poll();
    EXPECT_EQ(lv_group_get_focused(g), objs[1]);

    // Button device disabled, its one point (0, 0).
    lv_obj_t* corner = lv_obj_create(lv_scr_act());
    // Left at the default position, this small object covers the button's point (0, 0), which the
    // others do not reach.
    lv_obj_set_size(corner, 5, 5);
    Recorder rec;
    rec.attach(corner);
    send_buttoner_id(0);
    poll();
    poll();
    EXPECT_TRUE(rec.events().empty());
    lv_indev_enable(button, true);
    // Nothing is posted again after enabling: two polls, one for the press and one for the
    // release, complete the click.
    poll();
    poll();
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);

    // Keypad disabled, bound to the group.
    std::vector<uint32_t> keys;
    // LVGL takes a plain function pointer, so the lambda cannot capture keys and gets it as user
    // data instead. The event's parameter points to the key code.
    lv_obj_add_event_cb(
        objs[1], [](lv_event_t* e) {
            static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))
                ->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &keys);
    send_keypader_char('a');
    poll();
    EXPECT_TRUE(keys.empty());
    lv_indev_enable(keypad, true);
    // The character posted while the keypad was disabled is still pending and arrives now. The
    // next poll adds nothing, so one post is delivered once.
    poll();
    EXPECT_EQ(keys, (std::vector<uint32_t>{'a'}));
    poll();
    EXPECT_EQ(keys.size(), 1u);
}

TEST_F(SimBoard, EncoderPostsAndPolls) {
    addObjects(3);
    Recorder rec;
    for (lv_obj_t* o : objs) rec.attach(o);
    // One row is one poll, with the focus starting at objs[0]. Post 1 gives just the press; the
    // release and click come from the next poll, where nothing is posted.
    struct Step {
        int post;  // 0: nothing posted
        int focusAfter;
        Codes onFocused;  // events of the object focused after the poll
    } steps[] = {
        {3, 1, {LV_EVENT_FOCUSED}},
        {3, 2, {LV_EVENT_FOCUSED}},
        {2, 1, {LV_EVENT_FOCUSED}},
        {1, 1, {LV_EVENT_PRESSED}},
        {0, 1, {LV_EVENT_RELEASED, LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}},
        {0, 1, {}},
        {2, 0, {LV_EVENT_FOCUSED}},
        {2, 2, {LV_EVENT_FOCUSED}},  // wraps
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.post);
        rec.clear();
        if (s.post) send_encoder_key(s.post);
        poll();
        lv_obj_t* f = lv_group_get_focused(g);
        EXPECT_EQ(f, objs[static_cast<size_t>(s.focusAfter)]);
        EXPECT_EQ(rec.codesOf(f), s.onFocused);
    }
    // Two posts before one poll: the later one counts.
    send_encoder_key(2);
    send_encoder_key(3);
    poll();
    // The focus was on objs[2], so 3 alone wraps to objs[0]. Code 2 alone would give objs[1], and
    // both in turn would end on objs[2] again.
    EXPECT_EQ(lv_group_get_focused(g), objs[0]);
}

TEST_F(SimBoard, EncoderEditsASliderByOne) {
    lv_obj_t* s = lv_slider_create(lv_scr_act());
    lv_obj_set_size(s, 200, 20);
    lv_bar_set_value(s, 40, LV_ANIM_OFF);
    lv_group_add_obj(g, s);
    lv_group_focus_obj(s);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    rec.attach(s);
    // A click on an editable object starts editing; turning then steps it.
    send_encoder_key(1);
    poll();
    poll();
    EXPECT_TRUE(lv_group_get_editing(g));
    for (int k : {3, 3, 2, 3}) {
        send_encoder_key(k);
        poll();
    }
    // From 40 the steps give 41, 42, 41 and 42, and each one, the step back included, sends its
    // own VALUE_CHANGED.
    EXPECT_EQ(lv_bar_get_value(s), 42);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 4u);
    // Another click leaves editing; turning moves the focus again.
    send_encoder_key(1);
    poll();
    poll();
    EXPECT_FALSE(lv_group_get_editing(g));
    EXPECT_EQ(lv_bar_get_value(s), 42);
}

TEST_F(SimBoard, CursorSitsOnTheSelectedKeyOfAKeyArea) {
    // The line break entry takes no id, so a, b, c and d are 0 to 3, and the empty string ends the
    // map. The map is static because LVGL keeps the pointer rather than a copy.
    static const char* map[] = {"a", "b", "\n", "c", "d", ""};
    lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
    lv_obj_set_pos(m, 100, 50);
    lv_obj_set_size(m, 201, 101);
    lv_btnmatrix_set_map(m, map);
    lv_group_add_obj(g, m);
    lv_group_focus_obj(m);
    lv_obj_t* cur = get_encoder_cursor();
    // Button areas are relative to the matrix, so its position (100, 50) is added. Call poll()
    // first: the cursor moves when the encoder is read.
    auto expectOn = [&](uint16_t id) {
        lv_area_t b;
        lv_btnmatrix_get_btn_area(m, id, &b);
        EXPECT_EQ(lv_obj_get_x(cur), 100 + (b.x1 + b.x2) / 2) << id;
        EXPECT_EQ(lv_obj_get_y(cur), 50 + (b.y1 + b.y2) / 2) << id;
    };
    lv_btnmatrix_set_selected_btn(m, LV_BTNMATRIX_BTN_NONE);
    poll();
    expectOn(0);
    lv_btnmatrix_set_selected_btn(m, 2);
    poll();
    expectOn(2);
    lv_btnmatrix_set_selected_btn(m, 3);
    poll();
    expectOn(3);

    // In edit mode turning moves the key, and one ENTER sends once.
    std::vector<uint32_t> ids;
    lv_obj_add_event_cb(
        m, [](lv_event_t* e) { static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))->push_back(*static_cast<uint32_t*>(lv_event_get_param(e))); },
        LV_EVENT_VALUE_CHANGED, &ids);
    lv_group_set_editing(g, true);
    send_encoder_key(2);  // left
    poll();
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 2);
    send_encoder_key(1);
    poll();
    poll();
    EXPECT_EQ(ids, (std::vector<uint32_t>{2}));
}

TEST_F(SimBoard, CursorGoesToTheCentreOfTheFocusedObject) {
    addObjects(2);
    lv_obj_t* cur = get_encoder_cursor();
    // The cursor's top left corner, not its middle, is what must meet the object's centre.
    auto cursorAt = [&] {
        lv_area_t a;
        lv_obj_get_coords(cur, &a);
        return lv_point_t{a.x1, a.y1};
    };
    poll();
    lv_area_t a;
    lv_obj_get_coords(objs[0], &a);
    EXPECT_EQ(cursorAt().x, (a.x1 + a.x2) / 2);
    EXPECT_EQ(cursorAt().y, (a.y1 + a.y2) / 2);
    send_encoder_key(3);
    poll();  // reports the step; the focus moves after the reading
    poll();  // this reading sees the new focus
    lv_obj_get_coords(objs[1], &a);
    EXPECT_EQ(cursorAt().x, (a.x1 + a.x2) / 2);
    EXPECT_EQ(cursorAt().y, (a.y1 + a.y2) / 2);
    // Moved by hand: the cursor stays until the focus changes again.
    lv_obj_set_pos(cur, 1, 2);
    poll();
    EXPECT_EQ(cursorAt().x, 1);
}

TEST_F(SimBoard, ButtonIdsClickGroupObjectsByPosition) {
    addObjects(3);
    Recorder rec;
    for (lv_obj_t* o : objs) rec.attach(o);
    lv_indev_enable(button, true);
    poll();  // the first poll reports button 0 once, at the start-up point (0, 0)
    poll();
    rec.clear();

    // Points from the centres of the group's objects, numbered from 1.
    std::vector<lv_point_t> pts;
    for (uint32_t i = 0; i <= lv_group_get_obj_count(g); ++i) {
        lv_obj_t* o = lv_group_get_obj(g, i);
        if (o == nullptr) continue;
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        pts.push_back({(a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2});
    }
    // LVGL keeps the pointer, so pts must stay alive and unchanged while the button device polls.
    lv_indev_set_button_points(button, pts.data());
    for (uint32_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        rec.clear();
        // Ids count points from 0 while the group counts from 1, so id 0 presses the object
        // numbered 1.
        send_buttoner_id(static_cast<int>(i - 1));
        poll();
        poll();
        // A press focuses the object through its group (the one focused
        // before, if any, is defocused).
        EXPECT_EQ(rec.codesOf(lv_group_get_obj(g, i)),
                  (Codes{LV_EVENT_PRESSED, LV_EVENT_FOCUSED, LV_EVENT_PRESSING, LV_EVENT_RELEASED,
                         LV_EVENT_SHORT_CLICKED, LV_EVENT_CLICKED}));
        EXPECT_LE(rec.count(LV_EVENT_DEFOCUSED), 1u);
        // Six events plus at most one DEFOCUSED account for the whole record, which shows that no
        // other object was pressed.
        EXPECT_EQ(rec.events().size(), 6u + rec.count(LV_EVENT_DEFOCUSED));
    }
    rec.clear();
    send_buttoner_id(-1);  // not an id: nothing
    poll();
    poll();
    EXPECT_TRUE(rec.events().empty());
}

TEST_F(SimBoard, KeypadCharacters) {
    addObjects(1);
    lv_indev_enable(keypad, true);
    std::vector<uint32_t> keys;
    lv_obj_add_event_cb(
        objs[0], [](lv_event_t* e) {
            static_cast<std::vector<uint32_t>*>(lv_event_get_user_data(e))
                ->push_back(*static_cast<uint32_t*>(lv_event_get_param(e)));
        },
        LV_EVENT_KEY, &keys);
    send_keypader_char('x');
    send_keypader_char('a');  // replaces the pending text
    poll();
    // Read as a signed 8-bit value the byte 0xE9 is -23, which widens to 0xFFFFFFE9, the key
    // expected below.
    send_keypader_char(static_cast<char>(0xE9));  // sign-extended
    poll();
    EXPECT_EQ(keys, (std::vector<uint32_t>{'a', 0xFFFFFFE9u}));
}

TEST_F(SimBoard, NoOpFunctions) {
    lv_obj_t* cur = get_encoder_cursor();
    lv_area_t before;
    lv_obj_get_coords(cur, &before);
    // Emptying the log first makes the warning count at the end cover just these calls.
    kit->clearLog();
    set_keycode_type(2);
    enable_input_mode(1);
    set_encoder_cursor_type(1);
    EXPECT_EQ(lv_img_get_src(cur), &mouse_hand_icon);
    set_encoder_cursor_type(7);  // unknown: stays the hand
    EXPECT_EQ(lv_img_get_src(cur), &mouse_hand_icon);
    set_encoder_cursor_type(0);
    EXPECT_EQ(lv_img_get_src(cur), &mouse_cursor_icon);
    EXPECT_EQ(get_keycode_type(), 0);
    lv_area_t after;
    lv_obj_get_coords(cur, &after);
    EXPECT_EQ(before.x1, after.x1);
    EXPECT_TRUE(lv_obj_has_flag(cur, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(kit->warnings(), 0u);
}

// Not on the fixture, because each case needs its own rotation and a full start and stop. Turns of
// 90 and 270 swap the sides, giving a width of 480; 45 is no quarter turn and counts as 0.
TEST(SimBoardInit, RotationDegreesAndRestart) {
    struct Case {
        int degrees;
        lv_coord_t horRes;
    } cases[] = {{0, 800}, {90, 480}, {180, 800}, {270, 480}, {45, 800}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        Harness kit(0, 0);
        zel_simboard_init(800, 480, c.degrees);
        EXPECT_EQ(lv_disp_get_hor_res(nullptr), c.horRes);
        EXPECT_NE(get_global_group(), nullptr);
        zel_simboard_deinit();
        EXPECT_EQ(get_global_group(), nullptr);
        EXPECT_EQ(get_encoder_cursor(), nullptr);
    }
}

}  // namespace
