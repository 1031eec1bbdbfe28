#include "misc/internal/ImageDecode.h"

// The decoder is compiled into this file only, with its functions static, so
// it never clashes with another copy a project application links.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_HDR
#define STBI_NO_LINEAR
// No shared failure text: printers on several threads may decode at once.
#define STBI_NO_FAILURE_STRINGS
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace zel {
namespace misc {
namespace internal {

void RgbaImage::Free::operator()(uint8_t* p) const { stbi_image_free(p); }

bool decodeRgba(const char* path, RgbaImage& out) {
    if (!path) return false;
    int w = 0, h = 0, channels = 0;
    uint8_t* p = stbi_load(path, &w, &h, &channels, 4);
    if (!p) return false;
    out.pixels.reset(p);
    out.width = w;
    out.height = h;
    return true;
}

}  // namespace internal
}  // namespace misc
}  // namespace zel
