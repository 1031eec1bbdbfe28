#pragma once
// The font manager: font files registered by family name, FreeType fonts
// made on demand and kept for the life of the manager, and the built-in
// fonts by size wherever a family is unknown or its file cannot be read.
//
// User-interface thread only. Fonts handed out stay valid until the manager
// is deleted (after every widget is gone).
#include <cstdint>
#include <map>
#include <string>

#include "base/IFontManager.h"
#include "lvgl.h"

namespace zel {

class FntMgrBase : public IFontManager {
public:
    FntMgrBase() = default;
    // Destroys every font it made.
    ~FntMgrBase() override;
    FntMgrBase(const FntMgrBase&) = delete;
    FntMgrBase& operator=(const FntMgrBase&) = delete;

    // Sets (or replaces) the file of `family`; 1. Fonts already made from an
    // earlier file stay as they are.
    int registerFontFile(const std::string& family, const std::string& file) override;
    // The font of `family` at `size` pixels in `style` (FreeType style bits),
    // made once and then taken from the cache; never null: an unknown family
    // or an unreadable file gives getFont(size), and a failed request is
    // tried again next time.
    void* getFont(const std::string& family, const uint16_t& size, const uint16_t& style) override;
    // The built-in font nearest to `size` (14, 18, 26, 36 or 48 pixels).
    void* getFont(int size) override;

    // The file `font` was made from; "" for a font this manager did not make.
    std::string fileOf(const void* font) const;

    // For a graphics layer that was shut down (lv_deinit destroys every
    // FreeType font): forgets the fonts it made without touching them, so
    // the next requests make new ones. The registered files stay.
    void forgetFonts();

    // Cache key of a request: family|size|style.
    static std::string cacheKey(const std::string& family, unsigned size, unsigned style);

private:
    // A FreeType font from `file`, cached under `key`; null when it cannot be made.
    lv_font_t* make(const std::string& key, const std::string& file, uint16_t size, uint16_t style);
    // The default family's stand-in file when its own is missing ("" for none).
    std::string defaultFamilyFile(const std::string& family, const std::string& file);

    std::map<std::string, lv_ft_info_t*> fonts_;  // records owned, name owned (strdup)
    std::map<std::string, std::string> files_;     // family -> font file
};

}  // namespace zel
