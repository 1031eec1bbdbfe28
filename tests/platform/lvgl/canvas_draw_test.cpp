// Drawing into canvases (every call, the three buffer formats, transforms
// and blurs) and snapshots with pixels.
#include "LvTestKit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

// Whole 32-bit words are compared in these tests, alpha in the top byte. A pixel with the right
// colour but a changed alpha therefore fails the comparison too.
constexpr uint32_t kWhiteCanvasDraw = 0xFFFFFFFFu, kBlack = 0xFF000000u;

// The canvas draws straight into buf and px() reads the same memory, so a test sees a drawing
// call's result without refreshing the screen. The fixture keeps one buffer: a second canvas()
// call refills it and may move it, which is why the blocks below delete their canvas before the
// next one is made.
class CanvasDraw : public LvKitTest {
protected:
    CanvasDraw() : LvKitTest(320, 240) {}
    // A w x h canvas of format cf filled with `fill` (straight ARGB).
    lv_obj_t* canvas(lv_coord_t w, lv_coord_t h, lv_img_cf_t cf, uint32_t fill) {
        // One 32-bit word per pixel fits the two true-colour formats. The 1-bit format has a
        // palette and packed rows, so its test brings a buffer of its own. The cast widens the
        // product before it is multiplied.
        buf.assign(static_cast<size_t>(w) * h, fill);
        lv_obj_t* c = lv_canvas_create(lv_scr_act());
        // The canvas keeps using this pointer, so buf must not be reallocated while the canvas is
        // still drawn into.
        lv_canvas_set_buffer(c, buf.data(), w, h, cf);
        cw = w;
        return c;
    }
    // Rows follow one another without padding: in a canvas 40 wide, (20, 10) is word 10 * 40 + 20
    // = 420. There is no range check, so x and y must lie inside the canvas.
    uint32_t px(lv_coord_t x, lv_coord_t y) const { return buf[static_cast<size_t>(y) * cw + x]; }
    std::vector<uint32_t> buf;
    lv_coord_t cw = 0;
};

// The expected number of lines comes from measuring the text, the actual number from counting
// bands of inked rows in the buffer.
TEST_F(CanvasDraw, TextWrapsAtTheGivenWidth) {
    lv_obj_t* c = canvas(200, 100, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
    lv_draw_label_dsc_t d;
    lv_draw_label_dsc_init(&d);
    const char* text = "wrapping text over lines";
    lv_point_t size;
    // Measured with the same width of 100 as the draw call below, so both have to break the text
    // at the same places. With a line space of 0 the height is a whole number of line heights,
    // which makes the division below exact.
    lv_txt_get_size(&size, text, LV_FONT_DEFAULT, 0, 0, 100, LV_TEXT_FLAG_NONE);
    const int lines = size.y / lv_font_get_line_height(LV_FONT_DEFAULT);
    // With a single line the band count would say nothing about wrapping, so the test stops here.
    ASSERT_GE(lines, 2);
    lv_canvas_draw_text(c, 10, 10, 100, &d, text);
    std::vector<bool> rows(100, false);
    int right = 0;
    for (lv_coord_t y = 0; y < 100; ++y)
        for (lv_coord_t x = 0; x < 200; ++x)
            if (dark(px(x, y))) {
                rows[y] = true;
                right = std::max<int>(right, x);
            }
    int bands = 0;
    // A band starts at an inked row whose upper neighbour is empty: ink in rows 12 to 20 and 28 to
    // 36 gives 2. This needs a blank row between lines. The gap below the dot of an i does not
    // split a band as long as another letter of that line has ink there.
    for (int y = 0; y < 100; ++y) bands += rows[y] && (y == 0 || !rows[y - 1]);
    EXPECT_EQ(bands, lines);
    EXPECT_LT(right, 110) << "no ink right of x + 100";
    // No width: one line.
    lv_canvas_fill_bg(c, lv_color_hex(0xFFFFFF), LV_OPA_COVER);
    lv_canvas_draw_text(c, 10, 10, 0, &d, "one line only");
    int lastRow = 0;
    // Rows are visited from top to bottom, so the last assignment leaves the lowest inked row.
    // Text starting at y 10 that stays on one line must end before 10 plus one line height.
    for (lv_coord_t y = 0; y < 100; ++y)
        for (lv_coord_t x = 0; x < 200; ++x)
            if (dark(px(x, y))) lastRow = y;
    EXPECT_LT(lastRow, 10 + lv_font_get_line_height(LV_FONT_DEFAULT));
}

TEST_F(CanvasDraw, TheWidgetsDefaultRectangleIsABlackFrame) {
    lv_obj_t* c = canvas(200, 100, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
    lv_draw_rect_dsc_t d;
    lv_draw_rect_dsc_init(&d);
    // Square corners, so that the top row is solid from its first to its last pixel and can be
    // compared exactly.
    d.radius = 0;
    // Without a fill the frame alone is drawn, and the white inside has to survive.
    d.bg_opa = LV_OPA_TRANSP;
    d.border_color.full = 0xFF000000u;
    d.border_width = 2;
    lv_canvas_draw_rect(c, 20, 20, 60, 40, &d);
    // The 60 x 40 rectangle at (20, 20) covers x 20 to 79 and y 20 to 59, and its border grows
    // inwards. Rows 20 and 21 are thus the top edge, 59 the last row of the bottom edge, and row
    // 22 is white from x 22 to 77.
    for (lv_coord_t x = 20; x < 80; ++x) {
        EXPECT_EQ(px(x, 20), kBlack);
        EXPECT_EQ(px(x, 21), kBlack);
        EXPECT_EQ(px(x, 59), kBlack);
        if (x >= 22 && x < 78) {
            EXPECT_EQ(px(x, 22), kWhiteCanvasDraw);
        }
    }
    EXPECT_EQ(px(19, 40), kWhiteCanvasDraw);
    EXPECT_EQ(px(21, 40), kBlack);
    EXPECT_EQ(px(50, 40), kWhiteCanvasDraw) << "the inside stays";
}

TEST_F(CanvasDraw, CallsDrawWhatTheirDescriptorsSay) {
    // draw_img at zoom 256 equals the picture.
    {
        lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
        std::vector<uint32_t> pic(64);
        // Gives each pixel its own colour, so a shifted or mirrored picture is noticed. The
        // largest product, 63 * 0x030507 = 0xBE3CB9, stays within 24 bits and leaves the alpha
        // byte alone.
        for (int i = 0; i < 64; ++i) pic[i] = 0xFF000000u | (i * 0x030507u);
        // The size is 64 pixels of 4 bytes, 256 in all. The descriptor refers to pic without
        // copying it, so pic has to live until the picture is drawn.
        const lv_img_dsc_t img{{LV_IMG_CF_TRUE_COLOR, 0, 0, 8, 8}, 256, reinterpret_cast<const uint8_t*>(pic.data())};
        lv_canvas_draw_img(c, 5, 6, &img, nullptr);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(px(5 + x, 6 + y), pic[y * 8 + x]) << x << "," << y;
        EXPECT_EQ(px(4, 6), kWhiteCanvasDraw);
        lv_obj_del(c);
    }
    // A rounded line of width 2.
    {
        lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
        lv_draw_line_dsc_t d;
        lv_draw_line_dsc_init(&d);
        d.width = 2;
        d.round_start = d.round_end = 1;
        const lv_point_t pts[] = {{5, 20}, {35, 20}};
        lv_canvas_draw_line(c, pts, 2, &d);
        EXPECT_TRUE(dark(px(20, 20)) || dark(px(20, 19)));
        EXPECT_EQ(px(20, 10), kWhiteCanvasDraw);
        // The line starts at x 5. A square end reaching past it would make x 4 fully black, while
        // a round one covers that pixel partly at most.
        EXPECT_NE(px(4, 20) & 0xFFFFFF, 0u) << "a round end is not a square one";
        lv_obj_del(c);
    }
    // The widget's default polygon: filled white on a black canvas.
    {
        lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kBlack);
        lv_draw_rect_dsc_t d;
        lv_draw_rect_dsc_init(&d);
        d.bg_opa = LV_OPA_COVER;
        const lv_point_t pts[] = {{5, 5}, {35, 5}, {35, 35}, {5, 35}};
        lv_canvas_draw_polygon(c, pts, 4, &d);
        // The fill colour is left as lv_draw_rect_dsc_init() set it, so this also pins the default
        // to white.
        EXPECT_EQ(px(20, 20), kWhiteCanvasDraw);
        EXPECT_EQ(px(2, 2), kBlack);
        lv_obj_del(c);
    }
    // The default arc: black, 2 wide.
    {
        lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
        lv_draw_arc_dsc_t d;
        lv_draw_arc_dsc_init(&d);
        d.width = 2;
        lv_canvas_draw_arc(c, 20, 20, 15, 0, 360, &d);
        // The ring lies inside the radius: with radius 15 and width 2 it crosses row 20 near x 33
        // and 34. Either one may hold the full black, depending on rounding.
        EXPECT_TRUE(dark(px(20 + 14, 20)) || dark(px(20 + 13, 20)));
        EXPECT_EQ(px(20, 20), kWhiteCanvasDraw);
        lv_obj_del(c);
    }
    // A shadowed rectangle: the shadow reaches past it.
    {
        lv_obj_t* c = canvas(60, 60, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
        lv_draw_rect_dsc_t d;
        lv_draw_rect_dsc_init(&d);
        d.bg_color = lv_color_hex(0xFF0000);
        d.shadow_width = 10;
        d.shadow_color = lv_color_hex(0x000000);
        lv_canvas_draw_rect(c, 20, 20, 20, 20, &d);
        EXPECT_EQ(px(30, 30), 0xFFFF0000u);
        // The rectangle ends at x 39, so x 42 is three pixels outside it and can change through
        // the shadow alone.
        EXPECT_NE(px(42, 30), kWhiteCanvasDraw) << "shadow beside it";
        lv_obj_del(c);
    }
    // An installed mask limits a call.
    {
        lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
        lv_draw_mask_line_param_t m;
        // The line runs along y 20 over the full width and keeps the side above it, which cuts the
        // full-size rectangle below to its upper half.
        lv_draw_mask_line_points_init(&m, 0, 20, 39, 20, LV_DRAW_MASK_LINE_SIDE_TOP);
        const int16_t id = lv_draw_mask_add(&m, nullptr);
        lv_draw_rect_dsc_t d;
        lv_draw_rect_dsc_init(&d);
        d.bg_color = lv_color_hex(0x0000FF);
        lv_canvas_draw_rect(c, 0, 0, 40, 40, &d);
        // Installed masks apply to whatever is drawn next, so this one has to go before other
        // drawing starts.
        lv_draw_mask_remove_id(id);
        lv_draw_mask_free_param(&m);
        EXPECT_EQ(px(20, 5), 0xFF0000FFu);
        EXPECT_EQ(px(20, 35), kWhiteCanvasDraw) << "below the mask's line";
    }
}

TEST_F(CanvasDraw, FormatsComposeAlphaOrIgnoreItOrRefuse) {
    lv_draw_rect_dsc_t half;
    lv_draw_rect_dsc_init(&half);
    half.bg_color = lv_color_hex(0x3366CC);
    half.bg_opa = 128;
    {
        lv_obj_t* c = canvas(20, 20, LV_IMG_CF_TRUE_COLOR_ALPHA, 0x00000000u);
        lv_canvas_draw_rect(c, 0, 0, 20, 20, &half);
        const uint32_t p = px(10, 10);
        // A half-opaque colour over a fully transparent canvas must keep its own channels and put
        // the opacity into alpha. Stored premultiplied, red would be about 0x1A instead of 0x33.
        // The margin of 1 allows for rounding.
        EXPECT_NEAR(int(p >> 24), 128, 1);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 0x33, 1);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 0x66, 1);
        EXPECT_NEAR(int(p & 0xFF), 0xCC, 1);
        lv_obj_del(c);
    }
    {
        lv_obj_t* c = canvas(20, 20, LV_IMG_CF_TRUE_COLOR, 0xFFFFFFFFu);
        // The same descriptor goes on into the indexed block below, fully opaque from here on.
        half.bg_opa = LV_OPA_COVER;
        lv_canvas_draw_rect(c, 0, 0, 20, 20, &half);
        EXPECT_EQ(lv_canvas_get_px(c, 10, 10).full, 0xFF3366CCu);
        lv_obj_del(c);
    }
    {
        // 8 bytes hold the two palette entries, and 20 pixels of 1 bit need 3 bytes in each of the
        // 20 rows.
        std::vector<uint8_t> bits(8 + 20 * 3, 0x5A);
        lv_obj_t* c = lv_canvas_create(lv_scr_act());
        lv_canvas_set_buffer(c, bits.data(), 20, 20, LV_IMG_CF_INDEXED_1BIT);
        // Copied after lv_canvas_set_buffer(), so the comparison covers the draw call and nothing
        // before it. Clearing the log next does the same for the warning count.
        const std::vector<uint8_t> before = bits;
        kit().clearLog();
        lv_canvas_draw_rect(c, 0, 0, 20, 20, &half);
        EXPECT_EQ(bits, before);
        EXPECT_EQ(kit().warnings(), 1u);
    }
    // Partly outside: only the buffer is written (a guard around it stays).
    {
        // 100 pixels with 16 guard words on either side. The pattern differs from the colours
        // drawn, so a write before or behind the canvas shows.
        std::vector<uint32_t> guarded(10 * 10 + 32, 0xDEADBEEFu);
        lv_obj_t* c = lv_canvas_create(lv_scr_act());
        lv_canvas_set_buffer(c, guarded.data() + 16, 10, 10, LV_IMG_CF_TRUE_COLOR_ALPHA);
        lv_draw_rect_dsc_t d;
        lv_draw_rect_dsc_init(&d);
        lv_canvas_draw_rect(c, -5, -5, 30, 30, &d);
        // The line enters and leaves through opposite corners, so clipping is needed at both ends.
        const lv_point_t pts[] = {{-50, -50}, {60, 60}};
        lv_draw_line_dsc_t l;
        lv_draw_line_dsc_init(&l);
        lv_canvas_draw_line(c, pts, 2, &l);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(guarded[i], 0xDEADBEEFu);
            EXPECT_EQ(guarded[16 + 100 + i], 0xDEADBEEFu);
        }
        // Word 9 is pixel (9, 0), which lies off the diagonal line and so still shows the
        // rectangle.
        EXPECT_EQ(guarded[16 + 9], 0xFFFFFFFFu) << "the rectangle's white inside the buffer";
    }
}

TEST_F(CanvasDraw, TransformZoomsAndTurnsEvenOntoItself) {
    // An 8 x 8 red picture at zoom 512: a 16 x 16 footprint.
    std::vector<uint32_t> red(64, 0xFFFF0000u);
    lv_img_dsc_t img{{LV_IMG_CF_TRUE_COLOR, 0, 0, 8, 8}, 256, reinterpret_cast<const uint8_t*>(red.data())};
    lv_obj_t* c = canvas(40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
    // With the pivot at (0, 0) the picture grows right and down from (4, 4): 8 pixels at zoom 512
    // / 256 = 2 cover 4 to 19 both ways, 256 pixels in all. Antialiasing is off, so the edges are
    // pure red and can be counted exactly.
    lv_canvas_transform(c, &img, 0, 512, 4, 4, 0, 0, false);
    int n = 0;
    // Starts inside out, so the first red pixel sets both corners.
    lv_area_t box{100, 100, -1, -1};
    for (lv_coord_t y = 0; y < 40; ++y)
        for (lv_coord_t x = 0; x < 40; ++x)
            if (px(x, y) == 0xFFFF0000u) {
                ++n;
                box = {std::min(box.x1, x), std::min(box.y1, y), std::max(box.x2, x), std::max(box.y2, y)};
            }
    EXPECT_EQ(n, 256);
    EXPECT_EQ(box.x1, 4);
    EXPECT_EQ(box.x2, 19);
    EXPECT_EQ(px(30, 30), kWhiteCanvasDraw) << "outside the footprint";

    // Onto its own image: the same as from a separate copy.
    std::vector<uint32_t> pattern(40 * 40);
    // The multiplication scatters the values so that neighbouring pixels differ widely, yet the
    // same on every run. A pixel read from the wrong place then changes the result.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::vector<uint32_t> copy = pattern;
    buf = pattern;
    lv_canvas_set_buffer(c, buf.data(), 40, 40, LV_IMG_CF_TRUE_COLOR_ALPHA);
    // Source and target are the same memory here. Pixels written early would be read again as
    // source later unless the picture is taken aside first. The angle counts tenths of a degree,
    // so 300 is 30 degrees, and zoom 300 is about 1.17.
    lv_canvas_transform(c, lv_canvas_get_img(c), 300, 300, 0, 0, 20, 20, true);
    const std::vector<uint32_t> self = buf;
    // The copy has the same size, so buf stays where it is and the canvas still points at it.
    buf = pattern;
    lv_img_dsc_t other{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 40, 40}, 40 * 40 * 4, reinterpret_cast<const uint8_t*>(copy.data())};
    lv_canvas_transform(c, &other, 300, 300, 0, 0, 20, 20, true);
    EXPECT_EQ(self, buf);
}

TEST_F(CanvasDraw, BlurMakesARampInsideTheArea) {
    lv_obj_t* c = canvas(40, 10, LV_IMG_CF_TRUE_COLOR_ALPHA, kWhiteCanvasDraw);
    for (lv_coord_t y = 0; y < 10; ++y)
        for (lv_coord_t x = 0; x < 20; ++x) buf[static_cast<size_t>(y) * 40 + x] = kBlack;
    const std::vector<uint32_t> sharp = buf;
    lv_canvas_blur_hor(c, nullptr, 0);
    EXPECT_EQ(buf, sharp) << "radius 0 changes nothing";
    // Area corners are inclusive: rows 0 to 4 are blurred, rows 5 to 9 are not.
    const lv_area_t area{0, 0, 39, 4};
    lv_canvas_blur_hor(c, &area, 3);
    // Row 2: a ramp of 2r + 1 = 7 grey steps across the edge between x 16
    // and 23; row 7 (outside the area) still sharp.
    int grey = 0;
    // The edge lies between x 19 and 20. A plain average over x - 3 to x + 3 mixes both colours
    // from x 17, which just reaches 20, to x 22, which still reaches 19. That makes 6 greys,
    // within the limits below; x 15 and 24 are out of reach.
    for (lv_coord_t x = 0; x < 40; ++x) {
        const uint32_t v = px(x, 2) & 0xFF;
        grey += v != 0 && v != 0xFF;
    }
    EXPECT_GE(grey, 5);
    EXPECT_LE(grey, 7);
    EXPECT_EQ(px(15, 2), kBlack);
    EXPECT_EQ(px(24, 2), kWhiteCanvasDraw);
    for (lv_coord_t x = 0; x < 40; ++x) EXPECT_EQ(px(x, 7), sharp[7 * 40 + x]);
}

// ------------------------------------------------------------------ snapshots

class SnapshotDraw : public LvKitTest {
protected:
    SnapshotDraw() : LvKitTest(320, 240) {}
    // The child and the bar make a snapshot prove that descendants are drawn too. The position
    // (30, 40) and the size 120 x 80 are repeated as numbers in the tests below, so they have to
    // change together.
    lv_obj_t* panel(lv_coord_t radius) {
        lv_obj_t* p = lv_obj_create(lv_scr_act());
        lv_obj_set_pos(p, 30, 40);
        lv_obj_set_size(p, 120, 80);
        lv_obj_set_style_radius(p, radius, 0);
        lv_obj_set_style_bg_color(p, lv_color_hex(0x204080), 0);
        lv_obj_t* child = lv_obj_create(p);
        lv_obj_set_size(child, 50, 30);
        lv_obj_set_style_bg_color(child, lv_color_hex(0xE0A020), 0);
        lv_obj_t* bar = lv_bar_create(p);
        lv_obj_set_size(bar, 80, 10);
        lv_obj_align(bar, LV_ALIGN_BOTTOM_MID, 0, 0);
        lv_bar_set_value(bar, 60, LV_ANIM_OFF);
        return p;
    }
};

TEST_F(SnapshotDraw, AnOpaquePanelEqualsItsFrameOnScreen) {
    lv_obj_t* p = panel(0);
    const Frame f = refreshAndGrab();
    lv_img_dsc_t* s = lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR_ALPHA);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->header.w, 120u);
    ASSERT_EQ(s->header.h, 80u);
    const auto* sp = reinterpret_cast<const uint32_t*>(s->data);
    int differ = 0;
    // Pixel (x, y) of the snapshot is (30 + x, 40 + y) on the screen. Whole words are compared,
    // alpha included, which works because a panel with radius 0 covers its full rectangle.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) differ += sp[y * 120 + x] != f.at(static_cast<lv_coord_t>(30 + x), static_cast<lv_coord_t>(40 + y));
    EXPECT_EQ(differ, 0);
    lv_snapshot_free(s);
    // The display's frame is not touched by a snapshot.
    EXPECT_EQ(grab().px, f.px);
}

TEST_F(SnapshotDraw, RoundCornersAreTransparentInFormat5AndOpaqueIn4) {
    lv_obj_t* p = panel(10);
    lv_img_dsc_t* s5 = lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR_ALPHA);
    lv_img_dsc_t* s4 = lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR);
    ASSERT_NE(s5, nullptr);
    ASSERT_NE(s4, nullptr);
    const auto* p5 = reinterpret_cast<const uint32_t*>(s5->data);
    const auto* p4 = reinterpret_cast<const uint32_t*>(s4->data);
    // Word 0 is the top left pixel, which a corner radius of 10 leaves outside the shape.
    EXPECT_EQ(p5[0] >> 24, 0u);
    EXPECT_EQ(p4[0] >> 24, 0xFFu);
    EXPECT_EQ(p5[40 * 120 + 60] >> 24, 0xFFu) << "the middle is opaque";
    lv_snapshot_free(s5);
    lv_snapshot_free(s4);
    lv_obj_set_size(p, 2100, 80);
    // A width of 2100 has to be refused with null, not cut down to something smaller.
    EXPECT_EQ(lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR), nullptr);
    lv_obj_add_flag(p, LV_OBJ_FLAG_HIDDEN);
    // Back to the small size first, otherwise null for the width would hide what the flag does.
    lv_obj_set_size(p, 120, 80);
    lv_img_dsc_t* hidden = lv_snapshot_take(p, LV_IMG_CF_TRUE_COLOR_ALPHA);
    ASSERT_NE(hidden, nullptr);
    bool clear = true;
    for (uint32_t k = 0; k < hidden->data_size; ++k) clear &= hidden->data[k] == 0;
    EXPECT_TRUE(clear) << "a hidden object gives a transparent picture";
    lv_snapshot_free(hidden);
}

TEST_F(SnapshotDraw, AJpegBackgroundAndARaisedWidgetReachTheSnapshotPng) {
    // mkdtemp() replaces the X letters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zel-snapXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string jpg = std::string(dir) + "/bg.jpg", png = std::string(dir) + "/page.png";
    // A 100 x 60 picture, left half orange and right half teal, as JPEG.
    std::vector<uint32_t> pic(100 * 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) pic[y * 100 + x] = x < 50 ? 0xFFE08020u : 0xFF208080u;
    ASSERT_TRUE(save_png(jpg.c_str(), pic.data(), 100, 60, true));
    lv_obj_t* page = lv_obj_create(lv_scr_act());
    lv_obj_set_pos(page, 0, 0);
    lv_obj_set_size(page, 200, 150);
    // The four setters share one signature, so a list of function pointers can be walked. Without
    // padding and border, children are placed from the page's own corner, and the numbers below
    // can be read as page coordinates.
    for (auto set : {lv_obj_set_style_pad_top, lv_obj_set_style_pad_bottom, lv_obj_set_style_pad_left,
                     lv_obj_set_style_pad_right})
        set(page, 0, 0);
    lv_obj_set_style_border_width(page, 0, 0);
    lv_obj_t* p = lv_obj_create(page);
    lv_obj_set_pos(p, 20, 30);
    lv_obj_set_size(p, 100, 60);
    lv_obj_set_style_pad_top(p, 0, 0);
    lv_obj_set_style_border_width(p, 0, 0);
    lv_obj_set_style_radius(p, 0, 0);
    lv_obj_set_style_bg_img_src(p, jpg.c_str(), 0);
    lv_obj_t* raised = lv_obj_create(page);
    // Covers x 90 to 129 and y 40 to 59, partly over the picture, which ends at x 119. The last
    // check samples that overlap.
    lv_obj_set_pos(raised, 90, 40);
    lv_obj_set_size(raised, 40, 20);
    lv_obj_set_style_bg_color(raised, lv_color_hex(0x0000FF), 0);
    lv_obj_set_style_border_width(raised, 0, 0);
    lv_obj_move_foreground(raised);
    lv_img_dsc_t* s = lv_snapshot_take(page, LV_IMG_CF_TRUE_COLOR_ALPHA);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(save_png(png.c_str(), s->data, s->header.w, s->header.h, false));
    lv_snapshot_free(s);
    const Frame f = readPng(png);
    ASSERT_EQ(f.w, 200);
    // Page point (40, 60) is x 20 in the picture and (80, 75) is x 60, both well away from the
    // colour change at x 50. JPEG is lossy, hence the margin of 8, while the plain blue of the
    // raised widget has to match exactly.
    EXPECT_LE(channelDiff(f.rgb(20 + 20, 30 + 30), 0xE08020), 8) << "the picture's left half";
    EXPECT_LE(channelDiff(f.rgb(20 + 60, 30 + 45), 0x208080), 8) << "its right half";
    EXPECT_EQ(f.rgb(100, 50), 0x0000FFu) << "the raised widget above it";
    std::remove(jpg.c_str());
    std::remove(png.c_str());
    // rmdir() removes empty directories only, so both files go first.
    rmdir(dir);
}

}  // namespace
