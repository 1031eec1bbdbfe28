// Text area: which changes are reported (only those a KEY event caused),
// the pre-input hook and its flag, filters, password mode, click focus,
// the cursor and its blink, selection and one-line mode.
#include "LvTestKit.h"

#include <functional>
#include <string>
#include <vector>

#include "lv_internal.h"
#include "widgets/lv_textarea_internal.h"

using zel::lvkit::LvKitTest;
using zel::lvkit::Recorder;

namespace {

// Drives a text area through program calls, group keys, keypad keys and pointer clicks, then
// checks the text, cursor, focus and events that come out. The fixture builds a fresh text area
// inside a focused default group for each test, so keys sent to the group reach it at once. Two
// plain callbacks write to file-level lists, one logging each reported change and the other each
// text offered to the pre-input hook; SetUp empties both lists, and tests empty them again where a
// count must start from zero. Time passes only through explicit advance calls, so the blink and
// password checks depend on how far each test has advanced.
struct Changed {
    std::string text;
    // The input device being processed when the event arrived; null when the change was reported
    // outside input device processing.
    lv_indev_t* active;
};
// File-level because an LVGL event callback is a plain function pointer and cannot reach the
// fixture's members.
std::vector<Changed> g_changes;
// Reads the text inside the callback, so an entry holds what the application would see at the
// moment of the report, not the final text.
void onChanged(lv_event_t* e) {
    g_changes.push_back({lv_textarea_get_text(lv_event_get_target(e)), lv_indev_get_act()});
}

std::vector<std::string> g_hookSeen;
// Records each offer before judging it, so refused input is listed too. The limit counts bytes of
// the current text plus the new text: "12" and "3" give 3 and pass, "123" and "4" give 4 and are
// refused.
bool hookAtMostThree(lv_obj_t* ta, const char* txt) {
    g_hookSeen.push_back(txt);
    return std::string(lv_textarea_get_text(ta)).size() + std::string(txt).size() <= 3;
}

class Textarea : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        g_changes.clear();
        g_hookSeen.clear();
        group = lv_group_create();
        // Must come before the text area is created: a new text area joins whatever group is the
        // default at that moment.
        lv_group_set_default(group);
        ta = lv_textarea_create(lv_scr_act());
        ASSERT_NE(ta, nullptr);
        lv_obj_set_pos(ta, 10, 10);
        lv_obj_set_size(ta, 300, 120);
        lv_obj_add_event_cb(ta, onChanged, LV_EVENT_VALUE_CHANGED, nullptr);
        // Key tests rely on this focus, since a group passes its keys to its focused object.
        lv_group_focus_obj(ta);
    }
    std::string text() const { return lv_textarea_get_text(ta); }
    lv_group_t* group = nullptr;
    lv_obj_t* ta = nullptr;
};

// Packs a UTF-8 character as a KEY value, first byte lowest.
uint32_t packed(const char* ch) {
    // The three bytes E4 B8 AD give 0xADB8E4. The inner cast to uint8_t matters where char is
    // signed: without it E4 would widen to 0xFFFFFFE4, the very value the "sign-extended byte"
    // case expects to be ignored.
    uint32_t v = 0;
    for (int i = 0; ch[i] != '\0' && i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(ch[i])) << (8 * i);
    return v;
}

TEST_F(Textarea, OnlyKeyEventsReportChanges) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* text;  // after the action, starting from "ab" with the cursor at the end
        size_t changes;
        // Says which device the report must name, and is looked at only when one change is
        // expected: the keypad if true, no device if false.
        bool fromKeypad;
    };
    // The lambdas run later, in the loop, each against a text reset to "ab". The key 0xB8E4
    // carries only the first two bytes of a three-byte character, so nothing may be inserted or
    // reported.
    const Case cases[] = {
        {"set_text", [&] { lv_textarea_set_text(ta, "xy"); }, "xy", 0, false},
        {"add_char", [&] { lv_textarea_add_char(ta, 'c'); }, "abc", 0, false},
        {"add_text", [&] { lv_textarea_add_text(ta, "cd"); }, "abcd", 0, false},
        {"del_char", [&] { lv_textarea_del_char(ta); }, "a", 0, false},
        {"del_char_forward",
         [&] {
             // Moved to the start so that a forward delete has something to remove: "ab" becomes
             // "b". The keypad delete case leaves the cursor at the end and so changes nothing.
             lv_textarea_set_cursor_pos(ta, 0);
             lv_textarea_del_char_forward(ta);
         },
         "b", 0, false},
        {"label text", [&] { lv_label_set_text(lv_textarea_get_label(ta), "zz"); }, "zz", 0, false},
        {"keypad 5", [&] { keypad(group).key('5'); }, "ab5", 1, true},
        {"keypad backspace", [&] { keypad(group).key(LV_KEY_BACKSPACE); }, "a", 1, true},
        {"keypad delete at the end", [&] { keypad(group).key(LV_KEY_DEL); }, "ab", 0, true},
        {"keypad cursor key", [&] { keypad(group).key(LV_KEY_LEFT); }, "ab", 0, true},
        {"group send data", [&] { lv_group_send_data(group, '7'); }, "ab7", 1, false},
        {"packed multi-byte key", [&] { lv_group_send_data(group, packed("\xE4\xB8\xAD")); },
         "ab\xE4\xB8\xAD", 1, false},
        {"sign-extended byte", [&] { lv_group_send_data(group, 0xFFFFFFE4u); }, "ab", 0, false},
        {"half a character", [&] { lv_group_send_data(group, 0xB8E4u); }, "ab", 0, false},
        {"control byte", [&] { lv_group_send_data(group, 0x01u); }, "ab", 0, false},
        {"add_text then commit",
         [&] {
             // The insertion itself goes unreported; the single change counted comes from the
             // event sent by hand on the next line.
             lv_textarea_add_text(ta, "5");
             lv_event_send(ta, LV_EVENT_VALUE_CHANGED, nullptr);
         },
         "ab5", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_textarea_set_text(ta, "ab");
        // Drops the reports of the previous case, which would otherwise be added to this one's
        // count.
        g_changes.clear();
        c.act();
        EXPECT_EQ(text(), c.text);
        // An ASSERT because the checks below index the first entry; a wrong count ends the whole
        // test, including the remaining cases.
        ASSERT_EQ(g_changes.size(), c.changes);
        if (c.changes == 1 && c.fromKeypad) {
            EXPECT_EQ(g_changes[0].active, keypad(group).indev());
            EXPECT_EQ(g_changes[0].text, c.text) << "reported after the change";
        }
        if (c.changes == 1 && !c.fromKeypad) {
            // Data sent straight to the group, or an event sent from code, is not handled on
            // behalf of any input device.
            EXPECT_EQ(g_changes[0].active, nullptr);
        }
    }
}

TEST_F(Textarea, PreInputHookAndItsFlag) {
    EXPECT_FALSE(lv_textarea_get_pre_input_flag(ta)) << "clear in a new text area";
    lv_textarea_set_pre_input_cb(ta, hookAtMostThree);
    EXPECT_EQ(lv_textarea_get_pre_input_cb(ta), hookAtMostThree);
    lv_textarea_set_text(ta, "123");
    EXPECT_TRUE(g_hookSeen.empty()) << "set_text is never checked";
    keypad(group).key('4');
    EXPECT_EQ(text(), "123");
    EXPECT_TRUE(g_changes.empty());
    // The hook was consulted exactly once, for the key; the set_text before it left no entry.
    ASSERT_EQ(g_hookSeen.size(), 1u);
    EXPECT_EQ(g_hookSeen[0], "4");

    lv_textarea_set_text(ta, "12");
    keypad(group).key('3');
    EXPECT_EQ(text(), "123");
    // One report in all: the refused "4" added none, the accepted "3" added this one. The same
    // total is checked again at the end of the test.
    EXPECT_EQ(g_changes.size(), 1u);

    // Program insertions pass unchecked while the flag is clear.
    g_hookSeen.clear();
    lv_textarea_add_text(ta, "45");
    EXPECT_EQ(text(), "12345");
    EXPECT_TRUE(g_hookSeen.empty());
    // With the flag set, program insertions are judged too. The text is already 5 bytes long, so
    // both one-byte additions exceed the limit of 3.
    lv_textarea_set_pre_input_flag(ta, true);
    lv_textarea_add_text(ta, "6");
    lv_textarea_add_char(ta, '7');
    EXPECT_EQ(text(), "12345");
    EXPECT_EQ(g_hookSeen, (std::vector<std::string>{"6", "7"}));

    // The input method's typing is always checked and never reported.
    lv_textarea_set_pre_input_flag(ta, false);
    lv_textarea_set_text(ta, "1");
    EXPECT_TRUE(zel::lv::textareaTypeText(ta, "2"));
    // Refused as a whole: "12" plus "34" would be 4 bytes, and no part of it is inserted, although
    // "3" alone would have fitted.
    EXPECT_FALSE(zel::lv::textareaTypeText(ta, "34"));
    EXPECT_EQ(text(), "12");
    EXPECT_EQ(g_changes.size(), 1u);
}

TEST_F(Textarea, FiltersApplyCharacterByCharacter) {
    lv_textarea_set_accepted_chars(ta, "0123456789.-");
    EXPECT_STREQ(lv_textarea_get_accepted_chars(ta), "0123456789.-");
    keypad(group).key('a');
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(g_changes.empty());
    // Only the refused letter is dropped; the accepted characters on both sides of it still go in.
    lv_textarea_add_text(ta, "12a34");
    EXPECT_EQ(text(), "1234");
    lv_textarea_set_accepted_chars(ta, "");
    EXPECT_EQ(lv_textarea_get_accepted_chars(ta), nullptr);

    lv_textarea_set_text(ta, "");
    lv_textarea_set_max_length(ta, 5);
    // The text is cut at the limit instead of being rejected: five of the seven letters are kept,
    // and the key that follows finds no room and reports nothing.
    lv_textarea_add_text(ta, "abcdefg");
    EXPECT_EQ(text(), "abcde");
    keypad(group).key('f');
    EXPECT_EQ(text(), "abcde");
    EXPECT_TRUE(g_changes.empty());
    lv_textarea_set_text(ta, "\xE4\xB8\xAD\xE4\xB8\xAD");  // two characters
    // Four more characters are offered and three fit, as 2 + 3 = 5. The result is 15 bytes long,
    // so a limit counted in bytes would fail here.
    lv_textarea_add_text(ta, "\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87");
    EXPECT_EQ(text(), "\xE4\xB8\xAD\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x96\x87") << "counted in characters";
}

TEST_F(Textarea, PasswordModeShowsBullets) {
    // The UTF-8 bytes of U+2022, the bullet that stands in the label for each hidden character.
    const std::string b = "\xE2\x80\xA2";
    lv_textarea_set_text(ta, "se");
    lv_textarea_set_password_mode(ta, true);
    lv_obj_t* label = lv_textarea_get_label(ta);
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b);
    keypad(group).key('c');
    EXPECT_EQ(text(), "sec");
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b + "c");
    // Stops 100 ms short of the default show time of 1500 ms, so the last letter is still
    // readable; the next 200 ms pass that point and it turns into a bullet.
    advance(1400);
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b + "c");
    advance(200);
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b + b);
    lv_textarea_del_char(ta);
    EXPECT_EQ(text(), "se");
    lv_textarea_set_password_mode(ta, false);
    EXPECT_EQ(std::string(lv_label_get_text(label)), "se");
    // The typed password must not turn up in any log line either.
    for (const auto& l : kit().log()) EXPECT_EQ(l.text.find("sec"), std::string::npos);
}

// With no show time a typed or added letter is masked at once; a letter
// shown when the time is taken away goes at once too.
TEST_F(Textarea, PasswordShowTimeZeroShowsNoLetter) {
    const std::string b = "\xE2\x80\xA2";
    lv_obj_t* label = lv_textarea_get_label(ta);
    EXPECT_EQ(lv_textarea_get_password_show_time(ta), 1500);
    lv_textarea_set_password_mode(ta, true);
    keypad(group).key('s');
    EXPECT_EQ(std::string(lv_label_get_text(label)), "s");
    lv_textarea_set_password_show_time(ta, 0);
    EXPECT_EQ(lv_textarea_get_password_show_time(ta), 0);
    // Checked without advancing time: setting the show time to 0 has to mask the visible letter
    // itself, not wait for a timer.
    EXPECT_EQ(std::string(lv_label_get_text(label)), b);
    keypad(group).key('e');
    lv_textarea_add_text(ta, "c");
    EXPECT_EQ(text(), "sec");
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b + b);
    // Passes the former 1500 ms, so a timer left over from the first letter would have run by now
    // without altering the label.
    advance(2000);
    EXPECT_EQ(std::string(lv_label_get_text(label)), b + b + b);
}

TEST_F(Textarea, ClickFocus) {
    lv_obj_t* plain = lv_textarea_create(lv_scr_act());  // in the default group
    lv_obj_set_pos(plain, 400, 10);
    lv_obj_set_size(plain, 200, 100);
    lv_group_t* other = lv_group_create();
    // From here on new objects join no group by themselves; this is what makes the next text area
    // a loose one, and why a later one is added to the other group by hand.
    lv_group_set_default(nullptr);
    lv_obj_t* loose = lv_textarea_create(lv_scr_act());  // in no group
    lv_obj_set_pos(loose, 10, 200);
    lv_obj_set_size(loose, 200, 100);
    lv_obj_t* nofocus = lv_obj_create(lv_scr_act());
    lv_obj_clear_flag(nofocus, LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_set_pos(nofocus, 400, 200);
    lv_obj_set_size(nofocus, 100, 100);
    lv_obj_t* elsewhere = lv_textarea_create(lv_scr_act());
    lv_group_add_obj(other, elsewhere);
    lv_obj_set_pos(elsewhere, 10, 350);
    lv_obj_set_size(elsewhere, 200, 100);

    Recorder rec;
    // Limits the record to focus events, so that the press and click events of each tap do not
    // enter the comparison.
    rec.setCodes({LV_EVENT_FOCUSED, LV_EVENT_DEFOCUSED, LV_EVENT_LEAVE});
    for (lv_obj_t* o : {ta, plain, loose, nofocus, elsewhere}) rec.attach(o);
    using zel::lvkit::Event;
    struct Step {
        const char* name;
        lv_coord_t x, y;
        std::vector<std::pair<lv_obj_t*, lv_event_code_t>> events;
    };
    // The steps build on each other, so their order matters. Clicking the loose object leaves the
    // group's focus on the first text area, which is why that one is defocused only in the third
    // step. Moving to another group sends a leave event and no defocus to the object left behind.
    const std::vector<Step> steps = {
        {"loose object: focused", 50, 250, {{loose, LV_EVENT_FOCUSED}}},
        {"same again: nothing", 60, 250, {}},
        {"grouped object: the loose one defocused, the group moves",
         450, 50, {{loose, LV_EVENT_DEFOCUSED}, {ta, LV_EVENT_DEFOCUSED}, {plain, LV_EVENT_FOCUSED}}},
        {"same group", 50, 50, {{plain, LV_EVENT_DEFOCUSED}, {ta, LV_EVENT_FOCUSED}}},
        {"not click-focusable: nothing", 450, 250, {}},
        {"another group: leave", 50, 400, {{ta, LV_EVENT_LEAVE}, {elsewhere, LV_EVENT_FOCUSED}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        rec.clear();
        pointer().click(s.x, s.y);
        std::vector<std::pair<lv_obj_t*, lv_event_code_t>> got;
        for (const Event& e : rec.events()) got.emplace_back(e.obj, e.code);
        EXPECT_EQ(got, s.events);
    }
    EXPECT_TRUE(lv_obj_has_state(elsewhere, LV_STATE_FOCUSED));
    EXPECT_TRUE(lv_obj_has_state(loose, LV_STATE_FOCUSED) == false);

    // The last click-focused object deleted: the next click is safe.
    pointer().click(50, 250);
    lv_obj_del(loose);
    rec.clear();
    pointer().click(450, 50);
    EXPECT_EQ(rec.count(LV_EVENT_FOCUSED), 1u);
}

TEST_F(Textarea, CursorMovesAndClicks) {
    lv_textarea_set_text(ta, "abc\ndef\nghi");
    // Three lines of three letters and two line breaks make 11 positions; the lines start at 0, 4
    // and 8.
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 11u);
    lv_textarea_set_cursor_pos(ta, 0);
    lv_textarea_set_cursor_pos(ta, LV_TEXTAREA_CURSOR_LAST);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 11u);
    lv_textarea_set_cursor_pos(ta, 500);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 11u);
    lv_textarea_set_cursor_pos(ta, 5);  // "d|ef"... after 'd'? index 5 is 'e'
    // Keeps the column: position 5 is column 1 of the second line, so up gives 1, and two steps
    // down from there give 5 and then 9.
    lv_textarea_cursor_up(ta);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 1u);
    lv_textarea_cursor_up(ta);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 1u) << "first line";
    lv_textarea_cursor_down(ta);
    lv_textarea_cursor_down(ta);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 9u);
    lv_textarea_cursor_down(ta);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 9u) << "last line";
    // From 9 the cursor goes to 8, back to 9 and on to 10.
    lv_textarea_cursor_left(ta);
    lv_textarea_cursor_right(ta);
    lv_textarea_cursor_right(ta);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 10u);
    keypad(group).key(LV_KEY_HOME);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 0u);
    keypad(group).key(LV_KEY_END);
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 11u);

    // A label text shorter than the cursor: the cursor stays within it.
    lv_label_set_text(lv_textarea_get_label(ta), "xy");
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 2u);

    // A click lands on the letter under the pointer.
    lv_textarea_set_text(ta, "abcdefgh");
    // The label's coordinates are read next and must already reflect the new text.
    lv_obj_update_layout(ta);
    lv_obj_t* label = lv_textarea_get_label(ta);
    lv_area_t la;
    lv_obj_get_coords(label, &la);
    lv_point_t size;
    lv_txt_get_size(&size, "abc", LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    lv_point_t one;
    lv_txt_get_size(&one, "d", LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_NONE);
    // Aims a quarter of a letter into "d", past the label's left padding and the width of "abc",
    // so the cursor belongs before "d", at position 3.
    pointer().click(static_cast<lv_coord_t>(la.x1 + lv_obj_get_style_pad_left(label, 0) + size.x + one.x / 4),
                    static_cast<lv_coord_t>(la.y1 + 5));
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 3u);
    lv_textarea_set_cursor_click_pos(ta, false);
    // This point is at the very start of the text, so with click positioning still on the cursor
    // would have left position 3.
    pointer().click(static_cast<lv_coord_t>(la.x1 + 2), static_cast<lv_coord_t>(la.y1 + 5));
    EXPECT_EQ(lv_textarea_get_cursor_pos(ta), 3u);
}

TEST_F(Textarea, CursorBlinksWhileFocused) {
    // Undoes the focus given in SetUp and takes the text area out of its group, so that the click
    // below is what starts the blink.
    lv_group_focus_obj(nullptr);
    lv_group_remove_obj(ta);
    lv_obj_set_style_anim_time(ta, 400, LV_PART_CURSOR);
    // A null callback makes lv_anim_get match any animation running on the object.
    EXPECT_EQ(lv_anim_get(ta, nullptr), nullptr);
    pointer().click(50, 50);
    ASSERT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    EXPECT_NE(lv_anim_get(ta, nullptr), nullptr);
    EXPECT_TRUE(zel::lv::textareaCursorShown(ta));
    // With 400 ms per phase, 450 ms falls inside the first hidden phase.
    advance(450);
    EXPECT_FALSE(zel::lv::textareaCursorShown(ta)) << "the hidden phase";
    lv_textarea_add_char(ta, 'a');
    EXPECT_TRUE(zel::lv::textareaCursorShown(ta)) << "a change shows it again";

    lv_obj_clear_state(ta, LV_STATE_FOCUSED);
    advance(450);
    EXPECT_EQ(lv_anim_get(ta, nullptr), nullptr);
    lv_obj_add_state(ta, LV_STATE_FOCUSED);
    // Setting the state alone sends no event, so the focus event is sent by hand.
    lv_event_send(ta, LV_EVENT_FOCUSED, nullptr);
    EXPECT_NE(lv_anim_get(ta, nullptr), nullptr);
    // A time of 0 means no blinking: the animation must end and leave the cursor visible, in
    // whichever phase it was.
    lv_obj_set_style_anim_time(ta, 0, LV_PART_CURSOR);
    advance(450);
    EXPECT_EQ(lv_anim_get(ta, nullptr), nullptr);
    EXPECT_TRUE(zel::lv::textareaCursorShown(ta)) << "steady";
}

// A key typed on a keypad over a selection replaces it, as the input
// method's keys do; one the hook refuses leaves the text and the selection.
TEST_F(Textarea, TypingOverASelectionReplacesIt) {
    lv_obj_t* label = lv_textarea_get_label(ta);
    const struct {
        const char* text;
        // Character positions, with the end excluded: 1 to 3 in "hello" covers "el", so typing 9
        // gives "h9lo".
        uint32_t from, to;
        bool hooked;
        const char* after;
        bool stillSelected;
    } kCases[] = {
        {"85", 0, 2, false, "9", false},
        {"hello", 1, 3, false, "h9lo", false},
        // The hook judges the text as it will be: the selection gone.
        {"123", 0, 3, true, "9", false},
        {"1234", 0, 1, true, "1234", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        // Set anew for each case, since a hook from an earlier case would stay in force. In the
        // last case "234" plus "9" makes 4 bytes, so the key is refused and the selected "1" must
        // still be there.
        lv_textarea_set_pre_input_cb(ta, c.hooked ? hookAtMostThree : nullptr);
        lv_textarea_set_text(ta, c.text);
        // Selected after the text is set, so that the range applies to this case's text.
        lv_label_set_text_sel_start(label, c.from);
        lv_label_set_text_sel_end(label, c.to);
        g_changes.clear();
        keypad(group).key('9');
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(lv_textarea_text_is_selected(ta), c.stillSelected);
        EXPECT_EQ(g_changes.size(), c.stillSelected ? 0u : 1u);
    }
    lv_textarea_set_pre_input_cb(ta, nullptr);

    // A key that moves the cursor ends the selection; Backspace and Delete
    // remove what is selected.
    const struct {
        uint32_t key;
        const char* after;
    } kKeys[] = {{LV_KEY_END, "85"}, {LV_KEY_HOME, "85"}, {LV_KEY_BACKSPACE, ""}, {LV_KEY_DEL, ""}};
    for (const auto& k : kKeys) {
        SCOPED_TRACE(k.key);
        lv_textarea_set_text(ta, "85");
        lv_label_set_text_sel_start(label, 0);
        lv_label_set_text_sel_end(label, 2);
        // End and Home keep "85" and merely drop the selection, while the two deleting keys remove
        // both characters in one stroke.
        keypad(group).key(k.key);
        EXPECT_EQ(text(), k.after);
        EXPECT_FALSE(lv_textarea_text_is_selected(ta));
    }
}

TEST_F(Textarea, SelectionOneLineAndRegistrations) {
    lv_textarea_set_text(ta, "hello world");
    lv_obj_t* label = lv_textarea_get_label(ta);
    EXPECT_FALSE(lv_textarea_text_is_selected(ta));
    lv_label_set_text_sel_start(label, 2);
    lv_label_set_text_sel_end(label, 5);
    EXPECT_EQ(lv_label_get_text_selection_start(label), 2u);
    EXPECT_EQ(lv_label_get_text_selection_end(label), 5u);
    EXPECT_TRUE(lv_textarea_text_is_selected(ta));
    lv_textarea_add_text(ta, "!");
    EXPECT_TRUE(lv_textarea_text_is_selected(ta)) << "program insertions leave it";
    lv_textarea_clear_selection(ta);
    EXPECT_FALSE(lv_textarea_text_is_selected(ta));

    lv_textarea_set_one_line(ta, true);
    // Brings the height up to date before it is read; one-line mode sizes the field to one line of
    // text plus its padding and both borders.
    lv_obj_update_layout(ta);
    const lv_coord_t frame = lv_obj_get_style_pad_top(ta, 0) + lv_obj_get_style_pad_bottom(ta, 0) +
                             2 * lv_obj_get_style_border_width(ta, 0);
    EXPECT_EQ(lv_obj_get_height(ta), lv_font_get_line_height(LV_FONT_DEFAULT) + frame);
    Recorder rec;
    rec.setCodes({LV_EVENT_READY, LV_EVENT_VALUE_CHANGED});
    rec.attach(ta);
    // In one-line mode Enter signals that the input is complete: it inserts no line break and
    // reports no change. With the mode off, the same key inserts one and is reported.
    keypad(group).key(LV_KEY_ENTER);
    EXPECT_EQ(rec.count(LV_EVENT_READY), 1u);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 0u);
    EXPECT_EQ(text().find('\n'), std::string::npos);
    lv_textarea_set_one_line(ta, false);
    keypad(group).key(LV_KEY_ENTER);
    EXPECT_NE(text().find('\n'), std::string::npos);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u);

    // A callback registered six times goes one registration per removal.
    int calls = 0;
    // Static because the callback must be a lambda without captures to convert to a function
    // pointer; it can use a static variable but not the local counter directly.
    static int* g_calls;
    g_calls = &calls;
    lv_event_cb_t cb = [](lv_event_t*) { ++*g_calls; };
    for (int i = 0; i < 6; ++i) lv_obj_add_event_cb(ta, cb, LV_EVENT_ALL, nullptr);
    // The number of calls per event equals the registrations left, running 6, 5, 4 down to 1, so a
    // removal that took out every match would fail on the second round.
    for (int left = 6; left > 0; --left) {
        calls = 0;
        lv_event_send(ta, LV_EVENT_REFRESH, nullptr);
        EXPECT_EQ(calls, left);
        EXPECT_TRUE(lv_obj_remove_event_cb(ta, cb));
    }
    calls = 0;
    lv_event_send(ta, LV_EVENT_REFRESH, nullptr);
    EXPECT_EQ(calls, 0);
}

}  // namespace
