// Image sources and the cache of decoded pictures. Files are decoded once per
// target size and kept, least recently used first out, within a byte budget;
// descriptors are converted at each request, as their pixels may change in
// place (canvases, GIF frames).
#include "img/lv_img_cache_internal.h"

#include <cstring>
#include <list>
#include <string>
#include <unordered_map>

namespace zel::lv::img {
namespace {

// 16 MiB: a few full-screen backgrounds of a 1024 x 600 panel.
constexpr size_t kDefaultCacheBudget = size_t(16) << 20;
// What a remembered failure costs, so that many bad paths still age out.
constexpr size_t kCacheFailureCost = 64;

// The key is held here as well as in the index, so that an entry taken from the tail of the list
// can find its own index slot.
struct CacheEntry {
    std::string key;
    // The cost charged to the cache total when the entry was added; the same number is taken off
    // when it goes.
    size_t bytes = 0;
    PicturePtr pic;
};

// The list holds the entries and their order, the index finds them by key. Both must hold the same
// keys, and `bytes` must equal the sum of the entries' costs, so every insert or removal updates
// all three. List iterators stay valid while other entries come and go, which is why the index can
// store them.
struct PictureCache {
    std::list<CacheEntry> lru;  // most recently used first
    std::unordered_map<std::string, std::list<CacheEntry>::iterator> index;
    size_t bytes = 0;
    size_t budget = kDefaultCacheBudget;
    // Counts attempts, including those that fail; cacheClear leaves it alone.
    uint64_t decodes = 0;
};
// Shared by the functions below without a lock, so calls must not overlap between threads.
PictureCache g_pictureCache;

// "/a.png" at 320 x 240 gives "/a.png", a NUL, then "320x240". A path cannot contain a NUL, so
// path and size never run together. The size is the one asked for: a picture requested as 0 x 0
// and again at its exact own size takes two entries.
std::string cacheKeyOf(const char* path, uint32_t w, uint32_t h) {
    std::string k(path);
    k.push_back('\0');
    k += std::to_string(w);
    k.push_back('x');
    k += std::to_string(h);
    return k;
}

// Drops entries from the old end until at most `keep` bytes are charged. A caller still holding a
// PicturePtr keeps its pixels, as only the cache's share is released.
void cacheEvict(size_t keep) {
    while (g_pictureCache.bytes > keep && !g_pictureCache.lru.empty()) {
        CacheEntry& last = g_pictureCache.lru.back();
        g_pictureCache.bytes -= last.bytes;
        // The index slot goes first: `last.key` lives in the list node that pop_back destroys.
        g_pictureCache.index.erase(last.key);
        g_pictureCache.lru.pop_back();
    }
}

// Walks the whole list, since one path may be cached at several sizes. The predicate is a plain
// function pointer, so `path` is handed through to it.
void cacheEraseIf(bool (*pred)(const std::string& key, const char* path), const char* path) {
    for (auto it = g_pictureCache.lru.begin(); it != g_pictureCache.lru.end();) {
        if (pred(it->key, path)) {
            g_pictureCache.bytes -= it->bytes;
            g_pictureCache.index.erase(it->key);
            it = g_pictureCache.lru.erase(it);
        } else {
            ++it;
        }
    }
}

// Bilinear resampling of straight-alpha pixels.
void scalePicture(const Picture& src, uint32_t w, uint32_t h, Picture* out) {
    out->w = w;
    out->h = h;
    out->argb.assign(static_cast<size_t>(w) * h, 0);
    // The output already has its full size in transparent pixels; going on would wrap `src.h - 1`
    // and index an empty vector.
    if (src.w == 0 || src.h == 0) return;
    for (uint32_t y = 0; y < h; ++y) {
        // Source coordinates in 1/256 pixel, pixel centres lined up.
        int64_t sy = (int64_t(2 * y + 1) * src.h * 256) / (2 * h) - 128;
        // Scaling 2 rows to 4, y = 0 gives 64 - 128 = -64, held at 0; y = 1 gives 192 - 128 = 64,
        // so row 0 with a quarter of row 1; y = 3 gives 320, so row 1, whose lower neighbour is
        // clamped to row 1 itself.
        if (sy < 0) sy = 0;
        const uint32_t y0 = std::min<uint32_t>(static_cast<uint32_t>(sy >> 8), src.h - 1);
        const uint32_t y1 = std::min(y0 + 1, src.h - 1);
        const uint32_t fy = static_cast<uint32_t>(sy & 0xFF);
        for (uint32_t x = 0; x < w; ++x) {
            int64_t sx = (int64_t(2 * x + 1) * src.w * 256) / (2 * w) - 128;
            if (sx < 0) sx = 0;
            const uint32_t x0 = std::min<uint32_t>(static_cast<uint32_t>(sx >> 8), src.w - 1);
            const uint32_t x1 = std::min(x0 + 1, src.w - 1);
            const uint32_t fx = static_cast<uint32_t>(sx & 0xFF);
            const uint32_t p00 = src.argb[size_t(y0) * src.w + x0], p01 = src.argb[size_t(y0) * src.w + x1];
            const uint32_t p10 = src.argb[size_t(y1) * src.w + x0], p11 = src.argb[size_t(y1) * src.w + x1];
            uint32_t v = 0;
            for (int sh = 0; sh < 32; sh += 8) {
                const uint32_t a = (p00 >> sh) & 0xFF, b = (p01 >> sh) & 0xFF;
                const uint32_t c = (p10 >> sh) & 0xFF, d = (p11 >> sh) & 0xFF;
                // Each pair of weights adds up to 256, so both passes together scale by 65536 and
                // the shift by 16 brings the channel back to 0..255. The largest sum, 255 * 65536,
                // fits in 32 bits.
                const uint32_t top = a * (256 - fx) + b * fx;
                const uint32_t bot = c * (256 - fx) + d * fx;
                v |= ((top * (256 - fy) + bot * fy) >> 16) << sh;
            }
            out->argb[size_t(y) * w + x] = v;
        }
    }
}

// Returns an empty picture on failure, never null, so that cacheGet can store the failure like any
// other result.
PicturePtr decodeFileToPicture(const char* path, uint32_t w, uint32_t h) {
    auto pic = std::make_shared<Picture>();
    ++g_pictureCache.decodes;
    zel_lv_img_t img{};
    const zel_lv_img_res_t res = zel_lv_img_decode_file(path, uint64_t(kMaxSide) * kMaxSide, &img);
    // The pixel budget alone does not bound the sides: 4000 x 1000 is below 2047 * 2047 = 4190209
    // pixels and decodes, yet is too wide. Such a picture has pixels to free; after a failed
    // decode the free has nothing to do.
    if (res != ZEL_LV_IMG_OK || img.w > kMaxSide || img.h > kMaxSide) {
        ZEL_LV_LOG_WARN("cannot use image \"%s\": %s", path,
                        res != ZEL_LV_IMG_OK ? zel_lv_img_strerror(res) : "larger than 2047 pixels a side");
        zel_lv_img_free(&img);
        return pic;
    }
    Picture own;
    own.w = img.w;
    own.h = img.h;
    own.argb.assign(img.argb, img.argb + size_t(img.w) * img.h);
    zel_lv_img_free(&img);
    if ((w == 0 && h == 0) || (w == own.w && h == own.h)) {
        *pic = std::move(own);
    } else {
        scalePicture(own, w, h, pic.get());
    }
    return pic;
}

}  // namespace

// Reads just the first byte, so a descriptor must begin with a value below 0x20 to be told from a
// path.
SrcKind srcKind(const void* src) {
    if (src == nullptr) return SrcKind::None;
    const auto first = *static_cast<const uint8_t*>(src);
    if (first >= 0x20 && first <= 0x7E) return SrcKind::File;
    if (first >= 0x80) return SrcKind::Symbol;
    return SrcKind::Variable;
}

// The result points into the caller's string and lives as long as it. Reading path[1] is within
// bounds because path[0] is a letter, not the terminator.
const char* stripDrive(const char* path) {
    if (path != nullptr && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
        path[1] == ':')
        return path + 2;
    return path;
}

// `out` is filled only once format and length have passed, so a refused descriptor leaves it
// empty.
bool dscToArgb(const lv_img_dsc_t* dsc, Picture* out) {
    *out = Picture{};
    const uint32_t w = dsc->header.w, h = dsc->header.h;
    if (w == 0 || h == 0) return true;  // an empty image is not an error
    uint64_t need = 0;
    switch (dsc->header.cf) {
    case LV_IMG_CF_TRUE_COLOR:
    case LV_IMG_CF_TRUE_COLOR_ALPHA: need = uint64_t(w) * h * 4; break;
    // Two 4-byte palette entries, then rows padded to whole bytes: 10 x 3 pixels need 8 + 3 * 2 =
    // 14 bytes.
    case LV_IMG_CF_INDEXED_1BIT: need = 8 + uint64_t(h) * ((w + 7) / 8); break;
    default: ZEL_LV_LOG_WARN("image colour format %u is not supported", static_cast<unsigned>(dsc->header.cf)); return false;
    }
    if (dsc->data == nullptr || dsc->data_size < need) {
        ZEL_LV_LOG_WARN("image data of %u bytes is shorter than its %ux%u header needs", static_cast<unsigned>(dsc->data_size),
                        static_cast<unsigned>(w), static_cast<unsigned>(h));
        return false;
    }
    out->w = w;
    out->h = h;
    out->argb.resize(size_t(w) * h);
    const uint8_t* d = dsc->data;
    if (dsc->header.cf == LV_IMG_CF_INDEXED_1BIT) {
        uint32_t pal[2];
        std::memcpy(pal, d, 8);
        const uint8_t* rows = d + 8;
        const uint32_t stride = (w + 7) / 8;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                out->argb[size_t(y) * w + x] = pal[(rows[size_t(y) * stride + x / 8] >> (7 - x % 8)) & 1];
        return true;
    }
    std::memcpy(out->argb.data(), d, size_t(w) * h * 4);
    // This format's fourth byte is not taken as alpha; it is forced to opaque.
    if (dsc->header.cf == LV_IMG_CF_TRUE_COLOR)
        for (uint32_t& p : out->argb) p |= 0xFF000000u;
    return true;
}

bool srcInfo(const void* src, uint32_t* w, uint32_t* h) {
    *w = *h = 0;
    switch (srcKind(src)) {
    case SrcKind::File: {
        const char* path = stripDrive(static_cast<const char*>(src));
        zel_lv_img_t img{};
        const zel_lv_img_res_t res = zel_lv_img_info_file(path, uint64_t(kMaxSide) * kMaxSide, &img);
        if (res != ZEL_LV_IMG_OK || img.w > kMaxSide || img.h > kMaxSide) {
            ZEL_LV_LOG_WARN("cannot use image \"%s\": %s", path,
                            res != ZEL_LV_IMG_OK ? zel_lv_img_strerror(res) : "larger than 2047 pixels a side");
            return false;
        }
        *w = img.w;
        *h = img.h;
        return true;
    }
    case SrcKind::Variable: {
        // The size comes straight from the header; format and data length are checked in
        // dscToArgb, when the pixels are converted.
        const auto* dsc = static_cast<const lv_img_dsc_t*>(src);
        *w = dsc->header.w;
        *h = dsc->header.h;
        return true;
    }
    default: return false;
    }
}

PicturePtr cacheGet(const void* src, uint32_t w, uint32_t h) {
    switch (srcKind(src)) {
    case SrcKind::Variable: {
        auto own = std::make_shared<Picture>();
        ++g_pictureCache.decodes;
        if (!dscToArgb(static_cast<const lv_img_dsc_t*>(src), own.get())) return own;
        if ((w == 0 && h == 0) || (w == own->w && h == own->h)) return own;
        auto scaled = std::make_shared<Picture>();
        scalePicture(*own, w, h, scaled.get());
        return scaled;
    }
    case SrcKind::File: break;
    default: return std::make_shared<Picture>();
    }
    if (w > kMaxSide || h > kMaxSide) {
        ZEL_LV_LOG_WARN("image target size %ux%u is larger than 2047 pixels a side", static_cast<unsigned>(w),
                        static_cast<unsigned>(h));
        return std::make_shared<Picture>();
    }
    // Stripped before the key is built, so "S:/a.png" and "/a.png" share entries and
    // lv_img_cache_invalidate_src finds both.
    const char* path = stripDrive(static_cast<const char*>(src));
    const std::string key = cacheKeyOf(path, w, h);
    auto found = g_pictureCache.index.find(key);
    if (found != g_pictureCache.index.end()) {
        // splice relinks the node without copying it, so the iterator in the index stays valid.
        g_pictureCache.lru.splice(g_pictureCache.lru.begin(), g_pictureCache.lru, found->second);
        return found->second->pic;
    }
    PicturePtr pic = decodeFileToPicture(path, w, h);
    // 100 x 50 pixels cost 20000 bytes. An empty picture is charged a fixed cost, as 0 bytes would
    // never push anything out.
    const size_t bytes = pic->argb.empty() ? kCacheFailureCost : pic->argb.size() * 4;
    // A picture beyond the whole budget is handed out but not kept.
    if (bytes > g_pictureCache.budget) return pic;
    // Room is made before the insert, so the total stays within the budget; the check above keeps
    // this subtraction from wrapping.
    cacheEvict(g_pictureCache.budget - bytes);
    g_pictureCache.lru.push_front(CacheEntry{key, bytes, pic});
    g_pictureCache.index[key] = g_pictureCache.lru.begin();
    g_pictureCache.bytes += bytes;
    return pic;
}

PicturePtr bgImage(lv_obj_t* obj) {
    const void* src = getStyle(obj, LV_PART_MAIN, PROP_BG_IMG_SRC).ptr;
    const SrcKind kind = srcKind(src);
    if (kind != SrcKind::File && kind != SrcKind::Variable) return nullptr;
    settleFor(obj);
    if (getStyle(obj, LV_PART_MAIN, PROP_BG_IMG_TILED).num != 0) return cacheGet(src);
    const lv_coord_t w = areaWidth(obj->coords), h = areaHeight(obj->coords);
    // Passing 0 x 0 on would ask for the picture's own size. The result is empty rather than null,
    // which stands for no image to draw.
    if (w <= 0 || h <= 0) return std::make_shared<Picture>();
    return cacheGet(src, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
}

uint64_t cacheDecodeCount() { return g_pictureCache.decodes; }

// A smaller budget takes effect at once. With 0 nothing is kept, not even failures, and each file
// request decodes again.
void cacheSetBudget(size_t bytes) {
    g_pictureCache.budget = bytes;
    cacheEvict(bytes);
}

size_t cacheBudget() { return g_pictureCache.budget; }
size_t cacheBytes() { return g_pictureCache.bytes; }

void cacheClear() {
    g_pictureCache.lru.clear();
    g_pictureCache.index.clear();
    g_pictureCache.bytes = 0;
}

}  // namespace zel::lv::img

extern "C" void lv_img_cache_invalidate_src(const void* src) {
    using namespace zel::lv::img;
    if (src == nullptr) {
        cacheClear();
        return;
    }
    if (srcKind(src) != SrcKind::File) return;  // descriptors are not kept
    // Removes the path at every cached size. Comparing the NUL too keeps "/a.png" from matching
    // "/a.png2".
    cacheEraseIf(
        [](const std::string& key, const char* path) {
            // The key is the path, a NUL, then the size.
            return key.size() > std::strlen(path) && key.compare(0, std::strlen(path) + 1, path, std::strlen(path) + 1) == 0;
        },
        stripDrive(static_cast<const char*>(src)));
}
