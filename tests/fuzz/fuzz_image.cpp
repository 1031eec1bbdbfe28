// The picture decoder: any bytes decode or are refused with a reason, within
// the budget, and a decoded picture has every pixel it claims.
#include "fuzz/FuzzSupport.h"
#include "zel_lvgl_ext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A budget of a few megapixels keeps each run short; the size checks
    // are the same for any budget.
    constexpr uint64_t kBudget = 4u << 20;
    zel_lv_img_t info{};
    const zel_lv_img_res_t probed = zel_lv_img_info_mem(data, size, kBudget, &info);
    zel_lv_img_t img{};
    const zel_lv_img_res_t res = zel_lv_img_decode_mem(data, size, kBudget, &img);
    ZEL_FUZZ_CHECK(zel_lv_img_strerror(res) != nullptr);
    if (res != ZEL_LV_IMG_OK) {
        ZEL_FUZZ_CHECK(img.argb == nullptr && img.w == 0 && img.h == 0);
        return 0;
    }
    ZEL_FUZZ_CHECK(probed == ZEL_LV_IMG_OK && info.w == img.w && info.h == img.h && info.argb == nullptr);
    ZEL_FUZZ_CHECK(img.w > 0 && img.h > 0 && uint64_t(img.w) * img.h <= kBudget);
    // Every pixel is there (the sanitizer stops at a short buffer).
    uint32_t sum = 0;
    for (size_t i = 0, n = size_t(img.w) * img.h; i < n; ++i) sum ^= img.argb[i];
    (void)sum;
    zel_lv_img_free(&img);
    ZEL_FUZZ_CHECK(img.argb == nullptr);
    return 0;
}
