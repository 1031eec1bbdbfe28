#pragma once
// Image files for the receipt printer, decoded to 8-bit RGBA. PNG, JPEG and
// BMP are understood.
#include <cstdint>
#include <memory>

namespace zel {
namespace misc {
namespace internal {

struct RgbaImage {
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> pixels;  // width x height x 4 bytes, rows top first
    int width = 0;
    int height = 0;
};

// False when the file cannot be read or decoded.
bool decodeRgba(const char* path, RgbaImage& out);

}  // namespace internal
}  // namespace misc
}  // namespace zel
