// The picture decoder: every kind of PNG, JPEG and BMP the project meets
// decodes to the pixels it was written from, and hostile files (zero sizes,
// giant declared sizes in a few bytes, crafted tables, truncation) are
// refused with their reason before anything is allocated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "zel_lvgl_ext.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the pixel budget out of play, so a refusal comes from another check of the decoder.
constexpr uint64_t kNoLimit = UINT64_MAX;

// A picture as the test draws it: 0xAARRGGBB per pixel, rows top first.
struct Pic {
    // Declared before px because the constructor sizes px and fills it with w and h already set.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    Pic(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& f)
        : w(width), h(height), px(size_t(width) * height) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = f(x, y);
    }
    // No bounds check: x must be below w and y below h.
    uint32_t at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

// The channel readers share one signature so that samePixels can loop over them. The cast cuts off
// the higher bits.
uint8_t A(uint32_t p) { return uint8_t(p >> 24); }
uint8_t R(uint32_t p) { return uint8_t(p >> 16); }
uint8_t G(uint32_t p) { return uint8_t(p >> 8); }
uint8_t B(uint32_t p) { return uint8_t(p); }
// Each value must be within 0 to 255, since a larger one would spill into the next channel. The
// parameters are unsigned so that a << 24 cannot overflow a signed int.
uint32_t argb(unsigned a, unsigned r, unsigned g, unsigned b) { return a << 24 | r << 16 | g << 8 | b; }

// Colourful with every alpha level: exercises all channels independently.
Pic colours(uint32_t w, uint32_t h) {
    // Divides by w - 1 and h - 1, so both sides must be at least 2. For 13 x 9, red runs from 0 at
    // x = 0 to 255 at x = 12. Pixel (0, 0) is 0 in all four channels, which gives the colour key
    // tests a match.
    return Pic(w, h, [w, h](uint32_t x, uint32_t y) {
        return argb((x * 37 + y * 11) & 0xFF, x * 255 / (w - 1), y * 255 / (h - 1), (x * 7 + y * 13) & 0xFF);
    });
}

std::string outDir() {
    const std::string dir = std::string(ZEL_TEST_BIN_DIR) + "/test-output";
    // The result is ignored because the directory usually exists already. The parent has to come
    // first, since mkdir creates one level at a time.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/img").c_str(), 0755);
    return dir + "/img/";
}

void writeBytes(const std::string& path, const Bytes& b) {
    // Truncation matters: one file name is reused for inputs of different lengths, and the tail of
    // a longer one must not remain.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A file that cannot be opened gives an empty vector, not an error.
Bytes readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ------------------------------------------------------------------ writers

struct PngSpec {
    int colorType;  // PNG_COLOR_TYPE_*
    int depth;      // 8 or 16 (1, 2, 4, 8 for palette and grey)
    bool interlace;
    bool trns;      // grey and RGB: one transparent colour; palette: alphas
};

// Writes `pic` as a PNG of the given kind. Returns the pixels the file
// really holds (grey keeps the red channel, palette and low depths are
// quantised the way the writer stored them).
Pic writePng(const std::string& path, const Pic& pic, const PngSpec& spec) {
    // Starts as a copy and is overwritten pixel by pixel with what the chosen format can keep.
    Pic held = pic;
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, where the writer is released and the
    // test marked as failed.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "png writer failed";
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return held;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, pic.w, pic.h, spec.depth, spec.colorType,
                 spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const bool palette = spec.colorType == PNG_COLOR_TYPE_PALETTE;
    // The palette type also carries the colour bit, so it does not count as grey.
    const bool grey = !(spec.colorType & PNG_COLOR_MASK_COLOR);
    const bool alpha = spec.colorType & PNG_COLOR_MASK_ALPHA;
    // Number of values a sample can take: depth 4 gives 16. The cap keeps 16-bit grey at 256.
    const int levels = palette || grey ? (1 << std::min(spec.depth, 8)) : 256;
    std::vector<png_color> pal;
    std::vector<png_byte> palAlpha;
    if (palette) {
        for (int i = 0; i < levels; ++i) {
            // Spreads the entries over 0 to 255: with 4 levels red is 0, 85, 170 and 255. Green
            // falls while red rises, so swapped channels show.
            const uint8_t v = uint8_t(i * 255 / (levels - 1));
            pal.push_back(png_color{v, uint8_t(255 - v), uint8_t(v / 2)});
            // Drops by 3 per entry and wraps round after entry 85, which has alpha 0, so a
            // 256-entry palette gets alphas over the whole range.
            palAlpha.push_back(uint8_t(255 - i * 3));
        }
        png_set_PLTE(png, info, pal.data(), levels);
        if (spec.trns) png_set_tRNS(png, info, palAlpha.data(), levels, nullptr);
    }
    png_color_16 key{};
    if (spec.trns && !palette) {
        // The colour of pixel (1, 1), as stored, becomes transparent.
        key.red = key.green = key.blue = key.gray = 0;
        // The key is the stored value 0 in each sample: black for RGB, level 0 for grey.
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // PNG stores the high byte of a sample first; this makes libpng swap the pairs while it writes
    // the rows.
    if (spec.depth == 16) png_set_swap(png);  // rows below are little endian

    const size_t bytesPerSample = spec.depth == 16 ? 2 : 1;
    // All rows are kept until the end because an interlaced picture is written in several passes
    // over the whole image.
    std::vector<std::vector<uint8_t>> rows(pic.h);
    for (uint32_t y = 0; y < pic.h; ++y) {
        std::vector<uint8_t>& row = rows[y];
        // Rounds up to whole bytes: 13 pixels take 2 bytes at depth 1 and 7 at depth 4. The zero
        // fill is needed because the samples are ORed in.
        if (spec.depth < 8) row.assign((size_t(pic.w) * spec.depth + 7) / 8, 0);
        for (uint32_t x = 0; x < pic.w; ++x) {
            const uint32_t p = pic.at(x, y);
            uint32_t& out = held.px[size_t(y) * pic.w + x];
            if (palette || (grey && spec.depth < 8)) {
                // Maps 0 to 255 onto the levels, rounding down: at depth 4 a red of 127 becomes
                // 127 * 15 / 255 = 7.
                const unsigned idx = R(p) * (levels - 1) / 255;
                if (spec.depth < 8) {
                    const unsigned perByte = 8 / spec.depth;
                    // The leftmost pixel takes the highest bits. At depth 2, x = 1 gives a shift
                    // of (4 - 1 - 1) * 2 = 4.
                    row[x / perByte] |= uint8_t(idx << ((perByte - 1 - x % perByte) * spec.depth));
                } else {
                    row.push_back(uint8_t(idx));
                }
                if (palette) {
                    out = argb(spec.trns ? palAlpha[idx] : 255, pal[idx].red, pal[idx].green, pal[idx].blue);
                } else {
                    // Spreads the level over the full range again, as the decoder has to: level 7
                    // of 16 becomes 7 * 255 / 15 = 119.
                    const unsigned v = idx * 255 / (levels - 1);
                    out = argb(spec.trns && idx == 0 ? 0 : 255, v, v, v);
                }
                continue;
            }
            const uint8_t ch[4] = {R(p), G(p), B(p), A(p)};
            std::vector<uint8_t> s;
            if (grey) {
                s = {ch[0]};
                if (alpha) s.push_back(ch[3]);
            } else {
                s = {ch[0], ch[1], ch[2]};
                if (alpha) s.push_back(ch[3]);
            }
            for (uint8_t v : s) {
                // The low byte goes first to suit png_set_swap. v ^ 0x5A differs from v for every
                // v, so a decoder that kept the wrong byte would fail the comparison.
                if (bytesPerSample == 2) row.push_back(uint8_t(v ^ 0x5A));  // low byte: dropped
                row.push_back(v);
            }
            const bool keyed = spec.trns && (grey ? ch[0] == 0 : (ch[0] == 0 && ch[1] == 0 && ch[2] == 0));
            // A 16-bit key matches only the whole 16-bit sample, never ours.
            const bool clear = keyed && spec.depth == 8;
            // A real alpha channel wins. Otherwise a pixel is opaque unless it matches the key.
            const uint8_t a = alpha ? ch[3] : (clear ? 0 : 255);
            out = grey ? argb(a, ch[0], ch[0], ch[0]) : argb(a, ch[0], ch[1], ch[2]);
        }
    }
    for (auto& row : rows) {
        // Interlaced pictures skip this loop: png_write_image below goes through all the rows once
        // per pass.
        if (spec.interlace) break;
        png_write_row(png, row.data());
    }
    if (spec.interlace) {
        std::vector<png_bytep> ptrs;
        for (auto& row : rows) ptrs.push_back(row.data());
        png_write_image(png, ptrs.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return held;
}

struct JpegSpec {
    bool grey;
    bool progressive;
};

void writeJpeg(const std::string& path, const Pic& pic, const JpegSpec& spec) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, since creating it can
    // already report an error. The standard one ends the process on a fatal error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = pic.w;
    c.image_height = pic.h;
    c.input_components = spec.grey ? 1 : 3;
    c.in_color_space = spec.grey ? JCS_GRAYSCALE : JCS_RGB;
    // Reads the input colour space set above and fills in everything else, so the quality,
    // sampling and progressive settings have to come after it.
    jpeg_set_defaults(&c);
    // The highest quality keeps the rounding losses small enough for the per-pixel tolerance used
    // later.
    jpeg_set_quality(&c, 100, TRUE);
    // Full colour resolution: the comparison is per pixel.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    if (spec.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row;
    while (c.next_scanline < c.image_height) {
        row.clear();
        for (uint32_t x = 0; x < pic.w; ++x) {
            // The library moves next_scanline on with each row written, so it doubles as the row
            // index.
            const uint32_t p = pic.at(x, c.next_scanline);
            if (spec.grey) {
                // Red stands for the grey value, so a grey picture must have equal channels to
                // compare well.
                row.push_back(R(p));
            } else {
                row.insert(row.end(), {R(p), G(p), B(p)});
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// Low byte first, as BMP stores its numbers: 0x0102 becomes 02 01.
void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

struct BmpSpec {
    uint32_t headerSize;  // 12, 40, 56, 108 or 124
    unsigned bpp;
    uint32_t compression;  // 0 plain, 3 bit fields
    bool topDown;
    std::vector<uint32_t> masks;  // with compression 3: R, G, B (and A)
};

// Writes `pic` as a BMP; returns the pixels the file holds.
Pic writeBmp(const std::string& path, const Pic& pic, const BmpSpec& spec, Bytes* bytes = nullptr) {
    Pic held = pic;
    const bool paletted = spec.bpp <= 8;
    const unsigned entries = paletted ? (1u << spec.bpp) : 0;
    // The 12-byte header goes with palette entries of three bytes; later headers add a fourth,
    // unused one.
    const unsigned entryBytes = spec.headerSize == 12 ? 3 : 4;
    // After a 40-byte header the masks follow as extra words, while longer headers contain them.
    // Three masks make 12 bytes, so the pixels then start at 14 + 40 + 12 = 66.
    const uint32_t maskBytes = spec.compression == 3 && spec.headerSize == 40 ? 4 * uint32_t(spec.masks.size()) : 0;
    const uint32_t dataAt = 14 + spec.headerSize + maskBytes + entries * entryBytes;
    // Rows are padded to a multiple of 4 bytes: 13 pixels at 24 bits are 39 bytes, and (312 + 31)
    // / 32 * 4 gives 40.
    const uint32_t stride = (pic.w * spec.bpp + 31) / 32 * 4;
    Bytes b{'B', 'M'};
    put32(b, dataAt + stride * pic.h);
    put32(b, 0);
    put32(b, dataAt);
    put32(b, spec.headerSize);
    // This header has 16-bit sizes and no sign to mark rows stored top first, so it must be used
    // with topDown off.
    if (spec.headerSize == 12) {
        put16(b, pic.w);
        put16(b, pic.h);
        put16(b, 1);
        put16(b, spec.bpp);
    } else {
        put32(b, pic.w);
        // A negative height marks rows stored from the top down.
        put32(b, spec.topDown ? uint32_t(-int32_t(pic.h)) : pic.h);
        put16(b, 1);
        put16(b, spec.bpp);
        put32(b, spec.compression);
        put32(b, stride * pic.h);
        put32(b, 2835);
        put32(b, 2835);
        // 0 colours used means a full palette for the bit depth.
        put32(b, 0);
        put32(b, 0);
        Bytes rest;
        for (uint32_t m : spec.masks) put32(rest, m);
        if (spec.headerSize == 40) {
            b.insert(b.end(), rest.begin(), rest.end());
        } else {
            // The masks come first in the longer headers and the rest is zero. At 56 bytes there
            // is room for exactly four masks.
            rest.resize(spec.headerSize - 40, 0);
            if (spec.compression != 3) std::fill(rest.begin(), rest.begin() + 16, 0);
            b.insert(b.end(), rest.begin(), rest.end());
        }
    }
    std::vector<uint32_t> pal;
    for (unsigned i = 0; i < entries; ++i) {
        const uint8_t v = uint8_t(i * 255 / (entries - 1));
        pal.push_back(argb(255, v, uint8_t(255 - v), uint8_t(v / 3)));
        // Palette entries are stored blue first.
        b.insert(b.end(), {B(pal.back()), G(pal.back()), R(pal.back())});
        if (entryBytes == 4) b.push_back(0);
    }
    // Field values of a mask: the channel cut to the mask's width.
    auto field = [](uint32_t mask, uint8_t v, uint8_t& heldV) -> uint32_t {
        // An absent channel has mask 0. Without this test the search for its lowest set bit would
        // find no end.
        if (!mask) return 0;
        unsigned shift = 0, bits = 0;
        while (!((mask >> shift) & 1)) ++shift;
        while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
        // Keeps the top bits of the channel: with 5 bits, 200 becomes 200 >> 3 = 25. Fields wider
        // than 8 bits are filled from the top.
        const uint32_t f = bits >= 8 ? uint32_t(v) << (bits - 8) : v >> (8 - bits);
        // Read back: top 8 bits, or the bits repeated.
        uint32_t out = 0;
        unsigned have = 0;
        if (bits >= 8) {
            out = f >> (bits - 8);
        } else {
            // Repeats the field until 8 bits are there, so that full scale maps to 255. 25 is
            // 11001; twice that is 1100111001, and dropping the 2 surplus bits gives 11001110 =
            // 206.
            while (have < 8) {
                out = (out << bits) | f;
                have += bits;
            }
            out >>= have - 8;
        }
        heldV = uint8_t(out);
        return f << shift;
    };
    for (uint32_t r = 0; r < pic.h; ++r) {
        // Rows are normally stored from the bottom up: with 7 rows the first one in the file is
        // row 6 of the picture.
        const uint32_t y = spec.topDown ? r : pic.h - 1 - r;
        Bytes row(stride, 0);
        for (uint32_t x = 0; x < pic.w; ++x) {
            const uint32_t p = pic.at(x, y);
            uint32_t& out = held.px[size_t(y) * pic.w + x];
            if (paletted) {
                const unsigned idx = R(p) * (entries - 1) / 255;
                const unsigned bit = x * spec.bpp;
                // The leftmost pixel takes the highest bits. At 4 bits, x = 1 starts at bit 4 and
                // needs a shift of 8 - 4 - 4 = 0.
                row[bit / 8] |= uint8_t(idx << (8 - spec.bpp - bit % 8));
                out = pal[idx];
            } else if (spec.bpp == 24) {
                row[x * 3] = B(p);
                row[x * 3 + 1] = G(p);
                row[x * 3 + 2] = R(p);
                // 24-bit rows have no alpha, so the pixel is held as opaque.
                out = p | 0xFF000000u;
            } else {
                std::vector<uint32_t> masks = spec.masks;
                // Without stored masks the layout is fixed: 16 bits are 5-5-5, and 32 bits are
                // written with alpha in the fourth byte.
                if (spec.compression == 0)
                    masks = spec.bpp == 16 ? std::vector<uint32_t>{0x7C00, 0x3E0, 0x1F}
                                           : std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
                // A missing alpha mask becomes 0, which leaves ha at 255.
                masks.resize(4, 0);
                uint8_t hr = 0, hg = 0, hb = 0, ha = 255;
                uint32_t v = field(masks[0], R(p), hr) | field(masks[1], G(p), hg) | field(masks[2], B(p), hb);
                if (masks[3]) v |= field(masks[3], A(p), ha);
                // Lowest byte first, for 2 or 4 bytes per pixel.
                for (unsigned i = 0; i < spec.bpp / 8; ++i) row[x * (spec.bpp / 8) + i] = uint8_t(v >> (8 * i));
                out = argb(ha, hr, hg, hb);
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    writeBytes(path, b);
    if (bytes) *bytes = b;
    return held;
}

// ------------------------------------------------------------------ checks

::testing::AssertionResult samePixels(const zel_lv_img_t& img, const Pic& want, int tolerance = 0) {
    // The size is compared first because the loops below index the decoded pixels with the
    // expected size.
    if (img.w != want.w || img.h != want.h)
        return ::testing::AssertionFailure() << "size " << img.w << "x" << img.h << ", want " << want.w << "x" << want.h;
    for (uint32_t y = 0; y < want.h; ++y)
        for (uint32_t x = 0; x < want.w; ++x) {
            const uint32_t got = img.argb[size_t(y) * want.w + x], exp = want.at(x, y);
            uint8_t (*const ch[4])(uint32_t) = {A, R, G, B};
            // The tolerance applies to each channel on its own, alpha included. The first pixel
            // outside it ends the comparison and is reported with its position.
            for (auto* c : ch)
                if (std::abs(int(c(got)) - int(c(exp))) > tolerance)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << "," << y << ") is " << std::hex << got << ", want " << exp;
        }
    return ::testing::AssertionSuccess();
}

// Decodes from the file and from its bytes in memory; both must agree.
void expectDecodes(const std::string& path, const Pic& want, int tolerance = 0) {
    SCOPED_TRACE(path);
    zel_lv_img_t img{};
    // An ASSERT, since nothing below makes sense without a decoded picture. It ends this helper,
    // not the test that called it.
    ASSERT_EQ(zel_lv_img_decode_file(path.c_str(), kNoLimit, &img), ZEL_LV_IMG_OK);
    EXPECT_TRUE(samePixels(img, want, tolerance));
    const Bytes bytes = readBytes(path);
    zel_lv_img_t mem{};
    // The budget is exactly the number of pixels, which must still be enough. Together with the
    // refusal one pixel lower, this pins down the limit.
    ASSERT_EQ(zel_lv_img_decode_mem(bytes.data(), bytes.size(), want.w * want.h, &mem), ZEL_LV_IMG_OK);
    // Guards the memcmp below, which reads the same number of bytes from both buffers.
    ASSERT_EQ(mem.w * mem.h, img.w * img.h);
    EXPECT_EQ(std::memcmp(mem.argb, img.argb, size_t(img.w) * img.h * 4), 0);
    // Released before mem is passed in again: the refused call below must leave argb null, which
    // would lose this buffer.
    zel_lv_img_free(&mem);
    zel_lv_img_t info{};
    ASSERT_EQ(zel_lv_img_info_file(path.c_str(), kNoLimit, &info), ZEL_LV_IMG_OK);
    EXPECT_EQ(info.w, want.w);
    EXPECT_EQ(info.h, want.h);
    // The info call reports the size only and allocates no pixels.
    EXPECT_EQ(info.argb, nullptr);
    // One pixel short of the picture: refused before the pixels.
    EXPECT_EQ(zel_lv_img_decode_mem(bytes.data(), bytes.size(), uint64_t(want.w) * want.h - 1, &mem),
              ZEL_LV_IMG_ERR_BUDGET);
    EXPECT_EQ(mem.argb, nullptr);
    zel_lv_img_free(&img);
}

TEST(ImgDecode, PngOfEveryKindGivesItsPixels) {
    const Pic pic = colours(13, 9);  // odd sizes: partial bytes and Adam7 passes
    const struct {
        const char* name;
        PngSpec spec;
    } cases[] = {
        {"rgba8", {PNG_COLOR_TYPE_RGBA, 8, false, false}},
        {"rgb8", {PNG_COLOR_TYPE_RGB, 8, false, false}},
        {"rgb8-key", {PNG_COLOR_TYPE_RGB, 8, false, true}},
        {"grey8", {PNG_COLOR_TYPE_GRAY, 8, false, false}},
        {"grey8-key", {PNG_COLOR_TYPE_GRAY, 8, false, true}},
        {"grey-alpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false}},
        {"grey1", {PNG_COLOR_TYPE_GRAY, 1, false, false}},
        {"grey4", {PNG_COLOR_TYPE_GRAY, 4, false, false}},
        {"palette2", {PNG_COLOR_TYPE_PALETTE, 2, false, false}},
        {"palette8-alpha", {PNG_COLOR_TYPE_PALETTE, 8, false, true}},
        {"rgba16", {PNG_COLOR_TYPE_RGBA, 16, false, false}},
        {"grey16", {PNG_COLOR_TYPE_GRAY, 16, false, false}},
        {"rgba8-interlaced", {PNG_COLOR_TYPE_RGBA, 8, true, false}},
        {"palette4-interlaced", {PNG_COLOR_TYPE_PALETTE, 4, true, true}},
    };
    for (const auto& c : cases) {
        const std::string path = outDir() + c.name + ".png";
        // The comparison is with what the file holds, not with the picture drawn: palettes and low
        // depths lose detail in writing.
        const Pic held = writePng(path, pic, c.spec);
        expectDecodes(path, held);
    }
}

TEST(ImgDecode, BmpOfEveryKindGivesItsPixels) {
    // 13 pixels need row padding at every depth used here except 32 bits, for example 39 bytes
    // padded to 40 at 24 bits.
    const Pic pic = colours(13, 7);
    const std::vector<uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
    // The order is red, green, blue, alpha, as in BmpSpec; the position of the bits is free.
    const std::vector<uint32_t> argb4444 = {0x0F00, 0x00F0, 0x000F, 0xF000};
    // Alpha in the lowest byte and blue in the highest is not the plain layout, so a decoder that
    // ignored the masks would mix up the channels.
    const std::vector<uint32_t> bgra = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
    const struct {
        const char* name;
        BmpSpec spec;
    } cases[] = {
        {"os2-24", {12, 24, 0, false, {}}},
        {"os2-8", {12, 8, 0, false, {}}},
        {"pal1", {40, 1, 0, false, {}}},
        {"pal4", {40, 4, 0, false, {}}},
        {"pal8-topdown", {40, 8, 0, true, {}}},
        {"rgb555", {40, 16, 0, false, {}}},
        {"rgb565", {40, 16, 3, false, rgb565}},
        {"rgb24", {40, 24, 0, false, {}}},
        {"rgb24-topdown", {40, 24, 0, true, {}}},
        {"xrgb32", {40, 32, 0, false, {}}},
        {"argb4444-v5", {124, 16, 3, false, argb4444}},
        {"bgra32-v4", {108, 32, 3, true, bgra}},
        {"argb32-v3", {56, 32, 3, false, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}}},
    };
    for (const auto& c : cases) {
        const std::string path = outDir() + c.name + ".bmp";
        const Pic held = writeBmp(path, pic, c.spec);
        expectDecodes(path, held);
    }
    // Plain 32-bit rows whose fourth byte is 0 throughout are opaque; one
    // pixel with a fourth byte makes it alpha.
    const Pic clear(4, 2, [](uint32_t x, uint32_t) { return argb(0, 10 * x, 20, 30); });
    const std::string path = outDir() + "xrgb32-zero.bmp";
    writeBmp(path, clear, {40, 32, 0, false, {}});
    // The expected picture has the same colours with alpha forced to 255.
    expectDecodes(path, Pic(4, 2, [&](uint32_t x, uint32_t y) { return clear.at(x, y) | 0xFF000000u; }));
    Pic one = clear;
    // Index 5 is pixel (1, 1) of the 4 wide picture. Its alpha of 7 makes the fourth byte count
    // everywhere, so the other pixels are now expected to be fully transparent.
    one.px[5] = argb(7, 1, 2, 3);
    writeBmp(path, one, {40, 32, 0, false, {}});
    expectDecodes(path, one);
}

TEST(ImgDecode, JpegOfEveryKindGivesItsPixels) {
    // Smooth content: at quality 100 the decoded pixels stay close.
    const Pic smooth(24, 17, [](uint32_t x, uint32_t y) { return argb(255, x * 10, y * 14, 128); });
    // All three colours are equal because the grey writer stores red alone.
    const Pic grey(24, 17, [](uint32_t x, uint32_t y) {
        const unsigned v = (x * 10 + y * 3) & 0xFF;
        return argb(255, v, v, v);
    });
    const struct {
        const char* name;
        const Pic& pic;
        JpegSpec spec;
    } cases[] = {
        {"baseline", smooth, {false, false}},
        {"progressive", smooth, {false, true}},
        {"grey", grey, {true, false}},
        {"grey-progressive", grey, {true, true}},
    };
    for (const auto& c : cases) {
        const std::string path = outDir() + c.name + ".jpg";
        writeJpeg(path, c.pic, c.spec);
        // Colour conversion and the transform both round, so each channel may be off by up to 6
        // even at the highest quality.
        expectDecodes(path, c.pic, 6);
    }
    // The stored all-black picture the printer tests use.
    const std::string black = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/misc/fixtures/black8.jpg";
    expectDecodes(black, Pic(8, 8, [](uint32_t, uint32_t) { return 0xFF000000u; }), 1);
}

// ------------------------------------------------------------ hostile files

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The checksum PNG chunks carry, worked out bit by bit. The hand-made headers need a correct one,
// or they could be refused for a bad checksum and not for the size under test.
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

Bytes pngChunk(const char* type, const Bytes& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    Bytes b = be32(uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    b.insert(b.end(), body.begin(), body.end());
    const Bytes crc = be32(crc32(body.data(), body.size()));
    b.insert(b.end(), crc.begin(), crc.end());
    return b;
}

// A PNG signature and IHDR declaring w x h RGBA, and nothing else.
Bytes pngHeaderOnly(uint32_t w, uint32_t h) {
    Bytes b{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = be32(w);
    const Bytes hb = be32(h);
    ihdr.insert(ihdr.end(), hb.begin(), hb.end());
    // Depth 8, colour type 6 (RGBA), then the standard compression and filter and no interlacing.
    // With the two sizes this makes the 13 bytes a header chunk must have.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    const Bytes c = pngChunk("IHDR", ihdr);
    b.insert(b.end(), c.begin(), c.end());
    return b;
}

// A 24-bit BMP header (40-byte info header) declaring w x h, without rows.
Bytes bmpHeader(int32_t w, int32_t h, unsigned bpp = 24, uint32_t compression = 0, unsigned paletteEntries = 0) {
    Bytes b{'B', 'M'};
    // File header, info header and 4 bytes per palette entry. The pixels would start here, but
    // none are written.
    const uint32_t dataAt = 14 + 40 + 4 * paletteEntries;
    put32(b, dataAt);
    put32(b, 0);
    put32(b, dataAt);
    put32(b, 40);
    // The cast keeps the bits of a negative number, so the decoder reads the sign back.
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, bpp);
    put32(b, compression);
    // Image size, the two resolutions and the two colour counts, all left at 0.
    for (int i = 0; i < 5; ++i) put32(b, 0);
    for (unsigned i = 0; i < paletteEntries; ++i) put32(b, i ? 0xFFFFFF : 0);
    return b;
}

TEST(ImgDecode, HostileFilesAreRefusedWithTheirReason) {
    // The picture of a valid small PNG and JPEG, cut short.
    const std::string pngPath = outDir() + "whole.png", jpgPath = outDir() + "whole.jpg";
    writePng(pngPath, colours(40, 30), {PNG_COLOR_TYPE_RGBA, 8, false, false});
    writeJpeg(jpgPath, colours(40, 30), {false, false});
    const Bytes png = readBytes(pngPath), jpg = readBytes(jpgPath);
    // The scan cut in half, the end marker kept: the data runs out early.
    Bytes scanEndsEarly(jpg.begin(), jpg.begin() + jpg.size() / 2);
    scanEndsEarly.insert(scanEndsEarly.end(), {0xFF, 0xD9});
    // A small progressive file declaring 2048 x 2048: its whole-image
    // coefficients (24 MB at full colour resolution) pass what a budget of
    // 2048 x 2048 pixels leaves beside them.
    const std::string progPath = outDir() + "progressive.jpg";
    writeJpeg(progPath, colours(64, 64), {false, true});
    Bytes progressiveBig = readBytes(progPath);
    // Looks for the marker that starts a progressive frame. After its two bytes come the length
    // (2), the precision (1), the height (2) and the width (2), which puts the sizes at offsets 5
    // to 8. The loop bound keeps those offsets inside the data.
    for (size_t i = 0; i + 9 < progressiveBig.size(); ++i) {
        if (progressiveBig[i] != 0xFF || progressiveBig[i + 1] != 0xC2) continue;
        progressiveBig[i + 5] = progressiveBig[i + 7] = 0x08;  // height and width 0x0800
        progressiveBig[i + 6] = progressiveBig[i + 8] = 0x00;
        break;
    }
    // 14 + 40 + 2 * 4 = 62 bytes, header and palette only, for 16777216 * 31 = 520093696 pixels.
    Bytes giantBmp = bmpHeader(16777216, 31, 1, 0, 2);  // 62 bytes claiming 520 Mpx
    ASSERT_EQ(giantBmp.size(), 62u);
    Bytes oneRowShort = bmpHeader(4, 4);
    // A row of 4 pixels is 12 bytes, so 36 of the 48 bytes needed are there.
    oneRowShort.resize(oneRowShort.size() + 12 * 3, 0x80);
    // Huffman counts adding up to 272 codes (at most 256 exist).
    Bytes badHuffman{0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x23, 0x00};
    // 16 code lengths with 17 codes each make 272. The segment length 0x0123 = 291 covers all of
    // it (2 + 1 + 16 + 272), so the count of codes is what is wrong, not the length.
    for (int i = 0; i < 16; ++i) badHuffman.push_back(17);
    badHuffman.resize(badHuffman.size() + 272, 0x01);
    badHuffman.insert(badHuffman.end(), {0xFF, 0xD9});

    // Each case pairs the bytes and a budget with the reason expected. The giant bitmap and the
    // big progressive file appear twice: with a budget they are refused for it, and without one
    // for the data they lack.
    const struct {
        const char* name;
        Bytes bytes;
        uint64_t budget;
        zel_lv_img_res_t want;
    } cases[] = {
        {"BMP of width 0", bmpHeader(0, 4), kNoLimit, ZEL_LV_IMG_ERR_SIZE},
        {"BMP of height 0", bmpHeader(4, 0), kNoLimit, ZEL_LV_IMG_ERR_SIZE},
        {"BMP of negative width", bmpHeader(-4, 4), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        // 2^33 pixels: more than a 32-bit machine can hold, refused as such there.
        {"BMP of height -2^31", bmpHeader(4, INT32_MIN), kNoLimit,
         sizeof(size_t) < 8 ? ZEL_LV_IMG_ERR_BUDGET : ZEL_LV_IMG_ERR_CORRUPT},
        {"62-byte BMP of 16777216 x 31", giantBmp, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"62-byte BMP of 16777216 x 31, budgeted", giantBmp, 1u << 26, ZEL_LV_IMG_ERR_BUDGET},
        {"BMP one row short", oneRowShort, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"BMP of 7 bits", bmpHeader(4, 4, 7), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"run-length BMP", bmpHeader(4, 4, 8, 1, 2), kNoLimit, ZEL_LV_IMG_ERR_UNSUPPORTED},
        {"BMP header cut", Bytes{'B', 'M', 0, 0}, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"PNG header of 0 x 5", pngHeaderOnly(0, 5), kNoLimit, ZEL_LV_IMG_ERR_SIZE},
        {"PNG header of 100000 x 100000", pngHeaderOnly(100000, 100000), 1u << 26, ZEL_LV_IMG_ERR_BUDGET},
        {"PNG header without data", pngHeaderOnly(64, 64), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"PNG cut in its data", Bytes(png.begin(), png.begin() + png.size() / 2), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"JPEG with 272 Huffman codes", badHuffman, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"JPEG cut in its data", Bytes(jpg.begin(), jpg.begin() + jpg.size() / 2), kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"JPEG start only", Bytes{0xFF, 0xD8, 0xFF}, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"JPEG whose scan data ends before its end marker", scanEndsEarly, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"progressive JPEG whose coefficients pass the budget", progressiveBig, 2048u * 2048u,
         ZEL_LV_IMG_ERR_BUDGET},
        {"the same with budget to spare: its data runs out", progressiveBig, kNoLimit, ZEL_LV_IMG_ERR_CORRUPT},
        {"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, kNoLimit, ZEL_LV_IMG_ERR_FORMAT},
        {"empty", Bytes{}, kNoLimit, ZEL_LV_IMG_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a size of 1 x 1 so that the checks below prove a refused decode clears the
        // result.
        zel_lv_img_t img{1, 1, nullptr};
        // The message decodes a second time to get the reason as text; it is evaluated only when
        // the comparison fails.
        EXPECT_EQ(zel_lv_img_decode_mem(c.bytes.data(), c.bytes.size(), c.budget, &img), c.want)
            << zel_lv_img_strerror(zel_lv_img_decode_mem(c.bytes.data(), c.bytes.size(), c.budget, &img));
        EXPECT_EQ(img.argb, nullptr);
        EXPECT_EQ(img.w, 0u);
        // The same from a file.
        const std::string path = outDir() + "hostile.bin";
        // The same file is rewritten for every case, so the file and memory entry points see
        // identical bytes.
        writeBytes(path, c.bytes);
        EXPECT_EQ(zel_lv_img_decode_file(path.c_str(), c.budget, &img), c.want);
        EXPECT_EQ(img.argb, nullptr);
    }

    zel_lv_img_t img{};
    EXPECT_EQ(zel_lv_img_decode_file((outDir() + "missing.png").c_str(), kNoLimit, &img), ZEL_LV_IMG_ERR_IO);
    // The path is a directory, which counts as a read error just like a missing file.
    EXPECT_EQ(zel_lv_img_decode_file(outDir().c_str(), kNoLimit, &img), ZEL_LV_IMG_ERR_IO);
    EXPECT_EQ(zel_lv_img_decode_file(nullptr, kNoLimit, &img), ZEL_LV_IMG_ERR_ARG);
    EXPECT_EQ(zel_lv_img_decode_mem(nullptr, 5, kNoLimit, &img), ZEL_LV_IMG_ERR_ARG);
    // A null pointer with size 0 is an empty input and fails as an unknown format; with a size
    // above 0 it is a wrong argument.
    EXPECT_EQ(zel_lv_img_decode_mem(nullptr, 0, kNoLimit, &img), ZEL_LV_IMG_ERR_FORMAT);
    EXPECT_EQ(zel_lv_img_decode_mem(png.data(), png.size(), kNoLimit, nullptr), ZEL_LV_IMG_ERR_ARG);
    // Releasing null or a picture without pixels has to do nothing.
    zel_lv_img_free(nullptr);
    zel_lv_img_free(&img);
    EXPECT_STREQ(zel_lv_img_strerror(ZEL_LV_IMG_ERR_BUDGET), "more pixels than allowed");
}

}  // namespace
