// Image objects and GIFs: sources and their sizes, bad files, the cache of
// decoded pictures, background images, transforms and GIF playback.
#include "LvTestKit.h"

#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "img/lv_img_cache_internal.h"
#include "lv_internal.h"
#include "widgets/lv_img_internal.h"

using zel::lvkit::LvKitTest;
namespace img = zel::lv::img;

namespace {

// Fixture for the image and GIF tests. A test gets its file names from path(), directly or through
// write(). Both record the name in files_, so TearDown can delete the files whatever the test did
// with them.
class Image : public LvKitTest {
protected:
    void TearDown() override {
        // The result of remove is ignored because some recorded names never become files, such as
        // the missing picture in the unreadable-files test. Files go before the base class tears
        // down.
        for (const std::string& f : files_) std::remove(f.c_str());
        LvKitTest::TearDown();
    }
    std::string path(const char* name) {
        // The process id keeps test processes running side by side from overwriting each other's
        // files. Within one process the same name gives the same path, so a test needs a different
        // name for each file.
        std::string p = ::testing::TempDir() + "zel_img_" + std::to_string(getpid()) + "_" + name;
        files_.push_back(p);
        return p;
    }
    // A w x h picture of one colour, written as `kind` ("png", "jpg", "bmp").
    std::string write(const char* name, const char* kind, int w, int h) {
        const std::string p = path(name);
        // Every sample is 0x40, so any pixel decodes to 0xFF404040, the value the cache and
        // background tests compare with. The size_t cast makes the whole product 64-bit where
        // size_t is.
        std::vector<uint8_t> rgb(size_t(w) * h * 3, 0x40);
        const std::string k = kind;
        int ok = 0;
        // The last argument is the row length in bytes. Rows are packed, so it is w * 3.
        if (k == "png") ok = stbi_write_png(p.c_str(), w, h, 3, rgb.data(), w * 3);
        // stb's JPEG writer shifts negative numbers (undefined behaviour the
        // sanitizer build stops at): the layer's own JPEG writer serves.
        if (k == "jpg") {
            // This writer takes whole 0xAARRGGBB words instead of three samples per pixel, so the
            // same grey is built again with alpha 0xFF.
            const std::vector<uint32_t> argb(size_t(w) * h, 0xFF404040u);
            ok = save_png(p.c_str(), argb.data(), uint32_t(w), uint32_t(h), true) ? 1 : 0;
        }
        if (k == "bmp") ok = stbi_write_bmp(p.c_str(), w, h, 3, rgb.data());
        // An unknown `kind` leaves ok at 0 and fails here as well. It has to be EXPECT: the ASSERT
        // macros return without a value and cannot be used in a function that returns a string.
        EXPECT_NE(ok, 0) << p;
        return p;
    }
    // Reads the size without forcing a layout first, so the tests also require an image object to
    // have its size as soon as the source is set.
    static lv_point_t size(lv_obj_t* o) { return {lv_obj_get_width(o), lv_obj_get_height(o)}; }

    std::vector<std::string> files_;
};

// 14 x 20 pixels of format 5.
struct Dsc14x20 {
    // Must stay declared before dsc: members are initialised in this order, and dsc takes the
    // address of these pixels. A copy of the struct would still point at the pixels of the one it
    // was copied from.
    std::vector<uint32_t> px = std::vector<uint32_t>(14 * 20, 0xFF112233u);
    // The data size is in bytes: 14 * 20 pixels of 4 bytes make 1120.
    lv_img_dsc_t dsc{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 14, 20}, 14 * 20 * 4,
                     reinterpret_cast<const uint8_t*>(px.data())};
};

// Runs one fresh object per source kind through the same checks: its size must equal the picture's
// and its default pivot must be the centre. No kind may log a warning, not even a null source.
TEST_F(Image, SelfSizeOfEachSourceKind) {
    const std::string png = write("a.png", "png", 30, 20);
    const std::string jpg = write("b.jpg", "jpg", 40, 10);
    const std::string bmp = write("c.bmp", "bmp", 7, 9);
    const std::string drive = "S:" + png;
    Dsc14x20 d;
    lv_point_t sym{0, 0};
    // The size of a symbol depends on the font, so the expected value is measured here with no
    // extra spacing and no line wrapping.
    lv_txt_get_size(&sym, LV_SYMBOL_OK, LV_FONT_DEFAULT, 0, 0, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
    // Without this a font that measures the symbol as 0 would let an empty image pass the symbol
    // case.
    ASSERT_GT(sym.x, 0);
    struct Case {
        const char* name;
        const void* src;
        lv_coord_t w, h;
    } cases[] = {
        {"png", png.c_str(), 30, 20},   {"jpeg", jpg.c_str(), 40, 10},    {"bmp", bmp.c_str(), 7, 9},
        {"drive prefix", drive.c_str(), 30, 20}, {"descriptor", &d.dsc, 14, 20},
        {"symbol", LV_SYMBOL_OK, sym.x, sym.y},  {"none", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv_obj_t* o = lv_img_create(lv_scr_act());
        lv_img_set_src(o, c.src);
        EXPECT_EQ(size(o).x, c.w);
        EXPECT_EQ(size(o).y, c.h);
        lv_point_t pivot;
        lv_img_get_pivot(o, &pivot);
        // Integer halves: the 7 x 9 bitmap has its pivot at (3, 4).
        EXPECT_EQ(pivot.x, c.w / 2);
        EXPECT_EQ(pivot.y, c.h / 2);
        lv_obj_del(o);
    }
    EXPECT_EQ(kit().warnings(), 0u);
}

TEST_F(Image, PathTextsAreCopiedAndSameAsFopen) {
    std::string p = write("copy.png", "png", 5, 6);
    FILE* f = std::fopen(p.c_str(), "rb");  // what the widgets check first
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    lv_obj_t* o = lv_img_create(lv_scr_act());
    lv_img_set_src(o, p.c_str());
    const std::string original = p;
    // Overwrites the characters with a text of the same length, so the string keeps its buffer.
    // Had the object kept the caller's pointer, it would now read a row of x.
    p.assign(p.size(), 'x');
    EXPECT_EQ(std::string(static_cast<const char*>(lv_img_get_src(o))), original);
    // The argument is the object's own stored text. A setter that released the old copy before
    // reading the new one would read freed memory here.
    lv_img_set_src(o, lv_img_get_src(o));  // its own text again
    EXPECT_EQ(std::string(static_cast<const char*>(lv_img_get_src(o))), original);
    EXPECT_EQ(size(o).x, 5);
}

TEST_F(Image, UnreadableFilesGiveAnEmptyImageAndOneWarning) {
    const std::string good = write("full.png", "png", 30, 20);
    const std::string cut = path("cut.png");
    {
        FILE* in = std::fopen(good.c_str(), "rb");
        FILE* out = std::fopen(cut.c_str(), "wb");
        // 20 bytes hold the 8-byte PNG signature, the length and type of the first chunk, and the
        // width. The height is already missing.
        char buf[20];
        ASSERT_EQ(std::fread(buf, 1, sizeof buf, in), sizeof buf);
        std::fwrite(buf, 1, sizeof buf, out);
        std::fclose(in);
        std::fclose(out);
    }
    const std::string wide = write("wide.png", "png", 3000, 1);
    // Only the name is made; no file is written under it.
    const std::string missing = path("missing.png");
    // The wide picture is a valid PNG, yet at 3000 pixels it is expected to be refused just like
    // the missing and the cut file.
    for (const std::string* p : {&missing, &cut, &wide}) {
        SCOPED_TRACE(*p);
        // Starts the count at zero for this file, so the totals below do not include the files
        // before it.
        kit().clearLog();
        lv_obj_t* o = lv_img_create(lv_scr_act());
        lv_img_set_src(o, p->c_str());
        EXPECT_EQ(size(o).x, 0);
        EXPECT_EQ(size(o).y, 0);
        EXPECT_EQ(kit().warnings(), 1u);
        // Drawing asks again: still one warning, the failure is remembered.
        EXPECT_TRUE(img::cacheGet(p->c_str())->argb.empty());
        EXPECT_TRUE(img::cacheGet(p->c_str())->argb.empty());
        // One warning came from setting the source and one from the first cacheGet. The second
        // cacheGet must add none, or the count would be 3.
        EXPECT_EQ(kit().warnings(), 2u);
    }
}

TEST_F(Image, CacheHitsUntilInvalidated) {
    const std::string a = write("ca.png", "png", 8, 4);
    const std::string b = write("cb.png", "png", 4, 8);
    // The counter runs on across tests, so every check is relative to this value.
    const uint64_t start = img::cacheDecodeCount();
    img::PicturePtr first = img::cacheGet(a.c_str());
    ASSERT_EQ(first->w, 8u);
    EXPECT_EQ(first->argb[0], 0xFF404040u);
    EXPECT_EQ(img::cacheGet(a.c_str()), first);  // a hit
    // The drive prefix is not part of the key: both spellings of the path lead to the same
    // picture.
    EXPECT_EQ(img::cacheGet(("S:" + a).c_str()), first);
    img::cacheGet(b.c_str());
    // One decode for a and one for b; the two repeated requests for a added nothing.
    EXPECT_EQ(img::cacheDecodeCount(), start + 2);

    lv_img_cache_invalidate_src(a.c_str());
    img::cacheGet(b.c_str());  // untouched
    // Dropping a must leave b cached, so asking for b costs no decode.
    EXPECT_EQ(img::cacheDecodeCount(), start + 2);
    img::cacheGet(a.c_str());
    EXPECT_EQ(img::cacheDecodeCount(), start + 3);

    // A null source empties the whole cache, which is why both files are decoded again below: 3 +
    // 2 = 5.
    lv_img_cache_invalidate_src(nullptr);
    EXPECT_EQ(img::cacheBytes(), 0u);
    img::cacheGet(a.c_str());
    img::cacheGet(b.c_str());
    EXPECT_EQ(img::cacheDecodeCount(), start + 5);
}

TEST_F(Image, CacheStaysWithinItsBudget) {
    const std::string a = write("la.png", "png", 10, 10);  // 400 bytes each
    const std::string b = write("lb.png", "png", 10, 10);
    const std::string c = write("lc.png", "png", 10, 10);
    // The budget outlives the test, so it is saved here and put back on the last line. Only
    // EXPECTs follow, so a failed check does not skip the restore.
    const size_t budget = img::cacheBudget();
    // Room for two pictures (800 bytes) but not for three (1200), so the third one forces an
    // eviction.
    img::cacheSetBudget(900);
    const uint64_t start = img::cacheDecodeCount();
    img::cacheGet(a.c_str());
    img::cacheGet(b.c_str());
    // This hit reorders the cache. Without it a would be the oldest entry and would be evicted in
    // place of b.
    img::cacheGet(a.c_str());  // a is now the most recent
    img::cacheGet(c.c_str());  // evicts b
    EXPECT_LE(img::cacheBytes(), 900u);
    img::cacheGet(a.c_str());
    // Three decodes: one each for a, b and c. The fourth would appear here if a had been evicted.
    EXPECT_EQ(img::cacheDecodeCount(), start + 3);
    img::cacheGet(b.c_str());
    EXPECT_EQ(img::cacheDecodeCount(), start + 4);
    img::cacheSetBudget(budget);
}

TEST_F(Image, BackgroundImageIsDecodedAtTheObjectsSize) {
    const std::string p = write("bg.png", "png", 50, 40);
    lv_obj_t* o = box(nullptr, 0, 0, 200, 100);
    lv_obj_set_style_bg_img_src(o, p.c_str(), 0);
    // Taken after the style is set, so only the decodes caused by bgImage are counted.
    const uint64_t start = img::cacheDecodeCount();
    img::PicturePtr small = img::bgImage(o);
    EXPECT_EQ(small->w, 200u);
    EXPECT_EQ(small->h, 100u);
    lv_obj_set_size(o, 300, 150);
    img::PicturePtr large = img::bgImage(o);
    EXPECT_EQ(large->w, 300u);
    EXPECT_EQ(large->h, 150u);
    // Index 44999 is the bottom right pixel, so the stretched picture has to be filled to its last
    // corner.
    EXPECT_EQ(large->argb[150 * 300 - 1], 0xFF404040u);
    EXPECT_EQ(img::cacheDecodeCount(), start + 2);
    // Tiles repeat at the picture's own size, so the 50 x 40 file is no longer stretched to the
    // object.
    lv_obj_set_style_bg_img_tiled(o, true, 0);
    img::PicturePtr tile = img::bgImage(o);
    EXPECT_EQ(tile->w, 50u);
    EXPECT_EQ(tile->h, 40u);
    lv_obj_set_style_bg_img_src(o, LV_SYMBOL_OK, 0);
    EXPECT_EQ(img::bgImage(o), nullptr);  // drawn as text
}

TEST_F(Image, DescriptorFormats) {
    // Format 7: palette black/white, a 3 x 2 picture, rows of one byte.
    const uint8_t one[] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA0, 0x40};
    // After the two 4-byte palette entries each row is one byte, leftmost pixel in the highest
    // bit: 0xA0 is 1010 0000, giving white, black, white, and 0x40 is 0100 0000, giving black,
    // white, black.
    const lv_img_dsc_t mono{{LV_IMG_CF_INDEXED_1BIT, 0, 0, 3, 2}, sizeof one, one};
    img::Picture pic;
    ASSERT_TRUE(img::dscToArgb(&mono, &pic));
    EXPECT_EQ(pic.argb, (std::vector<uint32_t>{0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu,
                                                0xFF000000u}));
    // Format 4 ignores alpha.
    const uint32_t rgb[] = {0x00123456u};
    const lv_img_dsc_t tc{{LV_IMG_CF_TRUE_COLOR, 0, 0, 1, 1}, 4, reinterpret_cast<const uint8_t*>(rgb)};
    ASSERT_TRUE(img::dscToArgb(&tc, &pic));
    EXPECT_EQ(pic.argb[0], 0xFF123456u);
    // Data shorter than the header: refused with a warning.
    const lv_img_dsc_t shortDsc{{LV_IMG_CF_TRUE_COLOR_ALPHA, 0, 0, 10, 10}, 4, reinterpret_cast<const uint8_t*>(rgb)};
    kit().clearLog();
    // 10 x 10 pixels of 4 bytes need 400 bytes and the descriptor offers 4. The cache answers with
    // a picture without pixels, not with null, so callers can test argb.
    EXPECT_TRUE(img::cacheGet(&shortDsc)->argb.empty());
    EXPECT_EQ(kit().warnings(), 1u);
}

TEST_F(Image, Transforms) {
    lv_obj_t* o = lv_img_create(lv_scr_act());
    Dsc14x20 d;
    lv_img_set_src(o, &d.dsc);
    struct {
        int16_t in;
        uint16_t out;
    } angles[] = {{900, 900}, {3700, 100}, {-900, 2700}, {3600, 0}};
    // Angles are in tenths of a degree and are brought into 0 to 3599: 3700 becomes 100, -900
    // becomes 2700, and a full turn becomes 0.
    for (const auto& a : angles) {
        lv_img_set_angle(o, a.in);
        EXPECT_EQ(lv_img_get_angle(o), a.out) << a.in;
    }
    EXPECT_EQ(lv_img_get_zoom(o), LV_IMG_ZOOM_NONE);
    // 256 is the natural size, so 384 means one and a half times.
    lv_img_set_zoom(o, 384);
    EXPECT_EQ(lv_img_get_zoom(o), 384);
    // Zoom 0 is raised to 1, the smallest factor the object stores.
    lv_img_set_zoom(o, 0);
    EXPECT_EQ(lv_img_get_zoom(o), 1);
    lv_img_set_pivot(o, 3, 4);
    lv_point_t p;
    lv_img_get_pivot(o, &p);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    EXPECT_TRUE(lv_img_get_antialias(o));
    lv_img_set_offset_x(o, 5);
    lv_img_set_offset_y(o, -2);
    EXPECT_EQ(lv_img_get_offset_x(o), 5);
    EXPECT_EQ(lv_img_get_offset_y(o), -2);
    // Transforms never change the object's size.
    EXPECT_EQ(size(o).x, 14);
    EXPECT_EQ(size(o).y, 20);
}

// ------------------------------------------------------------------ GIF

// Writes a 4 x 3 GIF whose frames fill it with red, green and blue in turn.
bool writeGif(const std::string& p, int delayCs) {
    int err = 0;
    // The false lets the call overwrite a file that already exists.
    GifFileType* g = EGifOpenFileName(p.c_str(), false, &err);
    if (g == nullptr) return false;
    GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}};
    // The library accepts only a power of two as the number of colours, so a fourth entry fills up
    // the three in use.
    ColorMapObject* map = GifMakeMapObject(4, colors);
    bool ok = EGifPutScreenDesc(g, 4, 3, 2, 0, map) == GIF_OK;
    // A failed step ends the loop through `ok`, while the map is still freed and the file still
    // closed below.
    for (int f = 0; f < 3 && ok; ++f) {
        GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delayCs, NO_TRANSPARENT_COLOR};
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        // The control block with the delay applies to the image that follows it, so it has to be
        // written before the image descriptor.
        ok = EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
             EGifPutImageDesc(g, 0, 0, 4, 3, false, nullptr) == GIF_OK;
        // Pixels are palette indices, so frame f is filled with colour f.
        GifPixelType row[4] = {GifPixelType(f), GifPixelType(f), GifPixelType(f), GifPixelType(f)};
        for (int y = 0; y < 3 && ok; ++y) ok = EGifPutLine(g, row, 4) == GIF_OK;
    }
    GifFreeMapObject(map);
    // The close stands first in the condition so that it also runs when an earlier step failed.
    return EGifCloseFile(g, &err) == GIF_OK && ok;
}

// Reads the top left pixel of the current frame, which a GIF object exposes as its image source.
// memcpy is used because the data is a byte pointer that need not be aligned for a 32-bit read.
uint32_t firstPixel(lv_obj_t* gif) {
    const auto* d = static_cast<const lv_img_dsc_t*>(lv_img_get_src(gif));
    uint32_t v = 0;
    std::memcpy(&v, d->data, 4);
    return v;
}

TEST_F(Image, GifAdvancesByItsDelaysAndLoops) {
    const std::string p = path("anim.gif");
    // Delays are in hundredths of a second, so 10 means 100 ms per frame.
    ASSERT_TRUE(writeGif(p, 10));
    lv_obj_t* g = lv_gif_create(lv_scr_act());
    lv_gif_set_src(g, p.c_str());
    EXPECT_EQ(size(g).x, 4);
    EXPECT_EQ(size(g).y, 3);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 0u);
    EXPECT_EQ(firstPixel(g), 0xFFFF0000u);
    // One millisecond short of the delay: the frame must not change yet.
    advance(99);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 0u);
    advance(1);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 1u);
    EXPECT_EQ(firstPixel(g), 0xFF00FF00u);
    advance(100);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 2u);
    EXPECT_EQ(firstPixel(g), 0xFF0000FFu);
    // 300 ms in all is the end of the third frame, so playback wraps round to the first.
    advance(100);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 0u);
    EXPECT_EQ(firstPixel(g), 0xFFFF0000u);
    // A new source starts again from its first frame.
    advance(100);
    // The advance before this put the GIF on its second frame, so index 0 can only come from the
    // restart.
    lv_gif_set_src(g, p.c_str());
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 0u);
    EXPECT_EQ(kit().warnings(), 0u);
}

TEST_F(Image, GifFromDescriptorAndDeletedWhilePlaying) {
    const std::string p = path("mem.gif");
    ASSERT_TRUE(writeGif(p, 5));
    std::vector<uint8_t> bytes;
    {
        FILE* f = std::fopen(p.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // An int, so that the end marker differs from a data byte of 0xFF.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
    }
    // The header gives no format and no size, so the GIF has to be recognised from its bytes. The
    // vector must outlive the object that plays from it.
    lv_img_dsc_t d{{LV_IMG_CF_UNKNOWN, 0, 0, 0, 0}, static_cast<uint32_t>(bytes.size()), bytes.data()};
    lv_obj_t* g = lv_gif_create(lv_scr_act());
    lv_gif_set_src(g, &d);
    advance(50);
    EXPECT_EQ(zel::lv::gifFrameIndex(g), 1u);
    lv_obj_del(g);
    // Four times the frame delay: a timer that survived the object would fire in this span.
    advance(200);  // no timer runs on the deleted object
}

TEST_F(Image, BadGifLeavesAnEmptyImage) {
    // A valid PNG under a GIF name: the content decides, not the extension.
    const std::string p = write("not.gif", "png", 3, 3);
    lv_obj_t* g = lv_gif_create(lv_scr_act());
    kit().clearLog();
    lv_gif_set_src(g, p.c_str());
    EXPECT_EQ(kit().warnings(), 1u);
    EXPECT_EQ(size(g).x, 0);
    EXPECT_EQ(lv_img_get_src(g), nullptr);
    // A GIF cut after its first frame plays that frame.
    const std::string full = path("full.gif");
    ASSERT_TRUE(writeGif(full, 10));
    // Larger than the tiny file, so one read gets all of it and the returned count gives the real
    // size.
    std::vector<char> bytes(4096);
    FILE* f = std::fopen(full.c_str(), "rb");
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    const std::string cut = path("cut.gif");
    f = std::fopen(cut.c_str(), "wb");
    // Every frame has 18 bytes of control block and descriptor before its pixel data, so cutting
    // 12 bytes falls inside the last frame and leaves the first one whole.
    std::fwrite(bytes.data(), 1, bytes.size() - 12, f);
    std::fclose(f);
    kit().clearLog();
    lv_gif_set_src(g, cut.c_str());
    EXPECT_EQ(size(g).x, 4);
    EXPECT_EQ(kit().warnings(), 1u);
}

}  // namespace
