// The picture decoder's parts: one byte source over a file or a memory block,
// the size rules every format applies before it allocates, and one entry per
// format. Not part of the public C API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zel_lvgl_ext.h"

namespace zel {
namespace lv {
namespace img {

// The bytes of one picture: a memory block, or a regular file whose size is
// known before reading starts (so a declared size can be checked against it).
class Source {
public:
    Source(const uint8_t* data, size_t size) : mem_(data), size_(size) {}
    Source(FILE* file, uint64_t size) : file_(file), size_(size) {}

    // Up to n bytes into dst; fewer at the end of the data.
    size_t read(void* dst, size_t n);
    // Moves to an absolute position; false beyond the end.
    bool seek(uint64_t pos);
    uint64_t size() const { return size_; }
    uint64_t pos() const { return pos_; }
    FILE* file() const { return file_; }
    const uint8_t* memory() const { return mem_; }

private:
    const uint8_t* mem_ = nullptr;
    FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
};

struct Request {
    uint64_t maxPixels = 0;
    bool infoOnly = false;
};

// ZEL_LV_IMG_OK when a w x h picture may be allocated under the budget.
zel_lv_img_res_t checkSize(uint64_t w, uint64_t h, uint64_t maxPixels);
// w x h pixels from malloc (the size already passed checkSize); null when
// memory is short.
uint32_t* allocPixels(uint64_t w, uint64_t h);
// Rewrites `count` pixels held as R, G, B, A bytes into 0xAARRGGBB words.
void rgbaBytesToArgb(uint32_t* pixels, size_t count);

// Each fills out->w and out->h, and out->argb unless the request is for the
// header only. On failure out is left zero and nothing stays allocated.
zel_lv_img_res_t decodePng(Source& src, const Request& req, zel_lv_img_t* out);
zel_lv_img_res_t decodeJpeg(Source& src, const Request& req, zel_lv_img_t* out);
zel_lv_img_res_t decodeBmp(Source& src, const Request& req, zel_lv_img_t* out);

}  // namespace img
}  // namespace lv
}  // namespace zel
