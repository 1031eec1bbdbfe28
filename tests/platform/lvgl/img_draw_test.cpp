// Shadows, pictures, background images and transforms as drawn: pixel
// probes and goldens on small frames.
#include "LvTestKit.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "draw/lv_draw_ctx.h"
#include "img/lv_img_cache_internal.h"
#include "lv_internal.h"

using namespace zel::lvkit;

namespace {

// Tests build LVGL objects on the active screen, render them through the kit, and compare the
// resulting frame with colours worked out by hand, with stored goldens, or with counters kept by
// the shadow and image cache code. ImgDraw gives a white screen, temporary picture files and
// measuring helpers, and the shadow and wide-display fixtures extend it. frame() invalidates the
// whole screen before rendering. refreshAndGrab() renders just what is already marked dirty, so
// tests about invalidation call it directly. Box corners are inclusive throughout: an object 30
// wide at x 12 ends at column 41.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// The shift picks the channel: 16 for red, 8 for green, 0 for blue. Whatever sits in the alpha
// byte is ignored.
uint8_t chan(uint32_t rgb, int shift) { return static_cast<uint8_t>((rgb >> shift) & 0xFFu); }

void noPad(lv_obj_t* o) {
    lv_obj_set_style_pad_top(o, 0, 0);
    lv_obj_set_style_pad_bottom(o, 0, 0);
    lv_obj_set_style_pad_left(o, 0, 0);
    lv_obj_set_style_pad_right(o, 0, 0);
}

// A plain object: no theme border, radius or padding.
lv_obj_t* plainObj(lv_obj_t* parent, lv_coord_t x, lv_coord_t y, lv_coord_t w, lv_coord_t h, uint32_t rgb) {
    // A null parent means the active screen, where positions equal frame coordinates because
    // screenColour removed its padding.
    lv_obj_t* o = lv_obj_create(parent ? parent : lv_scr_act());
    lv_obj_set_pos(o, x, y);
    lv_obj_set_size(o, w, h);
    lv_obj_set_style_radius(o, 0, 0);
    lv_obj_set_style_border_width(o, 0, 0);
    // Padding would shift children. With none, a child at (4, 0) in a parent at (8, 8) starts at
    // exactly (12, 8), which the transform tests count on.
    noPad(o);
    lv_obj_set_style_shadow_width(o, 0, 0);
    lv_obj_set_style_bg_color(o, lv_color_hex(rgb), 0);
    lv_obj_set_style_bg_opa(o, LV_OPA_COVER, 0);
    // Scrolling would let a press drag the content or bring up scrollbars, and either would
    // disturb the exact pixel counts.
    lv_obj_clear_flag(o, LV_OBJ_FLAG_SCROLLABLE);
    return o;
}

// A screen of one colour.
void screenColour(uint32_t rgb) {
    lv_obj_t* s = lv_scr_act();
    lv_obj_set_style_bg_color(s, lv_color_hex(rgb), 0);
    lv_obj_set_style_bg_opa(s, LV_OPA_COVER, 0);
    noPad(s);
    lv_obj_clear_flag(s, LV_OBJ_FLAG_SCROLLABLE);
}

// Straight ARGB pixels as RGB bytes for the PNG writer.
std::vector<uint8_t> rgbBytes(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out;
    // Alpha is dropped, so 0xFF00FF00 becomes the bytes 00 FF 00. Three bytes per pixel must agree
    // with the component count and the stride in writePng.
    for (uint32_t p : argb) {
        out.push_back(chan(p, 16));
        out.push_back(chan(p, 8));
        out.push_back(chan(p, 0));
    }
    return out;
}

// w x h pixels whose quadrants are red, green (top), blue, yellow (bottom).
std::vector<uint32_t> quadrants(int w, int h) {
    // The split falls at w / 2 and h / 2: a 16 x 8 picture changes colour between columns 7 and 8
    // and between rows 3 and 4. No quadrant is white, so on a white screen every picture pixel
    // counts as ink.
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = 0xFF000000u | (y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kYellow));
    return px;
}

class ImgDraw : public LvKitTest {
protected:
    explicit ImgDraw(lv_coord_t w = 64, lv_coord_t h = 64) : LvKitTest(w, h) {}
    // The base set-up comes first because screenColour styles the active screen. White is the
    // background most tests measure against.
    void SetUp() override {
        LvKitTest::SetUp();
        screenColour(0xFFFFFF);
    }
    // The files are removed after the base tear-down, so a picture object that lives until then
    // still has its source. The result of remove is ignored, which lets path() register a name
    // that is never written.
    void TearDown() override {
        LvKitTest::TearDown();
        for (const std::string& f : files_) std::remove(f.c_str());
    }
    // The process id keeps test processes running side by side from overwriting each other's
    // files. The path is registered before anything is written, so a half-written file is removed
    // as well.
    std::string path(const std::string& name) {
        std::string p = ::testing::TempDir() + "zel_imgdraw_" + std::to_string(getpid()) + "_" + name;
        files_.push_back(p);
        return p;
    }
    std::string writePng(const std::string& name, int w, int h, const std::vector<uint32_t>& argb) {
        const std::string p = path(name);
        const std::vector<uint8_t> rgb = rgbBytes(argb);
        // argb must hold w * h pixels, as the writer reads h rows of w * 3 bytes. A failed write
        // is reported here, but the path is still returned and the test goes on.
        EXPECT_NE(stbi_write_png(p.c_str(), w, h, 3, rgb.data(), w * 3), 0) << p;
        return p;
    }
    // Invalidating the whole screen makes the result independent of what was marked dirty before.
    // A test that must prove an object marks itself dirty cannot use this.
    Frame frame() {
        lv_obj_invalidate(lv_scr_act());
        return refreshAndGrab();
    }
    // Pixels that differ from `rgb`.
    static int countNot(const Frame& f, uint32_t rgb) {
        int n = 0;
        for (lv_coord_t y = 0; y < f.h; ++y)
            for (lv_coord_t x = 0; x < f.w; ++x) n += f.rgb(x, y) != rgb;
        return n;
    }
    static lv_area_t inkBox(const Frame& f, uint32_t background) {
        // The box starts inside out, so the first differing pixel sets all four sides. A frame
        // without ink returns it unchanged, with x2 and y2 at -1.
        lv_area_t b{f.w, f.h, -1, -1};
        for (lv_coord_t y = 0; y < f.h; ++y)
            for (lv_coord_t x = 0; x < f.w; ++x)
                if (f.rgb(x, y) != background) {
                    b.x1 = std::min(b.x1, x);
                    b.y1 = std::min(b.y1, y);
                    b.x2 = std::max(b.x2, x);
                    b.y2 = std::max(b.y2, y);
                }
        return b;
    }

    // Paths handed out by path(), removed in TearDown.
    std::vector<std::string> files_;
};

// ------------------------------------------------------------------ shadows

class Shadow : public ImgDraw {
protected:
    // A 30 x 20 object at (12, 12), radius 6, shadow width 20, spread 2,
    // offsets (5, 5).
    lv_obj_t* shadowed(lv_opa_t shadowOpa = LV_OPA_COVER, lv_coord_t width = 20) {
        // The object covers (12, 12)-(41, 31). Moved by 5 and grown by 2 on each side, the
        // shadow's shape covers (15, 15)-(48, 38) before blurring.
        lv_obj_t* o = plainObj(nullptr, 12, 12, 30, 20, 0x2060C0);
        lv_obj_set_style_radius(o, 6, 0);
        lv_obj_set_style_shadow_width(o, width, 0);
        lv_obj_set_style_shadow_spread(o, 2, 0);
        lv_obj_set_style_shadow_ofs_x(o, 5, 0);
        lv_obj_set_style_shadow_ofs_y(o, 5, 0);
        lv_obj_set_style_shadow_color(o, lv_color_hex(0x000000), 0);
        lv_obj_set_style_shadow_opa(o, shadowOpa, 0);
        return o;
    }
};

TEST_F(Shadow, FadesOutOverHalfItsWidth) {
    shadowed();
    const Frame f = frame();
    expectGolden(f, "shadow_rounded");
    // The shape's right edge: 12 + 30 - 1 + 2 + 5 = 48; the middle row 27.
    const int nextTo = 255 - chan(f.rgb(49, 27), 16);
    // Column 58 lies ten pixels past the shape's edge, half the shadow width of 20. The shadow is
    // black on white, so 255 minus the red channel measures its darkness.
    const int halfWay = 255 - chan(f.rgb(58, 27), 16);
    EXPECT_GT(nextTo, 60) << std::hex << f.rgb(49, 27);
    EXPECT_LT(halfWay, nextTo / 4) << std::hex << f.rgb(58, 27);
    // Past the blur's reach (3 * ceil(20 / 6) = 12) nothing changes.
    EXPECT_EQ(f.rgb(61, 27), 0xFFFFFFu);
    // The shape's top edge is at 12 + 5 - 2 = 15, so the blur ends at row 15 - 12 = 3 and row 1
    // stays white.
    EXPECT_EQ(f.rgb(27, 1), 0xFFFFFFu);
    // Above and to the left the offset shape lies further away.
    EXPECT_LT(255 - chan(f.rgb(6, 22), 16), nextTo);
}

TEST_F(Shadow, NoneUnderATransparentObjectNoneAtWidthZeroHalfAtHalfOpacity) {
    lv_obj_t* o = shadowed();
    lv_obj_set_style_bg_opa(o, LV_OPA_TRANSP, 0);
    Frame f = frame();
    // The box is inset by two pixels to keep clear of the rounded corners, outside which the
    // shadow may show.
    EXPECT_TRUE(f.all({14, 14, 39, 29}, 0xFFFFFF)) << "the screen shows inside the object's box";
    EXPECT_NE(f.rgb(49, 27), 0xFFFFFFu);
    const int full = 255 - chan(f.rgb(49, 27), 16);

    lv_obj_set_style_shadow_opa(o, 128, 0);
    f = frame();
    const int half = 255 - chan(f.rgb(49, 27), 16);
    // Opacity 128 of 255 is just over one half. The tolerance of 2 takes up rounding in the blur
    // and in the blend.
    EXPECT_NEAR(half, full / 2, 2);

    lv_obj_set_style_shadow_width(o, 0, 0);
    f = frame();
    // Spread and offsets are still set and the object itself is transparent, so a single pixel
    // that is not white would come from the shadow.
    EXPECT_EQ(countNot(f, 0xFFFFFF), 0) << "width 0 draws no shadow";
}

TEST_F(Shadow, AHugeShadowCostsTheAreaDrawn) {
    lv_obj_t* o = shadowed(LV_OPA_COVER, 2000);
    lv_obj_set_size(o, 40, 40);
    // This draws everything pending, so the next refresh covers just the small area marked below.
    // The peak is reset after it, otherwise the full draw would be measured too.
    refreshAndGrab();
    zel::lv::draw::shadowScratchReset();
    const lv_area_t area{0, 0, 19, 19};
    zel::lv::invalidateArea(kit().disp(), area);
    const Frame f = refreshAndGrab();
    // The blur reach is 3 * ceil(2000 / 6) = 3 * 334 = 1002 pixels; adding 5 before the integer
    // division rounds up. The side is then 20 + 2 * 1002 = 2024: the 20 pixel area plus the reach
    // on both sides. Scratch use is bounded by that square.
    const size_t reach = 3 * ((2000 + 5) / 6);
    const size_t side = 20 + 2 * reach;
    EXPECT_GT(zel::lv::draw::shadowScratchPeak(), 0u);
    EXPECT_LE(zel::lv::draw::shadowScratchPeak(), side * side);
    EXPECT_NE(f.rgb(0, 0), 0xFFFFFFu) << "the wide shadow reaches the corner";
}

// ------------------------------------------------------------------ images

TEST_F(ImgDraw, PictureTransformsAndOpacity) {
    const std::string p = writePng("quad.png", 16, 8, quadrants(16, 8));
    const std::vector<uint32_t> file = quadrants(16, 8);
    // The object's corner and the pivot (the picture's centre) on screen.
    const lv_coord_t ox = 20, oy = 24;
    // One row per rendering. Zoom is in 1/256 steps, so 384 is 1.5 times, and angles are in tenths
    // of a degree, so 900 is a quarter turn. The checks capture locals by reference and must run
    // before the test returns.
    struct Case {
        const char* what;
        uint16_t zoom;
        int16_t angle;
        bool antialias;
        lv_opa_t opa;
        lv_opa_t recolorOpa;
        std::function<void(const Frame&)> check;
    } cases[] = {
        {"zoom 256 equals the file", 256, 0, true, LV_OPA_COVER, 0,
         [&](const Frame& f) {
             // A failing ASSERT inside a lambda leaves the lambda, not the test, so the loop below
             // still deletes the object and runs the remaining cases.
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 16; ++x)
                     ASSERT_EQ(f.rgb(ox + x, oy + y), file[size_t(y) * 16 + x] & 0xFFFFFFu) << x << "," << y;
             // 128 coloured pixels means that nothing was drawn outside the picture's own box.
             EXPECT_EQ(countNot(f, 0xFFFFFF), 16 * 8);
         }},
        {"zoom 384, angle 900 about the centre", 384, 900, true, LV_OPA_COVER, 0,
         [&](const Frame& f) {
             // Quadrant centres (4, 2), (12, 2), (4, 6), (12, 6) turned a
             // quarter clockwise about (8, 4) and scaled by 1.5.
             EXPECT_EQ(f.rgb(ox + 11, oy - 2), kRed);
             // Green's centre (12, 2) is (4, -2) from the pivot. A clockwise quarter turn maps (x,
             // y) to (-y, x), giving (2, 4), and 1.5 times that is (3, 6), so it lands at (11,
             // 10).
             EXPECT_EQ(f.rgb(ox + 11, oy + 10), kGreen);
             EXPECT_EQ(f.rgb(ox + 5, oy - 2), kBlue);
             EXPECT_EQ(f.rgb(ox + 5, oy + 10), kYellow);
             const lv_area_t b = inkBox(f, 0xFFFFFF);
             // The 16 x 8 picture grows to 24 x 12 and stands upright as 12 x 24 about (8, 4).
             // That gives columns 2 to 13 and rows -8 to 15 from the object's corner, well outside
             // the object's own box.
             EXPECT_EQ(b.x1, ox + 2);
             EXPECT_EQ(b.x2, ox + 13);
             EXPECT_EQ(b.y1, oy - 8);
             EXPECT_EQ(b.y2, oy + 15);
             EXPECT_EQ(countNot(f, 0xFFFFFF), 12 * 24);
         }},
        {"antialias off: source colours only", 384, 300, false, LV_OPA_COVER, 0,
         [&](const Frame& f) {
             // The scaled picture covers about 24 * 12 = 288 pixels. Asking for more than 200
             // keeps the colour check from passing on an empty frame while leaving room for the
             // slanted edges.
             int seen = 0;
             for (uint32_t px : f.px) {
                 const uint32_t c = px & 0xFFFFFFu;
                 seen += c != 0xFFFFFFu;
                 ASSERT_TRUE(c == 0xFFFFFFu || c == kRed || c == kGreen || c == kBlue || c == kYellow) << std::hex << c;
             }
             EXPECT_GT(seen, 200);
         }},
        {"opacity 128 over white", 256, 0, true, 128, 0,
         [&](const Frame& f) {
             // Over white, the channels at 255 stay put and those at 0 rise to 255 - 128 = 127, or
             // 0x7F. The two probes lie in the red and the yellow quadrant.
             EXPECT_LE(channelDiff(f.rgb(ox + 2, oy + 1), 0xFF7F7F), 2) << std::hex << f.rgb(ox + 2, oy + 1);
             EXPECT_LE(channelDiff(f.rgb(ox + 12, oy + 6), 0xFFFF7F), 2);
         }},
        {"recolour black at 128", 256, 0, true, LV_OPA_COVER, 128,
         [&](const Frame& f) {
             // Mixing in black at 128 lowers 255 to 127 and leaves 0 alone. The picture is opaque,
             // so no white shows through.
             EXPECT_LE(channelDiff(f.rgb(ox + 2, oy + 1), 0x7F0000), 2) << std::hex << f.rgb(ox + 2, oy + 1);
             EXPECT_LE(channelDiff(f.rgb(ox + 12, oy + 6), 0x7F7F00), 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lv_obj_t* im = lv_img_create(lv_scr_act());
        lv_img_set_src(im, p.c_str());
        lv_obj_set_pos(im, ox, oy);
        lv_img_set_zoom(im, c.zoom);
        lv_img_set_angle(im, c.angle);
        lv_img_set_antialias(im, c.antialias);
        lv_obj_set_style_img_opa(im, c.opa, 0);
        lv_obj_set_style_img_recolor(im, lv_color_hex(0x000000), 0);
        lv_obj_set_style_img_recolor_opa(im, c.recolorOpa, 0);
        c.check(frame());
        // The next case counts every pixel that is not white, so this picture must be gone before
        // it draws.
        lv_obj_del(im);
    }
}

TEST_F(ImgDraw, DescriptorsAreReadAtEachDraw) {
    screenColour(0x0000FF);
    // Format 5: alpha 0, 128 and 255 of red over the blue screen.
    std::vector<uint32_t> px5 = {0x00FF0000u, 0x80FF0000u, 0xFFFF0000u};
    // The descriptor holds a bare pointer into px5: three pixels of four bytes make the 12. The
    // vector must outlive the draws and must not reallocate.
    lv_img_dsc_t d5{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 3, 1}, 12, reinterpret_cast<const uint8_t*>(px5.data())};
    lv_obj_t* a = lv_img_create(lv_scr_act());
    lv_img_set_src(a, &d5);
    lv_obj_set_pos(a, 2, 2);
    // Format 7: two palette words, then rows of bits (MSB first).
    const uint8_t d7bytes[] = {0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xA0, 0x50};
    // Two four-byte palette entries are followed by one byte per row, of which the top four bits
    // are used: 0xA0 is 1010 and 0x50 is 0101.
    lv_img_dsc_t d7{{LV_IMG_CF_INDEXED_1BIT, 0, 0, 4, 2}, sizeof d7bytes, d7bytes};
    lv_obj_t* b = lv_img_create(lv_scr_act());
    lv_img_set_src(b, &d7);
    lv_obj_set_pos(b, 2, 10);
    // Format 4: its alpha byte is no opacity.
    std::vector<uint32_t> px4(4, 0x00123456u);
    lv_img_dsc_t d4{{LV_IMG_CF_TRUE_COLOR, 0, 0, 2, 2}, 16, reinterpret_cast<const uint8_t*>(px4.data())};
    lv_obj_t* c = lv_img_create(lv_scr_act());
    lv_img_set_src(c, &d4);
    lv_obj_set_pos(c, 2, 20);

    Frame f = frame();
    EXPECT_EQ(f.rgb(2, 2), kBlue);
    // Alpha 0x80 leaves red at 128 and blue at 255 - 128 = 127.
    EXPECT_LE(channelDiff(f.rgb(3, 2), 0x80007F), 1) << std::hex << f.rgb(3, 2);
    EXPECT_EQ(f.rgb(4, 2), kRed);
    // Palette 0 is green, 1 magenta: rows 1010 and 0101.
    EXPECT_EQ(f.rgb(2, 10), 0xFF00FFu);
    EXPECT_EQ(f.rgb(3, 10), kGreen);
    EXPECT_EQ(f.rgb(4, 11), kGreen);
    EXPECT_EQ(f.rgb(5, 11), 0xFF00FFu);
    EXPECT_EQ(f.rgb(3, 21), 0x123456u);

    // The owner rewrites its buffer (a canvas, a GIF frame) and asks for a
    // redraw: the new pixels show.
    px5[0] = 0xFF00FF00u;
    // Assigning the same number of elements reuses the storage, so the pointer in d4 stays valid.
    px4.assign(4, 0xFF654321u);
    lv_obj_invalidate(a);
    lv_obj_invalidate(c);
    // A plain refresh, not frame(): invalidating the two objects has to be enough to show the new
    // pixels.
    f = refreshAndGrab();
    EXPECT_EQ(f.rgb(2, 2), kGreen);
    EXPECT_EQ(f.rgb(2, 20), 0x654321u);
    EXPECT_EQ(kit().warnings(), 0u);
}

// Writes a 4 x 3 GIF of a red frame then a green one, 100 ms each.
bool writeTwoFrameGif(const std::string& p) {
    int err = 0;
    GifFileType* g = EGifOpenFileName(p.c_str(), false, &err);
    if (g == nullptr) return false;
    GifColorType colors[2] = {{255, 0, 0}, {0, 255, 0}};
    ColorMapObject* map = GifMakeMapObject(2, colors);
    bool ok = EGifPutScreenDesc(g, 4, 3, 1, 0, map) == GIF_OK;
    // The first failure sets ok to false and ends the loop, yet the code below still frees the map
    // and closes the file.
    for (int fr = 0; fr < 2 && ok; ++fr) {
        // GIF delays count hundredths of a second, so 10 is 100 ms.
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, 10, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
             EGifPutImageDesc(g, 0, 0, 4, 3, false, nullptr) == GIF_OK;
        // Pixels are palette indices and the frame number serves as one: frame 0 is all red, frame
        // 1 all green.
        GifPixelType row[4] = {GifPixelType(fr), GifPixelType(fr), GifPixelType(fr), GifPixelType(fr)};
        for (int y = 0; y < 3 && ok; ++y) ok = EGifPutLine(g, row, 4) == GIF_OK;
    }
    // giflib copies the map into the screen descriptor, so this one is still ours to free.
    GifFreeMapObject(map);
    // The close stands on the left of the && so that it runs even when ok is already false.
    return EGifCloseFile(g, &err) == GIF_OK && ok;
}

TEST_F(ImgDraw, GifShowsItsFrames) {
    const std::string p = path("two.gif");
    ASSERT_TRUE(writeTwoFrameGif(p));
    lv_obj_t* g = lv_gif_create(lv_scr_act());
    lv_gif_set_src(g, p.c_str());
    lv_obj_set_pos(g, 10, 10);
    EXPECT_EQ(frame().rgb(11, 11), kRed);
    // Advances by the first frame's delay. The refresh after it is not forced, so the widget
    // itself must mark the new frame dirty.
    advance(100);
    EXPECT_EQ(refreshAndGrab().rgb(11, 11), kGreen);
}

// ------------------------------------------------------------------ background images

// A display large enough for a 300 x 150 object.
class WideDraw : public ImgDraw {
protected:
    WideDraw() : ImgDraw(320, 160) {}
};

TEST_F(WideDraw, BackgroundFillsTheObjectAndFollowsItsSize) {
    // Grey sets the screen apart from both the object's white and the picture's colours, so the
    // probe at column 200, just past the edge, is unambiguous.
    screenColour(0x808080);
    const std::string p = writePng("bg.png", 16, 8, quadrants(16, 8));
    lv_obj_t* o = plainObj(nullptr, 0, 0, 200, 100, 0xFFFFFF);
    lv_obj_set_style_bg_img_src(o, p.c_str(), 0);
    // The test compares differences because the counter may already hold decodes from earlier
    // work.
    const uint64_t before = zel::lv::img::cacheDecodeCount();
    Frame f = frame();
    EXPECT_EQ(f.rgb(0, 0), kRed);
    EXPECT_EQ(f.rgb(199, 0), kGreen);
    EXPECT_EQ(f.rgb(0, 99), kBlue);
    EXPECT_EQ(f.rgb(199, 99), kYellow);
    EXPECT_EQ(f.rgb(200, 50), 0x808080u);
    EXPECT_EQ(zel::lv::img::cacheDecodeCount() - before, 1u);

    // The panel re-sets its picture after a resize so that it is decoded at
    // the new size.
    lv_obj_set_size(o, 300, 150);
    lv_img_cache_invalidate_src(p.c_str());
    lv_obj_set_style_bg_img_src(o, p.c_str(), 0);
    // Read after the style is set, so the one decode counted below has to happen during the draw.
    const uint64_t mid = zel::lv::img::cacheDecodeCount();
    f = frame();
    EXPECT_EQ(f.rgb(0, 0), kRed);
    EXPECT_EQ(f.rgb(299, 0), kGreen);
    EXPECT_EQ(f.rgb(0, 149), kBlue);
    EXPECT_EQ(f.rgb(299, 149), kYellow);
    EXPECT_EQ(zel::lv::img::cacheDecodeCount() - mid, 1u);
    // Drawn again from the cache.
    frame();
    EXPECT_EQ(zel::lv::img::cacheDecodeCount() - mid, 1u);
}

TEST_F(ImgDraw, TiledBackgroundRepeatsAndOpacityZeroHidesIt) {
    // Three red columns, then green over blue: the tile differs along both axes, so a wrong step
    // in either direction shows up.
    std::vector<uint32_t> tile(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) tile[size_t(y) * 10 + x] = 0xFF000000u | (x < 3 ? kRed : (y < 5 ? kGreen : kBlue));
    const std::string p = writePng("tile.png", 10, 10, tile);
    lv_obj_t* o = plainObj(nullptr, 4, 4, 50, 40, 0xFFFFFF);
    lv_obj_set_style_bg_img_src(o, p.c_str(), 0);
    lv_obj_set_style_bg_img_tiled(o, true, 0);
    Frame f = frame();
    // The object covers (4, 4)-(53, 43). Stopping one tile short keeps x + 10 and y + 10 inside
    // it.
    for (lv_coord_t y = 4; y < 34; ++y)
        for (lv_coord_t x = 4; x < 44; ++x) {
            ASSERT_EQ(f.rgb(x, y), f.rgb(x + 10, y)) << x << "," << y;
            ASSERT_EQ(f.rgb(x, y), f.rgb(x, y + 10)) << x << "," << y;
        }
    EXPECT_EQ(f.rgb(4, 4), kRed);
    // The repeat check alone would accept any starting offset. These probes fix tile pixel (0, 0)
    // at the object's corner: (7, 4) is tile pixel (3, 0), and (7, 9) is (3, 5).
    EXPECT_EQ(f.rgb(7, 4), kGreen);
    EXPECT_EQ(f.rgb(7, 9), kBlue);
    lv_obj_set_style_bg_img_opa(o, LV_OPA_TRANSP, 0);
    f = frame();
    EXPECT_TRUE(f.all({4, 4, 53, 43}, 0xFFFFFF));
}

// ------------------------------------------------------------------ transforms

TEST_F(WideDraw, PressedShrinkDrawsTheBoxSmaller) {
    lv_obj_t* o = plainObj(nullptr, 20, 20, 100, 40, 0x204080);
    // Setting the colour for the pressed state too means that the press changes the size and not
    // the colour.
    lv_obj_set_style_bg_color(o, lv_color_hex(0x204080), LV_STATE_PRESSED);
    // Minus 5 applies to each side, so the box (20, 20)-(119, 59) is drawn as (25, 25)-(114, 54).
    lv_obj_set_style_transform_width(o, -5, LV_STATE_PRESSED);
    lv_obj_set_style_transform_height(o, -5, LV_STATE_PRESSED);
    EXPECT_EQ(frame().rgb(22, 40), 0x204080u);
    pointer().press(70, 40);
    // No forced redraw: the press itself must mark the larger, earlier box dirty, or its old rim
    // would stay on screen.
    const Frame f = refreshAndGrab();
    EXPECT_TRUE(lv_obj_has_state(o, LV_STATE_PRESSED));
    EXPECT_EQ(f.rgb(22, 40), 0xFFFFFFu) << "the column 2 pixels inside the edge";
    EXPECT_EQ(f.rgb(25, 40), 0x204080u);
    EXPECT_EQ(f.rgb(70, 22), 0xFFFFFFu);
    pointer().release();
    EXPECT_EQ(refreshAndGrab().rgb(22, 40), 0x204080u);
}

TEST_F(ImgDraw, ZoomDoublesTheFootprint) {
    lv_obj_t* o = plainObj(nullptr, 22, 27, 20, 10, 0x000000);
    lv_obj_set_style_transform_zoom(o, 512, 0);
    // The pivot is relative to the object, so it lies at (32, 32) on screen. Doubling about it
    // moves the left edge from 22 to 32 - 2 * 10 = 12 and the right edge from 42 to 52, making 51
    // the last column.
    lv_obj_set_style_transform_pivot_x(o, 10, 0);
    lv_obj_set_style_transform_pivot_y(o, 5, 0);
    const Frame f = frame();
    const lv_area_t b = inkBox(f, 0xFFFFFF);
    EXPECT_EQ(b.x1, 12);
    EXPECT_EQ(b.y1, 22);
    EXPECT_EQ(b.x2, 51);
    EXPECT_EQ(b.y2, 41);
    EXPECT_EQ(countNot(f, 0xFFFFFF), 40 * 20);
}

TEST_F(ImgDraw, TurnedScreenDrawsAndHitsWhereItShows) {
    lv_obj_t* o = plainObj(nullptr, 0, 0, 16, 16, 0xC00000);
    lv_obj_add_flag(o, LV_OBJ_FLAG_CLICKABLE);
    // What the panel's rotateScreen(90, 32, 32) asks of the active screen.
    lv_obj_t* s = lv_scr_act();
    lv_obj_set_style_transform_pivot_x(s, 32, 0);
    lv_obj_set_style_transform_pivot_y(s, 32, 0);
    // A clockwise quarter turn about (32, 32) takes the point (x, y) to (64 - y, x). The square
    // spanning 0 to 16 both ways lands on x 48 to 64, y 0 to 16, in the top right corner.
    lv_obj_set_style_transform_angle(s, 900, 0);
    const Frame f = frame();
    expectGolden(f, "turned_screen");
    EXPECT_TRUE(f.all({48, 0, 63, 15}, 0xC00000));
    EXPECT_EQ(f.rgb(4, 4), 0xFFFFFFu);
    Recorder rec;
    rec.setCodes({LV_EVENT_CLICKED});
    rec.attach(o);
    // Turned back, (56, 8) is (8, 8), inside the object. The later click at (8, 8) turns back to
    // (8, 56), outside it, so the running count stays at 1.
    pointer().click(56, 8);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u) << "a click where it is drawn reaches it";
    pointer().click(8, 8);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u) << "where it was, nothing";
}

TEST_F(ImgDraw, TurnedChildInAZoomedParent) {
    lv_obj_t* parent = plainObj(nullptr, 8, 8, 24, 24, 0xFFFFFF);
    lv_obj_set_style_transform_zoom(parent, 512, 0);  // about its top-left: (8, 8)
    lv_obj_t* child = plainObj(parent, 4, 0, 8, 4, 0x008000);
    lv_obj_add_flag(child, LV_OBJ_FLAG_CLICKABLE);
    // A quarter turn about the child's top-left (12, 8): it covers
    // x 8..11, y 8..15 in the parent's frame, x 8..15, y 8..23 on screen.
    lv_obj_set_style_transform_angle(child, 900, 0);
    const Frame f = frame();
    // The zoom's filter softens the edges inside the parent by a pixel.
    EXPECT_TRUE(f.all({9, 9, 14, 22}, 0x008000));
    const lv_area_t b = inkBox(f, 0xFFFFFF);
    // The exact footprint is (8, 8)-(15, 23); the limits allow the filter one pixel more on each
    // side.
    EXPECT_GE(b.x1, 7);
    EXPECT_GE(b.y1, 7);
    EXPECT_LE(b.x2, 16);
    EXPECT_LE(b.y2, 24);
    Recorder rec;
    rec.setCodes({LV_EVENT_CLICKED});
    rec.attach(child);
    // Undoing the zoom turns (12, 20) into (10, 14), and undoing the turn about (12, 8) gives (18,
    // 10), inside the child's layout box (12, 8)-(19, 11). Hit testing has to undo the parent's
    // transform before the child's.
    pointer().click(12, 20);
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
    pointer().click(20, 10);  // where the unturned child would be drawn
    EXPECT_EQ(rec.count(LV_EVENT_CLICKED), 1u);
}

TEST_F(ImgDraw, InvalidationGoesThroughTransforms) {
    lv_obj_t* parent = plainObj(nullptr, 8, 8, 24, 24, 0xFFFFFF);
    lv_obj_set_style_transform_zoom(parent, 512, 0);
    lv_obj_t* child = plainObj(parent, 4, 2, 6, 3, 0x008000);
    // Clears what creating the objects marked dirty, so the list read below holds just the colour
    // change.
    refreshAndGrab();
    lv_obj_set_style_bg_color(child, lv_color_hex(0x800000), 0);
    lv_obj_update_layout(lv_scr_act());
    const std::vector<lv_area_t> dirty = zel::lv::dirtyAreas(kit().disp());
    // The list is read before any refresh consumes it. The assertion stops the test here rather
    // than indexing an empty list.
    ASSERT_EQ(dirty.size(), 1u);
    // (12, 10)-(17, 12) doubled about (8, 8).
    EXPECT_EQ(dirty[0].x1, 16);
    EXPECT_EQ(dirty[0].y1, 12);
    EXPECT_EQ(dirty[0].x2, 27);
    EXPECT_EQ(dirty[0].y2, 17);
}

}  // namespace
