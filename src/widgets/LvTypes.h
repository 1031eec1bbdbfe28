#pragma once
// Points and areas in the graphics layer's layout: 32-bit coordinates.
#include <cstdint>

namespace zel {

struct LvPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Inclusive corners.
struct LvArea {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

}  // namespace zel
