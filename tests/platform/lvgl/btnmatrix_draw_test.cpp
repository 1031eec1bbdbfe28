// Drawing of button matrices (their buttons' states, the input method's
// areas), lists and tile views. Goldens leave the texts out (a handler makes
// them transparent, or label objects are painted over); the texts are
// checked by ink.
#include "LvTestKit.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Button ids in the order in which they were drawn.
std::vector<uint32_t> g_ids;
void noText(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    // The event also arrives for other parts of the object, which have no button id or label to
    // handle here.
    if (d->class_p != &lv_btnmatrix_class || d->part != LV_PART_ITEMS) return;
    g_ids.push_back(d->id);
    // The descriptor is changed before the part is drawn, so the button's background still appears
    // and just its text vanishes.
    d->label_dsc->opa = LV_OPA_TRANSP;
}

// Labels painted one flat colour, as the text goldens of the renderer.
Frame paintLabels(Frame f, lv_obj_t* root) {
    // Walks the object tree with its own stack, visiting root and its descendants. The frame is
    // taken by value, so the caller's copy keeps its pixels.
    std::vector<lv_obj_t*> todo{root};
    while (!todo.empty()) {
        lv_obj_t* o = todo.back();
        todo.pop_back();
        for (uint32_t i = 0; i < lv_obj_get_child_cnt(o); ++i) todo.push_back(lv_obj_get_child(o, i));
        if (!lv_obj_has_class(o, &lv_label_class) || lv_obj_has_flag(o, LV_OBJ_FLAG_HIDDEN)) continue;
        lv_area_t a;
        lv_obj_get_coords(o, &a);
        // Coordinates are inclusive and may lie partly off the screen, so both ends are clamped to
        // the frame before indexing the pixels.
        for (lv_coord_t y = std::max<lv_coord_t>(a.y1, 0); y <= std::min<lv_coord_t>(a.y2, f.h - 1); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(a.x1, 0); x <= std::min<lv_coord_t>(a.x2, f.w - 1); ++x)
                f.px[static_cast<size_t>(y) * f.w + x] = 0xFFFF00FFu;
    }
    return f;
}

class BtnmDraw : public LvKitTest {
protected:
    BtnmDraw() : LvKitTest(320, 240) {}
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_set_style_bg_color(lv_scr_act(), lv_color_hex(kWhite), 0);
        g_ids.clear();
    }
    Frame frame() {
        // Marks the whole screen as changed. Otherwise just the changed areas would be redrawn,
        // and the draw handlers would miss buttons that had not changed.
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
};

TEST_F(BtnmDraw, ButtonsInTheirStates) {
    static const char* map[] = {"1", "2", "3", "\n", "Checked", "Off", "\n", "Pressed", ""};
    // One entry per button, with none for the line breaks: eight strings in the map make six
    // buttons. The low number is the relative width, combined with the flags.
    static const lv_btnmatrix_ctrl_t ctrl[] = {1, 1, 1, LV_BTNMATRIX_CTRL_CHECKABLE | LV_BTNMATRIX_CTRL_CHECKED | 1,
                                               LV_BTNMATRIX_CTRL_DISABLED | 1, 1};
    lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
    lv_obj_set_pos(m, 10, 10);
    lv_obj_set_size(m, 300, 180);
    lv_obj_set_style_pad_row(m, 6, 0);
    lv_obj_set_style_pad_column(m, 6, 0);
    lv_btnmatrix_set_map(m, map);
    lv_btnmatrix_set_ctrl_map(m, ctrl);
    // Every button's text shows as ink.
    const Frame withText = frame();
    for (uint16_t id = 0; id < 6; ++id) {
        lv_area_t a;
        lv_btnmatrix_get_btn_area(m, id, &a);
        // Ink: pixels far from the key's own colour inside its rim.
        const uint32_t bg = withText.rgb(static_cast<lv_coord_t>(a.x1 + 10 + 4), static_cast<lv_coord_t>(a.y1 + 10 + 4));
        int ink = 0;
        for (lv_coord_t y = static_cast<lv_coord_t>(a.y1 + 10 + 3); y <= a.y2 + 10 - 3; ++y)
            for (lv_coord_t x = static_cast<lv_coord_t>(a.x1 + 10 + 3); x <= a.x2 + 10 - 3; ++x)
                ink += channelDiff(withText.rgb(x, y), bg) > 50;
        EXPECT_GT(ink, 3) << "button " << id;
    }
    // Press the last one and hold it for the golden.
    lv_area_t last;
    lv_btnmatrix_get_btn_area(m, 5, &last);
    // The pointer works in screen coordinates, so the object's position is added to the centre of
    // the button. It stays down until the golden is taken.
    pointer().press(static_cast<lv_coord_t>(10 + (last.x1 + last.x2) / 2), static_cast<lv_coord_t>(10 + (last.y1 + last.y2) / 2));
    // Added after the ink check, which needs the texts visible.
    lv_obj_add_event_cb(m, noText, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    expectGolden(frame(), "btnmatrix_states");
    // One full redraw reports each of the six buttons once, in id order.
    EXPECT_EQ(g_ids, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    pointer().release();
}

TEST_F(BtnmDraw, InputMethodInNumberMode) {
    lv_obj_t* ta = lv_textarea_create(lv_scr_act());
    lv_obj_set_pos(ta, 10, 10);
    lv_obj_set_size(ta, 300, 60);
    zel_ime_set_mode(2);
    lv_obj_t* ime = zel_ime_get_def();
    ASSERT_NE(ime, nullptr);
    lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
    zel_ime_set_ta(ta);
    lv_obj_t* keys = lv_obj_get_child(ime, 0);
    const Frame withText = frame();
    lv_area_t ka;
    lv_obj_get_coords(keys, &ka);
    int ink = 0;
    // The key area may reach below the 240 rows of the display, so the scan stops at row 239.
    for (lv_coord_t y = ka.y1; y <= std::min<lv_coord_t>(ka.y2, 239); ++y)
        for (lv_coord_t x = ka.x1; x <= ka.x2; ++x) ink += dark(withText.rgb(x, y));
    EXPECT_GT(ink, 50) << "the keys' texts";
    lv_obj_add_event_cb(keys, noText, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    // Two ways of removing text are needed: the handler blanks the keys, which are no label
    // objects, and paintLabels covers the real labels.
    expectGolden(paintLabels(frame(), lv_scr_act()), "ime_numbers");
    zel_ime_set_ta(nullptr);
}

// The fonts each key of the input method's key area is drawn with.
std::vector<std::pair<std::string, const lv_font_t*>> g_keyFonts;
void keyFont(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* d = lv_event_get_draw_part_dsc(e);
    if (d->class_p != &lv_btnmatrix_class || d->part != LV_PART_ITEMS) return;
    lv_obj_t* m = lv_event_get_target(e);
    // The text is copied into a string, while the font is kept as a pointer, since the checks
    // compare which font object was used.
    g_keyFonts.emplace_back(lv_btnmatrix_get_btn_text(m, static_cast<uint16_t>(d->id)), d->label_dsc->font);
}

TEST_F(BtnmDraw, InputMethodSymbolKeysUseTheNearestBuiltInFont) {
    // A key font of no built-in size: its line height (30) is nearest to the
    // 26-pixel built-in font's.
    static lv_font_t tall = lv_font_montserrat_14;
    // Only the line height differs from the 14-pixel font. The copy is static because the style
    // refers to it by address.
    tall.line_height = 30;
    // Checks the premise first: if the built-in fonts changed so that 36 were nearer to 30 than
    // 26, the test would stop here instead of misleading below.
    ASSERT_LT(std::abs(lv_font_get_line_height(&lv_font_montserrat_26) - 30),
              std::abs(lv_font_get_line_height(&lv_font_montserrat_36) - 30));
    lv_obj_t* ta = lv_textarea_create(lv_scr_act());
    zel_ime_set_mode(2);
    lv_obj_t* ime = zel_ime_get_def();
    ASSERT_NE(ime, nullptr);
    lv_obj_clear_flag(ime, LV_OBJ_FLAG_HIDDEN);
    zel_ime_set_ta(ta);
    lv_obj_t* keys = lv_obj_get_child(ime, 0);
    lv_obj_set_style_text_font(keys, &tall, LV_PART_ITEMS);
    g_keyFonts.clear();
    lv_obj_add_event_cb(keys, keyFont, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    frame();
    int symbols = 0, texts = 0;
    for (const auto& [text, font] : g_keyFonts) {
        // The symbols are private-use characters that take three bytes in UTF-8, beginning with
        // 0xEF; digits and punctuation are single ASCII bytes.
        const bool symbol = text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF;
        if (symbol) {
            ++symbols;
            EXPECT_EQ(font, &lv_font_montserrat_26) << "symbol key";
        } else {
            ++texts;
            EXPECT_EQ(font, &tall) << "key " << text;
        }
    }
    // Minimum counts keep the loop above from passing on an empty or one-sided list.
    EXPECT_GE(symbols, 3) << "backspace, left, right, OK, close";
    EXPECT_GE(texts, 10) << "digits, '.', '-'";

    // A plain button matrix keeps its font for symbols too.
    static const char* map[] = {LV_SYMBOL_OK, "1", ""};
    lv_obj_t* m = lv_btnmatrix_create(lv_scr_act());
    lv_obj_set_size(m, 200, 60);
    lv_btnmatrix_set_map(m, map);
    lv_obj_set_style_text_font(m, &tall, LV_PART_ITEMS);
    g_keyFonts.clear();
    lv_obj_add_event_cb(m, keyFont, LV_EVENT_DRAW_PART_BEGIN, nullptr);
    // The input method is still on the screen and is redrawn by frame(), so its keys would
    // otherwise add to the two entries expected below.
    lv_obj_remove_event_cb(keys, keyFont);
    frame();
    ASSERT_EQ(g_keyFonts.size(), 2u);
    EXPECT_EQ(g_keyFonts[0].second, &tall);
    EXPECT_EQ(g_keyFonts[1].second, &tall);
    zel_ime_set_ta(nullptr);
}

TEST_F(BtnmDraw, ListAndTileView) {
    lv_obj_t* list = lv_list_create(lv_scr_act());
    lv_obj_set_pos(list, 10, 10);
    lv_obj_set_size(list, 140, 200);
    lv_list_add_btn(list, LV_SYMBOL_OK, "Apply");
    lv_list_add_btn(list, LV_SYMBOL_CLOSE, "Cancel");
    lv_list_add_btn(list, nullptr, "Plain");
    lv_obj_t* tv = lv_tileview_create(lv_scr_act());
    lv_obj_set_pos(tv, 170, 10);
    lv_obj_set_size(tv, 140, 200);
    lv_obj_t* t1 = lv_tileview_add_tile(tv, 0, 0, LV_DIR_RIGHT);
    // The second tile lies one view width to the right of the first, which is the one in view at
    // the start, so its child is outside the visible part.
    lv_obj_t* t2 = lv_tileview_add_tile(tv, 1, 0, LV_DIR_LEFT);
    lv_obj_t* a = lv_obj_create(t1);
    lv_obj_set_size(a, 80, 60);
    lv_obj_center(a);
    lv_obj_t* b = lv_obj_create(t2);
    lv_obj_set_size(b, 60, 60);
    (void)b;
    expectGolden(paintLabels(frame(), lv_scr_act()), "list_tileview");
}

}  // namespace
