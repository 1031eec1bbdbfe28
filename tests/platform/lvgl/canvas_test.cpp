// The canvas's buffer side and what the screen shows of it, the QR-code
// object and snapshot sizes.
#include "LvQrKit.h"
#include "LvTestKit.h"
#include "scenes.h"

#include <qrcodegen.h>

#include <cstring>
#include <string>
#include <vector>

using zel::lvkit::Frame;
using zel::lvkit::LvKitTest;

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kGreenHalf = 0x8000FF00u, kBlue = 0xFF0000FFu;

// Builds a colour from a raw word, alpha included. For the 1-bit format the same helper passes
// palette indices, as in word(1).
lv_color_t word(uint32_t w) {
    lv_color_t c;
    c.full = w;
    return c;
}

class Canvas : public LvKitTest {};

TEST_F(Canvas, PixelAccessInEachFormat) {
    struct Case {
        lv_img_cf_t cf;
        uint32_t bytes;  // buffer size for 10 x 3
    };
    // 10 x 3 pixels of 4 bytes are 120. The 1-bit format needs 8 bytes of palette and 2 bytes for
    // each of the 3 rows, 14 in all.
    const Case cases[] = {{LV_IMG_CF_TRUE_COLOR, 120}, {LV_IMG_CF_TRUE_COLOR_ALPHA, 120}, {LV_IMG_CF_INDEXED_1BIT, 14}};
    for (const Case& tc : cases) {
        SCOPED_TRACE(int(tc.cf));
        // Guard bytes after the buffer catch writes past its end.
        std::vector<uint8_t> buf(tc.bytes + 16, 0xEE);
        lv_obj_t* c = lv_canvas_create(lv_scr_act());
        lv_canvas_set_buffer(c, buf.data(), 10, 3, tc.cf);
        lv_img_dsc_t* img = lv_canvas_get_img(c);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->header.cf, tc.cf);
        EXPECT_EQ(img->header.w, 10u);
        EXPECT_EQ(img->header.h, 3u);
        // The image must refer to the caller's memory itself, not to a copy. The later checks read
        // buf directly and depend on it.
        EXPECT_EQ(img->data, buf.data());
        EXPECT_EQ(img->data_size, tc.bytes);
        EXPECT_EQ(lv_obj_get_width(c), 10);  // the object takes the buffer's size
        EXPECT_EQ(lv_obj_get_height(c), 3);

        if (tc.cf == LV_IMG_CF_INDEXED_1BIT) {
            lv_canvas_set_palette(c, 0, word(kRed));
            lv_canvas_set_palette(c, 1, word(kBlue));
            lv_canvas_fill_bg(c, word(0), LV_OPA_COVER);  // index 0 everywhere
            lv_canvas_set_px_color(c, 9, 2, word(1));      // the last pixel
            // In the 1-bit format the lowest bit of the colour word picks the index: 0x00FFFFFF is
            // odd and gives 1, the 2 further down is even and gives 0.
            lv_canvas_set_px_color(c, 0, 0, word(0x00FFFFFFu));  // odd word: index 1
            // Reading returns the palette's colour and not the index that was written.
            EXPECT_EQ(lv_canvas_get_px(c, 9, 2).full, kBlue);
            EXPECT_EQ(lv_canvas_get_px(c, 0, 0).full, kBlue);
            EXPECT_EQ(lv_canvas_get_px(c, 1, 0).full, kRed);
            // Byte 8 is the first one after the palette. Pixel 0 holds index 1 and the next seven
            // hold 0, so the byte is binary 10000000.
            EXPECT_EQ(buf[8], 0x80);  // most significant bit first
            lv_canvas_set_px_color(c, 0, 0, word(2));  // even: index 0
            EXPECT_EQ(lv_canvas_get_px(c, 0, 0).full, kRed);
            lv_canvas_fill_bg(c, word(1), LV_OPA_COVER);
            EXPECT_EQ(lv_canvas_get_px(c, 4, 1).full, kBlue);
        } else {
            // The opacity lands in the alpha byte of the stored word in both true-colour formats,
            // although lv_canvas_get_px() reports the pixel as opaque.
            lv_canvas_fill_bg(c, word(kRed), 0x40);
            uint32_t first;
            std::memcpy(&first, buf.data(), 4);
            EXPECT_EQ(first, 0x40FF0000u);
            EXPECT_EQ(lv_canvas_get_px(c, 3, 1).full, kRed);  // alpha reads as opaque
            lv_canvas_set_px_color(c, 9, 2, word(kGreenHalf));
            EXPECT_EQ(lv_canvas_get_px(c, 9, 2).full, 0xFF00FF00u);
            // The last pixel is number 2 * 10 + 9 = 29, at bytes 116 to 119. memcpy reads the word
            // out of a byte buffer without depending on its alignment.
            std::memcpy(&first, buf.data() + (2 * 10 + 9) * 4, 4);
            EXPECT_EQ(first, kGreenHalf);
            lv_canvas_set_px_opa(c, 9, 2, 0x11);
            std::memcpy(&first, buf.data() + (2 * 10 + 9) * 4, 4);
            // Only the alpha format has an opacity per pixel.
            EXPECT_EQ(first, tc.cf == LV_IMG_CF_TRUE_COLOR_ALPHA ? 0x1100FF00u : kGreenHalf);
        }
        // Outside the buffer, the free-draw boundary x = width included:
        // ignored, and reads give 0.
        for (lv_point_t p : {lv_point_t{10, 0}, lv_point_t{0, 3}, lv_point_t{-1, 0}, lv_point_t{0, -1}}) {
            lv_canvas_set_px_color(c, p.x, p.y, word(kRed));
            lv_canvas_set_px_opa(c, p.x, p.y, 0);
            EXPECT_EQ(lv_canvas_get_px(c, p.x, p.y).full, 0u);
        }
        for (size_t k = tc.bytes; k < buf.size(); ++k) EXPECT_EQ(buf[k], 0xEE) << "byte " << k;
        lv_obj_del(c);  // the caller's buffer is not freed (ASan would tell)
        EXPECT_EQ(buf[tc.bytes], 0xEE);
    }
}

// A canvas without a buffer has no memory and no size, so both the pixel calls and a drawing call
// have to return before they touch anything.
TEST_F(Canvas, WithoutABufferEveryCallDoesNothing) {
    lv_obj_t* c = lv_canvas_create(lv_scr_act());
    lv_canvas_set_px_color(c, 0, 0, word(kRed));
    lv_canvas_set_px_opa(c, 0, 0, 1);
    lv_canvas_set_palette(c, 0, word(kRed));
    lv_canvas_fill_bg(c, word(kRed), 255);
    EXPECT_EQ(lv_canvas_get_px(c, 0, 0).full, 0u);
    EXPECT_EQ(lv_canvas_get_img(c)->data, nullptr);
    EXPECT_EQ(lv_obj_get_width(c), 0);
    lv_point_t pts[2] = {{0, 0}, {5, 5}};
    lv_draw_line_dsc_t line;
    lv_draw_line_dsc_init(&line);
    lv_canvas_draw_line(c, pts, 2, &line);

    // Refused buffers leave the canvas as it was.
    uint32_t px[4] = {};
    // Cleared here so that the count below is one warning for each of the three refusals: an
    // unsupported format, no memory, and a width of 3000.
    kit().clearLog();
    lv_canvas_set_buffer(c, px, 2, 2, 3);
    lv_canvas_set_buffer(c, nullptr, 2, 2, LV_IMG_CF_TRUE_COLOR);
    lv_canvas_set_buffer(c, px, 3000, 1, LV_IMG_CF_TRUE_COLOR);
    EXPECT_EQ(kit().warnings(), 3u);
    EXPECT_EQ(lv_canvas_get_img(c)->data, nullptr);
    // Not a canvas.
    EXPECT_EQ(lv_canvas_get_img(lv_scr_act()), nullptr);
}

TEST_F(Canvas, TheScreenShowsTheBufferInEachFormat) {
    constexpr uint32_t kOrange = 0xFF8000, kBlueRgb = 0x0000FF, kGreen = 0x00C000;
    // The background is sampled before a canvas exists, at a point that lies outside the canvas
    // even when it is zoomed.
    const uint32_t bg = zel::lvkit::refreshAndGrab().rgb(400, 400);
    const lv_img_cf_t formats[] = {LV_IMG_CF_TRUE_COLOR, LV_IMG_CF_TRUE_COLOR_ALPHA, LV_IMG_CF_INDEXED_1BIT};
    for (lv_img_cf_t cf : formats) {
        SCOPED_TRACE(int(cf));
        const bool indexed = cf == LV_IMG_CF_INDEXED_1BIT;
        // A row of 40 one-bit pixels is 5 bytes, so the indexed buffer is 8 + 30 * 5 = 158 bytes.
        // The vector must outlive the canvas, which is deleted at the end of the loop body.
        std::vector<uint8_t> buf(indexed ? 8 + 30 * 5 : 40 * 30 * 4);
        lv_obj_t* c = lv_canvas_create(lv_scr_act());
        lv_obj_set_pos(c, 100, 50);
        lv_canvas_set_buffer(c, buf.data(), 40, 30, cf);
        if (indexed) {
            lv_canvas_set_palette(c, 0, word(0xFF000000u | kBlueRgb));
            lv_canvas_set_palette(c, 1, word(0xFF000000u | kOrange));
            lv_canvas_fill_bg(c, word(1), LV_OPA_COVER);
        } else {
            lv_canvas_fill_bg(c, word(kOrange), LV_OPA_COVER);
        }
        Frame f = zel::lvkit::refreshAndGrab();
        EXPECT_TRUE(f.all({100, 50, 139, 79}, kOrange));
        // One point just outside each of the four edges, so a canvas drawn a pixel too large is
        // caught on whichever side it happens.
        for (lv_point_t p : {lv_point_t{99, 50}, lv_point_t{140, 79}, lv_point_t{100, 49}, lv_point_t{139, 80}})
            EXPECT_EQ(f.rgb(p.x, p.y), bg) << p.x << "," << p.y;

        // A pixel set after a refresh shows at the next one.
        lv_canvas_set_px_color(c, 7, 3, indexed ? word(0) : word(0xFF000000u | kBlueRgb));
        f = zel::lvkit::refreshAndGrab();
        EXPECT_EQ(f.rgb(107, 53), kBlueRgb);
        EXPECT_EQ(f.rgb(108, 53), kOrange);
        if (indexed) {
            // So does a palette entry.
            lv_canvas_set_palette(c, 1, word(0xFF000000u | kGreen));
            EXPECT_EQ(zel::lvkit::refreshAndGrab().rgb(120, 70), kGreen);
            // Put back because the zoom checks below expect orange in each format.
            lv_canvas_set_palette(c, 1, word(0xFF000000u | kOrange));
        }

        // Zoomed as any image: twice as large about its centre (20, 15).
        lv_img_set_zoom(c, 512);
        f = zel::lvkit::refreshAndGrab();
        EXPECT_EQ(f.rgb(82, 37), kOrange);
        EXPECT_EQ(f.rgb(157, 92), kOrange);
        EXPECT_EQ(f.rgb(78, 37), bg);
        lv_obj_del(c);
        // The deleted canvas must vanish from the screen, which also gives the next format a clean
        // start.
        EXPECT_EQ(zel::lvkit::refreshAndGrab().rgb(120, 70), bg);
    }
}

// ------------------------------------------------------------------ QR code

constexpr uint32_t kDark = 0xFF101010u, kLight = 0xFFF0F0F0u;

// The code read back from the canvas's buffer.
std::string zbarDecode(lv_obj_t* qr) {
    lv_img_dsc_t* img = lv_canvas_get_img(qr);
    const int w = static_cast<int>(img->header.w), h = static_cast<int>(img->header.h);
    const int pad = 24;  // a quiet zone around the code
    const int W = w + 2 * pad, H = h + 2 * pad;
    // Starting from white makes the border without extra work: a code of 100 pixels ends up in the
    // middle of a 148 x 148 picture. Decoders need such a quiet zone to find the code.
    std::vector<uint8_t> gray(static_cast<size_t>(W) * H, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            gray[(y + pad) * W + x + pad] = lv_canvas_get_px(qr, x, y).full == kDark ? 0 : 255;
    return zel::lvkit::decodeQr(gray, W, H);
}

// Whether every pixel of the buffer shows the light colour.
bool allLight(lv_obj_t* qr) {
    // Pixels are read through the palette, so this fails for a wrong light colour as well as for
    // leftover dark modules.
    lv_img_dsc_t* img = lv_canvas_get_img(qr);
    for (lv_coord_t y = 0; y < static_cast<lv_coord_t>(img->header.h); ++y)
        for (lv_coord_t x = 0; x < static_cast<lv_coord_t>(img->header.w); ++x)
            if (lv_canvas_get_px(qr, x, y).full != kLight) return false;
    return true;
}

class QrCode : public LvKitTest {};

TEST_F(QrCode, ModulesMatchTheEncoderAndDecodeBack) {
    lv_obj_t* qr = lv_qrcode_create(lv_scr_act(), 100, word(kDark), word(kLight));
    ASSERT_NE(qr, nullptr);
    EXPECT_TRUE(lv_obj_has_class(qr, &lv_canvas_class));
    EXPECT_EQ(lv_obj_get_width(qr), 100);
    EXPECT_EQ(lv_obj_get_height(qr), 100);
    EXPECT_EQ(lv_canvas_get_img(qr)->header.cf, LV_IMG_CF_INDEXED_1BIT);
    ASSERT_EQ(lv_qrcode_update(qr, "hello", 5), LV_RES_OK);

    std::vector<uint8_t> temp(qrcodegen_BUFFER_LEN_MAX), code(qrcodegen_BUFFER_LEN_MAX);
    // The encoder takes its input in the same array that it then uses as working space, so the
    // text is copied in and must not be expected there afterwards.
    std::memcpy(temp.data(), "hello", 5);
    // The comparison below goes module by module, so the correction level, the version range and
    // the mask choice have to lead to the same code as the object's own encoding.
    ASSERT_TRUE(qrcodegen_encodeBinary(temp.data(), 5, code.data(), qrcodegen_Ecc_MEDIUM, qrcodegen_VERSION_MIN,
                                       qrcodegen_VERSION_MAX, qrcodegen_Mask_AUTO, false));
    const int modules = qrcodegen_getSize(code.data());
    // "hello" fits the smallest code of 21 modules: the scale is 100 / 21 = 4 pixels and the
    // margin (100 - 84) / 2 = 8. Module (0, 0) then covers pixels 8 to 11, and the loop checks
    // both ends of that cell.
    const int scale = 100 / modules, ofs = (100 - modules * scale) / 2;
    for (int my = 0; my < modules; ++my)
        for (int mx = 0; mx < modules; ++mx) {
            const bool dark = qrcodegen_getModule(code.data(), mx, my);
            // Both corners of the module's cell.
            for (int k : {0, scale - 1})
                ASSERT_EQ(lv_canvas_get_px(qr, ofs + mx * scale + k, ofs + my * scale + k).full, dark ? kDark : kLight)
                    << mx << "," << my;
        }
    EXPECT_EQ(lv_canvas_get_px(qr, 0, 0).full, kLight);  // the margin
    ZEL_EXPECT_QR(zbarDecode(qr), "hello");
}

TEST_F(QrCode, TheWidgetsResizePathAndFailures) {
    lv_obj_t* qr = lv_qrcode_create(lv_scr_act(), 100, word(kDark), word(kLight));
    ASSERT_EQ(lv_qrcode_update(qr, "hello", 5), LV_RES_OK);
    // The widget's resize: realloc to h * (w / 8 + 1) + 8 bytes, set again.
    lv_img_dsc_t* img = lv_canvas_get_img(qr);
    // 150 * (150 / 8 + 1) + 8 = 150 * 19 + 8 = 2858 bytes. Reallocation may move the block and
    // leave the canvas with the old address, so the new one has to be set before the canvas is
    // read or drawn again.
    void* buf = lv_mem_realloc(const_cast<uint8_t*>(img->data), 150 * (150 / 8 + 1) + 8);
    ASSERT_NE(buf, nullptr);
    lv_obj_set_size(qr, 150, 150);
    lv_canvas_set_buffer(qr, buf, 150, 150, LV_IMG_CF_INDEXED_1BIT);
    ASSERT_EQ(lv_qrcode_update(qr, "hello", 5), LV_RES_OK);
    ZEL_EXPECT_QR(zbarDecode(qr), "hello");
    // The code is larger now: its first dark module is nearer the corner.
    int firstDark = -1;
    // Walks down the diagonal to the corner of the first finder pattern. At 150 pixels the 21
    // modules are 7 pixels each and leave a margin of (150 - 147) / 2 = 1, so the first dark pixel
    // is expected at (1, 1).
    for (int x = 0; x < 150 && firstDark < 0; ++x)
        if (lv_canvas_get_px(qr, x, x).full == kDark) firstDark = x;
    EXPECT_GE(firstDark, 0);
    EXPECT_LT(firstDark, (100 - 21 * 4) / 2 + 1);

    // A failure of any kind shows no code: the whole canvas light (the
    // palette kept), one warning each, never the previous code.
    const std::string big(3000, 'x');
    // At 20 pixels even the smallest code, 21 modules wide, does not fit with one pixel per
    // module. This failure comes from the size and not from the encoder.
    lv_obj_t* tiny = lv_qrcode_create(lv_scr_act(), 20, word(kDark), word(kLight));
    const std::string longText(200, 'a');
    const struct {
        const char* what;
        lv_obj_t* obj;
        const void* data;
        uint32_t len;
    } failures[] = {
        {"longer than any code", qr, big.data(), static_cast<uint32_t>(big.size())},
        {"larger than the canvas", tiny, longText.data(), static_cast<uint32_t>(longText.size())},
        {"a length without data", qr, nullptr, 5},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.what);
        // Starting from dark means that a call which merely returns an error without repainting
        // would fail allLight().
        lv_canvas_fill_bg(f.obj, word(0), LV_OPA_COVER);  // dark everywhere before
        kit().clearLog();
        EXPECT_EQ(lv_qrcode_update(f.obj, f.data, f.len), LV_RES_INV);
        EXPECT_EQ(kit().warnings(), 1u);
        EXPECT_TRUE(allLight(f.obj));
        // An empty string is the expected answer when no code is found, so a previous code left in
        // the buffer would show up here.
        ZEL_EXPECT_QR(zbarDecode(f.obj), "");
    }
    EXPECT_EQ(lv_qrcode_update(lv_scr_act(), "x", 1), LV_RES_INV);  // not a QR code
    // Deleting frees the reallocated buffer (the leak checker watches).
    lv_obj_del(qr);
}

// The screenshot tool's size.
class CanvasScene : public LvKitTest {
protected:
    CanvasScene() : LvKitTest(320, 240) {}
};

TEST_F(CanvasScene, AsTheScreenshotToolRendersIt) {
    // Builds the scene from the shared list by name, so the golden image and the decoded text
    // check the same picture that the screenshot tool gets.
    zel::lvscenes::find("canvas_qr")->build(lv_scr_act());
    const Frame f = zel::lvkit::refreshAndGrab();
    zel::lvkit::expectGolden(f, "scene_canvas_qr");
    // The area is inclusive, a square of 120 pixels at (10, 10). Decoding it from the frame also
    // tests the way from the buffer to the screen.
    ZEL_EXPECT_QR(zel::lvkit::decodeQr(f, {10, 10, 129, 129}), "canvas scene");
}

// ------------------------------------------------------------------ snapshots

class Snapshot : public LvKitTest {};

TEST_F(Snapshot, ImagesOfTheObjectsSize) {
    lv_obj_t* o = lv_obj_create(lv_scr_act());
    lv_obj_set_size(o, 200, 100);
    lv_img_dsc_t* snap = lv_snapshot_take(o, LV_IMG_CF_TRUE_COLOR_ALPHA);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->header.cf, LV_IMG_CF_TRUE_COLOR_ALPHA);
    EXPECT_EQ(snap->header.w, 200u);
    EXPECT_EQ(snap->header.h, 100u);
    // 200 x 100 pixels of 4 bytes.
    EXPECT_EQ(snap->data_size, 80000u);
    lv_snapshot_free(snap);
    // Freeing null has to be harmless, as a refused snapshot returns null.
    lv_snapshot_free(nullptr);

    lv_obj_t* empty = lv_obj_create(lv_scr_act());
    lv_obj_set_size(empty, 0, 10);
    EXPECT_EQ(lv_snapshot_take(empty, LV_IMG_CF_TRUE_COLOR_ALPHA), nullptr);
    EXPECT_EQ(lv_snapshot_take(o, LV_IMG_CF_INDEXED_1BIT), nullptr);
    EXPECT_EQ(lv_snapshot_take(nullptr, LV_IMG_CF_TRUE_COLOR), nullptr);
    lv_obj_t* gone = lv_obj_create(lv_scr_act());
    lv_obj_del(gone);
    // The pointer is stale by now. The call has to find out that the object no longer exists
    // before it reads anything from it.
    EXPECT_EQ(lv_snapshot_take(gone, LV_IMG_CF_TRUE_COLOR), nullptr);
}

}  // namespace
