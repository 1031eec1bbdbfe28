// test-labels: board arm
// The input method on the simulated board: pinyin candidates from the
// board's syllable table, and typing with the encoder while the field keeps
// its focus.
#include "LvTestKit.h"
#include "zel_assets.h"

#include <string>
#include <vector>

using namespace zel::lvkit;

namespace {

using Codes = std::vector<lv_event_code_t>;

const char kZhong[] = "\xE4\xB8\xAD";   // 中, the first ZHONG of level 1
const char kChong[] = "\xE9\x87\x8D";   // 重, on ZHONG's second page
const char kEncoderOk[] = LV_SYMBOL_OK;

std::vector<std::string> g_offered;  // what the pre-input hook was asked
bool g_refuse = false;
bool hook(lv_obj_t*, const char* txt) {
    g_offered.push_back(txt);
    return !g_refuse;
}

// Whom the active input device was while the field heard VALUE_CHANGED.
std::vector<lv_indev_t*> g_okBy;
void onOk(lv_event_t*) { g_okBy.push_back(lv_indev_get_act()); }

class SimBoardIme : public ::testing::Test {
protected:
    void SetUp() override {
        kit = std::make_unique<Harness>(0, 0);  // the board makes the display
        zel_simboard_init(800, 480, 0);
        g = get_global_group();
        for (lv_indev_t* i = lv_indev_get_next(nullptr); i != nullptr; i = lv_indev_get_next(i))
            if (lv_indev_get_type(i) == LV_INDEV_TYPE_ENCODER) encoder = i;
        g_offered.clear();
        g_refuse = false;
        g_okBy.clear();
        ta = lv_textarea_create(lv_scr_act());
        lv_obj_set_pos(ta, 10, 10);
        lv_obj_set_size(ta, 300, 60);
        lv_textarea_set_pre_input_cb(ta, hook);
        ime = zel_ime_get_def();
        lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
        zel_ime_set_ta(ta);
    }
    void TearDown() override {
        zel_ime_set_ta(nullptr);
        kit->dropDevices();
        zel_simboard_deinit();
        kit.reset();
    }
    void poll() { kit->advance(kReadPeriod); }
    void tap(const char* text) { ASSERT_TRUE(ime_tap(kit->pointer(), text)) << text; }
    void type(const std::string& letters) {
        for (char c : letters) tap(std::string(1, c).c_str());
    }
    lv_obj_t* keys() { return lv_obj_get_child(ime, 0); }
    lv_obj_t* cands() { return lv_obj_get_child(ime, 1); }
    // The candidate area's texts, empty while it is hidden.
    std::vector<std::string> offered() {
        std::vector<std::string> out;
        if (lv_obj_has_flag(cands(), LV_OBJ_FLAG_HIDDEN)) return out;
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(cands()); ++i)
            out.push_back(lv_btnmatrix_get_btn_text(cands(), i));
        return out;
    }
    bool offers(const char* text) {
        for (const std::string& s : offered())
            if (s == text) return true;
        return false;
    }
    // Selects the key showing `text` as the field's OK selection does: the
    // first button whose text matches.
    uint16_t selectKey(const char* text) {
        for (uint16_t i = 0; i < lv_btnmatrix_get_btn_count(keys()); ++i) {
            if (std::string(lv_btnmatrix_get_btn_text(keys(), i)) == text) {
                lv_btnmatrix_set_selected_btn(keys(), i);
                return i;
            }
        }
        return LV_BTNMATRIX_BTN_NONE;
    }
    // One encoder click: press, then release on the next poll.
    void encoderClick() {
        send_encoder_key(1);
        poll();
        poll();
    }

    std::unique_ptr<Harness> kit;
    lv_group_t* g = nullptr;
    lv_indev_t* encoder = nullptr;
    lv_obj_t* ta = nullptr;
    lv_obj_t* ime = nullptr;
};

TEST_F(SimBoardIme, PinyinCandidatesFromTheBoardTable) {
    zel_ime_set_mode(3);
    type("zhon");
    EXPECT_TRUE(offered().empty()) << "no syllable reads zhon";
    tap("g");
    ASSERT_FALSE(offered().empty());
    EXPECT_EQ(offered().front(), "zhong") << "the letters lead the strip";
    EXPECT_TRUE(offers(kZhong));
    EXPECT_FALSE(offers(kChong)) << "a later page";
    EXPECT_STREQ(lv_textarea_get_text(ta), "") << "letters are collected, not typed";

    // Pages turn both ways.
    tap(">");
    EXPECT_TRUE(offers(kChong));
    EXPECT_FALSE(offers(kZhong));
    tap("<");
    EXPECT_TRUE(offers(kZhong));

    // Backspace edits the letters first.
    tap(LV_SYMBOL_BACKSPACE);
    EXPECT_TRUE(offered().empty());
    tap("g");
    EXPECT_TRUE(offers(kZhong));

    // A refused candidate keeps the letters; an accepted one types and empties them.
    g_refuse = true;
    tap(kZhong);
    EXPECT_STREQ(lv_textarea_get_text(ta), "");
    EXPECT_TRUE(offers(kZhong));
    g_refuse = false;
    g_offered.clear();
    tap(kZhong);
    EXPECT_EQ(g_offered, std::vector<std::string>{kZhong}) << "through the pre-input hook";
    EXPECT_STREQ(lv_textarea_get_text(ta), kZhong);
    EXPECT_TRUE(offered().empty());
    EXPECT_TRUE(lv_obj_has_flag(cands(), LV_OBJ_FLAG_HIDDEN));

    // Space takes the first candidate; OK types the letters; nothing reads zz.
    type("zhong");
    tap(" ");
    EXPECT_EQ(std::string(lv_textarea_get_text(ta)), std::string(kZhong) + kZhong);
    type("zz");
    EXPECT_TRUE(offered().empty());
    Recorder rec;
    rec.setCodes({LV_EVENT_VALUE_CHANGED, LV_EVENT_CANCEL});
    rec.attach(ta);
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(std::string(lv_textarea_get_text(ta)), std::string(kZhong) + kZhong + "zz");
    EXPECT_TRUE(rec.events().empty()) << "OK with letters only types them";
    tap(LV_SYMBOL_OK);
    EXPECT_EQ(rec.count(LV_EVENT_VALUE_CHANGED), 1u) << "then it ends editing";

    // Close forgets the letters; a mode change too.
    type("zhong");
    tap(LV_SYMBOL_CLOSE);
    EXPECT_EQ(rec.count(LV_EVENT_CANCEL), 1u);
    EXPECT_TRUE(offered().empty());
    type("zhong");
    zel_ime_set_mode(0);
    EXPECT_TRUE(offered().empty());
    tap("z");
    EXPECT_EQ(std::string(lv_textarea_get_text(ta)), std::string(kZhong) + kZhong + "zzz");
}

// A password field takes its letters as they are in pinyin mode: none
// collects in the candidate strip, where it would show.
TEST_F(SimBoardIme, APasswordFieldGetsLettersNotPinyin) {
    lv_textarea_set_password_mode(ta, true);
    lv_textarea_set_password_show_time(ta, 0);
    zel_ime_set_mode(3);
    type("zhong");
    EXPECT_TRUE(offered().empty());
    EXPECT_STREQ(lv_textarea_get_text(ta), "zhong");
    lv_textarea_set_password_mode(ta, false);
    lv_textarea_set_text(ta, "");
    type("zhong");
    EXPECT_FALSE(offered().empty()) << "a plain field composes again";
    EXPECT_STREQ(lv_textarea_get_text(ta), "");
}

TEST_F(SimBoardIme, EncoderTypesOnTheImeWhileTheFieldKeepsFocus) {
    ASSERT_NE(encoder, nullptr);
    lv_obj_t* other = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(other, 400, 10);
    lv_obj_set_size(other, 100, 40);
    lv_group_add_obj(g, ta);
    lv_group_add_obj(g, other);
    lv_group_focus_obj(ta);
    Recorder rec;
    rec.setCodes({LV_EVENT_FOCUSED, LV_EVENT_DEFOCUSED, LV_EVENT_VALUE_CHANGED});
    rec.attach(ta);
    lv_obj_add_event_cb(ta, onOk, LV_EVENT_VALUE_CHANGED, nullptr);
    zel_ime_set_mode(2);

    zel_ime_group_add(g);
    EXPECT_EQ(lv_group_get_focused(g), keys());
    EXPECT_TRUE(lv_group_get_editing(g));
    EXPECT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));

    // Turning moves the selected key; a click types it.
    const uint16_t one = selectKey("1");
    ASSERT_NE(one, LV_BTNMATRIX_BTN_NONE);
    send_encoder_key(3);
    poll();
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(keys()), one + 1);
    send_encoder_key(2);
    poll();
    EXPECT_EQ(lv_btnmatrix_get_selected_btn(keys()), one);
    encoderClick();
    EXPECT_STREQ(lv_textarea_get_text(ta), "1");

    // The field's OK selection, then a click: one VALUE_CHANGED, the encoder active.
    ASSERT_NE(selectKey(kEncoderOk), LV_BTNMATRIX_BTN_NONE);
    encoderClick();
    EXPECT_EQ(rec.codesOf(ta), Codes{LV_EVENT_VALUE_CHANGED}) << "no DEFOCUSED while typing on the IME";
    EXPECT_EQ(g_okBy, std::vector<lv_indev_t*>{encoder});

    // Leaving the group takes out only the IME's areas; other moves defocus as usual.
    zel_ime_group_remove();
    EXPECT_EQ(lv_obj_get_group(keys()), nullptr);
    EXPECT_EQ(lv_obj_get_group(ta), g);
    lv_group_focus_obj(ta);
    lv_group_set_editing(g, false);
    rec.clear();
    send_encoder_key(3);
    poll();
    EXPECT_EQ(lv_group_get_focused(g), other);
    EXPECT_EQ(rec.codesOf(ta), Codes{LV_EVENT_DEFOCUSED});
}

TEST_F(SimBoardIme, ShownCandidatesJoinTheImeGroup) {
    lv_group_add_obj(g, ta);
    lv_group_focus_obj(ta);
    zel_ime_set_mode(3);
    zel_ime_group_add(g);
    EXPECT_EQ(lv_obj_get_group(cands()), nullptr) << "hidden: not in the group";
    type("zhong");
    EXPECT_EQ(lv_obj_get_group(cands()), g);
    Recorder rec;
    rec.setCodes({LV_EVENT_DEFOCUSED});
    rec.attach(ta);
    lv_group_focus_obj(cands());
    tap(kZhong);
    EXPECT_EQ(lv_obj_get_group(cands()), nullptr) << "hidden again: out of the group";
    EXPECT_TRUE(rec.events().empty());
    EXPECT_TRUE(lv_obj_has_state(ta, LV_STATE_FOCUSED));
    EXPECT_STREQ(lv_textarea_get_text(ta), kZhong);
}

}  // namespace
