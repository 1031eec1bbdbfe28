// The label: self size from the text and its font, wrapping, the text flags
// the label lays out with, selection bounds and letter geometry.
#include "LvTestKit.h"

#include <string>

#include "lv_internal.h"
#include "widgets/lv_label_internal.h"

using zel::lvkit::LvKitTest;

namespace {

class Label : public LvKitTest {};

// Measures text directly, with no letter or line spacing, as the yardstick for the labels.
// Expectations thus follow the font instead of fixed pixel numbers. With the default maxw only
// line breaks in the text start a new line.
lv_point_t textSize(const char* txt, const lv_font_t* font = LV_FONT_DEFAULT, lv_coord_t maxw = LV_COORD_MAX,
                    lv_text_flag_t f = LV_TEXT_FLAG_NONE) {
    lv_point_t s{0, 0};
    lv_txt_get_size(&s, txt, font, 0, 0, maxw, f);
    return s;
}

TEST_F(Label, ContentSizedToItsText) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, "Hello");
    const lv_point_t s = textSize("Hello");
    // Rules out a pass in which both the label and the measured text are zero wide.
    EXPECT_GT(s.x, 0);
    EXPECT_EQ(lv_obj_get_width(l), s.x);
    EXPECT_EQ(lv_obj_get_height(l), s.y);
    EXPECT_FALSE(lv_obj_has_flag(l, LV_OBJ_FLAG_CLICKABLE));
}

TEST_F(Label, FixedWidthWrapsAndScrollModesDoNot) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    const char* txt = "Two lines here";
    lv_label_set_text(l, txt);
    const lv_coord_t one = lv_font_get_line_height(LV_FONT_DEFAULT);
    // These bounds make the case meaningful: above 100 the text cannot fit on one line of the
    // label, and below 180 two lines are enough even with a break at a space.
    ASSERT_GT(textSize(txt).x, 100);
    ASSERT_LT(textSize(txt).x, 180);
    lv_obj_set_width(l, 100);
    EXPECT_EQ(lv_obj_get_height(l), 2 * one);
    lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL_CIRCULAR);
    EXPECT_EQ(lv_obj_get_height(l), one);
    lv_label_set_long_mode(l, LV_LABEL_LONG_DOT);
    EXPECT_EQ(lv_obj_get_height(l), 2 * one);
    EXPECT_STREQ(lv_label_get_text(l), txt);  // the dots are only drawn
}

TEST_F(Label, TextFlags) {
    lv_obj_t* row = lv_obj_create(lv_scr_act());
    lv_obj_set_size(row, 300, 60);
    lv_obj_set_layout(row, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    // FIT appears only while the width comes from the text. A fixed width or flex grow takes it
    // away, scrolling puts EXPAND in its place, and recolor is added without disturbing it.
    struct Case {
        const char* name;
        void (*setup)(lv_obj_t* label);
        lv_text_flag_t flags;
    } cases[] = {
        {"content width", [](lv_obj_t*) {}, LV_TEXT_FLAG_FIT},
        {"fixed width", [](lv_obj_t* l) { lv_obj_set_width(l, 80); }, LV_TEXT_FLAG_NONE},
        {"scroll", [](lv_obj_t* l) { lv_obj_set_width(l, 80); lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL); },
         LV_TEXT_FLAG_EXPAND},
        {"recolor", [](lv_obj_t* l) { lv_label_set_recolor(l, true); }, LV_TEXT_FLAG_RECOLOR | LV_TEXT_FLAG_FIT},
        {"flex grow", [](lv_obj_t* l) { lv_obj_set_flex_grow(l, 1); }, LV_TEXT_FLAG_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* l = lv_label_create(row);
        c.setup(l);
        EXPECT_EQ(lv_label_get_text_flags(l), c.flags);
        // Deleted so that the next label is again alone in the flex row and starts with default
        // settings.
        lv_obj_del(l);
    }
}

TEST_F(Label, FlexGrowWidthWrapsTheText) {
    lv_obj_t* row = lv_obj_create(lv_scr_act());
    // Without padding and border the whole 100 of the row is content, so the single growing label
    // must be exactly 100 wide.
    lv_obj_set_style_pad_left(row, 0, 0);
    lv_obj_set_style_pad_right(row, 0, 0);
    lv_obj_set_style_border_width(row, 0, 0);
    lv_obj_set_size(row, 100, LV_SIZE_CONTENT);
    lv_obj_set_layout(row, LV_LAYOUT_FLEX);
    lv_obj_set_flex_flow(row, LV_FLEX_FLOW_ROW);
    lv_obj_t* l = lv_label_create(row);
    lv_label_set_text(l, "A rather long text that needs two lines");
    lv_obj_set_flex_grow(l, 1);
    EXPECT_EQ(lv_obj_get_width(l), 100);
    const lv_coord_t wrapped = textSize("A rather long text that needs two lines", LV_FONT_DEFAULT, 100).y;
    // Makes sure the text really wraps at 100; on a single line the height check below would prove
    // little.
    EXPECT_GT(wrapped, lv_font_get_line_height(LV_FONT_DEFAULT));
    EXPECT_EQ(lv_obj_get_height(l), wrapped);
}

TEST_F(Label, FontChangesMeasureAgain) {
    lv_obj_t* parent = lv_obj_create(lv_scr_act());
    lv_obj_set_size(parent, 400, 200);
    lv_obj_t* l = lv_label_create(parent);
    lv_label_set_text(l, "Hello");
    lv_obj_set_style_text_font(l, &lv_font_montserrat_26, 0);
    EXPECT_EQ(lv_obj_get_height(l), textSize("Hello", &lv_font_montserrat_26).y);
    // A font set while style refresh is off must still count: the width read afterwards has to be
    // that of the 36 font, not the 26 one measured before.
    lv_obj_enable_style_refresh(false);
    lv_obj_set_style_text_font(l, &lv_font_montserrat_36, 0);
    lv_obj_enable_style_refresh(true);
    EXPECT_EQ(lv_obj_get_width(l), textSize("Hello", &lv_font_montserrat_36).x);
    // A label without a font of its own follows its parent's.
    lv_obj_t* plain = lv_label_create(parent);
    lv_label_set_text(plain, "Hello");
    lv_obj_set_style_text_font(parent, &lv_font_montserrat_48, 0);
    EXPECT_EQ(lv_obj_get_height(plain), textSize("Hello", &lv_font_montserrat_48).y);
}

TEST_F(Label, NullTextKeepsAndMeasuresAgain) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, "12");
    const lv_coord_t w = lv_obj_get_width(l);
    // The caller changed the buffer behind the label's back: NULL re-applies.
    lv_label_get_text(l)[1] = '\0';
    lv_label_set_text(l, nullptr);
    EXPECT_STREQ(lv_label_get_text(l), "1");
    EXPECT_LT(lv_obj_get_width(l), w);
    // Setting the label's own text is safe too.
    lv_label_set_text(l, lv_label_get_text(l));
    EXPECT_STREQ(lv_label_get_text(l), "1");
}

TEST_F(Label, CentringInputsOfAButton) {
    // A clickable label centres its text: it reads the text height, then
    // asks for its new size at once.
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_obj_add_flag(l, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_set_width(l, 120);
    lv_label_set_text(l, "OK");
    lv_obj_set_style_text_font(l, &lv_font_montserrat_26, 0);
    // Measured with 120 as the limit, since the label's fixed width is what its text wraps at.
    // Only the height still follows the content.
    const lv_point_t s = textSize("OK", &lv_font_montserrat_26, 120);
    EXPECT_TRUE(lv_obj_refresh_self_size(l));
    EXPECT_EQ(lv_obj_get_height(l), s.y);
}

TEST_F(Label, SelectionCountsLettersAndClamps) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    // The literal is split before "b" because a hex escape takes every hex digit that follows, and
    // b is one.
    lv_label_set_text(l, "a\xE4\xB8\xAD" "b");  // 3 letters, 5 bytes
    EXPECT_EQ(lv_label_get_text_selection_start(l), LV_LABEL_TEXT_SELECTION_OFF);
    lv_label_set_text_sel_start(l, 1);
    // Past the end on purpose: 9 is held to the 3 letters, not to the 5 bytes. With the text "x"
    // both ends then come down to 1.
    lv_label_set_text_sel_end(l, 9);
    EXPECT_EQ(lv_label_get_text_selection_start(l), 1u);
    EXPECT_EQ(lv_label_get_text_selection_end(l), 3u);
    lv_label_set_text(l, "x");
    EXPECT_EQ(lv_label_get_text_selection_start(l), 1u);
    EXPECT_EQ(lv_label_get_text_selection_end(l), 1u);
    // The off value is a marker and not a position, so it must come back unclamped.
    lv_label_set_text_sel_start(l, LV_LABEL_TEXT_SELECTION_OFF);
    EXPECT_EQ(lv_label_get_text_selection_start(l), LV_LABEL_TEXT_SELECTION_OFF);
}

TEST_F(Label, LetterPositionsRoundTrip) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, "ab\ncd\xE4\xB8\xAD");
    const lv_coord_t lineH = lv_font_get_line_height(LV_FONT_DEFAULT);
    lv_point_t p;
    zel::lv::labelLetterPos(l, 0, &p);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    zel::lv::labelLetterPos(l, 3, &p);  // 'c' starts the second line
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, lineH);
    // Letters 0 to 5 are a, b, the line break, c, d and the three-byte one; 6 is the position
    // after the last. A point one pixel inside each position must lead back to its index.
    for (uint32_t i = 0; i <= 6; ++i) {
        SCOPED_TRACE(i);
        zel::lv::labelLetterPos(l, i, &p);
        if (i == 2) continue;  // the line break has no box of its own
        lv_point_t inside{static_cast<lv_coord_t>(p.x + 1), static_cast<lv_coord_t>(p.y + 1)};
        EXPECT_EQ(zel::lv::labelLetterOn(l, &inside), i);
    }
    lv_point_t farRight{1000, 1};
    EXPECT_EQ(zel::lv::labelLetterOn(l, &farRight), 2u);  // after "ab"
    // Below the last line the last line is used, and x = 0 picks its first letter, index 3.
    lv_point_t below{0, 10 * lineH};
    EXPECT_EQ(zel::lv::labelLetterOn(l, &below), 3u);
}

TEST_F(Label, InsertAndCutCountLetters) {
    lv_obj_t* l = lv_label_create(lv_scr_act());
    lv_label_set_text(l, "\xE4\xB8\xAD" "c");
    // Index 1 means after the first letter, which is byte 3. An insert at byte 1 would split the
    // character.
    zel::lv::labelInsText(l, 1, "ab");
    EXPECT_STREQ(lv_label_get_text(l), "\xE4\xB8\xAD" "abc");
    zel::lv::labelInsText(l, 99, "!");
    EXPECT_STREQ(lv_label_get_text(l), "\xE4\xB8\xAD" "abc!");
    // Removes two letters, which are four bytes: the three-byte character and "a". The earlier
    // index of 99 was past the end and simply appended.
    zel::lv::labelCutText(l, 0, 2);
    EXPECT_STREQ(lv_label_get_text(l), "bc!");
    EXPECT_EQ(lv_obj_get_width(l), textSize("bc!").x);
}

}  // namespace
