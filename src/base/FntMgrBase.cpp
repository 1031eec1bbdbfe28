#include "base/FntMgrBase.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/AppRuntime.h"
#include "base/internal/FontFallback.h"
#include "base/internal/Wiring.h"
#include "util/Debug.h"

#ifndef ZEL_DEFAULT_FONT_FALLBACK
#define ZEL_DEFAULT_FONT_FALLBACK ""
#endif

namespace zel {

namespace {

// Guards g_fallbackPath only; the two flags are atomics of their own.
std::mutex g_fallbackMtx;
std::string g_fallbackPath = ZEL_DEFAULT_FONT_FALLBACK;
std::atomic<bool> g_fallbackWarned{false};
std::atomic<bool> g_builtinWarned{false};

// Only a regular file counts: a FIFO or a device named as the font would
// be missing to the graphics layer, which does not open such a path.
bool fontFileReadable(const std::string& file) {
    // stat follows symbolic links, so a link to a regular file passes.
    struct stat st {};
    return !file.empty() && ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(file.c_str(), R_OK) == 0;
}

IFontManager* makeFntMgrBase() { return new FntMgrBase(); }

// The runtime builds its font manager through the wiring unit; from the
// moment the library is loaded that is this one.
const bool kFontFactoryInstalled = (base::internal::Wiring::installFontManagerFactory(&makeFntMgrBase), true);

}  // namespace

namespace base {
namespace internal {

std::string FontFallback::path() {
    std::lock_guard<std::mutex> lk(g_fallbackMtx);
    return g_fallbackPath;
}

// Hands back the previous path, so a caller can restore it, and rearms both warnings, since they
// concern the path in use.
std::string FontFallback::setPath(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_fallbackMtx);
    std::string old = g_fallbackPath;
    g_fallbackPath = path;
    g_fallbackWarned.store(false);
    g_builtinWarned.store(false);
    return old;
}

// exchange returns the earlier value, so one caller gets true until setPath rearms the flag, even
// when several ask at once.
bool FontFallback::firstFallbackWarning() { return !g_fallbackWarned.exchange(true); }
bool FontFallback::firstBuiltinWarning() { return !g_builtinWarned.exchange(true); }

}  // namespace internal
}  // namespace base

namespace {
// With destroyFonts false the font pointers are left alone, because lv_deinit has already
// destroyed them. Names come from strdup and records from calloc, hence free and not delete.
void freeFontRecords(std::map<std::string, lv_ft_info_t*>& fonts, bool destroyFonts) {
    for (auto& kv : fonts) {
        lv_ft_info_t* rec = kv.second;
        if (destroyFonts) lv_ft_font_destroy(rec->font);
        std::free(const_cast<char*>(rec->name));
        std::free(rec);
    }
    fonts.clear();
}
}  // namespace

FntMgrBase::~FntMgrBase() {
    (void)kFontFactoryInstalled;
    freeFontRecords(fonts_, true);
    files_.clear();
}

void FntMgrBase::forgetFonts() { freeFontRecords(fonts_, false); }

int FntMgrBase::registerFontFile(const std::string& family, const std::string& file) {
    files_[family] = file;
    return 1;
}

std::string FntMgrBase::cacheKey(const std::string& family, unsigned size, unsigned style) {
    std::string key;
    // 12 is two separators plus up to five digits each for a 16-bit size and style.
    key.reserve(family.size() + 12);
    key += family;
    key += '|';
    key += std::to_string(size);
    key += '|';
    key += std::to_string(style);
    return key;
}

void* FntMgrBase::getFont(const std::string& family, const uint16_t& size, const uint16_t& style) {
    const std::string key = cacheKey(family, size, style);
    auto hit = fonts_.find(key);
    if (hit != fonts_.end()) return hit->second->font;
    auto reg = files_.find(family);
    if (reg == files_.end()) return getFont(static_cast<int>(size));
    const std::string file = defaultFamilyFile(family, reg->second);
    lv_font_t* font = file.empty() ? nullptr : make(key, file, size, style);
    return font ? static_cast<void*>(font) : getFont(static_cast<int>(size));
}

// Rounds up to the next built-in size: 15 gives 18, 20 gives 26, and anything above 36 gives 48.
void* FntMgrBase::getFont(int size) {
    if (size <= 14) return &lv_font_montserrat_14;
    if (size <= 18) return &lv_font_montserrat_18;
    if (size <= 26) return &lv_font_montserrat_26;
    if (size <= 36) return &lv_font_montserrat_36;
    return &lv_font_montserrat_48;
}

std::string FntMgrBase::fileOf(const void* font) const {
    for (const auto& kv : fonts_)
        if (font && kv.second->font == font) return kv.second->name;
    return std::string();
}

lv_font_t* FntMgrBase::make(const std::string& key, const std::string& file, uint16_t size, uint16_t style) {
    auto* rec = static_cast<lv_ft_info_t*>(std::calloc(1, sizeof(lv_ft_info_t)));
    if (!rec) return nullptr;
    // The record keeps its own copy of the path: the registration it came
    // from may be replaced while the font lives.
    rec->name = ::strdup(file.c_str());
    rec->weight = size;
    rec->style = style;
    // calloc left every field zero, so the font is null unless the init call set it.
    if (!rec->name || !lv_ft_font_init(rec) || !rec->font) {
        std::free(const_cast<char*>(rec->name));
        std::free(rec);
        return nullptr;
    }
    // emplace would not replace an existing entry and the new record would leak; getFont calls
    // this only after a cache miss.
    fonts_.emplace(key, rec);
    return rec->font;
}

std::string FntMgrBase::defaultFamilyFile(const std::string& family, const std::string& file) {
    if (family != AppRuntime::kDefaultFontName || fontFileReadable(file)) return file;
    const std::string fallback = base::internal::FontFallback::path();
    if (fallback.empty()) return file;  // no stand-in on this build
    if (fontFileReadable(fallback)) {
        if (base::internal::FontFallback::firstFallbackWarning())
            ZLOG(2, "font: %s is missing; the default font comes from %s", file.c_str(), fallback.c_str());
        return fallback;
    }
    if (base::internal::FontFallback::firstBuiltinWarning())
        ZLOG(2, "font: %s and %s are both missing; the default font is the built-in one", file.c_str(),
             fallback.c_str());
    return std::string();
}

}  // namespace zel
