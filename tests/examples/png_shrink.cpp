// png_shrink IN OUT: writes IN at half its width and height (each pixel the
// mean of a 2 x 2 block) to OUT, for the README's small pictures. Exits 1
// with the reason when IN does not decode or OUT cannot be written.
#include <cstdio>
#include <cstdint>
#include <vector>

#include "zel_lvgl_ext.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: png_shrink IN OUT\n");
        return 2;
    }
    zel_lv_img_t img{};
    const zel_lv_img_res_t r = zel_lv_img_decode_file(argv[1], 1u << 26, &img);
    if (r != ZEL_LV_IMG_OK) {
        std::fprintf(stderr, "%s: %s\n", argv[1], zel_lv_img_strerror(r));
        return 1;
    }
    const uint32_t w = img.w / 2, h = img.h / 2;
    std::vector<uint32_t> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t dy = 0; dy < 2; ++dy)
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const uint32_t c = img.argb[size_t(2 * y + dy) * img.w + 2 * x + dx];
                    for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
                }
            uint32_t c = 0;
            for (int k = 0; k < 4; ++k) c |= ((sum[k] + 2) / 4) << (8 * k);
            out[size_t(y) * w + x] = c;
        }
    }
    zel_lv_img_free(&img);
    if (w == 0 || h == 0 || !save_png(argv[2], out.data(), w, h, false)) {
        std::fprintf(stderr, "%s: not written\n", argv[2]);
        return 1;
    }
    return 0;
}
