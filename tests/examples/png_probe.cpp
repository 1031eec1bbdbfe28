// png_probe FILE...: exits 0 when every file decodes and shows more than one
// colour (a page that drew something), else 1 with the reason.
#include <cstdio>

#include "zel_lvgl_ext.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_probe FILE...\n");
        return 2;
    }
    int bad = 0;
    for (int i = 1; i < argc; ++i) {
        zel_lv_img_t img{};
        const zel_lv_img_res_t r = zel_lv_img_decode_file(argv[i], 1u << 26, &img);
        if (r != ZEL_LV_IMG_OK) {
            std::fprintf(stderr, "%s: %s\n", argv[i], zel_lv_img_strerror(r));
            ++bad;
            continue;
        }
        bool uniform = true;
        for (size_t k = 1; k < size_t(img.w) * img.h && uniform; ++k) uniform = img.argb[k] == img.argb[0];
        if (uniform) {
            std::fprintf(stderr, "%s: one colour only\n", argv[i]);
            ++bad;
        }
        zel_lv_img_free(&img);
    }
    return bad ? 1 : 0;
}
