#pragma once
// Picture files for the printers (PNG, JPEG, BMP), through the graphics
// layer's one decoder.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "zel_lvgl_ext.h"

namespace zel {
namespace misc {
namespace internal {

// The most source pixels a printer decodes: 64 Mpx (256 MB of pixels), far
// beyond any receipt or label picture, yet refusing a few bytes that claim
// gigabytes before anything is allocated.
constexpr uint64_t kPrintPixelBudget = uint64_t(1) << 26;

struct ArgbImage {
    struct Free {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, Free> pixels;  // width x height, 0xAARRGGBB, rows top first
    int width = 0;
    int height = 0;
};

// ZEL_LV_IMG_OK with `out` filled (width and height at least 1), or the
// decoder's reason (zel_lv_img_strerror gives its text).
zel_lv_img_res_t decodeArgb(const char* path, uint64_t maxPixels, ArgbImage& out);

}  // namespace internal
}  // namespace misc
}  // namespace zel
