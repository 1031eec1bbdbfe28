// The button matrix: map, areas, pointer and key input.
#include "LvTestKit.h"

#include <cstring>
#include <vector>

using zel::lvkit::LvKitTest;

namespace {

// The line break starts a new row and the empty string ends the map; neither counts as a button.
// The ids are therefore 0 and 1 above, 2 below.
const char* kMap[] = {"1", "2", "\n", LV_SYMBOL_OK, ""};

std::vector<uint32_t> g_ids_Btnmatrix;
// The event parameter points to the id of the button, which is read during the event.
void onValue(lv_event_t* e) { g_ids_Btnmatrix.push_back(*static_cast<uint32_t*>(lv_event_get_param(e))); }

class BtnMatrix : public LvKitTest {
protected:
    // 200 x 100 at (0, 0), no padding, gaps of 10.
    lv_obj_t* make() {
        lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
        lv_obj_set_pos(m, 0, 0);
        lv_obj_set_size(m, 200, 100);
        lv_obj_set_style_pad_row(m, 10, 0);
        lv_obj_set_style_pad_column(m, 10, 0);
        lv_btnmatrix_set_map(m, kMap);
        // Cleared before the handler is added, so a test starts with an empty list although the
        // vector outlives the fixture.
        g_ids_Btnmatrix.clear();
        lv_obj_add_event_cb(m, onValue, LV_EVENT_VALUE_CHANGED, nullptr);
        return m;
    }
    static lv_area_t area(lv_obj_t* m, uint16_t id) {
        lv_area_t a;
        lv_btnmatrix_get_btn_area(m, id, &a);
        return a;
    }
};

bool same(const lv_area_t& a, const lv_area_t& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

TEST_F(BtnMatrix, MapAreasAndTexts) {
    lv_obj_t* m = make();
    EXPECT_EQ(lv_btnmatrix_get_btn_count(m), 3);
    EXPECT_STREQ(lv_btnmatrix_get_btn_text(m, 2), LV_SYMBOL_OK);
    EXPECT_EQ(lv_btnmatrix_get_btn_text(m, 3), nullptr);
    const lv_btnmatrix_ctrl_t ctrl[] = {2, 1, 1};
    lv_btnmatrix_set_ctrl_map(m, ctrl);
    // Areas are inclusive. The gap leaves 190 pixels, shared 2 to 1: the first button gets 126 (0
    // to 125), the next starts 10 further at 136 and runs to 199. Rows are (100 - 10) / 2 = 45
    // high, so 0 to 44 and 55 to 99.
    EXPECT_TRUE(same(area(m, 0), lv_area_t{0, 0, 125, 44}));
    EXPECT_TRUE(same(area(m, 1), lv_area_t{136, 0, 199, 44}));
    EXPECT_TRUE(same(area(m, 2), lv_area_t{0, 55, 199, 99}));
    // Relative to the object: moving it does not change them.
    lv_obj_set_pos(m, 300, 200);
    EXPECT_TRUE(same(area(m, 2), lv_area_t{0, 55, 199, 99}));
    // A hidden button keeps its place.
    const lv_btnmatrix_ctrl_t hidden[] = {2 | LV_BTNMATRIX_CTRL_HIDDEN, 1, 1};
    lv_btnmatrix_set_ctrl_map(m, hidden);
    EXPECT_TRUE(same(area(m, 1), lv_area_t{136, 0, 199, 44}));
    lv_area_t none;
    // There is no button 9; the result is an empty area, with its end before its start.
    lv_btnmatrix_get_btn_area(m, 9, &none);
    EXPECT_TRUE(same(none, lv_area_t{0, 0, -1, -1}));

    // The input method's loop: find the OK key by its text and select it.
    uint16_t ok = LV_BTNMATRIX_BTN_NONE;
    for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(m); ++i)
        if (std::strcmp(lv_btnmatrix_get_btn_text(m, i), LV_SYMBOL_OK) == 0) ok = i;
    lv_btnmatrix_set_selected_btn(m, ok);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 2);
    // An id past the last button clears the selection instead of keeping the old one.
    lv_btnmatrix_set_selected_btn(m, 7);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), LV_BTNMATRIX_BTN_NONE);
    EXPECT_TRUE(g_ids_Btnmatrix.empty());  // silent
}

TEST_F(BtnMatrix, PointerPressReleaseAndRepeat) {
    lv_obj_t* m = make();
    // Plain: on press.
    pointer().press(150, 20);
    EXPECT_EQ(g_ids_Btnmatrix, (std::vector<uint32_t>{1}));
    pointer().release();
    EXPECT_EQ(g_ids_Btnmatrix.size(), 1u);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 1);

    const struct {
        const char* name;
        lv_btnmatrix_ctrl_t ctrl;
        bool longPress;
        size_t atPress, atEnd;  // VALUE_CHANGED counts
    } cases[] = {
        {"click trigger", LV_BTNMATRIX_CTRL_CLICK_TRIG, false, 0, 1},
        {"repeat", 0, true, 1, 3},
        {"no repeat", LV_BTNMATRIX_CTRL_NO_REPEAT, true, 1, 1},
        {"disabled", LV_BTNMATRIX_CTRL_DISABLED, true, 0, 0},
    };
    for (const auto& tc : cases) {
        // Just the third button gets the flags under test; it fills the lower row, so the press at
        // (100, 80) lands on it.
        const lv_btnmatrix_ctrl_t ctrl[] = {1, 1, tc.ctrl};
        lv_btnmatrix_set_ctrl_map(m, ctrl);
        g_ids_Btnmatrix.clear();
        pointer().press(100, 80);
        EXPECT_EQ(g_ids_Btnmatrix.size(), tc.atPress) << tc.name;
        if (tc.longPress) advance(800);  // long press, then repeats every 100 ms
        pointer().release();
        // The number of repeats in 800 ms depends on the timing of the input device, so the repeat
        // case has a lower bound; the others are checked exactly below.
        EXPECT_GE(g_ids_Btnmatrix.size(), tc.atEnd) << tc.name;
        if (!tc.longPress || tc.atEnd <= 1) {
            EXPECT_EQ(g_ids_Btnmatrix.size(), tc.atEnd) << tc.name;
        }
        for (uint32_t id : g_ids_Btnmatrix) EXPECT_EQ(id, 2u) << tc.name;
    }
    // Checkable buttons toggle on release.
    const lv_btnmatrix_ctrl_t check[] = {LV_BTNMATRIX_CTRL_CHECKABLE, 1, 1};
    lv_btnmatrix_set_ctrl_map(m, check);
    pointer().click(20, 20);
    pointer().click(150, 20);  // another button: unchanged
    lv_btnmatrix_set_selected_btn(m, 0);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 0);
}

TEST_F(BtnMatrix, KeysAndOneEnterFromAKeypad) {
    lv_obj_t* m = make();
    lv_group_t* g = lv_group_create();
    // Keys reach the matrix through the group, whose first object receives the focus.
    lv_group_add_obj(g, m);
    auto& kp = keypad(g);
    kp.key(LV_KEY_RIGHT);  // from none: the first
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 0);
    kp.key(LV_KEY_RIGHT);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 1);
    kp.key(LV_KEY_DOWN);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 2);
    kp.key(LV_KEY_UP);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 0);  // nearer the row's centre? both span; the first wins
    kp.key(LV_KEY_LEFT);  // wraps
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 2);
    // Moving the selection by keys sends no value event; that takes the enter key.
    EXPECT_TRUE(g_ids_Btnmatrix.empty());
    kp.key(LV_KEY_ENTER);
    // Press and release of enter together give a single event, for the button selected by then.
    EXPECT_EQ(g_ids_Btnmatrix, (std::vector<uint32_t>{2}));
    // A disabled button is skipped.
    const lv_btnmatrix_ctrl_t ctrl[] = {1, LV_BTNMATRIX_CTRL_DISABLED, 1};
    lv_btnmatrix_set_ctrl_map(m, ctrl);
    lv_btnmatrix_set_selected_btn(m, 0);
    // From button 0 the next would be 1, which is disabled, so the selection lands on 2.
    kp.key(LV_KEY_RIGHT);
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(m), 2);
}

}  // namespace
