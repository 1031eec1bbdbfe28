/*
 * Checks how the printer class turns picture files into raster commands. Small pictures are drawn
 * in memory, written as PNG or BMP, printed through printImage and taken back from the printer's
 * queue as bytes. Those bytes are compared either with hex written out by hand or, once decoded
 * into rows of dots, with a separate double-precision model of the scaling. The last test covers
 * files and sizes that must queue nothing and give one exact message on standard error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "misc/PrinterTestSupport.h"
#include "misc/internal/EscPrinter.h"
#include "misc/internal/PrinterState.h"
#include "util/Debug.h"

using namespace zel;
using zel::misc::EscPrinter;
using zel_test::hexBytes;

namespace {

using Bytes = std::vector<uint8_t>;

// An RGBA picture the test draws and writes as a file.
struct Picture {
    // Starts out white and opaque, since every byte of rgba is 255, so a test draws only the dark
    // pixels. Pixels lie row by row from the top, four bytes each; x and y are not checked, so
    // callers must stay inside w and h.
    int w, h;
    std::vector<uint8_t> rgba;
    Picture(int width, int height) : w(width), h(height), rgba(std::size_t(width) * height * 4, 255) {}
    void set(int x, int y, uint8_t grey, uint8_t alpha = 255) {
        uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        p[0] = p[1] = p[2] = grey;
        p[3] = alpha;
    }
    // Reads the red byte alone, which is enough because set() gives all three colours the same
    // value.
    uint8_t grey(int x, int y) const { return rgba[(std::size_t(y) * w + x) * 4]; }
};

// Asks `black` about block coordinates, not pixels: with w = 16 and block = 8, pixels 0 to 7 are
// bx 0 and pixels 8 to 15 are bx 1.
Picture blocks(int w, int h, int block, const std::function<bool(int bx, int by)>& black) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.set(x, y, black(x / block, y / block) ? 0 : 255);
    return p;
}

// The bitmap a raster command carries, rows top first, true for black.
struct Dots {
    // Both sides of a comparison use this form, so row order and fill bits are settled in
    // decodeRaster and the rows compare directly.
    unsigned width = 0, height = 0;
    std::vector<std::vector<bool>> rows;
};

// Reads a GS v 0 command back; fails the test when its frame is wrong.
Dots decodeRaster(const Bytes& cmd, unsigned width) {
    // The command states its width only in whole bytes, so the caller passes the width in dots. A
    // width of 36 gives 5 row bytes, hence 40 bits, of which the last 4 are fill.
    Dots d;
    EXPECT_GE(cmd.size(), 9u);
    // EXPECT does not stop a function, and ASSERT cannot be used in one that returns a value, so a
    // plain return guards the reads below. The result then has no rows, which the caller's row
    // count check reports.
    if (cmd.size() < 9) return d;
    EXPECT_EQ(Bytes(cmd.begin(), cmd.begin() + 4), hexBytes("1D 76 30 00"));
    // Both counts are sent low byte first: 02 00 is 2 row bytes.
    const unsigned rowBytes = cmd[4] | cmd[5] << 8;
    d.height = cmd[6] | cmd[7] << 8;
    d.width = width;
    EXPECT_EQ(rowBytes, (width + 7) / 8);
    EXPECT_EQ(cmd.size(), 8 + std::size_t(rowBytes) * d.height + 1);
    EXPECT_EQ(cmd.back(), 0x0D);
    // The row loop trusts rowBytes and height from the command, so a length that disagrees with
    // them must end here or the loop could read past the buffer.
    if (cmd.size() != 8 + std::size_t(rowBytes) * d.height + 1) return d;
    for (unsigned r = 0; r < d.height; ++r) {
        std::vector<bool> row(width);
        const uint8_t* bits = &cmd[8 + std::size_t(r) * rowBytes];
        for (unsigned x = 0; x < rowBytes * 8; ++x) {
            // The highest bit of a byte is its leftmost dot, and a set bit is black.
            const bool on = bits[x / 8] & (0x80 >> (x % 8));
            if (x < width) row[x] = on;
            else EXPECT_FALSE(on) << "fill bit " << x << " of row " << r;
        }
        d.rows.push_back(row);
    }
    // Turns the rows back to top first when the printer class sends the bottom row first, so
    // callers need not know the order.
    if (misc::internal::kRasterBottomRowFirst) std::reverse(d.rows.begin(), d.rows.end());
    return d;
}

// The expectation, worked out in double precision: each target dot samples
// the source at (j * W / width, i * H / height) between its four neighbours.
Dots expected(const Picture& p, unsigned width, unsigned height) {
    Dots d;
    d.width = width;
    d.height = height;
    for (unsigned i = 0; i < height; ++i) {
        std::vector<bool> row(width);
        const double fy = double(i) * p.h / height;
        // The neighbour below is clamped to the last row, as the one to the right is to the last
        // column. Scaling 32 columns to 36, dot 35 samples at 31.11, where x1 would be 32 and is
        // held at 31.
        const int y0 = int(fy), y1 = std::min(y0 + 1, p.h - 1);
        const double dy = fy - y0;
        for (unsigned j = 0; j < width; ++j) {
            const double fx = double(j) * p.w / width;
            const int x0 = int(fx), x1 = std::min(x0 + 1, p.w - 1);
            const double dx = fx - x0;
            // Each step drops its fraction, first across and then down. This decides dots near the
            // limit: halfway between black and white is 127.5, cut to 127, which is below 128 and
            // so black.
            const int top = int(p.grey(x0, y0) * (1 - dx) + p.grey(x1, y0) * dx);
            const int bottom = int(p.grey(x0, y1) * (1 - dx) + p.grey(x1, y1) * dx);
            row[j] = int(top * (1 - dy) + bottom * dy) < 128;
        }
        d.rows.push_back(row);
    }
    return d;
}

std::string outputDir() {
    const std::string dir = std::string(ZEL_TEST_BIN_DIR) + "/test-output";
    // mkdir makes one level at a time, so the parent comes first. The results are ignored because
    // the folders usually exist from an earlier run; writePbm then simply overwrites.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/printer").c_str(), 0755);
    return dir + "/printer";
}

// Leaves the raster as a PBM picture for a person to look at.
void writePbm(const std::string& name, const Dots& d) {
    std::ofstream f(outputDir() + "/" + name + ".pbm", std::ios::binary);
    f << "P4\n" << d.width << " " << d.height << "\n";
    for (const auto& row : d.rows) {
        // PBM's binary form packs dots like the raster command, highest bit first, 1 for black,
        // each row filled up to a whole byte.
        std::vector<char> bytes((d.width + 7) / 8, 0);
        for (unsigned x = 0; x < d.width; ++x)
            if (row[x]) bytes[x / 8] = static_cast<char>(bytes[x / 8] | (0x80 >> (x % 8)));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
}

class EscImageTest : public ::testing::Test {
protected:
    void SetUp() override { util::DEBUG::set(0, false); }
    std::string png(const std::string& name, const Picture& p) {
        const std::string path = dir_.file(name + ".png");
        // The last argument is the row stride in bytes, four per pixel with no padding.
        EXPECT_NE(stbi_write_png(path.c_str(), p.w, p.h, 4, p.rgba.data(), p.w * 4), 0);
        return path;
    }
    // The one command printImage queued, or nothing.
    std::vector<Bytes> print(const std::string& path, unsigned width, unsigned height) {
        printer_.printImage(path.c_str(), width, height);
        bool truncated = false;
        // Taking the queue must also empty it: the tests print several cases on one printer and
        // expect exactly one command each time.
        return printer_.state().takeQueue(truncated);
    }
    zel_test::TempDir dir_;
    EscPrinter printer_;
};

TEST_F(EscImageTest, SmallImagesByteForByte) {
    Picture black(1, 1), clear(1, 1), dark(1, 1), light(1, 1);
    black.set(0, 0, 0);
    clear.set(0, 0, 0, 0);  // transparent, judged by its colour
    dark.set(0, 0, 127);
    light.set(0, 0, 128);
    // Each command is a fixed start, row bytes, height, the bitmap and a closing 0D. For "black
    // 10x1", (10 + 7) / 8 = 2 row bytes, and ten black dots make FF C0 with six clear fill bits. A
    // zero width or height still queues the frame, just without bitmap bytes. Greys 127 and 128
    // sit on either side of the black limit.
    const struct {
        const char* name;
        const Picture& pic;
        unsigned width, height;
        const char* bytes;
    } cases[] = {
        {"black 8x2", black, 8, 2, "1D 76 30 00 01 00 02 00 FF FF 0D"},
        {"black 10x1", black, 10, 1, "1D 76 30 00 02 00 01 00 FF C0 0D"},
        {"height 0", black, 8, 0, "1D 76 30 00 01 00 00 00 0D"},
        {"width 0", black, 0, 2, "1D 76 30 00 00 00 02 00 0D"},
        {"transparent", clear, 8, 1, "1D 76 30 00 01 00 01 00 FF 0D"},
        {"grey 127", dark, 8, 1, "1D 76 30 00 01 00 01 00 FF 0D"},
        {"grey 128", light, 8, 1, "1D 76 30 00 01 00 01 00 00 0D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto q = print(png(c.name, c.pic), c.width, c.height);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], hexBytes(c.bytes));
    }
}

// Pins the row order. Should a printer show images upside down, the order
// changes in one place (kRasterBottomRowFirst) and here.
TEST_F(EscImageTest, TheBottomRowGoesFirst) {
    // Top left quadrant black: the top row starts with 5 black dots (the
    // fifth samples half black, half white), the bottom row is white.
    Picture p = blocks(2, 2, 1, [](int x, int y) { return x == 0 && y == 0; });
    // Across the top row dot j samples at j / 8: dot 4 gives 127 (black), dot 5 gives 159 (white),
    // so the row is F8 00. The bottom row samples at 15 / 8 = 1.875, inside the white lower half.
    const auto q = print(png("quadrant", p), 16, 16);
    ASSERT_EQ(q.size(), 1u);
    const Bytes& c = q[0];
    ASSERT_EQ(c.size(), 8u + 32u + 1u);
    EXPECT_EQ(Bytes(c.begin() + 8, c.begin() + 10), hexBytes("00 00"));   // first: bottom row
    EXPECT_EQ(Bytes(c.end() - 3, c.end() - 1), hexBytes("F8 00"));      // last: top row
}

TEST_F(EscImageTest, UniformBlocksSurviveScaling) {
    const struct {
        const char* name;
        Picture pic;
        unsigned width, height;
    } cases[] = {
        {"quadrants-up", blocks(2, 2, 1, [](int x, int y) { return x == y; }), 16, 16},
        {"quadrants-1to1", blocks(16, 16, 8, [](int x, int y) { return x != y; }), 16, 16},
        {"checker-1to1", blocks(32, 32, 8, [](int x, int y) { return (x + y) % 2; }), 32, 32},
        {"checker-down", blocks(32, 32, 8, [](int x, int y) { return (x + y) % 2; }), 16, 16},
        {"checker-up", blocks(32, 32, 8, [](int x, int y) { return (x + y) % 2; }), 64, 64},
        {"checker-stretch", blocks(32, 32, 4, [](int x, int y) { return (x + y) % 2 == 0; }), 64, 16},
        {"checker-odd-width", blocks(32, 32, 8, [](int x, int y) { return (x + y) % 2; }), 36, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto q = print(png(c.name, c.pic), c.width, c.height);
        ASSERT_EQ(q.size(), 1u);
        const Dots got = decodeRaster(q[0], c.width);
        writePbm(c.name, got);
        const Dots want = expected(c.pic, c.width, c.height);
        ASSERT_EQ(got.rows.size(), want.rows.size());
        for (unsigned r = 0; r < want.rows.size(); ++r) EXPECT_EQ(got.rows[r], want.rows[r]) << "row " << r;
    }
    // At 1:1 the blocks are copied dot for dot.
    const Picture checker = blocks(32, 32, 8, [](int x, int y) { return (x + y) % 2; });
    // Checks the model rather than the printer: a mistake in expected() would otherwise go
    // unnoticed if the printer shared it.
    const Dots same = expected(checker, 32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(same.rows[y][x], ((x / 8 + y / 8) % 2) == 1);
}

TEST_F(EscImageTest, JpegAndBmpDecodeToo) {
    Picture black(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) black.set(x, y, 0);
    const std::string bmp = dir_.file("black.bmp");
    ASSERT_NE(stbi_write_bmp(bmp.c_str(), 8, 8, 4, black.rgba.data()), 0);
    // A stored file: the JPEG writer shifts negative values, which the
    // undefined-behaviour checks of the sanitizer build stop at.
    const std::string jpg = std::string(ZEL_TEST_SOURCE_DIR) + "/tests/misc/fixtures/black8.jpg";
    for (const auto& path : {jpg, bmp}) {
        SCOPED_TRACE(path);
        // A height of 1 samples only the top row of the 8x8 picture, so one FF byte is the whole
        // bitmap.
        const auto q = print(path, 8, 1);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], hexBytes("1D 76 30 00 01 00 01 00 FF 0D"));
    }
}

TEST_F(EscImageTest, RefusedImagesQueueNothingAndSaySo) {
    Picture black(1, 1);
    black.set(0, 0, 0);
    const std::string good = png("good", black);
    const std::string text = dir_.file("notes.png");
    zel_test::writeFile(text, "not an image");
    // A BMP of width 0: the scaling once read before the decoded pixels.
    const std::string noWidth = dir_.file("width0.bmp");
    // The explicit length 30 keeps the zero bytes, which would otherwise end the text at the first
    // one. In all 30 + 24 + 4 = 58 bytes, the 3A given as the file size.
    zel_test::writeFile(noWidth, std::string("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"
                                             "\0\0\0\0\x01\0\0\0\x01\0\x18\0",
                                             30) +
                                     std::string(24, '\0') + std::string(4, '\0'));
    // 62 bytes that claim 16,777,216 x 31 pixels: refused before decoding.
    const std::string giant = dir_.file("giant.bmp");
    // The width bytes 00 00 00 01 are low byte first, so 0x01000000 = 16,777,216; 1F is the
    // height, 31.
    zel_test::writeFile(giant, std::string("BM\x3E\0\0\0\0\0\0\0\x3E\0\0\0\x28\0\0\0"
                                           "\0\0\0\x01\x1F\0\0\0\x01\0\x01\0",
                                           30) +
                                   std::string(24, '\0') + std::string("\0\0\0\0\xFF\xFF\xFF\0", 8));
    // 600000 dots need 75,000 row bytes, above the 65,535 that two bytes hold. With 524280 x 1100
    // both counts fit (exactly 65,535 row bytes), so that case reaches the limit on total size:
    // 576,708,000 dots at four bytes each pass 2 GiB.
    const struct {
        const char* name;
        std::string path;
        unsigned width, height;
    } cases[] = {
        {"missing", dir_.file("missing.png"), 8, 8},
        {"not an image", text, 8, 8},
        {"row bytes beyond 16 bits", good, 600000, 1},
        {"height beyond 16 bits", good, 8, 70000},
        {"2 GiB of pixels", good, 524280, 1100},
        {"BMP of width 0", noWidth, 8, 8},
        {"62-byte BMP of 520 million pixels", giant, 8, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before print() runs. take() puts standard error back before the comparison,
        // and the exact match means nothing else may be written there meanwhile.
        zel_test::StderrCapture err;
        EXPECT_TRUE(print(c.path, c.width, c.height).empty());
        EXPECT_EQ(err.take(), "图片加载失败: " + c.path + "\n");
    }
}

}  // namespace
