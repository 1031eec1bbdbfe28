// The font interface: glyph queries through the fallback chain.
#include "font/lv_font_internal.h"

#include <unordered_set>

namespace zel::lv {
namespace {

// Fonts already reported for a missing glyph: one warning a font.
std::unordered_set<const lv_font_t*> g_warned;

constexpr int kMaxFallbacks = 16;  // a chain longer than this is a loop

}  // namespace

void fontForget(const lv_font_t* font) { g_warned.erase(font); }

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

bool lv_font_get_glyph_dsc(const lv_font_t* font, lv_font_glyph_dsc_t* dsc_out, uint32_t letter,
                           uint32_t letter_next) {
    if (dsc_out == nullptr) return false;
    *dsc_out = lv_font_glyph_dsc_t{};
    if (font == nullptr) return false;
    int hops = 0;
    for (const lv_font_t* f = font; f != nullptr && hops < kMaxFallbacks; f = f->fallback, ++hops) {
        if (f->get_glyph_dsc == nullptr) continue;
        lv_font_glyph_dsc_t d{};
        if (f->get_glyph_dsc(f, &d, letter, letter_next) && !d.is_placeholder) {
            *dsc_out = d;
            dsc_out->resolved_font = f;
            return true;
        }
    }
    if (g_warned.insert(font).second)
        ZEL_LV_LOG_WARN("font has no glyph for U+%04X (further missing glyphs of this font are not reported)",
                        static_cast<unsigned>(letter));
    return false;
}

const uint8_t* lv_font_get_glyph_bitmap(const lv_font_t* font, uint32_t letter) {
    if (font == nullptr || font->get_glyph_bitmap == nullptr) return nullptr;
    return font->get_glyph_bitmap(font, letter);
}

lv_coord_t lv_font_get_line_height(const lv_font_t* font) {
    if (font == nullptr) return 0;
    // A built-in font learns its metrics when first asked for a glyph.
    if (font->line_height == 0 && font->get_glyph_dsc != nullptr) {
        lv_font_glyph_dsc_t d;
        font->get_glyph_dsc(font, &d, ' ', 0);
    }
    return font->line_height;
}

}  // extern "C"
