// Roller, dropdown and list: options, silent setters, user picks from the
// pointer, keypad and encoder, the dropdown's list in its own subtree.
#include "LvTestKit.h"

#include <cstring>
#include <string>
#include <vector>

#include "lv_internal.h"

using zel::lvkit::Harness;
using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;
using zel::lvkit::kReadPeriod;

namespace {

// Values reported by VALUE_CHANGED, in order of arrival. Shared by the roller, dropdown and button
// matrix tests and emptied in the fixture's SetUp.
std::vector<uint32_t> g_picks;
// The event parameter points at the picked index, and the value is copied out while the callback
// runs. An event without a parameter leaves 0xDEAD, which no expected list contains, so it fails
// the comparison instead of crashing.
void onValue(lv_event_t* e) {
    auto* p = static_cast<uint32_t*>(lv_event_get_param(e));
    g_picks.push_back(p ? *p : 0xDEAD);
}

// An encoder fed by the test: one reading per call.
struct Encoder {
    // The driver gets a pointer to this object and LVGL keeps using the drv member, so an Encoder
    // must stay where it was built and must not be copied. The group is set on registration; turns
    // and clicks go to its focused object.
    Encoder(Harness& h, lv_group_t* g) : h(h) {
        lv_indev_drv_init(&drv);
        drv.type = LV_INDEV_TYPE_ENCODER;
        drv.user_data = this;
        // Captures nothing, so that it converts to the plain function pointer the driver wants;
        // the object comes back through user_data.
        drv.read_cb = [](lv_indev_drv_t* d, lv_indev_data_t* data) {
            auto* self = static_cast<Encoder*>(d->user_data);
            data->enc_diff = self->diff;
            data->key = LV_KEY_ENTER;
            data->state = self->pressed ? LV_INDEV_STATE_PRESSED : LV_INDEV_STATE_RELEASED;
            // The step is used up by the reading. Without this, every further read period would
            // turn the wheel again.
            self->diff = 0;
        };
        lv_indev_set_group(lv_indev_drv_register(&drv), g);
    }
    // Lets one read period pass, so the step has been handled when the call returns. A negative
    // value turns backwards.
    void turn(int16_t d) {
        diff = d;
        h.advance(kReadPeriod);
    }
    // Press and release need a read period each; changed within the same period, the press would
    // go unseen.
    void click() {
        pressed = true;
        h.advance(kReadPeriod);
        pressed = false;
        h.advance(kReadPeriod);
    }
    Harness& h;
    lv_indev_drv_t drv{};
    int16_t diff = 0;
    bool pressed = false;
};

class Options : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        g_picks.clear();
    }
};

// ------------------------------------------------------------------ roller

lv_obj_t* makeRoller(const char* opts, lv_roller_mode_t mode = LV_ROLLER_MODE_NORMAL) {
    // Lies from x 100 to 219, so the pointer tests can aim at x 150. Five rows are shown, with the
    // selected one in the middle and two on either side.
    lv_obj_t* r = lv_roller_create(lv_scr_act());
    lv_roller_set_options(r, opts, mode);
    lv_obj_set_pos(r, 100, 100);
    lv_obj_set_width(r, 120);
    lv_roller_set_visible_row_count(r, 5);
    lv_obj_add_event_cb(r, onValue, LV_EVENT_VALUE_CHANGED, nullptr);
    return r;
}

// The distance between rows, used to turn a row number into pixels. It assumes the default font.
lv_coord_t rowH(lv_obj_t* o) { return lv_font_get_line_height(LV_FONT_DEFAULT) + lv_obj_get_style_text_line_space(o, 0); }

TEST_F(Options, RollerOptionsAndSilentSelection) {
    // The empty line between the two breaks is an option of its own, so there are four.
    lv_obj_t* r = makeRoller("A\nB\n\nD");
    EXPECT_EQ(lv_roller_get_option_cnt(r), 4);
    lv_roller_set_selected(r, 2, LV_ANIM_OFF);
    EXPECT_EQ(lv_roller_get_selected(r), 2);
    lv_roller_set_selected(r, 9, LV_ANIM_ON);  // beyond: the last, at once
    EXPECT_EQ(lv_roller_get_selected(r), 3);
    EXPECT_TRUE(g_picks.empty());
    // The infinite mode still counts the four options given, not any repeats. Setting options also
    // puts the selection back to the first, from 3 to 0.
    lv_roller_set_options(r, "A\nB\n\nD", LV_ROLLER_MODE_INFINITE);
    EXPECT_EQ(lv_roller_get_option_cnt(r), 4);
    EXPECT_EQ(lv_roller_get_selected(r), 0);
    const lv_coord_t border = lv_obj_get_style_border_width(r, 0);
    // The height follows from the rows and the two borders alone: with rowH 20 and a border of 1,
    // five rows give 102.
    EXPECT_EQ(lv_obj_get_height(r), 5 * rowH(r) + 2 * border);
    lv_roller_set_visible_row_count(r, 3);
    EXPECT_EQ(lv_obj_get_height(r), 3 * rowH(r) + 2 * border);
}

TEST_F(Options, RollerClickPicksTheRowBeforeClicked) {
    lv_obj_t* r = makeRoller("A\nB\n\nD");
    // Seven rows leave three below the middle one, so row 3 can be reached with a click while row
    // 0 is selected.
    lv_roller_set_visible_row_count(r, 7);  // rows 0..3 below the middle one
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_CLICKED});
    rec.attach(r);
    lv_area_t a;
    lv_obj_get_coords(r, &a);
    const lv_coord_t mid = (a.y1 + a.y2) / 2;
    // Selected row 0 sits in the middle: the fourth row is three below.
    pointer().click(150, mid + 3 * rowH(r));
    EXPECT_EQ(lv_roller_get_selected(r), 3);
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{3}));
    // VALUE_CHANGED comes first, so a handler for CLICKED already reads the new selection.
    EXPECT_EQ(rec.codes(), (std::vector<lv_event_code_t>{LV_EVENT_VALUE_CHANGED, LV_EVENT_CLICKED}));
    // A click on the selected row still reports it.
    pointer().click(150, mid);
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{3, 3}));
}

TEST_F(Options, RollerDragSnapsThenReportsOnce) {
    lv_obj_t* r = makeRoller("0\n1\n2\n3\n4\n5\n6");
    lv_area_t a;
    lv_obj_get_coords(r, &a);
    const lv_coord_t mid = (a.y1 + a.y2) / 2;
    // Two rows and a bit upwards: the wheel moves on by two.
    pointer().drag({150, mid}, {150, static_cast<lv_coord_t>(mid - 2 * rowH(r) - 4)}, 6);
    // The extra 4 pixels are less than half a row and are taken back by the snap. Only the final
    // row is reported, not row 1 on the way.
    EXPECT_EQ(lv_roller_get_selected(r), 2);
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{2}));
}

TEST_F(Options, RollerKeysFromEncoderAndKeypad) {
    lv_obj_t* r = makeRoller("0\n1\n2");
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, r);
    // In edit mode the encoder's turns go to the roller; otherwise they would move the focus
    // within the group.
    lv_group_set_editing(g, true);
    Encoder enc(kit(), g);
    enc.turn(1);
    EXPECT_EQ(lv_roller_get_selected(r), 1);
    enc.turn(-1);
    EXPECT_EQ(lv_roller_get_selected(r), 0);
    // The roller does not wrap round in normal mode, and a turn without a change sends no report,
    // so the list stays at 1, 0.
    enc.turn(-1);  // already first: nothing
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{1, 0}));
    g_picks.clear();
    // A click is a press and a release, and just one of them may act.
    enc.click();  // one report per ENTER
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{0}));
    auto& kp = keypad(g);
    g_picks.clear();
    // DOWN moves from 0 to 1 and reports it, then ENTER reports 1 once more though the selection
    // stays.
    kp.key(LV_KEY_DOWN);
    kp.key(LV_KEY_ENTER);
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{1, 1}));
}

// ------------------------------------------------------------------ dropdown

lv_obj_t* makeDropdown(lv_coord_t y = 50) {
    // The default options are removed, so each test starts from none. The y argument lets a test
    // place the box where there is no room below it.
    lv_obj_t* d = lv_dropdown_create(lv_scr_act());
    lv_obj_set_pos(d, 20, y);
    lv_obj_set_width(d, 160);
    lv_dropdown_clear_options(d);
    lv_obj_add_event_cb(d, onValue, LV_EVENT_VALUE_CHANGED, nullptr);
    return d;
}

// The buffer is filled with 'x' beforehand, so a missing terminator would show up as extra
// letters. The size must be from 1 to 128: with 0 nothing is written, and the string built from
// the buffer would have no end.
std::string selectedStr(lv_obj_t* d, uint32_t size = 64) {
    char buf[128];
    std::memset(buf, 'x', sizeof buf);
    lv_dropdown_get_selected_str(d, buf, size);
    return std::string(buf);
}

TEST_F(Options, DropdownOptionsInPlace) {
    lv_obj_t* d = makeDropdown();
    EXPECT_EQ(lv_dropdown_get_option_cnt(d), 0);
    EXPECT_EQ(selectedStr(d), "");
    // Each case inserts at pos and then reads option 0. The list grows from b to b, c, then a, b,
    // c, then a, "", b, c. Position 7 lies past the end and appends, and an empty text counts as
    // an option.
    struct Case {
        const char* text;
        uint32_t pos;
        const char* first;
        uint16_t count;
    } cases[] = {
        {"b", LV_DROPDOWN_POS_LAST, "b", 1}, {"c", 7, "b", 2}, {"a", 0, "a", 3}, {"", 1, "a", 4},
    };
    for (const Case& c : cases) {
        lv_dropdown_add_option(d, c.text, c.pos);
        EXPECT_EQ(lv_dropdown_get_option_cnt(d), c.count);
        lv_dropdown_set_selected(d, 0);
        EXPECT_EQ(selectedStr(d), c.first);
    }
    const char* order[] = {"a", "", "b", "c"};
    for (uint16_t i = 0; i < 4; ++i) {
        lv_dropdown_set_selected(d, i);
        EXPECT_EQ(selectedStr(d), order[i]);
    }
    // Past the end the last option is taken, here 3. Neither this nor the calls above may report
    // anything.
    lv_dropdown_set_selected(d, 99);
    EXPECT_EQ(lv_dropdown_get_selected(d), 3);
    EXPECT_TRUE(g_picks.empty());
    // Clearing also resets the selection, which would otherwise still point at option 3.
    lv_dropdown_clear_options(d);
    EXPECT_EQ(lv_dropdown_get_selected(d), 0);
    EXPECT_EQ(selectedStr(d), "");
}

TEST_F(Options, DropdownSelectedTextIsCutAtALetter) {
    lv_obj_t* d = makeDropdown();
    std::string chinese;
    while (chinese.size() < 100) chinese += "\xE4\xB8\xAD";  // 3 bytes a letter
    // The loop ends at 102 bytes, or 34 letters, more than any buffer size used below.
    lv_dropdown_add_option(d, chinese.c_str(), LV_DROPDOWN_POS_LAST);
    const std::string got = selectedStr(d, 64);
    // One byte of the 64 goes to the terminator, and the 63 left hold exactly 21 letters of 3
    // bytes.
    EXPECT_EQ(got.size(), 63u);  // 21 letters
    EXPECT_EQ(got, chinese.substr(0, 63));
    // Here 61 bytes are left, which is 20 letters and one byte. The incomplete letter is dropped
    // and 60 bytes remain, since half a letter would be broken UTF-8.
    EXPECT_EQ(selectedStr(d, 62).size(), 60u);
    EXPECT_EQ(selectedStr(d, 1), "");
    char untouched[2] = {'x', 'x'};
    // A size of 0 leaves no room even for the terminator, so nothing may be written. This goes
    // round selectedStr, which needs a terminated buffer.
    lv_dropdown_get_selected_str(d, untouched, 0);
    EXPECT_EQ(untouched[0], 'x');
}

TEST_F(Options, DropdownListExistsAndOpensBesideTheBox) {
    lv_obj_t* d = makeDropdown();
    for (const char* o : {"one", "two", "three"}) lv_dropdown_add_option(d, o, LV_DROPDOWN_POS_LAST);
    // The list exists from the start, hidden, on the same screen as the box, so a caller can style
    // or size it before it is first opened.
    lv_obj_t* list = lv_dropdown_get_list(d);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(lv_obj_check_type(list, &lv_dropdownlist_class));
    EXPECT_EQ(lv_obj_get_screen(list), lv_obj_get_screen(d));
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    // A height set by the caller has to last through opening, while the width is taken from the
    // box.
    lv_obj_set_height(list, 150);
    lv_dropdown_open(d);
    EXPECT_FALSE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    lv_area_t box, la;
    lv_obj_get_coords(d, &box);
    lv_obj_get_coords(list, &la);
    // Areas include their last pixel, so the row after y2 is the first free one and the list
    // touches the box without covering it.
    EXPECT_EQ(la.y1, box.y2 + 1);
    EXPECT_EQ(la.x1, box.x1);
    EXPECT_EQ(lv_obj_get_width(list), lv_obj_get_width(d));
    EXPECT_EQ(lv_obj_get_height(list), 150);
    lv_dropdown_close(d);
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));

    // Near the screen's bottom it opens upwards.
    lv_obj_t* low = makeDropdown(430);
    for (const char* o : {"one", "two", "three", "four"}) lv_dropdown_add_option(low, o, LV_DROPDOWN_POS_LAST);
    lv_dropdown_open(low);
    lv_obj_get_coords(low, &box);
    lv_obj_get_coords(lv_dropdown_get_list(low), &la);
    // The last row of the list is the one just above the box.
    EXPECT_EQ(la.y2, box.y1 - 1);
    EXPECT_EQ(lv_obj_get_child(lv_scr_act(), -1), lv_dropdown_get_list(low));  // on top
}

TEST_F(Options, DropdownClickOpensAndPicks) {
    lv_obj_t* d = makeDropdown();
    for (const char* o : {"one", "two", "three"}) lv_dropdown_add_option(d, o, LV_DROPDOWN_POS_LAST);
    lv_obj_t* list = lv_dropdown_get_list(d);
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED});
    // Listens on the list while onValue listens on the dropdown, to show which of the two sends
    // the report.
    rec.attach(list);
    lv_area_t box;
    lv_obj_get_coords(d, &box);
    pointer().click(box.x1 + 10, (box.y1 + box.y2) / 2);
    ASSERT_FALSE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    pointer().click(box.x1 + 10, (box.y1 + box.y2) / 2);  // the open box closes
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    pointer().click(box.x1 + 10, (box.y1 + box.y2) / 2);
    lv_area_t la;
    lv_obj_get_coords(list, &la);
    // The rows begin inside the border and the top padding. Two and a half rows further down is
    // the middle of the third option, index 2.
    const lv_coord_t top = la.y1 + lv_obj_get_style_border_width(list, 0) + lv_obj_get_style_pad_top(list, 0);
    pointer().click(la.x1 + 10, top + rowH(list) * 2 + rowH(list) / 2);
    EXPECT_EQ(lv_dropdown_get_selected(d), 2);
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    // Opening, closing and opening again report nothing; only the pick does.
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(rec.codes().empty());  // reported on the dropdown only
}

TEST_F(Options, DropdownOneActionPerEnter) {
    lv_obj_t* d = makeDropdown();
    for (const char* o : {"one", "two", "three"}) lv_dropdown_add_option(d, o, LV_DROPDOWN_POS_LAST);
    lv_obj_t* list = lv_dropdown_get_list(d);
    lv_group_t* g = lv_group_create();
    lv_group_add_obj(g, d);
    auto& kp = keypad(g);
    // The first ENTER only opens the list, DOWN moves the highlight from 0 to 1 without a report,
    // and the second ENTER picks and closes. That gives a single report of 1.
    kp.key(LV_KEY_ENTER);
    EXPECT_FALSE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    kp.key(LV_KEY_DOWN);
    kp.key(LV_KEY_ENTER);
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{1}));
    // Opened again and left with ESC: the list closes and the selection stays at 1.
    kp.key(LV_KEY_ENTER);
    kp.key(LV_KEY_ESC);
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_dropdown_get_selected(d), 1);

    // The encoder in edit mode: open once, then pick once.
    g_picks.clear();
    lv_group_set_editing(g, true);
    Encoder enc(kit(), g);
    // If both the press and the release acted, the list would open and close again within this one
    // click.
    enc.click();
    EXPECT_FALSE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    // Moves the highlight on from the selected 1 to 2, which the next click picks and reports.
    enc.turn(1);
    enc.click();
    EXPECT_TRUE(lv_obj_has_flag(list, LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{2}));
}

TEST_F(Options, DropdownSymbolDirectionHighlight) {
    lv_obj_t* d = makeDropdown();
    // A new dropdown has a symbol; null takes it away and is handed back as null.
    EXPECT_NE(lv_dropdown_get_symbol(d), nullptr);
    lv_dropdown_set_symbol(d, nullptr);
    EXPECT_EQ(lv_dropdown_get_symbol(d), nullptr);
    lv_dropdown_set_symbol(d, LV_SYMBOL_UP);
    EXPECT_STREQ(lv_dropdown_get_symbol(d), LV_SYMBOL_UP);
    EXPECT_EQ(lv_dropdown_get_dir(d), LV_DIR_BOTTOM);
    lv_dropdown_set_dir(d, LV_DIR_RIGHT);
    EXPECT_EQ(lv_dropdown_get_dir(d), LV_DIR_RIGHT);
    EXPECT_TRUE(lv_dropdown_get_selected_highlight(d));
    lv_dropdown_set_selected_highlight(d, false);
    EXPECT_FALSE(lv_dropdown_get_selected_highlight(d));
}

TEST_F(Options, DropdownAndListDeletedInEitherOrder) {
    lv_obj_t* d = makeDropdown();
    lv_obj_t* list = lv_dropdown_get_list(d);
    lv_obj_del(d);  // takes its list along (LSan would see a leak)
    EXPECT_FALSE(lv_obj_is_valid(list));

    lv_obj_t* holder = lv_obj_create(lv_scr_act());
    lv_obj_t* d2 = lv_dropdown_create(holder);
    lv_obj_t* scr2 = lv_obj_create(nullptr);
    lv_obj_t* d3 = lv_dropdown_create(scr2);
    // Deleting the dropdown removes its list as well, so the clean must cope with children that
    // vanish while it works through them.
    lv_obj_clean(scr2);  // the dropdown and its list go together
    EXPECT_FALSE(lv_obj_is_valid(d3));
    // The list alone goes with a clean of its screen; the dropdown makes a new one.
    lv_obj_del(lv_dropdown_get_list(d2));
    lv_dropdown_open(d2);
    lv_obj_t* again = lv_dropdown_get_list(d2);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(lv_obj_has_flag(again, LV_OBJ_FLAG_HIDDEN));
    // Removes the holder with d2 inside it as well as the list made on this screen, whichever of
    // them comes first.
    lv_obj_clean(lv_scr_act());
    lv_obj_t* d4 = lv_dropdown_create(lv_scr_act());
    lv_obj_t* l4 = lv_dropdown_get_list(d4);
    // The same again with the dropdown directly on the screen instead of nested in another object.
    lv_obj_del(l4);
    lv_dropdown_open(d4);
    EXPECT_TRUE(lv_obj_is_valid(lv_dropdown_get_list(d4)));
}

// ------------------------------------------------------------------ list

std::vector<lv_obj_t*> g_clicked;
// Stores the object whose callback is running, not the one first hit, so an event passed on to a
// parent would appear as a second entry.
void onClick(lv_event_t* e) { g_clicked.push_back(lv_event_get_current_target(e)); }

TEST_F(Options, ListButtonsIconsAndTexts) {
    lv_obj_t* list = lv_list_create(lv_scr_act());
    lv_obj_set_pos(list, 0, 0);
    lv_obj_set_size(list, 300, 400);
    lv_obj_t* plain = lv_list_add_btn(list, nullptr, "Plain");
    lv_obj_t* icon = lv_list_add_btn(list, LV_SYMBOL_OK, "With icon");
    // A button with an icon but no text answers with an empty string, not null.
    lv_obj_t* none = lv_list_add_btn(list, LV_SYMBOL_OK, nullptr);
    // Without an icon the label is child 0; with one, the icon is child 0 and the label child 1.
    EXPECT_TRUE(lv_obj_check_type(lv_obj_get_child(plain, 0), &lv_label_class));
    EXPECT_TRUE(lv_obj_check_type(lv_obj_get_child(icon, 0), &lv_img_class));
    EXPECT_TRUE(lv_obj_check_type(lv_obj_get_child(icon, 1), &lv_label_class));
    EXPECT_STREQ(lv_list_get_btn_text(list, plain), "Plain");
    EXPECT_STREQ(lv_list_get_btn_text(list, icon), "With icon");
    EXPECT_STREQ(lv_list_get_btn_text(list, none), "");
    EXPECT_TRUE(lv_obj_has_class(icon, &lv_btn_class));
    EXPECT_EQ(lv_label_get_long_mode(lv_obj_get_child(icon, 1)), LV_LABEL_LONG_SCROLL_CIRCULAR);
    // Stacked by the flex column, as wide as the list's content.
    EXPECT_GT(lv_obj_get_y(icon), lv_obj_get_y(plain));
    EXPECT_GE(lv_obj_get_y(none), lv_obj_get_y(icon) + lv_obj_get_height(icon));
    // The buttons fill the content width, which is the 300 set above less the list's border and
    // padding.
    EXPECT_EQ(lv_obj_get_width(plain), lv_obj_get_content_width(list));

    g_clicked.clear();
    lv_obj_add_event_cb(icon, onClick, LV_EVENT_CLICKED, nullptr);
    lv_obj_add_event_cb(list, onClick, LV_EVENT_CLICKED, nullptr);
    lv_area_t a;
    lv_obj_get_coords(icon, &a);
    pointer().click((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    // The list has the same callback, but a click on a button stays with the button.
    EXPECT_EQ(g_clicked, (std::vector<lv_obj_t*>{icon}));

    lv_obj_clean(list);
    EXPECT_EQ(lv_obj_get_child_cnt(list), 0u);
}

// ------------------------------------------------------------------ test-kit helpers

TEST_F(Options, KitHelpersPickAsAUser) {
    lv_obj_t* r = makeRoller("0\n1\n2\n3");
    // Two picks, one further down and one back up, so the helper has to work from the current
    // selection.
    zel::lvkit::pickRollerRow(pointer(), r, 2);
    EXPECT_EQ(lv_roller_get_selected(r), 2);
    zel::lvkit::pickRollerRow(pointer(), r, 1);
    EXPECT_EQ(lv_roller_get_selected(r), 1);

    // Placed at 300, below the roller, so that the two do not take each other's clicks.
    lv_obj_t* d = makeDropdown(300);
    for (const char* o : {"one", "two", "three"}) lv_dropdown_add_option(d, o, LV_DROPDOWN_POS_LAST);
    zel::lvkit::pickDropdownOption(pointer(), d, 2);
    EXPECT_EQ(lv_dropdown_get_selected(d), 2);

    // Static because LVGL keeps the pointer to the map instead of copying it. The "\n" starts a
    // new row and is not a button, so OK has index 2, and the empty string ends the map.
    static const char* map[] = {"a", "b", "\n", "OK", ""};
    lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
    lv_obj_set_pos(m, 400, 0);
    lv_btnmatrix_set_map(m, map);
    lv_obj_add_event_cb(m, onValue, LV_EVENT_VALUE_CHANGED, nullptr);
    g_picks.clear();
    EXPECT_TRUE(zel::lvkit::clickBtnmatrixText(pointer(), m, "OK"));
    // An unknown text returns false and clicks nothing, so the only pick is that of OK.
    EXPECT_FALSE(zel::lvkit::clickBtnmatrixText(pointer(), m, "missing"));
    EXPECT_EQ(g_picks, (std::vector<uint32_t>{2}));
}

}  // namespace
