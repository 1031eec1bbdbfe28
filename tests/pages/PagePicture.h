// With ZEL_PAGE_PICTURES=<folder>, a test writes what the screen shows at
// a moment worth looking at as <folder>/<name>.png; without it, nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "LvTestKit.h"
#include "zel_lvgl_ext.h"

namespace zel_test {

inline void pagePicture(const std::string& name) {
    const char* dir = std::getenv("ZEL_PAGE_PICTURES");
    if (!dir || !*dir) return;
    const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
    save_png((std::string(dir) + "/" + name + ".png").c_str(), f.px.data(), static_cast<uint32_t>(f.w),
             static_cast<uint32_t>(f.h), false);
}

}  // namespace zel_test
