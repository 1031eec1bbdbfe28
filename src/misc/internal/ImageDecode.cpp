/*
 * Decodes a picture file within a pixel budget and hands its pixel buffer to the caller's
 * ArgbImage, which stays untouched on failure.
 */
#include "misc/internal/ImageDecode.h"

namespace zel {
namespace misc {
namespace internal {

zel_lv_img_res_t decodeArgb(const char* path, uint64_t maxPixels, ArgbImage& out) {
    zel_lv_img_t img{};
    const zel_lv_img_res_t res = zel_lv_img_decode_file(path, maxPixels, &img);
    if (res != ZEL_LV_IMG_OK) return res;
    // The printers index with int.
    if (img.w > 0x7FFFFFFFu || img.h > 0x7FFFFFFFu) {
        zel_lv_img_free(&img);
        return ZEL_LV_IMG_ERR_BUDGET;
    }
    // The unique_ptr owns the buffer from here, so img must not be freed as well.
    out.pixels.reset(img.argb);
    out.width = static_cast<int>(img.w);
    out.height = static_cast<int>(img.h);
    return ZEL_LV_IMG_OK;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
