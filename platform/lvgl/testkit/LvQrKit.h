// Reads QR codes back with zbar: from a grey picture, or from the part of a
// screen frame where a code is shown, so a test sees what a user's scanner
// would. Link zel_test_qr_reader.
//
//   const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
//   ZEL_EXPECT_QR(zel::lvkit::decodeQr(f, {200, 20, 399, 219}), "hello");
//
// A build without the reader (the device build: zbar has no armhf package
// that installs beside the host's) reads nothing back; ZEL_EXPECT_QR then
// still runs what it is given and checks nothing.
#pragma once

#ifdef ZEL_LVKIT_QR_READER
#include <zbar.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "LvTestKit.h"

namespace zel::lvkit {

// The text of the first QR code in a w x h grey picture (0 black, 255
// white); "" when there is none.
inline std::string decodeQr(std::vector<uint8_t>& gray, int w, int h) {
#ifndef ZEL_LVKIT_QR_READER
    (void)gray, (void)w, (void)h;
    return "";
#else
    using namespace zbar;  // the C API lives there when C++ includes it
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* zi = zbar_image_create();
    zbar_image_set_format(zi, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zi, static_cast<unsigned>(w), static_cast<unsigned>(h));
    zbar_image_set_data(zi, gray.data(), gray.size(), nullptr);
    std::string text;
    if (zbar_scan_image(scanner, zi) > 0) {
        const zbar_symbol_t* sym = zbar_image_first_symbol(zi);
        if (sym != nullptr) text = zbar_symbol_get_data(sym);
    }
    zbar_image_destroy(zi);
    zbar_image_scanner_destroy(scanner);
    return text;
#endif
}

// The code shown in `area` (inclusive) of a frame: ink pixels (dark())
// black, the rest white, inside a white quiet zone of `pad` pixels.
inline std::string decodeQr(const Frame& f, const lv_area_t& area, int pad = 24) {
    const int w = area.x2 - area.x1 + 1, h = area.y2 - area.y1 + 1;
    const int W = w + 2 * pad, H = h + 2 * pad;
    std::vector<uint8_t> gray(static_cast<size_t>(W) * H, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(f.at(area.x1 + x, area.y1 + y))) gray[static_cast<size_t>(y + pad) * W + x + pad] = 0;
    return decodeQr(gray, W, H);
}

}  // namespace zel::lvkit

#ifdef ZEL_LVKIT_QR_READER
#define ZEL_EXPECT_QR(decoded, want) EXPECT_EQ(decoded, want)
#else
#define ZEL_EXPECT_QR(decoded, want) static_cast<void>(decoded)
#endif
