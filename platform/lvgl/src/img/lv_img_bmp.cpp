// Uncompressed BMP: the OS/2 and Windows headers (12, 40, 52, 56, 108 and
// 124 bytes), 1, 4 and 8 bits through a palette, 16 and 32 bits plain or by
// bit masks, 24 bits; rows bottom up, or top down for a negative height.
// Run-length and embedded JPEG/PNG data are not read. The declared rows must
// all be in the file: a short file is refused before anything is allocated.
#include <cstdlib>

#include "img/lv_img_decode_internal.h"

namespace zel {
namespace lv {
namespace img {

namespace {

constexpr uint32_t kRgb = 0, kBitfields = 3, kAlphaBitfields = 6;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One channel's bit mask: where it starts and how many bits it has.
struct Channel {
    uint32_t mask = 0;
    unsigned shift = 0;
    unsigned bits = 0;

    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!(m & 1)) {
            m >>= 1;
            ++shift;
        }
        while (m & 1) {
            m >>= 1;
            ++bits;
        }
    }
    // The field scaled to 8 bits: its top 8 bits, or its bits repeated
    // (5 bits abcde give abcdeabc), so full scale stays full scale.
    uint8_t of(uint32_t px) const {
        if (bits == 0) return 0;
        uint32_t v = (px >> shift) & ((bits >= 32) ? 0xFFFFFFFFu : ((1u << bits) - 1));
        if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
        uint32_t out = 0;
        unsigned have = 0;
        while (have < 8) {
            out = (out << bits) | v;
            have += bits;
        }
        return static_cast<uint8_t>(out >> (have - 8));
    }
};

uint32_t argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

}  // namespace

zel_lv_img_res_t decodeBmp(Source& src, const Request& req, zel_lv_img_t* out) {
    // File header (14 bytes), then the info header, whose first 4 bytes give
    // its size; at most 124 bytes of it and 16 bytes of masks are read.
    uint8_t head[14 + 124 + 16] = {};
    const size_t got = src.read(head, sizeof head);
    if (got < 18) return ZEL_LV_IMG_ERR_CORRUPT;
    const uint64_t dataAt = le32(head + 10);
    const uint32_t hsz = le32(head + 14);
    const uint8_t* ih = head + 14;

    int64_t width = 0, height = 0;
    unsigned bpp = 0;
    uint32_t compression = kRgb;
    uint32_t colours = 0;
    uint32_t masks[4] = {};
    bool haveMasks = false;
    uint64_t paletteAt = 14 + uint64_t(hsz);
    unsigned entryBytes = 4;
    switch (hsz) {
    case 12:
        if (got < 14 + 12) return ZEL_LV_IMG_ERR_CORRUPT;
        width = le16(ih + 4);
        height = le16(ih + 6);
        if (le16(ih + 8) != 1) return ZEL_LV_IMG_ERR_CORRUPT;
        bpp = le16(ih + 10);
        entryBytes = 3;
        break;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124: {
        if (got < 14 + hsz) return ZEL_LV_IMG_ERR_CORRUPT;
        width = static_cast<int32_t>(le32(ih + 4));
        height = static_cast<int32_t>(le32(ih + 8));
        if (le16(ih + 12) != 1) return ZEL_LV_IMG_ERR_CORRUPT;
        bpp = le16(ih + 14);
        compression = le32(ih + 16);
        colours = le32(ih + 32);
        if (compression == kBitfields || compression == kAlphaBitfields) {
            const unsigned count = compression == kAlphaBitfields ? 4 : 3;
            const uint8_t* m = ih + 40;
            if (hsz == 40) {
                // The masks follow a 40-byte header.
                if (got < 14 + 40 + 4 * count) return ZEL_LV_IMG_ERR_CORRUPT;
                paletteAt += 4 * count;
            } else if (hsz == 52 && count == 4) {
                return ZEL_LV_IMG_ERR_CORRUPT;
            }
            for (unsigned i = 0; i < count; ++i) masks[i] = le32(m + 4 * i);
            // A 56-byte or longer header always carries the alpha mask.
            if (count == 3 && hsz >= 56) masks[3] = le32(m + 12);
            haveMasks = true;
        }
        break;
    }
    default: return ZEL_LV_IMG_ERR_UNSUPPORTED;
    }

    if (compression != kRgb && compression != kBitfields && compression != kAlphaBitfields)
        return ZEL_LV_IMG_ERR_UNSUPPORTED;
    const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
    if (!paletted && bpp != 16 && bpp != 24 && bpp != 32) return ZEL_LV_IMG_ERR_CORRUPT;
    if (haveMasks && bpp != 16 && bpp != 32) return ZEL_LV_IMG_ERR_CORRUPT;

    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (width < 0) return ZEL_LV_IMG_ERR_CORRUPT;
    const zel_lv_img_res_t sized = checkSize(uint64_t(width), uint64_t(height), req.maxPixels);
    if (sized != ZEL_LV_IMG_OK) return sized;
    const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);

    // Every declared row must be in the file before anything is allocated.
    const uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
    const uint64_t lastRow = (uint64_t(w) * bpp + 7) / 8;
    if (dataAt < paletteAt || dataAt > src.size()) return ZEL_LV_IMG_ERR_CORRUPT;
    const uint64_t avail = src.size() - dataAt;
    if (avail < lastRow || h - 1 > (avail - lastRow) / stride) return ZEL_LV_IMG_ERR_CORRUPT;
    out->w = w;
    out->h = h;
    if (req.infoOnly) return ZEL_LV_IMG_OK;

    uint32_t palette[256];
    for (uint32_t& p : palette) p = 0xFF000000u;
    if (paletted) {
        uint64_t entries = colours ? colours : (1u << bpp);
        if (entries > 256) entries = 256;
        const uint64_t room = (dataAt - paletteAt) / entryBytes;
        if (entries > room) entries = room;
        uint8_t raw[256 * 4];
        if (!src.seek(paletteAt) || src.read(raw, size_t(entries) * entryBytes) != entries * entryBytes)
            return ZEL_LV_IMG_ERR_CORRUPT;
        for (uint64_t i = 0; i < entries; ++i) {
            const uint8_t* e = raw + i * entryBytes;
            palette[i] = argb(0xFF, e[2], e[1], e[0]);
        }
    }

    Channel r, g, b, a;
    if (haveMasks) {
        r = Channel(masks[0]);
        g = Channel(masks[1]);
        b = Channel(masks[2]);
        a = Channel(masks[3]);
    } else if (bpp == 16) {
        r = Channel(0x7C00);
        g = Channel(0x03E0);
        b = Channel(0x001F);
    }
    // Plain 32-bit rows keep a fourth byte that most writers leave 0: it is
    // alpha only when some pixel sets it.
    const bool plain32 = bpp == 32 && !haveMasks;

    uint32_t* pixels = allocPixels(w, h);
    if (!pixels) return ZEL_LV_IMG_ERR_NOMEM;
    uint8_t* row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(stride)));
    if (!row) {
        std::free(pixels);
        return ZEL_LV_IMG_ERR_NOMEM;
    }
    uint8_t alphaSeen = 0;
    zel_lv_img_res_t res = ZEL_LV_IMG_OK;
    if (!src.seek(dataAt)) res = ZEL_LV_IMG_ERR_CORRUPT;
    for (uint32_t y = 0; y < h && res == ZEL_LV_IMG_OK; ++y) {
        const size_t want = y + 1 < h ? static_cast<size_t>(stride) : static_cast<size_t>(lastRow);
        if (src.read(row, want) != want) {
            res = ZEL_LV_IMG_ERR_CORRUPT;
            break;
        }
        uint32_t* dst = pixels + size_t(topDown ? y : h - 1 - y) * w;
        for (uint32_t x = 0; x < w; ++x) {
            switch (bpp) {
            case 1: dst[x] = palette[(row[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: dst[x] = palette[(row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: dst[x] = palette[row[x]]; break;
            case 24: {
                const uint8_t* p = row + size_t(x) * 3;
                dst[x] = argb(0xFF, p[2], p[1], p[0]);
                break;
            }
            case 16:
            case 32: {
                const uint32_t px = bpp == 16 ? le16(row + size_t(x) * 2) : le32(row + size_t(x) * 4);
                if (plain32) {
                    const uint8_t alpha = static_cast<uint8_t>(px >> 24);
                    alphaSeen |= alpha;
                    dst[x] = px;  // B, G, R, A bytes are 0xAARRGGBB already
                    break;
                }
                const uint8_t alpha = a.bits ? a.of(px) : 0xFF;
                dst[x] = argb(alpha, r.of(px), g.of(px), b.of(px));
                break;
            }
            }
        }
    }
    std::free(row);
    if (res != ZEL_LV_IMG_OK) {
        std::free(pixels);
        return res;
    }
    if (plain32 && !alphaSeen)
        for (size_t i = 0, n = size_t(w) * h; i < n; ++i) pixels[i] |= 0xFF000000u;
    out->argb = pixels;
    return ZEL_LV_IMG_OK;
}

}  // namespace img
}  // namespace lv
}  // namespace zel
