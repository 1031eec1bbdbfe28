// Fonts rendered by FreeType: the FreeType extension (fonts from a file or
// from memory at a pixel size and style) and the built-in fonts made from
// Debian's font files.
//
// A face is opened once per file and style and shared by every size of it;
// each font has its own FreeType size object and caches its glyphs (metrics
// and A8 bitmap) under a global byte budget.
//
// A font file is read into memory whole when its first face opens, and the
// faces read only that copy: an update that truncates or rewrites the file
// in place cannot cut the bytes from under a glyph not yet drawn. A file
// changed since is read anew by the next font made from it.
#include "font/lv_font_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zel::lv {
namespace {

constexpr size_t kDefaultCacheBytes = 4u << 20;
constexpr uint16_t kMaxPixelSize = 1000;
// Larger than any font a panel carries (a full CJK collection is about
// 20 MB); a bigger file is refused rather than read whole.
constexpr off_t kMaxFontFileBytes = off_t{64} << 20;

// The bytes of one version of a font file.
using FileBytes = std::vector<FT_Byte>;

struct Face {
    std::string key;
    FT_Face face = nullptr;
    int refs = 0;
    bool synthBold = false;
    bool synthItalic = false;
    // What the face reads (null for a caller's memory block); shared with
    // the file's other styles, freed after the last of them.
    std::shared_ptr<const FileBytes> bytes;
};

struct Glyph {
    bool found = false;
    lv_font_glyph_dsc_t dsc{};
    std::vector<uint8_t> bitmap;
};

using Remap = std::unordered_map<uint32_t, uint32_t>;

struct Impl {
    Face* face = nullptr;
    FT_Size size = nullptr;
    const Remap* remap = nullptr;
    std::unordered_map<uint32_t, Glyph> glyphs;
    size_t bytes = 0;
};

struct State {
    FT_Library lib = nullptr;
    size_t maxBytes = kDefaultCacheBytes;
    size_t cacheBytes = 0;
    std::map<std::string, Face*> faces;
    // Read font files by path and version, while a face uses them.
    std::map<std::string, std::weak_ptr<const FileBytes>> files;
    std::unordered_set<lv_font_t*> fonts;  // made by lv_ft_font_init
};
State g;

bool ensureLib() {
    if (g.lib != nullptr) return true;
    if (FT_Init_FreeType(&g.lib) != 0) {
        g.lib = nullptr;
        ZEL_LV_LOG_WARN("%s", "FreeType could not be started");
        return false;
    }
    return true;
}

// Reads the font file at `path` whole, or shares the copy already read of
// the same version of it (same file, size and change time). Only a regular
// file: a FIFO or a device named as a font would block the (user-interface)
// thread for ever, so the file is opened without waiting and checked before
// a byte is read. `version` receives the key of the version read. Null with
// the reason in `why`.
std::shared_ptr<const FileBytes> readFontFile(const std::string& path, std::string& version, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return nullptr;
    }
    if (st.st_size <= 0) {
        why = "empty";
        return nullptr;
    }
    if (st.st_size > kMaxFontFileBytes) {
        why = "larger than " + std::to_string(kMaxFontFileBytes >> 20) + " MB";
        return nullptr;
    }
    char id[160];
    std::snprintf(id, sizeof id, "|%llu:%llu:%lld:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                  static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
    version = path + id;
    auto known = g.files.find(version);
    if (known != g.files.end()) {
        if (auto bytes = known->second.lock()) return bytes;
    }
    std::shared_ptr<FileBytes> bytes;
    try {
        bytes = std::make_shared<FileBytes>(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        return nullptr;
    }
    size_t got = 0;
    while (got < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::strerror(errno);
            return nullptr;
        }
        if (n == 0) {
            why = "cut short while being read";
            return nullptr;
        }
        got += static_cast<size_t>(n);
    }
    g.files[version] = bytes;
    return bytes;
}

void forgetUnreadFiles() {
    for (auto it = g.files.begin(); it != g.files.end();) it = it->second.expired() ? g.files.erase(it) : std::next(it);
}

// Opens (or shares) the face of `path` (or of the memory block) in `style`;
// null with the reason in `why`.
Face* openFace(const std::string& path, const void* mem, size_t memSize, uint16_t style, std::string& why) {
    why.clear();
    std::shared_ptr<const FileBytes> bytes;
    std::string source;
    if (mem != nullptr) {
        char memKey[64];
        std::snprintf(memKey, sizeof memKey, "mem:%p:%zu", mem, memSize);
        source = memKey;
    } else {
        bytes = readFontFile(path, source, why);
        if (bytes == nullptr) return nullptr;
        mem = bytes->data();
        memSize = bytes->size();
    }
    const std::string key = source + "|" + std::to_string(style);
    auto it = g.faces.find(key);
    if (it != g.faces.end()) {
        ++it->second->refs;
        return it->second;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(g.lib, static_cast<const FT_Byte*>(mem), static_cast<FT_Long>(memSize), 0, &face) != 0) {
        why = "not a font FreeType reads";
        bytes.reset();
        forgetUnreadFiles();
        return nullptr;
    }
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto* f = new Face;
    f->key = key;
    f->face = face;
    f->refs = 1;
    f->bytes = std::move(bytes);
    f->synthBold = (style & FT_FONT_STYLE_BOLD) && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    f->synthItalic = (style & FT_FONT_STYLE_ITALIC) && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    g.faces.emplace(key, f);
    return f;
}

// Closes the face; its file's bytes go with the last face that reads them.
void closeFace(Face* f) {
    FT_Done_Face(f->face);
    f->bytes.reset();
    forgetUnreadFiles();
    delete f;
}

void releaseFace(Face* f) {
    if (--f->refs > 0) return;
    g.faces.erase(f->key);
    closeFace(f);
}

void dropGlyphs(Impl* impl) {
    g.cacheBytes -= std::min(g.cacheBytes, impl->bytes);
    impl->bytes = 0;
    impl->glyphs.clear();
}

// A sized font of `face`, metrics written to `font`. Takes the face's
// reference; nullptr (reference released) when the size is unusable.
Impl* makeImpl(Face* face, uint16_t px, lv_font_t* font) {
    auto* impl = new Impl;
    impl->face = face;
    if (FT_New_Size(face->face, &impl->size) != 0 || FT_Activate_Size(impl->size) != 0 ||
        FT_Set_Pixel_Sizes(face->face, 0, px) != 0) {
        if (impl->size != nullptr) FT_Done_Size(impl->size);
        releaseFace(face);
        delete impl;
        return nullptr;
    }
    const FT_Size_Metrics& m = impl->size->metrics;
    const lv_coord_t asc = static_cast<lv_coord_t>((m.ascender + 32) >> 6);
    const lv_coord_t desc = static_cast<lv_coord_t>((-m.descender + 32) >> 6);
    font->line_height = asc + desc;
    font->base_line = desc;
    const FT_Face ff = face->face;
    long ulPos = FT_MulFix(ff->underline_position, m.y_scale) >> 6;
    long ulThick = FT_MulFix(ff->underline_thickness, m.y_scale) >> 6;
    font->underline_position = static_cast<int8_t>(std::clamp<long>(ulPos, -128, 127));
    font->underline_thickness = static_cast<int8_t>(std::clamp<long>(std::max(ulThick, 1L), 1, 127));
    font->subpx = LV_FONT_SUBPX_NONE;
    font->dsc = impl;
    return impl;
}

void freeImpl(Impl* impl) {
    if (impl == nullptr) return;
    dropGlyphs(impl);
    FT_Done_Size(impl->size);
    releaseFace(impl->face);
    delete impl;
}

void copyBitmap(const FT_Bitmap& bm, Glyph& gl) {
    const unsigned w = bm.width, h = bm.rows;
    gl.bitmap.assign(static_cast<size_t>(w) * h, 0);
    for (unsigned y = 0; y < h; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (unsigned x = 0; x < w; ++x) {
            uint8_t v = 0;
            if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                v = bm.num_grays == 256 ? row[x] : static_cast<uint8_t>(row[x] * 255 / std::max(1, bm.num_grays - 1));
            else if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            gl.bitmap[static_cast<size_t>(y) * w + x] = v;
        }
    }
}

const Glyph& glyphOf(Impl* impl, uint32_t letter) {
    auto it = impl->glyphs.find(letter);
    if (it != impl->glyphs.end()) return it->second;
    Glyph gl;
    uint32_t cp = letter;
    if (impl->remap != nullptr) {
        auto r = impl->remap->find(letter);
        if (r != impl->remap->end()) cp = r->second;
    }
    FT_Face face = impl->face->face;
    const FT_UInt idx = FT_Get_Char_Index(face, cp);
    if (idx != 0 && FT_Activate_Size(impl->size) == 0 && FT_Load_Glyph(face, idx, FT_LOAD_DEFAULT) == 0) {
        FT_GlyphSlot slot = face->glyph;
        if (impl->face->synthItalic && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
        if (impl->face->synthBold) FT_GlyphSlot_Embolden(slot);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
            gl.found = true;
            copyBitmap(slot->bitmap, gl);
            gl.dsc.adv_w = static_cast<uint16_t>(std::max<FT_Pos>((slot->advance.x + 32) >> 6, 0));
            gl.dsc.box_w = static_cast<uint16_t>(slot->bitmap.width);
            gl.dsc.box_h = static_cast<uint16_t>(slot->bitmap.rows);
            gl.dsc.ofs_x = static_cast<int16_t>(slot->bitmap_left);
            gl.dsc.ofs_y = static_cast<int16_t>(slot->bitmap_top - static_cast<int>(slot->bitmap.rows));
            gl.dsc.bpp = 8;
        }
    }
    const size_t cost = gl.bitmap.size() + sizeof(Glyph) + 32;
    if (g.cacheBytes + cost > g.maxBytes) fontCacheClear();
    impl->bytes += cost;
    g.cacheBytes += cost;
    return impl->glyphs.emplace(letter, std::move(gl)).first->second;
}

bool implGlyphDsc(Impl* impl, lv_font_glyph_dsc_t* dsc, uint32_t letter) {
    if (impl == nullptr) return false;
    const Glyph& gl = glyphOf(impl, letter);
    if (!gl.found) return false;
    *dsc = gl.dsc;
    return true;
}

const uint8_t* implGlyphBitmap(Impl* impl, uint32_t letter) {
    if (impl == nullptr) return nullptr;
    const Glyph& gl = glyphOf(impl, letter);
    return gl.found && !gl.bitmap.empty() ? gl.bitmap.data() : nullptr;
}

bool ftGlyphDsc(const lv_font_t* f, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t) {
    return implGlyphDsc(static_cast<Impl*>(const_cast<void*>(f->dsc)), dsc, letter);
}

const uint8_t* ftGlyphBitmap(const lv_font_t* f, uint32_t letter) {
    return implGlyphBitmap(static_cast<Impl*>(const_cast<void*>(f->dsc)), letter);
}

void destroyFont(lv_font_t* font) {
    fontForget(font);
    freeImpl(static_cast<Impl*>(const_cast<void*>(font->dsc)));
    delete font;
}

// ------------------------------------------------------------------ built-in fonts

// FontAwesome 4.7 (Debian's) lacks the symbols added later; each gets the
// nearest glyph that font has.
const Remap kSymbolStandIns = {
    {0xF2ED, 0xF1F8},  // TRASH: trash
    {0xF304, 0xF040},  // EDIT: pencil
    {0xF55A, 0xF177},  // BACKSPACE: long arrow left
    {0xF7C2, 0xF0A0},  // SD_CARD: hard disk
    {0xF8A2, 0xF149},  // NEW_LINE: level down
};

const char* const kTextFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSymbolFile = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";
const char* const kCjkFile = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// ZEL_LV_FONT_DIR replaces the folder (tests).
std::string fontPath(const char* debianPath) {
    const char* dir = std::getenv("ZEL_LV_FONT_DIR");
    if (dir == nullptr || *dir == '\0') return debianPath;
    const char* base = std::strrchr(debianPath, '/');
    return std::string(dir) + base;
}

struct Builtin {
    lv_font_t* font;
    uint16_t px;
    bool loaded = false;
    Impl* text = nullptr;
    Impl* symbol = nullptr;
    Impl* cjk = nullptr;
    lv_font_t symbolFont{};
    lv_font_t cjkFont{};
};

bool builtinGlyphDsc(const lv_font_t* f, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t letterNext);
const uint8_t* builtinGlyphBitmap(const lv_font_t* f, uint32_t letter);

}  // namespace
}  // namespace zel::lv

#define ZEL_LV_BUILTIN_FONT(px)                                                                                \
    lv_font_t lv_font_montserrat_##px = {zel::lv::builtinGlyphDsc, zel::lv::builtinGlyphBitmap, 0, 0, 0, 0, 0, \
                                         nullptr, nullptr, nullptr};
extern "C" {
ZEL_LV_BUILTIN_FONT(14)
ZEL_LV_BUILTIN_FONT(18)
ZEL_LV_BUILTIN_FONT(26)
ZEL_LV_BUILTIN_FONT(36)
ZEL_LV_BUILTIN_FONT(48)
}
#undef ZEL_LV_BUILTIN_FONT

namespace zel::lv {
namespace {

Builtin g_builtins[] = {
    {&lv_font_montserrat_14, 14}, {&lv_font_montserrat_18, 18}, {&lv_font_montserrat_26, 26},
    {&lv_font_montserrat_36, 36}, {&lv_font_montserrat_48, 48},
};

Builtin* builtinOf(const lv_font_t* f) {
    for (Builtin& b : g_builtins)
        if (b.font == f) return &b;
    return nullptr;
}

Impl* openBuiltinPart(const char* debianPath, uint16_t px, lv_font_t* into) {
    const std::string path = fontPath(debianPath);
    std::string why;
    Face* face = openFace(path, nullptr, 0, FT_FONT_STYLE_NORMAL, why);
    if (face == nullptr) {
        ZEL_LV_LOG_WARN("built-in font file %s cannot be read: %s", path.c_str(), why.c_str());
        return nullptr;
    }
    return makeImpl(face, px, into);
}

void loadBuiltin(Builtin& b) {
    if (b.loaded) return;
    b.loaded = true;  // once, even when files are missing
    if (!ensureLib()) return;
    lv_font_t* font = b.font;
    b.text = openBuiltinPart(kTextFile, b.px, font);
    b.symbolFont = lv_font_t{ftGlyphDsc, ftGlyphBitmap, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    b.cjkFont = b.symbolFont;
    b.symbol = openBuiltinPart(kSymbolFile, b.px, &b.symbolFont);
    if (b.symbol != nullptr) b.symbol->remap = &kSymbolStandIns;
    b.cjk = openBuiltinPart(kCjkFile, b.px, &b.cjkFont);
    // The text face's metrics rule; without it the next face's.
    if (b.text == nullptr) {
        const lv_font_t* m = b.cjk ? &b.cjkFont : (b.symbol ? &b.symbolFont : nullptr);
        font->line_height = m ? m->line_height : static_cast<lv_coord_t>(b.px * 6 / 5);
        font->base_line = m ? m->base_line : static_cast<lv_coord_t>(b.px / 5);
    }
    font->dsc = b.text;
    lv_font_t* chainTail = nullptr;
    if (b.cjk != nullptr) chainTail = &b.cjkFont;
    if (b.symbol != nullptr) {
        b.symbolFont.fallback = chainTail;
        chainTail = &b.symbolFont;
    }
    font->fallback = chainTail;
}

void unloadBuiltin(Builtin& b) {
    if (!b.loaded) return;
    fontForget(b.font);
    freeImpl(b.text);
    freeImpl(b.symbol);
    freeImpl(b.cjk);
    b.text = b.symbol = b.cjk = nullptr;
    b.loaded = false;
    lv_font_t* f = b.font;
    f->dsc = nullptr;
    f->fallback = nullptr;
    f->line_height = 0;
    f->base_line = 0;
}

bool builtinGlyphDsc(const lv_font_t* f, lv_font_glyph_dsc_t* dsc, uint32_t letter, uint32_t) {
    Builtin* b = builtinOf(f);
    if (b == nullptr) return false;
    loadBuiltin(*b);
    return implGlyphDsc(b->text, dsc, letter);
}

const uint8_t* builtinGlyphBitmap(const lv_font_t* f, uint32_t letter) {
    Builtin* b = builtinOf(f);
    if (b == nullptr) return nullptr;
    loadBuiltin(*b);
    return implGlyphBitmap(b->text, letter);
}

void destroyAll() {
    for (lv_font_t* f : std::vector<lv_font_t*>(g.fonts.begin(), g.fonts.end())) destroyFont(f);
    g.fonts.clear();
    for (Builtin& b : g_builtins) unloadBuiltin(b);
    // Every face went with its last font.
    for (auto& [key, face] : g.faces) closeFace(face);
    g.faces.clear();
    g.cacheBytes = 0;
    if (g.lib != nullptr) FT_Done_FreeType(g.lib);
    g.lib = nullptr;
    g.maxBytes = kDefaultCacheBytes;
}

}  // namespace

void fontCacheClear() {
    for (lv_font_t* f : g.fonts) dropGlyphs(static_cast<Impl*>(const_cast<void*>(f->dsc)));
    for (Builtin& b : g_builtins)
        for (Impl* impl : {b.text, b.symbol, b.cjk})
            if (impl != nullptr) dropGlyphs(impl);
    g.cacheBytes = 0;
}

void fontDeinit() { destroyAll(); }

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

bool lv_freetype_init(uint16_t max_faces, uint16_t max_sizes, uint32_t max_bytes) {
    (void)max_faces;  // faces are shared and closed with their last font
    (void)max_sizes;
    if (!ensureLib()) return false;
    g.maxBytes = max_bytes ? max_bytes : kDefaultCacheBytes;
    return true;
}

void lv_freetype_destroy(void) { destroyAll(); }

bool lv_ft_font_init(lv_ft_info_t* info) {
    if (info == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no font record given");
        return false;
    }
    info->font = nullptr;
    if (info->weight == 0 || info->weight > kMaxPixelSize) {
        ZEL_LV_LOG_WARN("font size %u is out of range (1..%u)", static_cast<unsigned>(info->weight),
                        static_cast<unsigned>(kMaxPixelSize));
        return false;
    }
    if (info->mem == nullptr && (info->name == nullptr || info->name[0] == '\0')) {
        ZEL_LV_LOG_WARN("%s", "font record without a file name or memory");
        return false;
    }
    if (!ensureLib()) return false;
    // Copied now: the caller's buffer may change or go away after the call.
    const std::string name = info->mem == nullptr ? std::string(info->name) : std::string();
    std::string why;
    Face* face = openFace(name, info->mem, info->mem_size, info->style, why);
    if (face == nullptr) {
        ZEL_LV_LOG_WARN("font %s cannot be read: %s", info->mem != nullptr ? "in memory" : name.c_str(), why.c_str());
        return false;
    }
    auto* font = new lv_font_t{ftGlyphDsc, ftGlyphBitmap, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr};
    if (makeImpl(face, info->weight, font) == nullptr) {
        delete font;
        ZEL_LV_LOG_WARN("font %s cannot be sized to %u pixels", info->mem != nullptr ? "in memory" : name.c_str(),
                        static_cast<unsigned>(info->weight));
        return false;
    }
    g.fonts.insert(font);
    info->font = font;
    return true;
}

void lv_ft_font_destroy(lv_font_t* font) {
    if (font == nullptr) return;
    if (g.fonts.erase(font) == 0) {
        ZEL_LV_LOG_WARN("%s", "not a FreeType font of this layer: not destroyed");
        return;
    }
    destroyFont(font);
}

}  // extern "C"
