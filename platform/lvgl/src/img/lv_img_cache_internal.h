// Image sources and the cache of decoded pictures, shared by the image
// classes, background images and the renderer. Not part of the public C API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "lv_internal.h"

namespace zel::lv::img {

enum class SrcKind : uint8_t { None, File, Symbol, Variable };

// The kind of an image source by its first byte.
SrcKind srcKind(const void* src);
// A path without a leading drive prefix ("S:/a.png" -> "/a.png").
const char* stripDrive(const char* path);

// The largest side the image header holds.
constexpr uint32_t kMaxSide = 2047;

// A decoded picture: w x h pixels of 0xAARRGGBB, rows top first. Empty
// (0 x 0) when the source could not be read.
struct Picture {
    uint32_t w = 0;
    uint32_t h = 0;
    std::vector<uint32_t> argb;
    // The renderer's premultiplied copy, made at the first draw and freed
    // with the picture (when its cache entry goes).
    mutable std::shared_ptr<void> drawn;
};
using PicturePtr = std::shared_ptr<const Picture>;

// The size of a file or descriptor source without decoding its pixels.
// False, with one warning, when it cannot be read, is oversized or malformed.
bool srcInfo(const void* src, uint32_t* w, uint32_t* h);

// The picture of a file or descriptor source scaled to w x h (0 x 0: its own
// size), from the cache or decoded into it. Never null: an unreadable source
// gives an empty picture (warned once, and remembered until invalidated).
PicturePtr cacheGet(const void* src, uint32_t w = 0, uint32_t h = 0);

// The background image of `obj`'s main part as drawn: a file or descriptor
// decoded at the object's size (filling it), or at its own size when tiled.
// Null without one (or for a symbol, which is drawn as text).
PicturePtr bgImage(lv_obj_t* obj);

// Test and tuning hooks: decodes done so far (file and descriptor sources
// both count), the byte budget (least recently used entries go beyond it)
// and the bytes held.
uint64_t cacheDecodeCount();
void cacheSetBudget(size_t bytes);
size_t cacheBudget();
size_t cacheBytes();
// lv_deinit: drops every entry.
void cacheClear();

// Converts a descriptor of format 4, 5 or 7 into ARGB pixels. False, with a
// warning, for other formats and for data shorter than the header implies.
bool dscToArgb(const lv_img_dsc_t* dsc, Picture* out);

}  // namespace zel::lv::img
