// PNG through libpng: every colour type and depth, palettes and transparency
// expanded to 8-bit RGBA, 16-bit samples cut to their high byte, interlaced
// files too. The header is checked against the budget before the pixels
// are allocated; a file that ends early is an error, not a half picture.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "img/lv_img_decode_internal.h"

namespace zel {
namespace lv {
namespace img {

namespace {

// Everything the reader changes lives here, in its caller's frame, so a
// longjmp out of libpng loses nothing.
struct PngJob {
    Source* src = nullptr;
    const Request* req = nullptr;
    zel_lv_img_t* out = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint32_t* pixels = nullptr;
    zel_lv_img_res_t res = ZEL_LV_IMG_ERR_CORRUPT;
};

// Back to the reader (libpng would print the message first if this returned).
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep data, size_t n) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (job->src->read(data, n) != n) png_error(png, "file ends early");
}

// The only frame that calls setjmp; it keeps no state of its own.
zel_lv_img_res_t readPng(PngJob& job) {
    if (setjmp(png_jmpbuf(job.png))) return job.res;
    png_set_read_fn(job.png, &job, onRead);
    png_read_info(job.png, job.info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(job.png, job.info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
    const zel_lv_img_res_t sized = checkSize(w, h, job.req->maxPixels);
    if (sized != ZEL_LV_IMG_OK) return sized;
    job.out->w = w;
    job.out->h = h;
    if (job.req->infoOnly) return ZEL_LV_IMG_OK;

    png_set_expand(job.png);  // palette, low depths and tRNS to RGB(A)
    png_set_strip_16(job.png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(job.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(job.png, job.info, PNG_INFO_tRNS))
        png_set_filler(job.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(job.png);
    png_read_update_info(job.png, job.info);
    if (png_get_rowbytes(job.png, job.info) != size_t(w) * 4) return ZEL_LV_IMG_ERR_UNSUPPORTED;

    job.pixels = allocPixels(w, h);
    if (!job.pixels) return ZEL_LV_IMG_ERR_NOMEM;
    // Later passes of an interlaced file combine with what earlier ones left.
    if (passes > 1) std::memset(job.pixels, 0, size_t(w) * h * 4);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < h; ++y)
            png_read_row(job.png, reinterpret_cast<png_bytep>(job.pixels + size_t(y) * w), nullptr);
    rgbaBytesToArgb(job.pixels, size_t(w) * h);
    return ZEL_LV_IMG_OK;
}

}  // namespace

zel_lv_img_res_t decodePng(Source& src, const Request& req, zel_lv_img_t* out) {
    // The size stands in the header chunk that must come first: refused
    // before the library reads (and allocates for) any other chunk.
    uint8_t head[24];
    if (src.read(head, sizeof head) == sizeof head && std::memcmp(head + 12, "IHDR", 4) == 0) {
        auto be32 = [](const uint8_t* p) {
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        const zel_lv_img_res_t sized = checkSize(be32(head + 16), be32(head + 20), req.maxPixels);
        if (sized != ZEL_LV_IMG_OK) return sized;
    }
    if (!src.seek(0)) return ZEL_LV_IMG_ERR_IO;
    PngJob job;
    job.src = &src;
    job.req = &req;
    job.out = out;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, onError, onWarning);
    if (!job.png) return ZEL_LV_IMG_ERR_NOMEM;
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        png_destroy_read_struct(&job.png, nullptr, nullptr);
        return ZEL_LV_IMG_ERR_NOMEM;
    }
    const zel_lv_img_res_t res = readPng(job);
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    if (res != ZEL_LV_IMG_OK) {
        std::free(job.pixels);
        return res;
    }
    out->argb = job.pixels;
    return ZEL_LV_IMG_OK;
}

}  // namespace img
}  // namespace lv
}  // namespace zel
