// JPEG through libjpeg-turbo: baseline and progressive, grey, colour and
// Adobe CMYK/YCCK. The header is checked against the budget before anything
// is allocated, and the library's own working memory (a progressive file's
// whole-image coefficients) is held within what the budget leaves beside
// the pixels, plus a small allowance: no file costs more than the budget and
// that. A file that ends early or whose scan data runs out before the last
// line, a flood of corrupt-data warnings or an absurd number of progressive
// scans end the decode at once instead of costing a full picture's work.
#include <cstddef>
#include <cstdio>

// jpeglib.h expects size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include <climits>
#include <csetjmp>
#include <cstdlib>

#include "img/lv_img_decode_internal.h"

namespace zel {
namespace lv {
namespace img {

namespace {

// Real files carry a few warnings at most; thousands mean crafted data.
constexpr long kMaxWarnings = 1000;
// Far beyond any encoder's progressive script (about a dozen scans).
constexpr int kMaxScans = 500;
// The library's working memory beyond the budget: a baseline file's row
// buffers (at most 65500 pixels wide) fit in it many times.
constexpr uint64_t kWorkBytes = 16u << 20;

struct ErrorMgr {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    zel_lv_img_res_t res = ZEL_LV_IMG_ERR_CORRUPT;
};

struct JpegJob {
    Source* src = nullptr;
    const Request* req = nullptr;
    zel_lv_img_t* out = nullptr;
    jpeg_decompress_struct cinfo;
    ErrorMgr err;
    jpeg_progress_mgr progress;
    bool created = false;
    uint32_t* pixels = nullptr;
};

void onExit(j_common_ptr c) {
    auto* err = reinterpret_cast<ErrorMgr*>(c->err);
    // The working memory cap is met as a want of backing store (there is
    // none): the file asks for more than the budget allows.
    if (c->err->msg_code == JERR_NO_BACKING_STORE) err->res = ZEL_LV_IMG_ERR_BUDGET;
    if (c->err->msg_code == JERR_OUT_OF_MEMORY) err->res = ZEL_LV_IMG_ERR_NOMEM;
    std::longjmp(err->jump, 1);
}

void onEmit(j_common_ptr c, int level) {
    if (level >= 0) return;  // trace messages
    // The library would go on with grey rows after an early end of the file
    // or of the scan data (an end marker where data should be).
    const int code = c->err->msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || ++c->err->num_warnings > kMaxWarnings) onExit(c);
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr c) {
    if (c->is_decompressor && reinterpret_cast<j_decompress_ptr>(c)->input_scan_number > kMaxScans) onExit(c);
}

// Adobe's inverted CMYK: the ink multiplied by the black channel.
inline uint8_t blend(unsigned x, unsigned k) {
    const unsigned t = x * k + 128;
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The only frame that calls setjmp; it keeps no state of its own.
zel_lv_img_res_t readJpeg(JpegJob& job) {
    if (setjmp(job.err.jump)) return job.err.res;
    j_decompress_ptr ci = &job.cinfo;
    jpeg_create_decompress(ci);
    job.created = true;
    if (job.src->memory()) {
        jpeg_mem_src(ci, job.src->memory(), static_cast<unsigned long>(job.src->size()));
    } else {
        jpeg_stdio_src(ci, job.src->file());
    }
    job.progress.progress_monitor = onProgress;
    ci->progress = &job.progress;
    if (jpeg_read_header(ci, TRUE) != JPEG_HEADER_OK) return ZEL_LV_IMG_ERR_CORRUPT;

    const uint32_t w = ci->image_width, h = ci->image_height;
    const zel_lv_img_res_t sized = checkSize(w, h, job.req->maxPixels);
    if (sized != ZEL_LV_IMG_OK) return sized;
    job.out->w = w;
    job.out->h = h;
    if (job.req->infoOnly) return ZEL_LV_IMG_OK;
    // What the budget leaves beside the pixels, and the allowance.
    const uint64_t budget = job.req->maxPixels > UINT64_MAX / 4 ? UINT64_MAX : job.req->maxPixels * 4;
    const uint64_t left = budget - uint64_t(w) * h * 4;  // the pixels passed the budget
    const uint64_t work = left > uint64_t(LONG_MAX) - kWorkBytes ? uint64_t(LONG_MAX) : left + kWorkBytes;
    ci->mem->max_memory_to_use = static_cast<long>(work);

    bool cmyk = false;
    switch (ci->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: ci->out_color_space = JCS_EXT_RGBA; break;
    case JCS_CMYK:
    case JCS_YCCK:
        ci->out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default: return ZEL_LV_IMG_ERR_UNSUPPORTED;
    }
    jpeg_start_decompress(ci);
    if (ci->output_width != w || ci->output_height != h || ci->output_components != 4)
        return ZEL_LV_IMG_ERR_UNSUPPORTED;

    job.pixels = allocPixels(w, h);
    if (!job.pixels) return ZEL_LV_IMG_ERR_NOMEM;
    while (ci->output_scanline < h) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(job.pixels + size_t(ci->output_scanline) * w);
        if (jpeg_read_scanlines(ci, &row, 1) != 1) return ZEL_LV_IMG_ERR_CORRUPT;
    }
    if (cmyk) {
        uint8_t* p = reinterpret_cast<uint8_t*>(job.pixels);
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i, p += 4) {
            const unsigned k = p[3];
            p[0] = blend(p[0], k);
            p[1] = blend(p[1], k);
            p[2] = blend(p[2], k);
            p[3] = 0xFF;
        }
    }
    rgbaBytesToArgb(job.pixels, size_t(w) * h);
    return ZEL_LV_IMG_OK;
}

}  // namespace

zel_lv_img_res_t decodeJpeg(Source& src, const Request& req, zel_lv_img_t* out) {
    JpegJob job;
    job.src = &src;
    job.req = &req;
    job.out = out;
    job.cinfo.err = jpeg_std_error(&job.err.pub);
    job.err.pub.error_exit = onExit;
    job.err.pub.emit_message = onEmit;
    job.err.pub.output_message = onOutput;
    const zel_lv_img_res_t res = readJpeg(job);
    if (job.created) jpeg_destroy_decompress(&job.cinfo);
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
