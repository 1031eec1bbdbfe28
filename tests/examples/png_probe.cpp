// png_probe [--clip X Y W H FILE] FILE...: exits 0 when every file decodes
// and shows more than one colour (a page that drew something), and the
// area given with --clip of its file shows a picture of the test clip (the
// moving grey pattern with white and black number blocks, not a black or
// empty box); else 1 with the reason.
// png_probe --moving X Y W H FILE1 FILE2: both files show the clip in that
// area, and different pictures of it (the clip moved between the two).
// png_probe --same X Y W H FILE1 FILE2: that area is the same, pixel for
// pixel, in both files (say, two windows showing one page).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "zel_lvgl_ext.h"

namespace {

bool inside(const zel_lv_img_t& img, int x0, int y0, int w, int h, const char* file) {
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || uint32_t(x0 + w) > img.w || uint32_t(y0 + h) > img.h) {
        std::fprintf(stderr, "%s: the area %d,%d %dx%d is outside the picture\n", file, x0, y0, w, h);
        return false;
    }
    return true;
}

int differingPixels(const zel_lv_img_t& a, const zel_lv_img_t& b, int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += a.argb[size_t(y) * a.w + x] != b.argb[size_t(y) * b.w + x];
    return n;
}

// The clip's pictures are grey: a diagonal pattern of mid greys, and the
// number's blocks in white and black.
bool showsClip(const zel_lv_img_t& img, int x0, int y0, int w, int h, const char* file) {
    if (!inside(img, x0, y0, w, h, file)) return false;
    size_t mid = 0, white = 0, black = 0;
    std::set<int> levels;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t c = img.argb[size_t(y) * img.w + x];
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            if (std::abs(r - g) > 16 || std::abs(g - b) > 16) continue;
            if (g >= 80 && g <= 150) {
                ++mid;
                levels.insert(g);
            } else if (g > 220) {
                ++white;
            } else if (g < 35) {
                ++black;
            }
        }
    }
    const size_t all = size_t(w) * h;
    if (mid * 2 < all || levels.size() < 10 || white == 0 || black == 0) {
        std::fprintf(stderr, "%s: no picture of the clip at %d,%d %dx%d (%zu of %zu mid-grey in %zu levels, %zu white, %zu black)\n",
                     file, x0, y0, w, h, mid, all, levels.size(), white, black);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_probe [--clip X Y W H FILE] FILE...\n");
        return 2;
    }
    const bool same = std::strcmp(argv[1], "--same") == 0;
    if (same || std::strcmp(argv[1], "--moving") == 0) {
        if (argc != 8) {
            std::fprintf(stderr, "usage: png_probe %s X Y W H FILE1 FILE2\n", argv[1]);
            return 2;
        }
        int a[4];
        for (int k = 0; k < 4; ++k) a[k] = std::atoi(argv[2 + k]);
        zel_lv_img_t img[2]{};
        bool ok = true;
        for (int k = 0; k < 2; ++k) {
            const zel_lv_img_res_t r = zel_lv_img_decode_file(argv[6 + k], 1u << 26, &img[k]);
            if (r != ZEL_LV_IMG_OK) {
                std::fprintf(stderr, "%s: %s\n", argv[6 + k], zel_lv_img_strerror(r));
                ok = false;
            } else if (!inside(img[k], a[0], a[1], a[2], a[3], argv[6 + k]) ||
                       (!same && !showsClip(img[k], a[0], a[1], a[2], a[3], argv[6 + k]))) {
                ok = false;
            }
        }
        if (ok && same) {
            const int diff = differingPixels(img[0], img[1], a[0], a[1], a[2], a[3]);
            if (diff) {
                std::fprintf(stderr, "%s, %s: %d pixels differ at %d,%d %dx%d\n", argv[6], argv[7], diff, a[0], a[1],
                             a[2], a[3]);
                ok = false;
            }
        } else if (ok) {
            if (differingPixels(img[0], img[1], a[0], a[1], a[2], a[3]) == 0) {
                std::fprintf(stderr, "%s, %s: the clip shows the same picture in both\n", argv[6], argv[7]);
                ok = false;
            }
        }
        zel_lv_img_free(&img[0]);
        zel_lv_img_free(&img[1]);
        return ok ? 0 : 1;
    }
    int bad = 0;
    int clip[4] = {0, 0, 0, 0};
    const char* clipFile = nullptr;
    int i = 1;
    if (std::strcmp(argv[1], "--clip") == 0) {
        if (argc < 7) {
            std::fprintf(stderr, "usage: png_probe [--clip X Y W H FILE] FILE...\n");
            return 2;
        }
        for (int k = 0; k < 4; ++k) clip[k] = std::atoi(argv[2 + k]);
        clipFile = argv[6];
        i = 6;
    }
    for (; i < argc; ++i) {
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
        if (clipFile && std::strcmp(argv[i], clipFile) == 0 && !showsClip(img, clip[0], clip[1], clip[2], clip[3], argv[i]))
            ++bad;
        zel_lv_img_free(&img);
    }
    return bad ? 1 : 0;
}
