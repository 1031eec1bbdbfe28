// Input method: the default object, its modes, typing into an attached
// text area (hook, selection, OK/close), custom map and handler, beep,
// deletion.
#include "LvTestKit.h"

#include <string>
#include <vector>

#include "lv_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// The handlers under test are plain function pointers without a context argument, so they report
// through globals, which SetUp resets for each test.
int g_beeps = 0;
void beep() { ++g_beeps; }
// Input filter for a text area: true lets the text in, and "4" is the one text it turns down.
bool refuseFour(lv_obj_t*, const char* txt) { return std::string(txt) != "4"; }
std::vector<std::string> g_handled;
// Key handler that logs every key it is offered. Returning true consumes the key, so the text area
// does not receive it.
bool swallowX(const char* key) {
    g_handled.push_back(key);
    return std::string(key) == "x";
}

// Fixture for the input method. Its default object, handlers and custom map outlive a single test,
// so SetUp puts them in a known state, shows the object and creates an unattached text area. Tests
// attach it themselves with zel_ime_set_ta.
class Ime : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        g_beeps = 0;
        g_handled.clear();
        init_beep_handler(beep);
        init_custom_handler(nullptr);
        init_custom_map(nullptr);
        zel_ime_set_mode(0);
        ime = zel_ime_get_def();
        ASSERT_NE(ime, nullptr);
        // The default object is created hidden; the taps need it visible.
        lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
        ta = lv_textarea_create(lv_scr_act());
        lv_obj_set_pos(ta, 10, 10);
        lv_obj_set_size(ta, 300, 80);
    }
    void TearDown() override {
        // The handlers and the attached field are dropped before the base class tears down, so the
        // input method does not carry them into the next test.
        init_beep_handler(nullptr);
        init_custom_handler(nullptr);
        zel_ime_set_ta(nullptr);
        LvKitTest::TearDown();
    }
    // Looks the child up on each call, so it follows `ime`. After zel_ime_del_def the member must
    // be set again before this is used.
    lv_obj_t* keys() { return lv_obj_get_child(ime, 0); }
    // Row breaks in the map are not buttons, so they do not show up in this list.
    std::vector<std::string> keyTexts() {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys()); ++i) out.push_back(lv_btnmatrix_get_btn_text(keys(), i));
        return out;
    }
    bool has(const std::string& t) {
        for (const auto& k : keyTexts())
            if (k == t) return true;
        return false;
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    void tap(const char* text) { ASSERT_TRUE(zel::lvkit::ime_tap(pointer(), text)) << text; }
    lv_obj_t* ime = nullptr;
    lv_obj_t* ta = nullptr;
};

TEST_F(Ime, DefaultObjectOnceHiddenAndOutOfGroups) {
    lv_group_t* g = lv_group_create();
    // LVGL puts new widgets that take part in groups into the default group. Setting one before
    // the object is created shows that the input method keeps its children out and leaves the
    // default as it was.
    lv_group_set_default(g);
    zel_ime_del_def();
    // Checked before the next object is created, since a new one could get the same address and
    // make the old pointer look valid.
    EXPECT_FALSE(lv_obj_is_valid(ime));
    Recorder rec;
    lv_obj_t* a = zel_ime_get_def();
    EXPECT_EQ(zel_ime_get_def(), a);
    EXPECT_TRUE(lv_obj_has_flag(a, LV_OBJ_FLAG_HIDDEN));
    ASSERT_EQ(lv_obj_get_child_cnt(a), 2u);
    EXPECT_TRUE(lv_obj_has_class(lv_obj_get_child(a, 0), &lv_btnmatrix_class));
    EXPECT_TRUE(lv_obj_has_flag(lv_obj_get_child(a, 1), LV_OBJ_FLAG_HIDDEN));
    EXPECT_EQ(lv_obj_get_group(lv_obj_get_child(a, 0)), nullptr);
    EXPECT_EQ(lv_obj_get_group(lv_obj_get_child(a, 1)), nullptr);
    // Coordinates are valid only after a layout pass.
    lv_obj_update_layout(a);
    EXPECT_EQ(lv_obj_get_width(a), 800);
    EXPECT_EQ(lv_obj_get_height(a), 240);
    EXPECT_EQ(lv_obj_get_y(a), 240);
    EXPECT_EQ(lv_group_get_default(), g);
}

TEST_F(Ime, Modes) {
    zel_ime_set_mode(2);
    for (const char* k : {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "-", "\xEF\x80\x8C"})
        EXPECT_TRUE(has(k)) << k;
    EXPECT_FALSE(has("a"));
    zel_ime_set_mode(1);
    EXPECT_TRUE(has("Q"));
    zel_ime_set_mode(5);  // no custom map: letters
    EXPECT_TRUE(has("q"));
    // Static, so the map stays alive until the next SetUp clears it. "\n" breaks the row and the
    // empty text ends the map, which leaves three keys.
    static const char* custom[] = {"A1", "B2", "\n", "C3", ""};
    // Mode 5 is already active, so the new map has to show at once, without another call to set
    // the mode.
    init_custom_map(custom);
    EXPECT_EQ(keyTexts(), (std::vector<std::string>{"A1", "B2", "C3"}));
    // A mode number that is not known falls back to letters.
    zel_ime_set_mode(9);
    EXPECT_TRUE(has("q"));
    zel_ime_set_special_key("EUR", "\xE2\x82\xAC", 0);
    zel_ime_set_special_key("x", "y", 8);  // out of range: ignored
    zel_ime_set_mode(4);
    EXPECT_TRUE(has("EUR"));
}

TEST_F(Ime, TypingIntoTheAttachedTextArea) {
    zel_ime_set_ta(ta);
    EXPECT_EQ(zel_ime_get_ta(), ta);
    // The point lies inside the field, which starts at (10, 10) and is 300 x 80.
    pointer().click(50, 40);  // the field takes the click focus
    ASSERT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_CANCEL, LV_EVENT_DEFOCUSED});
    // Attached after the click, so the focus change it caused is not recorded.
    rec.attach(ta);
    zel_ime_set_mode(2);
    tap("1");
    tap("2");
    EXPECT_STREQ(lv_textarea_get_text(ta), "12");
    EXPECT_TRUE(rec.events().empty()) << "typing reports nothing and keeps the focus";
    EXPECT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    tap(LV_SYMBOL_BACKSPACE);
    EXPECT_STREQ(lv_textarea_get_text(ta), "1");
    // Moves the cursor in front of the "1", so the next digit gives "31" and not "13".
    tap(LV_SYMBOL_LEFT);
    tap("3");
    EXPECT_STREQ(lv_textarea_get_text(ta), "31");
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);
    tap(LV_SYMBOL_CLOSE);
    EXPECT_EQ(rec.count(LV_EVENT_CANCEL), 1u);
    // The seven taps so far: 1, 2, backspace, left, 3, OK and close.
    EXPECT_EQ(g_beeps, 7) << "one beep per key";

    // A selection is replaced; a refused key leaves text and selection.
    lv_obj_t* label = lv_textarea_get_label(ta);
    lv_label_set_text_sel_start(label, 0);
    // The end is exclusive: 0 to 2 covers both characters of "31", and the typed 5 replaces them.
    lv_label_set_text_sel_end(label, 2);
    tap("5");
    EXPECT_STREQ(lv_textarea_get_text(ta), "5");
    lv_textarea_set_pre_input_cb(ta, refuseFour);
    lv_label_set_text_sel_start(label, 0);
    lv_label_set_text_sel_end(label, 1);
    tap("4");
    EXPECT_STREQ(lv_textarea_get_text(ta), "5");
    // The filter has to be asked before the selection is removed; otherwise the refused key would
    // already have deleted the 5.
    EXPECT_TRUE(lv_textarea_text_is_selected(ta));

    init_custom_handler(swallowX);
    zel_ime_set_mode(0);
    tap("x");
    tap("y");
    EXPECT_EQ(g_handled, (std::vector<std::string>{"x", "y"}));
    // The "x" was consumed by the handler. The "y" passed and replaced the 5, which was still
    // selected.
    EXPECT_STREQ(lv_textarea_get_text(ta), "y");
}

TEST_F(Ime, WithoutTextAreaKeysOnlyBeepAndDeletionCancels) {
    zel_ime_set_mode(2);
    tap("7");
    EXPECT_EQ(g_beeps, 1);
    zel_ime_set_ta(ta);
    Recorder rec;
    rec.setCodes({LV_EVENT_CANCEL});
    rec.attach(ta);
    // The attached field learns from the cancel event that its keyboard is gone.
    zel_ime_del_def();
    EXPECT_EQ(rec.count(LV_EVENT_CANCEL), 1u);
    lv_obj_del(ta);
    // Deleting the text area must not leave a dangling pointer behind.
    EXPECT_EQ(zel_ime_get_ta(), nullptr);
    set_open_ime_once(true);
    EXPECT_TRUE(get_open_ime_once());
    // This flag is not tied to an object, so it is put back.
    set_open_ime_once(false);
}

TEST_F(Ime, GroupFocusMovesKeepTheFieldFocused) {
    lv_group_t* g = lv_group_create();
    lv_obj_t* other = lv_textarea_create(lv_scr_act());
    lv_group_add_obj(g, ta);
    lv_group_add_obj(g, other);
    lv_group_focus_obj(ta);
    zel_ime_set_ta(ta);
    Recorder rec;
    rec.setCodes({LV_EVENT_FOCUSED, LV_EVENT_DEFOCUSED});
    // Attached after the field got its focus, so its event list starts empty.
    rec.attach(ta);
    rec.attach(keys());
    zel_ime_group_add(g);
    EXPECT_EQ(lv_group_get_focused(g), keys());
    EXPECT_TRUE(lv_group_get_editing(g));
    // The group focus moved to the keys, yet the field must not hear that it lost it.
    EXPECT_EQ(rec.codesOf(ta), std::vector<lv_event_code_t>{});
    // Focused, then told again as edit mode starts.
    EXPECT_GE(rec.codesOf(keys()).size(), 1u);
    EXPECT_EQ(rec.codesOf(keys()).front(), LV_EVENT_FOCUSED);
    EXPECT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    lv_group_focus_obj(ta);
    EXPECT_EQ(rec.codesOf(ta), std::vector<lv_event_code_t>{}) << "no FOCUSED on the way back";
    zel_ime_group_remove();
    EXPECT_EQ(lv_obj_get_group(keys()), nullptr);
    EXPECT_EQ(lv_obj_get_group(ta), g);
    // With the keys out of the group the focus moves normally again, and this is the first event
    // the field gets.
    lv_group_focus_obj(other);
    EXPECT_EQ(rec.codesOf(ta), std::vector<lv_event_code_t>{LV_EVENT_DEFOCUSED}) << "other moves as usual";
}

TEST_F(Ime, FontsAndLookSurviveANewObject) {
    lv_obj_t* cands = lv_obj_get_child(ime, 1);
    zel_fnt_set_def_en(&lv_font_montserrat_18);
    zel_fnt_set_def(&lv_font_montserrat_26);
    EXPECT_EQ(lv_obj_get_style_text_font(keys(), LV_PART_ITEMS), &lv_font_montserrat_18);
    EXPECT_EQ(lv_obj_get_style_text_font(cands, LV_PART_ITEMS), &lv_font_montserrat_26);
    zel_ime_del_def();
    ime = zel_ime_get_def();
    // Both children went with the old object, so the pointers have to be fetched again.
    cands = lv_obj_get_child(ime, 1);
    EXPECT_EQ(lv_obj_get_style_text_font(keys(), LV_PART_ITEMS), &lv_font_montserrat_18) << "kept for the next object";
    EXPECT_EQ(lv_obj_get_style_text_font(cands, LV_PART_ITEMS), &lv_font_montserrat_26);
    // Null selects the default font again and also clears the setting for the tests that follow.
    zel_fnt_set_def_en(nullptr);
    zel_fnt_set_def(nullptr);
    EXPECT_EQ(lv_obj_get_style_text_font(keys(), LV_PART_ITEMS), LV_FONT_DEFAULT);
    EXPECT_EQ(lv_obj_get_style_text_font(cands, LV_PART_ITEMS), LV_FONT_DEFAULT);

    // The theme's look: a tray of keys, checked keys apart from plain ones;
    // a style set on the key area overrides it.
    const lv_color_t plain = lv_obj_get_style_bg_color(keys(), LV_PART_ITEMS);
    EXPECT_EQ(lv_obj_get_style_bg_opa(keys(), LV_PART_MAIN), LV_OPA_COVER);
    EXPECT_EQ(lv_obj_get_style_bg_opa(cands, LV_PART_MAIN), LV_OPA_COVER);
    lv_obj_add_state(keys(), LV_STATE_CHECKED);
    EXPECT_NE(lv_obj_get_style_bg_color(keys(), LV_PART_ITEMS).full, plain.full);
    // Cleared first so that the override below is read in the plain state.
    lv_obj_clear_state(keys(), LV_STATE_CHECKED);
    lv_obj_set_style_bg_color(keys(), lv_color_hex(0x123456), LV_PART_ITEMS);
    EXPECT_EQ(lv_obj_get_style_bg_color(keys(), LV_PART_ITEMS).full, lv_color_hex(0x123456).full);
}

TEST_F(Ime, PinyinWithoutASourceTypesLetters) {
    zel_ime_set_pinyin_source(nullptr);
    zel_ime_set_ta(ta);
    zel_ime_set_mode(3);
    tap("z");
    // With no source there are no candidates to pick, so the space is typed as a space.
    tap(" ");
    EXPECT_STREQ(lv_textarea_get_text(ta), "z ");
    EXPECT_TRUE(lv_obj_has_flag(lv_obj_get_child(ime, 1), LV_OBJ_FLAG_HIDDEN));
    // This is a key of the layout, not three letters: it switches the keyboard back.
    tap("abc");
    EXPECT_TRUE(has("PY")) << "back to letters";
}

}  // namespace
