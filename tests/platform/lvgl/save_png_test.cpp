// test-labels: threads
// Writing snapshots: PNG with alpha, JPEG, files that appear complete or
// not at all.
#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "lvgl.h"
#include "support/TestSupport.h"
#include "zel_lvgl_ext.h"

namespace {

// Checks save_png from the outside, by decoding what it wrote with libpng and libjpeg and by
// counting what is left in the folder. Each test works in its own temporary folder and feeds
// save_png a computed pixel pattern whose values can be checked exactly. One test compares
// contents, one goes through refused arguments and failing targets, and the last reads the file
// from a second thread while it is being written. A failed or finished save must leave no
// additional file behind, which is why the folder's entries are counted.
struct TempDir {
    zel_test::TempDir made;
    // Members are initialised in the order they are declared, so made has to stand before this
    // reference to its path.
    const std::string& path = made.path();
    // This body runs before made is destroyed, so the folder is writable again by then even if a
    // test stopped while it was read-only.
    ~TempDir() { ::chmod(path.c_str(), 0700); }
};

// How many entries a folder holds.
int entriesIn(const std::string& dir) {
    // A folder that cannot be opened counts as 0, the same as an empty one.
    int n = 0;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
        ::closedir(d);
    }
    return n;
}

// Alpha rises from 0 in the first column to 255 in the last, and red and green vary with x and y,
// so swapped channels or rows would show. At (63, 31) of a 64 x 32 pattern the pixel is
// 0xFFB99B40. The divisor is at least 1, which keeps a width of 1 from dividing by zero.
std::vector<uint32_t> pattern(uint32_t w, uint32_t h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            px[y * w + x] = (static_cast<uint32_t>((x * 255) / std::max(1u, w - 1)) << 24) | ((x * 7) & 0xFF) << 16 |
                            ((y * 5) & 0xFF) << 8 | 0x40;
    return px;
}

// Decodes a whole PNG as RGBA; false unless it is complete and valid.
bool readPng(const std::string& path, png_image* img, std::vector<uint8_t>* rgba) {
    *img = png_image{};
    // libpng's simplified reader expects a zeroed structure with the version set before the first
    // call.
    img->version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(img, path.c_str())) return false;
    // The format has to be chosen before the size is computed, since PNG_IMAGE_SIZE depends on it.
    img->format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(*img));
    bool ok = png_image_finish_read(img, nullptr, rgba->data(), 0, nullptr) != 0;
    png_image_free(img);
    // Even a warning makes the file count as bad, which is stricter than the return value of the
    // read.
    return ok && img->warning_or_error == 0;
}

struct JpegErr {
    jpeg_error_mgr mgr;
};
// libjpeg's own error_exit ends the process, and a replacement must not return to the library.
// Throwing turns a decoding error into a false result in readJpegSize.
[[noreturn]] void jpegThrow(j_common_ptr) { throw std::runtime_error("jpeg"); }

bool readJpegSize(const std::string& path, unsigned* w, unsigned* h, unsigned* comps) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (fp == nullptr) return false;
    jpeg_decompress_struct cinfo;
    JpegErr err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegThrow;
    bool ok = false;
    try {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, fp);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        std::vector<uint8_t> row(cinfo.output_width * cinfo.output_components);
        // Reads every row, not just the header; jpeg_finish_decompress would report an error if
        // rows were left unread.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW r[1] = {row.data()};
            jpeg_read_scanlines(&cinfo, r, 1);
        }
        *w = cinfo.output_width;
        *h = cinfo.output_height;
        *comps = static_cast<unsigned>(cinfo.output_components);
        jpeg_finish_decompress(&cinfo);
        ok = true;
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached after success and after an exception alike, so the decoder and the file are released
    // on both paths.
    jpeg_destroy_decompress(&cinfo);
    std::fclose(fp);
    return ok;
}

TEST(SavePng, PngKeepsAlphaJpegDropsIt) {
    TempDir dir;
    const auto px = pattern(64, 32);
    const std::string png = dir.path + "/snap.png";
    ASSERT_TRUE(save_png(png.c_str(), px.data(), 64, 32, false));
    png_image img;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(readPng(png, &img, &rgba));
    EXPECT_EQ(img.width, 64u);
    EXPECT_EQ(img.height, 32u);
    // Alpha is stored as it is, not multiplied into the colours: the first column has alpha 0, yet
    // its blue of 0x40 must come back.
    for (size_t k = 0; k < px.size(); ++k) {
        const uint32_t p = px[k];
        ASSERT_EQ(rgba[k * 4 + 0], (p >> 16) & 0xFF) << k;
        ASSERT_EQ(rgba[k * 4 + 1], (p >> 8) & 0xFF) << k;
        ASSERT_EQ(rgba[k * 4 + 2], p & 0xFF) << k;
        ASSERT_EQ(rgba[k * 4 + 3], p >> 24) << k;
    }

    const std::string jpg = dir.path + "/snap.jpg";
    ASSERT_TRUE(save_png(jpg.c_str(), px.data(), 64, 32, true));
    unsigned w = 0, h = 0, comps = 0;
    ASSERT_TRUE(readJpegSize(jpg, &w, &h, &comps));
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 32u);
    EXPECT_EQ(comps, 3u);
    // Only the two files: no temporary left behind.
    EXPECT_EQ(entriesIn(dir.path), 2);
    // Replacing an existing file works the same way.
    ASSERT_TRUE(save_png(png.c_str(), px.data(), 16, 2, false));
    // The smaller picture took the place of the old one; a width of 64 here would mean the first
    // file was still there.
    ASSERT_TRUE(readPng(png, &img, &rgba));
    EXPECT_EQ(img.width, 16u);
}

TEST(SavePng, BadArgumentsAndUnwritableFolders) {
    TempDir dir;
    const auto px = pattern(4, 4);
    const std::string ok = dir.path + "/x.png";
    EXPECT_FALSE(save_png(nullptr, px.data(), 4, 4, false));
    EXPECT_FALSE(save_png("", px.data(), 4, 4, false));
    EXPECT_FALSE(save_png(ok.c_str(), nullptr, 4, 4, false));
    EXPECT_FALSE(save_png(ok.c_str(), px.data(), 0, 4, false));
    EXPECT_FALSE(save_png(ok.c_str(), px.data(), 4, 0, true));
    // None of the refused calls above may have created the file.
    EXPECT_FALSE(zel_test::pathExists(ok));
    EXPECT_FALSE(save_png((dir.path + "/missing/x.png").c_str(), px.data(), 4, 4, false));
    if (geteuid() != 0) {  // root writes anywhere
        ::chmod(dir.path.c_str(), 0500);
        EXPECT_FALSE(save_png(ok.c_str(), px.data(), 4, 4, false));
        ::chmod(dir.path.c_str(), 0700);
    }
    // A target that is a folder: the rename fails and the temporary goes.
    ::mkdir((dir.path + "/folder.png").c_str(), 0755);
    EXPECT_FALSE(save_png((dir.path + "/folder.png").c_str(), px.data(), 4, 4, false));
    // The one entry is the folder made as the target.
    EXPECT_EQ(entriesIn(dir.path), 1);
}

TEST(SavePng, APollingReaderNeverSeesAPartialFile) {
    TempDir dir;
    // Large enough for writing to take a while, which gives the reader a chance to look in the
    // middle of it.
    const uint32_t side = 2047;
    const auto px = pattern(side, side);
    const std::string path = dir.path + "/big.png";
    std::atomic<bool> done{false};
    std::atomic<int> seen{0}, broken{0};
    std::thread reader([&] {
        // Bounded: the writer finishes long before this many polls.
        for (int i = 0; i < 2000000 && !(done && seen > 0); ++i) {
            // Read before the look: once the writer is done the file is there.
            const bool wasDone = done;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) {
                if (wasDone) break;
                std::this_thread::yield();
                continue;
            }
            png_image img;
            std::vector<uint8_t> rgba;
            // The file may be missing, but once it can be found it must decode completely and have
            // the full width; anything else counts as broken.
            if (readPng(path, &img, &rgba) && img.width == side)
                ++seen;
            else
                ++broken;
        }
    });
    // The result is only kept here and checked after the join. done is set even if the save
    // failed, so the reader stops in that case too.
    const bool written = save_png(path.c_str(), px.data(), side, side, false);
    done = true;
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_GE(seen.load(), 1);
    EXPECT_EQ(broken.load(), 0);
}

}  // namespace
