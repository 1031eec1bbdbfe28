#pragma once
// The font manager as the rest of the core sees it: it keeps font files by
// name and hands out graphics-library fonts. Every operation has a body that
// does nothing, so a stand-in needs to override nothing.
#include <cstdint>
#include <string>

namespace zel {

class IFontManager {
public:
    virtual ~IFontManager() = default;
    // Remembers `file` as the font file of `name`; 0 here.
    virtual int registerFontFile(const std::string& /*name*/, const std::string& /*file*/) { return 0; }
    // The font of that name, size and style (a graphics-library font); null here.
    virtual void* getFont(const std::string& /*name*/, const uint16_t& /*size*/, const uint16_t& /*style*/) {
        return nullptr;
    }
    // The built-in symbol font of that size; null here.
    virtual void* getFont(int /*size*/) { return nullptr; }
};

}  // namespace zel
