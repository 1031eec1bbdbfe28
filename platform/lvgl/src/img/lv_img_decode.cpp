// Entry points of the picture decoder: open the bytes, tell the format by its
// signature, hand over to the format's reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "img/lv_img_decode_internal.h"

namespace zel {
namespace lv {
namespace img {

// `pos_` is kept for both kinds of source. A file is never read past the size given at
// construction, even if it has grown since.
size_t Source::read(void* dst, size_t n) {
    // Also keeps `size_ - pos_` below from wrapping.
    if (pos_ >= size_) return 0;
    if (n > size_ - pos_) n = static_cast<size_t>(size_ - pos_);
    size_t got = n;
    if (mem_) {
        std::memcpy(dst, mem_ + pos_, n);
    } else {
        got = std::fread(dst, 1, n, file_);
    }
    pos_ += got;
    return got;
}

// The end itself is a valid position, where the next read gives 0 bytes. On failure `pos_` is
// unchanged.
bool Source::seek(uint64_t pos) {
    if (pos > size_) return false;
    if (file_ && fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    pos_ = pos;
    return true;
}

zel_lv_img_res_t checkSize(uint64_t w, uint64_t h, uint64_t maxPixels) {
    if (w == 0 || h == 0) return ZEL_LV_IMG_ERR_SIZE;
    // Both factors are at most 2^32, so the product cannot wrap.
    if (w > UINT32_MAX || h > UINT32_MAX) return ZEL_LV_IMG_ERR_BUDGET;
    const uint64_t pixels = w * h;
    // The second limit makes sure that the byte count in allocPixels, 4 per pixel, fits in size_t.
    if (pixels > maxPixels || pixels > SIZE_MAX / 4) return ZEL_LV_IMG_ERR_BUDGET;
    return ZEL_LV_IMG_OK;
}

// Does no overflow check of its own and leaves the pixels uninitialised. The block is released
// with std::free.
uint32_t* allocPixels(uint64_t w, uint64_t h) {
    return static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w * h) * 4));
}

// Works in place: the whole word is built before its four bytes are overwritten. Bytes 11 22 33 44
// (hex) become 0x44112233.
void rgbaBytesToArgb(uint32_t* pixels, size_t count) {
    uint8_t* b = reinterpret_cast<uint8_t*>(pixels);
    for (size_t i = 0; i < count; ++i, b += 4) {
        const uint32_t v = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
        std::memcpy(b, &v, 4);
    }
}

namespace {

enum class Format { Unknown, Png, Jpeg, Bmp };

Format sniff(Source& src) {
    uint8_t sig[8] = {};
    const size_t n = src.read(sig, sizeof sig);
    // The format readers expect to start at byte 0.
    src.seek(0);
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n == 8 && std::memcmp(sig, png, 8) == 0) return Format::Png;
    // `n` is tested so that a source shorter than the signature cannot match.
    if (n >= 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF) return Format::Jpeg;
    if (n >= 2 && sig[0] == 'B' && sig[1] == 'M') return Format::Bmp;
    return Format::Unknown;
}

zel_lv_img_res_t run(Source& src, const Request& req, zel_lv_img_t* out) {
    switch (sniff(src)) {
    case Format::Png: return decodePng(src, req, out);
    case Format::Jpeg: return decodeJpeg(src, req, out);
    case Format::Bmp: return decodeBmp(src, req, out);
    default: return ZEL_LV_IMG_ERR_FORMAT;
    }
}

// `out` is cleared before the other checks, so it holds a defined value on every return but the
// one for a null `out`.
zel_lv_img_res_t fromMem(const void* data, size_t size, uint64_t maxPixels, bool infoOnly,
                         zel_lv_img_t* out) {
    if (!out) return ZEL_LV_IMG_ERR_ARG;
    *out = zel_lv_img_t{};
    if (!data && size) return ZEL_LV_IMG_ERR_ARG;
    // No bytes at all is simply not a picture.
    static const uint8_t none = 0;
    Source src(data ? static_cast<const uint8_t*>(data) : &none, size);
    Request req;
    req.maxPixels = maxPixels;
    req.infoOnly = infoOnly;
    const zel_lv_img_res_t res = run(src, req, out);
    // A reader may have set the width and height before it failed, as decodeBmp does when its
    // palette cannot be read.
    if (res != ZEL_LV_IMG_OK) *out = zel_lv_img_t{};
    return res;
}

zel_lv_img_res_t fromFile(const char* path, uint64_t maxPixels, bool infoOnly, zel_lv_img_t* out) {
    if (!out) return ZEL_LV_IMG_ERR_ARG;
    *out = zel_lv_img_t{};
    if (!path) return ZEL_LV_IMG_ERR_ARG;
    // A FIFO or a device would block or never end: only regular files.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ZEL_LV_IMG_ERR_IO;
    struct stat st {};
    // Tests the opened descriptor, not the path, so the file checked is the file read. O_NONBLOCK
    // lets the open of a FIFO return, to be refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ZEL_LV_IMG_ERR_IO;
    }
    // From here the stream owns the descriptor and fclose closes both; until then each early
    // return must close `fd` itself.
    FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return ZEL_LV_IMG_ERR_IO;
    }
    Source src(f, static_cast<uint64_t>(st.st_size));
    Request req;
    req.maxPixels = maxPixels;
    req.infoOnly = infoOnly;
    zel_lv_img_res_t res = run(src, req, out);
    // Readers report any short read as corrupt; the stream's error flag tells a failed read from a
    // truncated file. It must be asked before fclose.
    if (res == ZEL_LV_IMG_ERR_CORRUPT && std::ferror(f)) res = ZEL_LV_IMG_ERR_IO;
    std::fclose(f);
    if (res != ZEL_LV_IMG_OK) *out = zel_lv_img_t{};
    return res;
}

}  // namespace

}  // namespace img
}  // namespace lv
}  // namespace zel

using namespace zel::lv::img;

// On success the caller owns `out->argb` and releases it with zel_lv_img_free.
extern "C" zel_lv_img_res_t zel_lv_img_decode_file(const char* path, uint64_t max_pixels, zel_lv_img_t* out) {
    return fromFile(path, max_pixels, false, out);
}

extern "C" zel_lv_img_res_t zel_lv_img_decode_mem(const void* data, size_t size, uint64_t max_pixels,
                                                  zel_lv_img_t* out) {
    return fromMem(data, size, max_pixels, false, out);
}

// Fills in the size only; `out->argb` stays null.
extern "C" zel_lv_img_res_t zel_lv_img_info_file(const char* path, uint64_t max_pixels, zel_lv_img_t* out) {
    return fromFile(path, max_pixels, true, out);
}

extern "C" zel_lv_img_res_t zel_lv_img_info_mem(const void* data, size_t size, uint64_t max_pixels,
                                                zel_lv_img_t* out) {
    return fromMem(data, size, max_pixels, true, out);
}

// Clearing the struct makes a second call harmless, as does a result that never got pixels.
extern "C" void zel_lv_img_free(zel_lv_img_t* img) {
    if (!img) return;
    std::free(img->argb);
    *img = zel_lv_img_t{};
}

// The strings are constants, not to be freed; a value outside the list gets the text after the
// switch.
extern "C" const char* zel_lv_img_strerror(zel_lv_img_res_t res) {
    switch (res) {
    case ZEL_LV_IMG_OK: return "ok";
    case ZEL_LV_IMG_ERR_ARG: return "no file, data or result given";
    case ZEL_LV_IMG_ERR_IO: return "not a readable regular file";
    case ZEL_LV_IMG_ERR_FORMAT: return "not a PNG, JPEG or BMP picture";
    case ZEL_LV_IMG_ERR_UNSUPPORTED: return "a kind of picture this decoder does not read";
    case ZEL_LV_IMG_ERR_SIZE: return "a width or height of 0";
    case ZEL_LV_IMG_ERR_BUDGET: return "more pixels than allowed";
    case ZEL_LV_IMG_ERR_CORRUPT: return "truncated or damaged data";
    case ZEL_LV_IMG_ERR_NOMEM: return "out of memory";
    }
    return "unknown result";
}
