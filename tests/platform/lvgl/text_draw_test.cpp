// Text as drawn, checked by ink (glyph pixels may shift between FreeType
// versions): ink boxes, and the coverage sum of black text on white, which
// must equal the sum of the drawn glyphs' bitmaps.
#include "LvTestKit.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "draw/lv_draw_ctx.h"
#include "font/lv_font_internal.h"
#include "lv_internal.h"
#include "widgets/lv_label_internal.h"

using namespace zel::lvkit;

namespace {

// Black text on a white screen, no theme padding.
class TextDraw : public LvKitTest {
protected:
    // Several tests write the last column and row as 239 and 119, so a change of size here has to
    // be carried over to them.
    TextDraw() : LvKitTest(240, 120) {}
    // Scrolling is switched off so that a label reaching past the screen cannot move it or bring
    // up a scrollbar, whose pixels would count as ink.
    void SetUp() override {
        LvKitTest::SetUp();
        lv_obj_t* s = lv_scr_act();
        lv_obj_set_style_bg_color(s, lv_color_hex(0xFFFFFF), 0);
        lv_obj_set_style_bg_opa(s, LV_OPA_COVER, 0);
        lv_obj_clear_flag(s, LV_OBJ_FLAG_SCROLLABLE);
    }
    // Colour and font are set explicitly because the coverage checks compare with the bitmaps of
    // this font in black. The default position is the 10 that reappears in the expected
    // coordinates.
    static lv_obj_t* label(const char* text, lv_coord_t x = 10, lv_coord_t y = 10) {
        lv_obj_t* l = lv_label_create(lv_scr_act());
        lv_label_set_text(l, text);
        lv_obj_set_pos(l, x, y);
        lv_obj_set_style_text_color(l, lv_color_hex(0x000000), 0);
        lv_obj_set_style_text_font(l, &lv_font_montserrat_14, 0);
        return l;
    }
    // Invalidating the whole screen makes every frame a full redraw, so frames can be compared
    // with each other.
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // The bounding box of pixels that are not white within `in`.
    static lv_area_t ink(const Frame& f, lv_area_t in = {0, 0, 10000, 10000}) {
        // Starts inside out, so an area without ink comes back with x2 = -1. Tests use that value
        // to state that nothing was drawn there.
        lv_area_t b{10000, 10000, -1, -1};
        // Clamping to the frame lets callers pass areas that are larger than the screen, as the
        // default one is.
        for (lv_coord_t y = std::max<lv_coord_t>(0, in.y1); y <= std::min<lv_coord_t>(f.h - 1, in.y2); ++y)
            for (lv_coord_t x = std::max<lv_coord_t>(0, in.x1); x <= std::min<lv_coord_t>(f.w - 1, in.x2); ++x)
                if (f.rgb(x, y) != 0xFFFFFFu) {
                    b.x1 = std::min(b.x1, x);
                    b.y1 = std::min(b.y1, y);
                    b.x2 = std::max(b.x2, x);
                    b.y2 = std::max(b.y2, y);
                }
        return b;
    }
    // Σ(255 − red) over the frame.
    static int64_t coverage(const Frame& f) {
        int64_t s = 0;
        // Black at coverage a over white leaves about 255 - a in each channel, so 255 minus red
        // gives the coverage back. Red alone is enough because the text is grey.
        for (uint32_t p : f.px) s += 255 - ((p >> 16) & 0xFF);
        return s;
    }
    // The sum of the glyph bitmaps of the letters of `text` in `font`, and
    // their pixel count.
    static int64_t glyphSum(const char* text, const lv_font_t* font, int64_t* pixels = nullptr) {
        int64_t s = 0, n = 0;
        uint32_t i = 0;
        while (text[i] != '\0') {
            // Moves `i` past the letter it returns, so the `continue` lines below cannot loop on
            // the same letter.
            const uint32_t c = zel::lv::utf8Next(text, &i);
            lv_font_glyph_dsc_t g{};
            // Control characters such as a line break, and letters the font cannot supply, add
            // neither ink nor pixels.
            if (c < 0x20 || !lv_font_get_glyph_dsc(font, &g, c, 0)) continue;
            // The bitmap is taken from the font that supplied the glyph, which may be a fallback
            // of `font`, as for Chinese letters in a Latin font.
            const uint8_t* bmp = lv_font_get_glyph_bitmap(g.resolved_font, c);
            if (bmp == nullptr) continue;
            // The bitmap holds one coverage byte per pixel, with rows packed at exactly box_w
            // bytes.
            for (size_t k = 0; k < size_t(g.box_w) * g.box_h; ++k) s += bmp[k];
            n += int64_t(g.box_w) * g.box_h;
        }
        if (pixels) *pixels = n;
        return s;
    }
    // How far left the picture inside `box` moved from a to b: the shift
    // that makes the most pixels agree.
    static int shiftBetween(const Frame& a, const Frame& b, const lv_area_t& box) {
        // Tries shifts from 0 to 59 and counts where pixel x + s of `a` equals pixel x of `b`.
        // White pixels of `b` do not count, because blank background would agree at almost any
        // shift. Only movement to the left is found.
        int best = -1, bestMatch = -1;
        for (int s = 0; s < 60; ++s) {
            int match = 0;
            for (lv_coord_t y = box.y1; y <= box.y2; ++y)
                for (lv_coord_t x = box.x1; x + s <= box.x2; ++x) match += a.rgb(x + s, y) == b.rgb(x, y) && b.rgb(x, y) != 0xFFFFFFu;
            // With a strict comparison the smallest shift wins a tie, and two blank pictures give
            // 0.
            if (match > bestMatch) {
                bestMatch = match;
                best = s;
            }
        }
        return best;
    }
    // Coverage is summed over the whole frame, so the text must be the only thing on the screen. A
    // glyph that is missing or drawn twice moves the sum by the weight of its own bitmap.
    static void expectCoverage(const Frame& f, const char* text, const lv_font_t* font, const std::string& what) {
        int64_t pixels = 0;
        const int64_t want = glyphSum(text, font, &pixels);
        // The tolerance allows an average rounding error of one level for each pixel in the glyph
        // boxes.
        EXPECT_NEAR(double(coverage(f)), double(want), double(pixels)) << what;
    }
};

TEST_F(TextDraw, LatinChineseAndSymbolEachInTheirPlace) {
    const std::string text = std::string("Hello \xE4\xB8\xAD\xE6\x96\x87 ") + LV_SYMBOL_OK;
    lv_obj_t* l = label(text.c_str());
    const Frame f = frame();
    expectCoverage(f, text.c_str(), &lv_font_montserrat_14, "all glyphs once, none lost or doubled");
    lv_obj_update_layout(l);
    // Label positions are relative to the parent; they serve as frame coordinates here because the
    // parent is the screen.
    const lv_area_t box{lv_obj_get_x(l), lv_obj_get_y(l), lv_obj_get_x(l) + lv_obj_get_width(l) - 1,
                        lv_obj_get_y(l) + lv_obj_get_height(l) - 1};
    const lv_area_t all = ink(f);
    EXPECT_GE(all.x1, box.x1);
    EXPECT_GE(all.y1, box.y1);
    EXPECT_LE(all.x2, box.x2);
    EXPECT_LE(all.y2, box.y2);
    // Each segment's ink lies where its letters are placed.
    lv_point_t cjk{0, 0}, sym{0, 0}, endPos{0, 0};
    // Positions count letters, not bytes: "Hello " is 0 to 5, the Chinese letters are 6 and 7, a
    // space is 8 and the symbol is 9.
    zel::lv::labelLetterPos(l, 6, &cjk);
    zel::lv::labelLetterPos(l, 9, &sym);
    zel::lv::labelLetterPos(l, 10, &endPos);
    // Each strip stops one pixel before the next segment starts, so ink found in it belongs to
    // that segment.
    const lv_area_t latin = ink(f, {box.x1, box.y1, box.x1 + cjk.x - 1, box.y2});
    const lv_area_t chinese = ink(f, {box.x1 + cjk.x, box.y1, box.x1 + sym.x - 1, box.y2});
    const lv_area_t symbol = ink(f, {box.x1 + sym.x, box.y1, box.x2, box.y2});
    EXPECT_LT(latin.x1, latin.x2);
    // One letter of a 14-pixel font spans about 14 pixels, so a wider span shows that both were
    // drawn.
    EXPECT_GT(chinese.x2 - chinese.x1, 14) << "two CJK letters";
    EXPECT_GT(symbol.x2 - symbol.x1, 6) << "the symbol";
}

TEST_F(TextDraw, AlignmentSpacingDecorationsAndOpacity) {
    const char* text = "Hello";
    const lv_coord_t lw = zel::lv::txtWidth(text, 5, &lv_font_montserrat_14, 0, 0);
    // Each call clears the screen and builds a new 200-pixel label, so no style carries over from
    // one row to the next.
    auto draw = [&](const std::function<void(lv_obj_t*)>& set) {
        lv_obj_clean(lv_scr_act());
        lv_obj_t* l = label(text);
        lv_obj_set_width(l, 200);
        set(l);
        return frame();
    };
    // Left-aligned text is the reference: the rows below compare their ink with its box `L` and
    // its coverage `full`.
    const Frame left = draw([](lv_obj_t* l) { lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_LEFT, 0); });
    const lv_area_t L = ink(left);
    const int64_t full = coverage(left);
    // `set` styles the new label and `check` judges its frame. Centring moves the ink by half of
    // the free 200 - lw pixels and right alignment by all of them. Letter space 4 widens "Hello"
    // by 16, as five letters have four gaps.
    struct Row {
        const char* what;
        std::function<void(lv_obj_t*)> set;
        std::function<void(const Frame&)> check;
    } rows[] = {
        {"center", [](lv_obj_t* l) { lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_CENTER, 0); },
         [&](const Frame& f) { EXPECT_NEAR(ink(f).x1, L.x1 + (200 - lw) / 2, 1); }},
        {"right", [](lv_obj_t* l) { lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_RIGHT, 0); },
         [&](const Frame& f) { EXPECT_NEAR(ink(f).x1, L.x1 + 200 - lw, 1); }},
        {"auto is left", [](lv_obj_t* l) { lv_obj_set_style_text_align(l, LV_TEXT_ALIGN_AUTO, 0); },
         [&](const Frame& f) { EXPECT_EQ(ink(f).x1, L.x1); }},
        {"letter space 4", [](lv_obj_t* l) { lv_obj_set_style_text_letter_space(l, 4, 0); },
         [&](const Frame& f) { EXPECT_EQ(ink(f).x2 - ink(f).x1, L.x2 - L.x1 + 16); }},
        {"underline: one more row", [](lv_obj_t* l) { lv_obj_set_style_text_decor(l, LV_TEXT_DECOR_UNDERLINE, 0); },
         [&](const Frame& f) {
             const lv_area_t b = ink(f);
             // The line either lies below the letters and extends the ink box, or it shares their
             // lowest row and then has ink at this column.
             EXPECT_TRUE(b.y2 > L.y2 || f.rgb(L.x1 + 2, b.y2) != 0xFFFFFFu);
             // One black row adds 255 per pixel of the text width, with two pixels of allowance.
             // At lw = 36 that is more than 255 * 34 = 8670.
             EXPECT_GT(coverage(f), full + 255 * (lw - 2));
         }},
        {"strike-through: one row across", [](lv_obj_t* l) { lv_obj_set_style_text_decor(l, LV_TEXT_DECOR_STRIKETHROUGH, 0); },
         [&](const Frame& f) {
             // Looks for one row that is pure black from edge to edge. Letters alone cannot give
             // that, since the gaps between them stay white.
             bool row = false;
             for (lv_coord_t y = L.y1; y <= L.y2 && !row; ++y) {
                 bool all = true;
                 for (lv_coord_t x = L.x1 + 1; x < L.x1 + lw - 1 && all; ++x) all = f.rgb(x, y) == 0;
                 row = all;
             }
             EXPECT_TRUE(row);
         }},
        {"text_opa 128 halves the ink", [](lv_obj_t* l) { lv_obj_set_style_text_opa(l, 128, 0); },
         [&](const Frame& f) { EXPECT_NEAR(double(coverage(f)), full * 128.0 / 255.0, full * 0.02); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        r.check(draw(r.set));
    }
    // Line space 6 moves the second line down by 6.
    lv_obj_clean(lv_scr_act());
    lv_obj_t* two = label("Hi\nHi");
    Frame f = frame();
    // Starting at y = 27, 17 rows below the label's top, leaves the first line out, so y1 is the
    // top of the second line's ink.
    const lv_area_t second = ink(f, {0, 10 + 17, 239, 119});
    lv_obj_set_style_text_line_space(two, 6, 0);
    f = frame();
    const lv_area_t moved = ink(f, {0, 10 + 17, 239, 119});
    EXPECT_EQ(moved.y1, second.y1 + 6);
}

TEST_F(TextDraw, RecolourCommands) {
    lv_obj_t* l = label("#ff0000 red# x");
    // The label has to be told to read the # commands, and the setting stays on for the texts
    // further down.
    lv_label_set_recolor(l, true);
    Frame f = frame();
    lv_point_t xPos{0, 0};
    // The index counts the stored text with its commands: "#ff0000 " is 0 to 7, "red" 8 to 10 and
    // the closing # 11. Letter 12 is the space before x, so everything to its left must be red.
    zel::lv::labelLetterPos(l, 12, &xPos);
    const lv_coord_t split = 10 + xPos.x;
    int red = 0, black = 0, other = 0;
    for (lv_coord_t y = 0; y < f.h; ++y)
        for (lv_coord_t x = 0; x < f.w; ++x) {
            const uint32_t c = f.rgb(x, y);
            if (c == 0xFFFFFF) continue;
            // Blended edges keep their hue: half-covered red on white is about (255, 127, 127),
            // half-covered black about (127, 127, 127). So red ink has full red with equal green
            // and blue, and black ink has three equal channels.
            const bool reddish = ((c >> 16) & 0xFF) == 0xFF && (c & 0xFF) == ((c >> 8) & 0xFF);
            const bool grey = ((c >> 16) & 0xFF) == ((c >> 8) & 0xFF) && ((c >> 8) & 0xFF) == (c & 0xFF);
            // A colour on the wrong side of the split lands in `other`, which must end up as zero.
            if (x < split) (reddish ? red : other)++;
            else (grey ? black : other)++;
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(black, 5);
    EXPECT_EQ(other, 0);

    // A doubled # draws a single one. A command with too few digits is no command, so its
    // characters are drawn as they stand.
    struct Row {
        const char* text;
        const char* drawn;
    } rows[] = {{"##", "#"}, {"a##b", "a#b"}, {"#ff00", "#ff00"}, {"#12345 x#", "#12345 x#"}};
    for (const Row& r : rows) {
        lv_label_set_text(l, r.text);
        expectCoverage(frame(), r.drawn, &lv_font_montserrat_14, r.text);
    }
}

TEST_F(TextDraw, SelectionBackgroundBehindExactlyTheSelectedLetters) {
    lv_obj_t* l = label("abcdefgh");
    lv_obj_set_style_bg_color(l, lv_color_hex(0x00FF00), LV_PART_SELECTED);
    lv_obj_set_style_text_color(l, lv_color_hex(0xFFFFFF), LV_PART_SELECTED);
    // The end is exclusive: 2 to 5 selects the letters c, d and e.
    lv_label_set_text_sel_start(l, 2);
    lv_label_set_text_sel_end(l, 5);
    Frame f = frame();
    lv_point_t a{0, 0}, b{0, 0};
    zel::lv::labelLetterPos(l, 2, &a);
    zel::lv::labelLetterPos(l, 5, &b);
    lv_area_t green{10000, 10000, -1, -1};
    // Only the horizontal range is collected. White glyph pixels break up the green but do not
    // hide its outer columns.
    for (lv_coord_t y = 0; y < f.h; ++y)
        for (lv_coord_t x = 0; x < f.w; ++x)
            if (f.rgb(x, y) == 0x00FF00u) {
                green.x1 = std::min(green.x1, x);
                green.x2 = std::max(green.x2, x);
            }
    EXPECT_EQ(green.x1, 10 + a.x);
    // Letter 5 is the first one not selected, so the green stops one pixel before it. The 10 is
    // the label's x.
    EXPECT_EQ(green.x2, 10 + b.x - 1);
    lv_label_set_text_sel_start(l, 0);
    lv_label_set_text_sel_end(l, 0);
    f = frame();
    for (uint32_t p : f.px) ASSERT_NE(p & 0xFFFFFFu, 0x00FF00u) << "0 to 0 selects nothing";
}

TEST_F(TextDraw, DotsAreDrawnOnlyAndScrollingMovesAtItsSpeed) {
    lv_obj_t* l = label("one two three four five six seven eight nine ten eleven");
    lv_obj_set_width(l, 80);
    // Room for exactly two lines at 80 pixels, too little for this text, so dot mode has something
    // to cut.
    lv_obj_set_height(l, 2 * lv_font_get_line_height(&lv_font_montserrat_14));
    lv_label_set_long_mode(l, LV_LABEL_LONG_DOT);
    // A copy taken before drawing, so that dots written into the label's own text would show up as
    // a difference.
    const std::string stored = lv_label_get_text(l);
    Frame f = frame();
    EXPECT_EQ(stored, lv_label_get_text(l)) << "the stored text stays";
    // The second line ends with three dots: three small blobs of ink at
    // the end of its ink.
    const lv_coord_t lh = lv_font_get_line_height(&lv_font_montserrat_14);
    const lv_area_t line2 = ink(f, {10, 10 + lh, 89, 10 + 2 * lh - 1});
    int blobs = 0;
    bool in = false;
    const lv_coord_t dotsW = zel::lv::txtWidth("...", 3, &lv_font_montserrat_14, 0, 0);
    // Walks left from the last ink column over the width of three dots only, to keep the letters
    // before them out of the count.
    for (lv_coord_t x = line2.x2; x > line2.x2 - dotsW; --x) {
        bool any = false;
        for (lv_coord_t y = line2.y1; y <= line2.y2; ++y) any |= f.rgb(x, y) != 0xFFFFFFu;
        // A blob is counted on entering ink from a blank column, so a dot several columns wide
        // counts once.
        if (any && !in) ++blobs;
        in = any;
    }
    EXPECT_EQ(blobs, 3);
    EXPECT_LT(ink(f).y2, 10 + 2 * lh) << "cut by the box";

    // SCROLL at speed 30: 30 pixels in 1000 ms, always inside the box.
    lv_obj_t* s = label("a long line of text that scrolls past its box", 10, 60);
    lv_obj_set_width(s, 100);
    lv_obj_set_style_anim_speed(s, 30, 0);
    lv_label_set_long_mode(s, LV_LABEL_LONG_SCROLL);
    lv_obj_update_layout(s);
    // Lets the scrolling get under way before the first picture is taken.
    advance(100);
    const lv_area_t scrollBox{10, 60, 109, 60 + lh - 1};
    const Frame f0 = frame();
    advance(1000);
    const Frame f1 = frame();
    // 1000 ms at 30 pixels a second is 30 pixels, with one allowed for rounding to whole ticks and
    // pixels.
    EXPECT_NEAR(shiftBetween(f0, f1, scrollBox), 30, 1);
    EXPECT_EQ(ink(f1, {110, 50, 239, 119}).x2, -1) << "nothing past the box";
    EXPECT_EQ(ink(f1, {0, 50, 9, 119}).x2, -1);
    EXPECT_EQ(stored, lv_label_get_text(l));
}

TEST_F(TextDraw, ScrollModesStartOnlyWhenTheTextDoesNotFit) {
    struct Row {
        const char* what;
        lv_label_long_mode_t mode;
        const char* text;
        uint32_t speed;
        // States whether the two pictures differ and also whether the label has an animation.
        bool moves;
    } rows[] = {
        {"fits", LV_LABEL_LONG_SCROLL, "ok", 30, false},
        {"speed 0", LV_LABEL_LONG_SCROLL, "a long line of text that does not fit", 0, false},
        {"clip", LV_LABEL_LONG_CLIP, "a long line of text that does not fit", 30, false},
        {"scroll", LV_LABEL_LONG_SCROLL, "a long line of text that does not fit", 30, true},
        {"circular", LV_LABEL_LONG_SCROLL_CIRCULAR, "a long line of text that does not fit", 30, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lv_obj_clean(lv_scr_act());
        lv_obj_t* l = label(r.text);
        // The box holds one line of 60 pixels, so "ok" fits and the long text does not.
        lv_obj_set_size(l, 60, 17);
        lv_obj_set_style_anim_speed(l, r.speed, 0);
        lv_label_set_long_mode(l, r.mode);
        lv_obj_update_layout(l);
        const Frame before = frame();
        // At speed 30 this is about 21 pixels of travel, enough to change the picture.
        advance(700);
        const Frame after = frame();
        EXPECT_EQ(before.px != after.px, r.moves);
        // A null callback matches an animation of the label whatever it drives, so both scroll
        // modes can be checked in the same way.
        EXPECT_EQ(lv_anim_get(l, nullptr) != nullptr, r.moves);
        // The box covers columns 10 to 69, so 70 is the first column that must stay white.
        EXPECT_EQ(ink(after, {70, 0, 239, 119}).x2, -1) << "cut at the box";
    }
}

TEST_F(TextDraw, CircularScrollComesRound) {
    const char* text = "round and round we go";
    lv_obj_t* l = label(text);
    lv_obj_set_size(l, 60, 17);
    lv_obj_set_style_anim_speed(l, 30, 0);
    lv_label_set_long_mode(l, LV_LABEL_LONG_SCROLL_CIRCULAR);
    lv_obj_update_layout(l);
    // Its length plus the gap of three spaces, at 30 px/s.
    const lv_coord_t travel = zel::lv::txtWidth(text, uint32_t(strlen(text)), &lv_font_montserrat_14, 0, 0) +
                              3 * zel::lv::glyphWidth(&lv_font_montserrat_14, ' ', ' ');
    advance(100);
    const Frame early = frame();
    // Time for one round in milliseconds: a travel of 180 pixels takes 180 * 1000 / 30 = 6000.
    const uint32_t period = uint32_t(travel) * 1000 / 30;
    advance(period / 2);
    EXPECT_NE(frame().px, early.px) << "half-way round";
    // Subtracting instead of halving again keeps the total exact for an odd period: 6001 is waited
    // as 3000 and 3001.
    advance(period - period / 2);
    // Once round the same picture shows again (each repeat may start a
    // tick late: a pixel or two).
    const Frame round = frame();
    const lv_area_t box{10, 10, 69, 26};
    // shiftBetween sees movement in one direction only, so both orders are tried. The smaller
    // result counts whether the picture is slightly ahead or slightly behind.
    EXPECT_LE(std::min(shiftBetween(early, round, box), shiftBetween(round, early, box)), 2);
}

TEST_F(TextDraw, DialogLabelLinesCentredAndFileTileSymbolCut) {
    // A message label: centred, wrapping.
    const char* msg = "Do you want to delete the selected recipe from the list?";
    lv_obj_t* m = label(msg, 20, 10);
    lv_obj_set_width(m, 200);
    lv_obj_set_style_text_align(m, LV_TEXT_ALIGN_CENTER, 0);
    lv_point_t size{0, 0};
    // Measures the text wrapped at the label's own width, which tells how many lines the drawing
    // should have.
    lv_txt_get_size(&size, msg, &lv_font_montserrat_14, 0, 0, 200, LV_TEXT_FLAG_NONE);
    const lv_coord_t lh = lv_font_get_line_height(&lv_font_montserrat_14);
    const Frame f = frame();
    int lines = 0;
    for (lv_coord_t y = 10; y < 10 + size.y; y += lh) {
        const lv_area_t b = ink(f, {20, y, 219, y + lh - 1});
        // A blank strip is left out of `lines`, so the comparison after the loop fails if a line
        // was not drawn.
        if (b.x2 < 0) continue;
        ++lines;
        // The label covers columns 20 to 219, whose middle is 119.5. Two pixels allow for the
        // blank edges of the outer letters.
        EXPECT_NEAR((b.x1 + b.x2) / 2.0, 20 + 99.5, 2.0) << "line at " << y;
    }
    EXPECT_EQ(lines, size.y / lh);
    // With a single line the wrapping would not be tested at all.
    EXPECT_GE(lines, 2);

    // A file tile: a 48-pixel symbol placed 20 pixels above the tile is cut
    // at its top edge; the clipped name stays in its 139 x 30 box.
    lv_obj_clean(lv_scr_act());
    // The tile covers columns 40 to 178 and rows 40 to 109, the limits used by the checks below.
    lv_obj_t* tile = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(tile, 40, 40);
    lv_obj_set_size(tile, 139, 70);
    // With no background, border or padding the tile adds no ink of its own, and its children are
    // placed from its very corner.
    lv_obj_set_style_bg_opa(tile, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(tile, 0, 0);
    lv_obj_set_style_pad_top(tile, 0, 0);
    lv_obj_set_style_pad_bottom(tile, 0, 0);
    lv_obj_set_style_pad_left(tile, 0, 0);
    lv_obj_set_style_pad_right(tile, 0, 0);
    lv_obj_clear_flag(tile, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_t* icon = lv_label_create(tile);
    lv_label_set_text(icon, LV_SYMBOL_DIRECTORY);
    lv_obj_set_style_text_font(icon, &lv_font_montserrat_48, 0);
    lv_obj_set_style_text_color(icon, lv_color_hex(0x000000), 0);
    // The symbol's box starts at screen row 20, so its upper part lies outside the tile.
    lv_obj_set_pos(icon, 40, -20);
    lv_obj_t* name = lv_label_create(tile);
    lv_label_set_text(name, "a_very_long_file_name_that_will_not_fit.csv");
    lv_label_set_long_mode(name, LV_LABEL_LONG_CLIP);
    lv_obj_set_style_text_align(name, LV_TEXT_ALIGN_CENTER, 0);
    lv_obj_set_style_text_color(name, lv_color_hex(0x000000), 0);
    lv_obj_set_size(name, 139, 30);
    // Row 40 of the tile is row 80 of the screen, so the name's box ends at row 109 together with
    // the tile.
    lv_obj_set_pos(name, 0, 40);
    const Frame t = frame();
    // The area begins at row 0, so ink drawn above the tile would pull y1 below 40.
    const lv_area_t iconInk = ink(t, {40, 0, 178, 79});
    EXPECT_EQ(iconInk.y1, 40) << "cut at the tile's top edge";
    const lv_area_t nameInk = ink(t, {0, 80, 239, 119});
    EXPECT_GE(nameInk.x1, 40);
    EXPECT_LE(nameInk.x2, 178);
    EXPECT_LE(nameInk.y2, 109);
    // The strips left and right of the tile run the full height, so they catch both the symbol and
    // the name.
    EXPECT_EQ(ink(t, {0, 0, 39, 119}).x2, -1);
    EXPECT_EQ(ink(t, {179, 0, 239, 119}).x2, -1);
}

TEST_F(TextDraw, SymbolSources) {
    lv_obj_t* im = lv_img_create(lv_scr_act());
    lv_img_set_src(im, LV_SYMBOL_OK);
    lv_obj_set_pos(im, 10, 10);
    // An image whose source is a symbol is drawn as text, and this colour is expected as its ink.
    lv_obj_set_style_img_recolor(im, lv_color_hex(0xFF0000), 0);
    lv_obj_update_layout(im);
    Frame f = frame();
    const lv_area_t box{10, 10, 10 + lv_obj_get_width(im) - 1, 10 + lv_obj_get_height(im) - 1};
    const lv_area_t b = ink(f);
    EXPECT_GE(b.x1, box.x1);
    EXPECT_LE(b.x2, box.x2);
    EXPECT_GE(b.y1, box.y1);
    EXPECT_LE(b.y2, box.y2);
    int red = 0;
    // Only fully covered pixels are pure red, as blended edges are lighter, so a small minimum is
    // enough.
    for (uint32_t p : f.px) red += (p & 0xFFFFFFu) == 0xFF0000u;
    EXPECT_GT(red, 10);

    // A background symbol is centred in the object.
    lv_obj_del(im);
    // The image is gone by now, so all ink in the next frame comes from the background symbol.
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(o, 20, 20);
    lv_obj_set_size(o, 100, 60);
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    lv_obj_set_style_bg_img_src(o, LV_SYMBOL_OK, 0);
    lv_obj_set_style_bg_img_recolor(o, lv_color_hex(0x000000), 0);
    f = frame();
    const lv_area_t c = ink(f);
    lv_font_glyph_dsc_t g{};
    // The code point must be that of the symbol set above, because the expected position is worked
    // out from this glyph's metrics.
    ASSERT_TRUE(lv_font_get_glyph_dsc(LV_FONT_DEFAULT, &g, 0xF00C, 0));
    // The advance box is centred; the ink sits in it by the glyph's offsets.
    const lv_coord_t x0 = 20 + (100 - g.adv_w) / 2;
    EXPECT_NEAR(c.x1, x0 + g.ofs_x, 1);
    const lv_coord_t lh = lv_font_get_line_height(LV_FONT_DEFAULT);
    const lv_coord_t y0 = 20 + (60 - lh) / 2;
    // The baseline is base_line rows above the line's bottom, ofs_y lifts the glyph from it, and
    // the 1 turns the edge into the last ink row. With lh 17, base_line 3 and ofs_y -1, y0 is 41
    // and the ink ends at row 55.
    EXPECT_NEAR(c.y2, y0 + lh - LV_FONT_DEFAULT->base_line - g.ofs_y - 1, 1);
}

// The label descriptor used directly, as the widgets' own drawing does.
TEST(TextDescriptor, NullFontIsTheDefaultAndZeroSelectionSelectsNothing) {
    // A plain TEST has no fixture, so it makes its own Harness, which lives until the test ends.
    Harness h(64, 32);
    // Draws into a white 64 x 32 buffer of its own, without widget or screen, so two descriptors
    // can be compared pixel by pixel. Areas include their last pixel, hence 63 and 31.
    auto render = [](const lv_draw_label_dsc_t& d) {
        std::vector<uint32_t> px(64 * 32, 0xFFFFFFFFu);
        const lv_area_t area{0, 0, 63, 31};
        zel::lv::draw::Canvas c(px.data(), area);
        zel::lv::draw::drawLabel(c.ctx(), &d, area, "Abc");
        return px;
    };
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    const std::vector<uint32_t> withDefault = render(d);
    // What a zero-filled record holds: no font, selection 0 to 0.
    lv_draw_label_dsc_t z;
    std::memset(&z, 0, sizeof z);
    // Zero opacity would draw nothing, so this field must be set. The green makes a wrongly drawn
    // 0 to 0 selection visible.
    z.opa = LV_OPA_COVER;
    z.sel_bg_color = lv_color_hex(0x00FF00);
    z.color = lv_color_hex(0x000000);
    const std::vector<uint32_t> zero = render(z);
    // Equal pixels show both rules at once: a null font draws like the default one, and 0 to 0
    // marks no letters.
    EXPECT_EQ(zero, withDefault);
    int64_t ink = 0;
    for (uint32_t p : zero) ink += 255 - ((p >> 16) & 0xFF);
    // Two blank pictures would also be equal, so some ink is required: 1000 is about four fully
    // black pixels.
    EXPECT_GT(ink, 1000);
    // The counterpart: the same green does appear once the range is not empty.
    d.sel_start = 1;
    d.sel_end = 2;
    d.sel_bg_color = lv_color_hex(0x00FF00);
    const std::vector<uint32_t> sel = render(d);
    int green = 0;
    for (uint32_t p : sel) green += (p & 0xFFFFFFu) == 0x00FF00u;
    EXPECT_GT(green, 10) << "a real selection shows";
}

}  // namespace
