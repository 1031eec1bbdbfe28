// test-labels: threads
// The canvas (buffer, pixels, the descriptors it draws with, free drawing),
// the line and the line array.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "support/TestSupport.h"
#include "base/IRuntime.h"
#include "util/Debug.h"
#include "widgets/ZELCanvas.h"
#include "widgets/ZELLine.h"
#include "widgets/ZELLineArray.h"
#include "widgets/ZELStyle.h"
#include "widgets/internal/CanvasDraw.h"

using namespace zel_test;
using zel::ZELCanvas;
using zel::ZELLine;
using zel::ZELLineArray;

namespace {

// What the canvas handed to the drawing calls.
struct DrawCall {
    // Names the call and thereby says which of the other fields are filled. args holds the numbers
    // in the order of the drawing function's parameters; line and polygon fill points instead.
    std::string what;
    std::vector<int> args;
    std::vector<lv_point_t> points;
    // The descriptors are copied by value, because the one passed in need not exist any longer
    // when a test looks at the record. Those that do not belong to the call stay zeroed.
    lv_draw_rect_dsc_t rect{};
    lv_draw_label_dsc_t label{};
    lv_draw_line_dsc_t line{};
    lv_draw_arc_dsc_t arc{};
    lv_draw_img_dsc_t img{};
    // Kept for comparing addresses, to tell whether the caller's own descriptor arrived or a copy.
    // Read the copied descriptors instead of following this pointer.
    const void* dscPtr = nullptr;
    std::string text;
};
// At namespace scope so that the recording lambdas, which capture nothing, can reach it. Tests
// clear it between steps to count from zero.
std::vector<DrawCall> g_calls;

class CanvasTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_calls.clear();
        // This is a reference to the table the canvas draws through, so the assignments below take
        // effect at once. The replacements record and paint nothing, which means that drawing
        // calls leave the canvas pixels untouched in these tests.
        auto& t = zel::widgets::internal::canvasDrawCalls();
        t.rect = [](lv_obj_t*, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, const lv_draw_rect_dsc_t* d) {
            DrawCall c;
            c.what = "rect";
            c.args = {x, y, w, h};
            c.rect = *d;
            c.dscPtr = d;
            g_calls.push_back(c);
        };
        t.text = [](lv_obj_t*, lv_coord_t x, lv_coord_t y, lv_coord_t mw, lv_draw_label_dsc_t* d, const char* s) {
            DrawCall c;
            c.what = "text";
            c.args = {x, y, mw};
            c.label = *d;
            c.dscPtr = d;
            c.text = s ? s : "";
            g_calls.push_back(c);
        };
        // The source is read as a C string, so tests that reach this function must pass a file
        // path and not an image descriptor.
        t.img = [](lv_obj_t*, lv_coord_t x, lv_coord_t y, const void* src, const lv_draw_img_dsc_t* d) {
            DrawCall c;
            c.what = "img";
            c.args = {x, y};
            c.img = *d;
            c.dscPtr = d;
            c.text = static_cast<const char*>(src);
            g_calls.push_back(c);
        };
        t.line = [](lv_obj_t*, const lv_point_t p[], uint32_t n, const lv_draw_line_dsc_t* d) {
            DrawCall c;
            c.what = "line";
            // The points are copied out because the array belongs to the caller.
            c.points.assign(p, p + n);
            c.line = *d;
            c.dscPtr = d;
            g_calls.push_back(c);
        };
        t.polygon = [](lv_obj_t*, const lv_point_t p[], uint32_t n, const lv_draw_rect_dsc_t* d) {
            DrawCall c;
            c.what = "polygon";
            c.points.assign(p, p + n);
            c.rect = *d;
            c.dscPtr = d;
            g_calls.push_back(c);
        };
        t.arc = [](lv_obj_t*, lv_coord_t x, lv_coord_t y, lv_coord_t r, int32_t a0, int32_t a1,
                   const lv_draw_arc_dsc_t* d) {
            DrawCall c;
            c.what = "arc";
            c.args = {x, y, r, a0, a1};
            c.arc = *d;
            c.dscPtr = d;
            g_calls.push_back(c);
        };
        // The source image is not recorded. The last entry of args is the antialias flag as 1 or
        // 0.
        t.transform = [](lv_obj_t*, lv_img_dsc_t*, int16_t angle, uint16_t zoom, lv_coord_t ox, lv_coord_t oy,
                         int32_t px, int32_t py, bool aa) {
            DrawCall c;
            c.what = "transform";
            c.args = {angle, zoom, ox, oy, px, py, aa ? 1 : 0};
            g_calls.push_back(c);
        };
        // Records the corners x1, y1, x2, y2 and then the radius; blurVer uses the same order.
        t.blurHor = [](lv_obj_t*, const lv_area_t* a, uint16_t r) {
            DrawCall c;
            c.what = "blurHor";
            c.args = {a->x1, a->y1, a->x2, a->y2, r};
            g_calls.push_back(c);
        };
        t.blurVer = [](lv_obj_t*, const lv_area_t* a, uint16_t r) {
            DrawCall c;
            c.what = "blurVer";
            c.args = {a->x1, a->y1, a->x2, a->y2, r};
            g_calls.push_back(c);
        };
    }
    // The table outlives the fixture, so the layer's real functions are put back for whatever runs
    // next.
    void TearDown() override {
        zel::widgets::internal::canvasDrawCalls() = zel::widgets::internal::layerCanvasDrawCalls();
        WidgetTest::TearDown();
    }
};

// lv_point_t is a plain C struct without a comparison operator, whereas pairs can be compared and
// printed by the test macros.
std::vector<std::pair<int, int>> pairsOf(const std::vector<lv_point_t>& pts) {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : pts) out.emplace_back(p.x, p.y);
    return out;
}

// The same for the points a line holds, read through pointCount so that an empty line gives an
// empty list.
std::vector<std::pair<int, int>> pairsOf(const ZELLine& l) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < l.pointCount(); ++i) out.emplace_back(l.points()[i].x, l.points()[i].y);
    return out;
}

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

// ------------------------------------------------------------------ buffer and pixels

TEST_F(CanvasTest, MainArgFillsEveryPixelWithTheOpaqueColourAtTheOpacity) {
    // The word is the opacity in the top byte followed by the 24-bit colour. In the second row the
    // colour's own top byte 0x7F is dropped and replaced by the opacity 128, giving 0x8000FF00.
    struct Case {
        int colour, opa;
        uint32_t word;  // the buffer's raw pixel word
    } cases[] = {{0x123456, 255, 0xFF123456u}, {0x7F00FF00, 128, 0x8000FF00u}, {0, 0, 0x00000000u}};
    for (const Case& k : cases) {
        ZELCanvas c(nullptr, nullptr, "c");
        c.setMainArg(10, 20, 40, 30, k.colour, k.opa, "");
        ASSERT_NE(c.getBuffer(), nullptr);
        EXPECT_EQ(c.getImage()->data, c.getBuffer());
        EXPECT_EQ(c.getImage()->header.cf, LV_IMG_CF_TRUE_COLOR_ALPHA);
        EXPECT_EQ(c.getX(), 10);
        EXPECT_EQ(c.getWidth(), 40);
        EXPECT_EQ(c.getHeight(), 30);
        // Pixels lie row after row without padding, so (x, y) is word y * 40 + x.
        const auto* words = static_cast<const uint32_t*>(c.getBuffer());
        // Mismatches are counted and reported once; a check per pixel could print two failures for
        // each of the 1200 pixels.
        int wrong = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                if (words[y * 40 + x] != k.word) ++wrong;
                // Reading a pixel reports it as opaque whatever alpha is stored: 0x8000FF00 in the
                // buffer reads as 0xFF00FF00.
                if (c.getPixelColor(x, y) != (k.word | 0xFF000000u)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << std::hex << k.colour;
        EXPECT_TRUE(g_calls.empty());  // no image asked for
    }
}

TEST_F(CanvasTest, PixelsPaletteAndTheImageOfTheMainArgument) {
    ZELCanvas c(nullptr, nullptr, "c");
    // A path that is not empty adds one image call at the top left corner; an empty path, as in
    // the test above, adds none.
    c.setMainArg(0, 0, 8, 8, 0xFFFFFF, 255, "/pics/bg.png");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].what, "img");
    EXPECT_EQ(g_calls[0].args, (std::vector<int>{0, 0}));
    EXPECT_EQ(g_calls[0].text, "/pics/bg.png");
    EXPECT_EQ(g_calls[0].img.zoom, 256);  // the layer's image defaults
    EXPECT_EQ(g_calls[0].img.opa, LV_OPA_COVER);

    // Setting a colour makes the pixel opaque, although the top byte given here is 0.
    c.setPixelColor(3, 4, 0x00ABCDEF);
    EXPECT_EQ(c.getPixelColor(3, 4), 0xFFABCDEFu);
    c.setPixelOpa(3, 4, 0x40);
    // Changing the opacity touches the alpha byte alone. The word is read from the buffer, at 4 *
    // 8 + 3 = 35, because getPixelColor would hide the alpha.
    EXPECT_EQ(static_cast<const uint32_t*>(c.getBuffer())[4 * 8 + 3], 0x40ABCDEFu);
    // The columns run from 0 to 7, so x = 8 is the first one outside and reads as 0.
    EXPECT_EQ(c.getPixelColor(8, 0), 0u);  // outside
    zel::LvColor red;
    red.full = 0x00FF0000;
    // The overload that takes a colour object. The alpha comes from the opacity argument, not from
    // the zero top byte of red.full.
    c.fillBg(&red, 255);
    EXPECT_EQ(c.getPixelColor(3, 4), 0xFFFF0000u);

    // A one-bit buffer of the caller's, with its palette.
    uint8_t bits[8 + 8 * 1] = {};
    c.setBuffer(bits, 8, 8, LV_IMG_CF_INDEXED_1BIT);
    c.setPalette(1, 0x0000FF);
    // For an indexed buffer the colour argument is a palette index, here 1. Reading the pixel goes
    // through the palette and returns the blue stored there, made opaque.
    c.setPixelColor(2, 2, 1);
    EXPECT_EQ(c.getPixelColor(2, 2), 0xFF0000FFu);
    c.setBuffer(nullptr, 4, 4, LV_IMG_CF_TRUE_COLOR_ALPHA);  // the canvas's own again before `bits` goes
}

TEST_F(CanvasTest, ACallersBufferKeepsTheOwnBufferAndNullReplacesIt) {
    ZELCanvas c(nullptr, nullptr, "c");
    c.setBuffer(nullptr, 10, 10, LV_IMG_CF_TRUE_COLOR_ALPHA);
    void* own = c.getBuffer();
    ASSERT_NE(own, nullptr);
    std::vector<uint32_t> mine(20 * 5, 0xFF000000u);
    c.setBuffer(mine.data(), 20, 5, LV_IMG_CF_TRUE_COLOR_ALPHA);
    // getBuffer reports the canvas's own memory, while the image data tells what is shown and
    // drawn on. After a caller's buffer is set the two differ.
    EXPECT_EQ(c.getBuffer(), own);  // kept, not shown
    EXPECT_EQ(c.getImage()->data, reinterpret_cast<const uint8_t*>(mine.data()));
    c.setPixelColor(19, 4, 0x112233);
    // Word 4 * 20 + 19 = 99 is the last of the 100, so this also proves that the new width is used
    // to find a row.
    EXPECT_EQ(mine[4 * 20 + 19], 0xFF112233u);

    // Passing null asks the canvas to allocate for the new size, and from here on getBuffer and
    // the image data agree again.
    c.setBuffer(nullptr, 30, 2, LV_IMG_CF_TRUE_COLOR_ALPHA);  // the old own buffer is freed (LSan)
    ASSERT_NE(c.getBuffer(), nullptr);
    EXPECT_EQ(c.getImage()->data, c.getBuffer());
    EXPECT_EQ(c.getImage()->header.w, 30u);
    c.setPixelColor(29, 1, 0x445566);  // inside the new buffer (ASan)
    EXPECT_EQ(c.getPixelColor(29, 1), 0xFF445566u);
}

TEST_F(CanvasTest, WithoutABufferNothingIsDrawnAndAFailedBufferLeavesNone) {
    ZELCanvas c(nullptr, nullptr, "c");
    // Runs the drawing and pixel methods in one go, so the same check serves before there is a
    // buffer and after a failed one. The chained calls also require that a method returns the
    // canvas even when it draws nothing.
    auto drawEverything = [&c] {
        int xy[4] = {0, 0, 5, 5};
        zel::LvArea a{0, 0, 3, 3};
        c.drawRect(0, 0, 5, 5, nullptr)->drawText(0, 0, 0, nullptr, "t")->drawImage(0, 0, "x.png", nullptr);
        c.drawLine(0, 0, 5, 5, nullptr)->drawLine(xy, 2, nullptr)->drawPolygon(xy, 2, nullptr);
        c.drawArc(5, 5, 3, 0, 90, nullptr)->blurHor(&a, 2)->blurVer(&a, 2);
        c.transform(c.getImage(), 90, 2, 0, 0, 0, 0, true);
        c.setPixelColor(1, 1, 0xFF)->setPixelOpa(1, 1, 0)->setPalette(0, 0)->fillBg(0xFFu, 255);
    };
    drawEverything();
    EXPECT_TRUE(g_calls.empty());
    // Reading without a buffer gives 0, the same answer as for a pixel outside.
    EXPECT_EQ(c.getPixelColor(1, 1), 0u);

    // A working buffer comes first, so that the first refused size has something to release.
    c.setMainArg(0, 0, 10, 10, 0, 255, "");
    ASSERT_NE(c.getBuffer(), nullptr);
    // A width of zero, a negative height and a width of 5000 are refused alike. From the second
    // size on, the canvas already has no buffer when the call is made.
    for (auto size : {std::make_pair(0, 10), std::make_pair(10, -1), std::make_pair(5000, 10)}) {
        // The debug settings are global, so they are saved and put back around the captured call.
        // The capture is read before anything is drawn, so the one expected warning comes from
        // setBuffer.
        const int before = zel::util::DEBUG::level();
        const bool fileLine = zel::util::DEBUG::showFileLine();
        zel::util::DEBUG::set(3, true);
        StdoutCapture out;
        c.setBuffer(nullptr, size.first, size.second, LV_IMG_CF_TRUE_COLOR_ALPHA);
        const std::string text = out.take();
        zel::util::DEBUG::set(before, fileLine);
        EXPECT_EQ(c.getBuffer(), nullptr);
        EXPECT_EQ(c.getImage()->data, nullptr);  // not the freed buffer
        EXPECT_EQ(occurrences(text, "WARN"), 1) << text;
        // Starts from an empty record, so that what follows measures the drawing after the failure
        // and nothing else.
        g_calls.clear();
        drawEverything();
        EXPECT_TRUE(g_calls.empty());
    }
}

// ------------------------------------------------------------------ drawing descriptors

TEST_F(CanvasTest, DefaultDescriptorsAreTheCanvasOwnAndGivenOnesPassUnchanged) {
    // The six calls below are recorded in this order, and the checks refer to them by index 0 to
    // 5.
    ZELCanvas c(nullptr, nullptr, "c");
    c.setMainArg(0, 0, 50, 50, 0xFFFFFF, 255, "");

    c.drawRect(1, 2, 3, 4, nullptr);
    c.drawText(5, 6, 0, nullptr, "abc");
    c.drawLine(0, 1, 2, 3, nullptr);
    int xy[6] = {0, 0, 10, 0, 5, 8};
    c.drawPolygon(xy, 3, nullptr);
    c.drawArc(20, 20, 10, 0, 180, nullptr);
    c.drawImage(7, 8, "p.png", nullptr);
    ASSERT_EQ(g_calls.size(), 6u);

    const lv_draw_rect_dsc_t& r = g_calls[0].rect;
    EXPECT_EQ(g_calls[0].args, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(r.radius, 0);
    // The default rectangle is an outline: a transparent background with an opaque black border of
    // 2. The polygon further down uses the same descriptor type but is filled by default.
    EXPECT_EQ(r.bg_opa, LV_OPA_TRANSP);
    EXPECT_EQ(r.border_color.full, 0xFF000000u);
    EXPECT_EQ(r.border_width, 2);
    EXPECT_EQ(r.border_opa, LV_OPA_COVER);

    const lv_draw_label_dsc_t& t = g_calls[1].label;
    EXPECT_EQ(g_calls[1].args, (std::vector<int>{5, 6, 100}));  // max width 0 wraps at 100
    EXPECT_EQ(g_calls[1].text, "abc");
    EXPECT_EQ(t.color.full, 0xFF000000u);
    // The text falls back in two steps, first to the runtime's default font and then to LVGL's
    // when the runtime has none.
    void* appFont = kitRuntime()->getAppDefaultFnt();
    EXPECT_EQ(static_cast<const void*>(t.font), appFont ? appFont : static_cast<const void*>(LV_FONT_DEFAULT));

    EXPECT_EQ(pairsOf(g_calls[2].points), (Pairs{{0, 1}, {2, 3}}));
    EXPECT_EQ(g_calls[2].line.color.full, 0xFF000000u);
    EXPECT_EQ(g_calls[2].line.width, 2);

    EXPECT_EQ(pairsOf(g_calls[3].points), (Pairs{{0, 0}, {10, 0}, {5, 8}}));
    EXPECT_EQ(g_calls[3].rect.bg_opa, LV_OPA_COVER);
    EXPECT_EQ(g_calls[3].rect.radius, 0);

    EXPECT_EQ(g_calls[4].args, (std::vector<int>{20, 20, 10, 0, 180}));
    EXPECT_EQ(g_calls[4].arc.color.full, 0xFF000000u);
    EXPECT_EQ(g_calls[4].arc.width, 2);

    // 256 is LVGL's zoom for original size, so an image without a descriptor is neither scaled nor
    // turned.
    EXPECT_EQ(g_calls[5].img.zoom, 256);
    EXPECT_EQ(g_calls[5].img.angle, 0);

    // Given descriptors reach the layer as they are; max width 0 still 100.
    g_calls.clear();
    zel::LvDrawRectDsc rect;
    rect.radius = 7;
    zel::LvDrawLabelDsc label(nullptr);
    label.color.full = 0x00123456;
    zel::LvDrawLineDsc line;
    line.width = 9;
    c.drawRect(0, 0, 1, 1, &rect)->drawText(0, 0, 0, &label, "x")->drawText(0, 0, 33, &label, "y");
    c.drawLine(0, 0, 1, 1, &line);
    ASSERT_EQ(g_calls.size(), 4u);
    // Equal addresses show that the caller's object itself is handed on, without a copy in
    // between.
    EXPECT_EQ(g_calls[0].dscPtr, &rect);
    EXPECT_EQ(g_calls[0].rect.radius, 7);
    EXPECT_EQ(g_calls[1].dscPtr, &label);
    // The limit of 100 stands in for a width of 0 even with a given descriptor, while 33 in the
    // next call passes unchanged.
    EXPECT_EQ(g_calls[1].args[2], 100);
    EXPECT_EQ(g_calls[2].args[2], 33);
    // The top byte stays 0: a colour in a given descriptor is not made opaque, unlike the one in
    // setPixelColor.
    EXPECT_EQ(g_calls[1].label.color.full, 0x00123456u);
    EXPECT_EQ(g_calls[3].line.width, 9);
}

TEST_F(CanvasTest, TransformPassesTenthsOfADegreeAndTwoHundredFiftySixthsBlurTheArea) {
    ZELCanvas c(nullptr, nullptr, "c");
    c.setMainArg(0, 0, 20, 20, 0, 255, "");
    c.transform(c.getImage(), 90, 2, 1, 2, 3, 4, true);
    c.transform(c.getImage(), 45.55f, 1.5f, 0, 0, 10, 10, false);
    zel::LvArea a{1, 2, 3, 4};
    c.blurHor(&a, 5)->blurVer(&a, 6);
    ASSERT_EQ(g_calls.size(), 4u);
    // The angle is multiplied by 10 and the zoom by 256, so 90 and 2 become 900 and 512. In the
    // next row 45.55 becomes 455, with the fraction dropped, and 1.5 becomes 384.
    EXPECT_EQ(g_calls[0].args, (std::vector<int>{900, 512, 1, 2, 3, 4, 1}));
    EXPECT_EQ(g_calls[1].args, (std::vector<int>{455, 384, 0, 0, 10, 10, 0}));
    EXPECT_EQ(g_calls[2].args, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(g_calls[3].what, "blurVer");
}

// ------------------------------------------------------------------ free drawing

TEST_F(CanvasTest, FreeDrawingDrawsOneSegmentPerMoveWithThePenOnlyWhenSwitchedOn) {
    ZELCanvas c(nullptr, nullptr, "c");
    c.setMainArg(100, 100, 200, 100, 0xFFFFFF, 255, "");
    EXPECT_FALSE(c.isFreeDraw());
    // The same drag as below, made while free drawing is off, so a line recorded here would mean
    // that the switch has no effect.
    pointer().drag({150, 150}, {190, 170}, 4);
    EXPECT_TRUE(g_calls.empty());

    c.setFreeDraw(true);
    pointer().drag({150, 150}, {190, 170}, 4);
    ASSERT_EQ(g_calls.size(), 4u);
    // Points are relative to the canvas, which sits at (100, 100), so the drag starts at (50, 50).
    // Four steps over 40 by 20 pixels move 10 and 5 at a time, giving five points and four
    // segments, each starting where the last one ended.
    Pairs expected{{50, 50}, {60, 55}, {70, 60}, {80, 65}, {90, 70}};
    for (size_t i = 0; i < g_calls.size(); ++i) {
        EXPECT_EQ(g_calls[i].what, "line");
        EXPECT_EQ(pairsOf(g_calls[i].points), (Pairs{expected[i], expected[i + 1]})) << i;
        EXPECT_EQ(g_calls[i].line.color.full, 0x00FF0000u);
        EXPECT_EQ(g_calls[i].line.width, 2);
        // The lines are drawn with the canvas's own pen object and not a copy, so changes to the
        // pen would reach later segments.
        EXPECT_EQ(g_calls[i].dscPtr, c.pen());
    }

    // Pressed without moving: nothing.
    g_calls.clear();
    // The second press at the same spot gives the canvas another event without movement, which
    // must not produce a segment of zero length.
    pointer().press(150, 150);
    pointer().press(150, 150);
    pointer().release();
    EXPECT_TRUE(g_calls.empty());

    c.setFreeDraw(false);
    pointer().drag({150, 150}, {190, 170}, 4);
    EXPECT_TRUE(g_calls.empty());
}

// ------------------------------------------------------------------ line

TEST_F(CanvasTest, LinePointsFromTextAndArrays) {
    // The rows share one line object and depend on their order: "1,2,3" is refused and therefore
    // still shows the points of the first row. A fifth piece without a partner is dropped, and a
    // piece that is empty or not a number counts as 0.
    struct Case {
        const char* text;
        Pairs points;
    } cases[] = {
        {"10,20,30,40,50", {{10, 20}, {30, 40}}},
        {"1,2,3", {{10, 20}, {30, 40}}},  // fewer than four pieces: unchanged
        {"a,5,7,x", {{0, 5}, {7, 0}}},
        {"1,2,,4", {{1, 2}, {0, 4}}},
        {"-3,4,5,-6,7,8", {{-3, 4}, {5, -6}, {7, 8}}},
    };
    ZELLine l(nullptr, nullptr, "l");
    for (const Case& k : cases) {
        l.setPoints(std::string(k.text));
        EXPECT_EQ(pairsOf(l), k.points) << k.text;
    }

    int xs[3] = {0, 10, 5};
    int ys[3] = {0, 0, 8};
    // Closing repeats the first point at the end, so three points become four.
    l.drawLine(xs, ys, 3, true);
    EXPECT_EQ(pairsOf(l), (Pairs{{0, 0}, {10, 0}, {5, 8}, {0, 0}}));
    // Two points have no area to close, so the flag adds nothing here.
    l.drawLine(xs, ys, 2, true);
    EXPECT_EQ(pairsOf(l), (Pairs{{0, 0}, {10, 0}}));
    l.drawLine(xs, ys, 3, false);
    EXPECT_EQ(pairsOf(l), (Pairs{{0, 0}, {10, 0}, {5, 8}}));

    // A negative count changes nothing, for every form.
    l.setPoints(xs, ys, -1);
    int xy[2] = {1, 1};
    l.setPoints(xy, -5);
    l.drawLine(xs, ys, -2, true);
    EXPECT_EQ(pairsOf(l), (Pairs{{0, 0}, {10, 0}, {5, 8}}));

    // The arguments are x and then the two y values; drawHori below takes the two x values and
    // then y.
    l.drawVert(4, 1, 9);
    EXPECT_EQ(pairsOf(l), (Pairs{{4, 1}, {4, 9}}));
    l.drawHori(1, 9, 4);
    EXPECT_EQ(pairsOf(l), (Pairs{{1, 4}, {9, 4}}));
    // The layer sizes the line from the points it was given.
    lv_obj_update_layout(l.getObj());
    EXPECT_GE(lv_obj_get_width(l.getObj()), 9);
}

TEST_F(CanvasTest, LineWidthIsTheStrokeAndTheStyleSetters) {
    ZELLine l(nullptr, nullptr, "l");
    l.setSize(120, 30);
    // On a line setWidth means the thickness of the stroke. The widget's own width remains the 120
    // given to setSize, which getWidth and storedWidth both confirm.
    l.setWidth(5)->setColor(0x00FF00)->setOpa(100)->setRounded(true)->setDash(4, 2)->setYInvert(true);
    EXPECT_EQ(lv_obj_get_style_line_width(l.getObj(), 0), 5);
    EXPECT_EQ(l.getWidth(), 120);
    EXPECT_EQ(l.storedWidth(), 120);
    EXPECT_EQ(lv_obj_get_style_line_color(l.getObj(), 0).full & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(lv_obj_get_style_line_opa(l.getObj(), 0), 100);
    EXPECT_TRUE(lv_obj_get_style_line_rounded(l.getObj(), 0));
    EXPECT_EQ(lv_obj_get_style_line_dash_width(l.getObj(), 0), 4);
    EXPECT_EQ(lv_obj_get_style_line_dash_gap(l.getObj(), 0), 2);
    EXPECT_TRUE(lv_line_get_y_invert(l.getObj()));
    EXPECT_EQ(l.widgetType(), zel::WidgetType::Line);
}

TEST_F(CanvasTest, LineArrayRulesAcrossTheParentAndItsIds) {
    // On the heap, so that the parent can be deleted before the array, which lives until the end
    // of the test.
    auto* parent = new TestWidget(nullptr, "p");
    parent->setSize(800, 480);
    ZELLineArray rules(parent);
    // These fields are set before lines are added, and the lines made below carry the width and
    // the inversion.
    rules.lineWidth = 3;
    rules.lineColor = 0x0000FF;
    rules.yInvert = true;
    // The line spans the parent, so its end point 800 comes from the parent's width; addVert does
    // the same with the height of 480.
    ZELLine* h = rules.addHori(50);
    ZELLine* v = rules.addVert(30);
    EXPECT_EQ(h->getId(), "0");
    EXPECT_EQ(v->getId(), "1");
    EXPECT_EQ(pairsOf(*h), (Pairs{{0, 50}, {800, 50}}));
    EXPECT_EQ(pairsOf(*v), (Pairs{{30, 0}, {30, 480}}));
    EXPECT_EQ(lv_obj_get_style_line_width(h->getObj(), 0), 3);
    EXPECT_TRUE(lv_line_get_y_invert(v->getObj()));
    EXPECT_EQ(lv_obj_get_parent(h->getObj()), parent->getObj());
    EXPECT_EQ(parent->children().size(), 2u);

    EXPECT_EQ(rules.get(0), h);
    EXPECT_EQ(rules.get(2), nullptr);
    EXPECT_EQ(rules.get(-1), nullptr);
    // Indices outside the array are ignored and leave both lines in place.
    rules.remove(5);
    rules.remove(-1);
    EXPECT_EQ(rules.size(), 2u);
    // Removing deletes the widget as well, which the parent's child counts confirm. The later line
    // moves down to index 0 but keeps its id "1".
    rules.remove(0);
    EXPECT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules.get(0), v);
    EXPECT_EQ(parent->children().size(), 1u);
    EXPECT_EQ(lv_obj_get_child_cnt(parent->getObj()), 1u);
    int xy[4] = {0, 0, 5, 5};
    // With one line present the new id is "1", which v already carries. Ids are therefore not
    // unique after a removal; use the index or the pointer to find a line.
    EXPECT_EQ(rules.add(xy, 2)->getId(), "1");  // the number of lines before it
    rules.removeAll();
    EXPECT_EQ(rules.size(), 0u);
    EXPECT_EQ(lv_obj_get_child_cnt(parent->getObj()), 0u);

    // Lines left in the array go with their parent (LSan).
    rules.addHori(10);
    // The array still lists a line at this point, and its destructor runs after the parent and
    // that line are gone.
    delete parent;
}

TEST_F(CanvasTest, LineArrayDropsLinesThatAreGone) {
    {
        // The parent, and its lines with it, deleted before the array.
        auto* parent = new TestWidget(nullptr, "p");
        parent->setSize(200, 100);
        ZELLineArray rules(parent);
        rules.addHori(10);
        rules.addVert(20);
        ASSERT_EQ(rules.size(), 2u);
        // Deleting the parent deletes its lines too, so the array must notice that its entries are
        // gone: the lookup gives null and the size drops to 0, while remove and removeAll do
        // nothing.
        delete parent;
        EXPECT_EQ(rules.get(0), nullptr);
        EXPECT_EQ(rules.size(), 0u);
        rules.remove(0);
        rules.removeAll();
        const int before = zel::util::DEBUG::level();
        const bool fileLine = zel::util::DEBUG::showFileLine();
        zel::util::DEBUG::set(2, true);
        StdoutCapture out;
        // The array also knows that its parent is gone. It returns null with a single warning and
        // creates no line.
        EXPECT_EQ(rules.addHori(5), nullptr);  // nothing to put it on
        const std::string text = out.take();
        zel::util::DEBUG::set(before, fileLine);
        EXPECT_EQ(occurrences(text, "WARN"), 1) << text;
    }  // and the array's destructor (ASan)

    // A line deleted on its own leaves the array; the others keep their order.
    auto* parent = new TestWidget(nullptr, "q");
    parent->setSize(200, 100);
    ZELLineArray rules(parent);
    ZELLine* first = rules.addHori(1);
    ZELLine* second = rules.addHori(2);
    ZELLine* third = rules.addHori(3);
    // The line is deleted directly and not through the array, yet third must move from index 2 to
    // index 1.
    delete second;
    EXPECT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.get(0), first);
    EXPECT_EQ(rules.get(1), third);
    EXPECT_EQ(rules.addVert(4)->getId(), "2");  // counts the lines there
    rules.removeAll();
    EXPECT_EQ(rules.size(), 0u);
    EXPECT_EQ(lv_obj_get_child_cnt(parent->getObj()), 0u);
    delete parent;
}

TEST_F(CanvasTest, TheMainArgumentsCanvasIsOnTheScreen) {
    ZELCanvas c(nullptr, nullptr, "c");
    c.setMainArg(10, 10, 100, 80, 0xFFFF00, 255, "");
    // The fill is written into the buffer by the canvas itself, so it reaches the screen although
    // the fixture's drawing functions paint nothing.
    zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    // The corners are inclusive: 10 + 100 - 1 = 109 and 10 + 80 - 1 = 89. The two checks after it
    // look one pixel past the right and the bottom edge.
    EXPECT_TRUE(f.all({10, 10, 109, 89}, 0xFFFF00));
    EXPECT_NE(f.rgb(110, 50), 0xFFFF00u);
    EXPECT_NE(f.rgb(50, 90), 0xFFFF00u);
    c.setPixelColor(50, 40, 0x0000FF);
    // Canvas pixel (50, 40) appears at (60, 50) on the screen because the canvas starts at (10,
    // 10).
    EXPECT_EQ(zel::lvkit::refreshAndGrab().rgb(60, 50), 0x0000FFu);
}
