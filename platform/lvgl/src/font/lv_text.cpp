// UTF-8 decoding, line breaking and text measurement.
//
// Lines end at "\n" or "\r\n" and, unless the text may expand, where the next
// word would pass the maximum width. A line may break after a space or one
// of ",.;:-_", between CJK characters, and inside a word that alone is
// longer than a line; never next to a no-break space (U+00A0), which holds
// what stands on either side of it on one line ("10\u00A0-\u00A095").
#include "font/lv_font_internal.h"

#include <algorithm>
#include <cstring>

namespace zel::lv {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr uint32_t kNoBreakSpace = 0xA0;

bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isBreakChar(uint32_t c) {
    return c == ' ' || c == ',' || c == '.' || c == ';' || c == ':' || c == '-' || c == '_';
}

// Scripts written without spaces: a line may break between any two letters.
bool isCjk(uint32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

bool isNewline(uint32_t c) { return c == '\n' || c == '\r'; }

constexpr uint32_t kNoBreak = UINT32_MAX;

// The next word from `txt`: its byte length and (via wordW) its width with
// a letter space after each letter. A word ends before a newline or a break
// character, and a break character or a CJK letter is a word of its own.
// When the word does not fit in maxWidth: with `force` (it starts the line)
// it is cut where it stops fitting, else 0 (it goes to the next line).
uint32_t nextWord(const char* txt, const lv_font_t* font, lv_coord_t letterSpace, lv_coord_t maxWidth,
                  lv_text_flag_t flag, lv_coord_t* wordW, CmdState* cmd, bool force) {
    *wordW = 0;
    uint32_t i = 0;
    lv_coord_t cur = 0;
    uint32_t taken = 0;  // letters of the word so far, commands not counted
    uint32_t breakAt = kNoBreak;
    uint32_t letterBefore = 0;
    while (txt[i] != '\0') {
        uint32_t next = i;
        const uint32_t letter = utf8Next(txt, &next);
        uint32_t peek = next;
        const uint32_t letterNext = utf8Next(txt, &peek);
        if ((flag & LV_TEXT_FLAG_RECOLOR) && txtIsCmd(cmd, letter, txt + i)) {
            i = next;
            continue;
        }
        const bool glued = letterBefore == kNoBreakSpace || letterNext == kNoBreakSpace;
        const bool alone = (isBreakChar(letter) || isCjk(letter)) && !glued;
        letterBefore = letter;
        if (isNewline(letter) || (alone && taken > 0)) break;
        const lv_coord_t w = glyphWidth(font, letter, letterNext);
        cur += w;
        if (w > 0) cur += letterSpace;
        // The rest of a word that does not fit changes nothing: a long word
        // costs what fits, not its length on every line it fills.
        if (cur - letterSpace > maxWidth) {
            breakAt = i;
            break;
        }
        *wordW = cur;
        i = next;
        ++taken;
        if (alone) break;
    }
    if (breakAt == kNoBreak) return i;
    if (force) return breakAt;
    *wordW = 0;
    return 0;
}

}  // namespace

uint32_t utf8Next(const char* txt, uint32_t* i) {
    const auto* s = reinterpret_cast<const unsigned char*>(txt);
    const unsigned char c = s[*i];
    if (c == 0) return 0;
    uint32_t need;
    uint32_t cp;
    if (c < 0x80) {
        ++*i;
        return c;
    } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
        need = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        need = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
        need = 3;
        cp = c & 0x07;
    } else {
        ++*i;
        return kReplacement;
    }
    // Continuation bytes are never NUL, so this stops at the terminator.
    for (uint32_t k = 1; k <= need; ++k) {
        if (!isCont(s[*i + k])) {
            ++*i;
            return kReplacement;
        }
        cp = (cp << 6) | (s[*i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    const bool overlong = (need == 2 && cp < 0x800) || (need == 3 && cp < 0x10000);
    if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        ++*i;
        return kReplacement;
    }
    *i += need + 1;
    return cp;
}

uint32_t utf8Prev(const char* txt, uint32_t* i) {
    if (*i == 0) return 0;
    // Step back over at most three continuation bytes, then decode forward.
    uint32_t start = *i - 1;
    for (int k = 0; k < 3 && start > 0 && isCont(static_cast<unsigned char>(txt[start])); ++k) --start;
    uint32_t probe = start;
    uint32_t cp = utf8Next(txt, &probe);
    if (probe != *i) {
        // Not one well-formed letter ending here: the last byte alone.
        start = *i - 1;
        probe = start;
        cp = utf8Next(txt, &probe);
    }
    *i = start;
    return cp;
}

uint32_t utf8Count(const char* txt, uint32_t bytes) {
    if (txt == nullptr) return 0;
    uint32_t i = 0, n = 0;
    while (i < bytes && txt[i] != '\0') {
        utf8Next(txt, &i);
        ++n;
    }
    return n;
}

uint32_t utf8ByteOf(const char* txt, uint32_t letter) {
    if (txt == nullptr) return 0;
    uint32_t i = 0;
    for (uint32_t n = 0; n < letter && txt[i] != '\0'; ++n) utf8Next(txt, &i);
    return i;
}

bool txtIsCmd(CmdState* s, uint32_t c, const char* at) {
    bool cmd = false;
    if (c == '#') {
        if (*s == CmdState::Wait) {
            // Only "##" and a well-formed "#RRGGBB " start a command; any
            // other "#" is text.
            if (at == nullptr || !txtRecolorStart(at)) return false;
            *s = CmdState::Par;
            cmd = true;
        } else if (*s == CmdState::Par) {
            *s = CmdState::Wait;  // "##": a plain "#"
        } else {
            *s = CmdState::Wait;  // the command ends
            cmd = true;
        }
    }
    // The colour parameter up to and including its space is not shown.
    if (*s == CmdState::Par) {
        if (c == ' ') *s = CmdState::In;
        cmd = true;
    }
    return cmd;
}

bool txtRecolorStart(const char* at) {
    if (at[0] != '#') return false;
    if (at[1] == '#') return true;
    for (int i = 1; i <= 6; ++i) {
        const char h = at[i];
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
    }
    return at[7] == ' ';
}

lv_coord_t glyphWidth(const lv_font_t* font, uint32_t letter, uint32_t letterNext) {
    if (letter < 0x20 || letter == 0x7F) return 0;
    lv_font_glyph_dsc_t dsc;
    if (!lv_font_get_glyph_dsc(font, &dsc, letter, letterNext)) return 0;
    return dsc.adv_w;
}

uint32_t txtNextLine(const char* txt, const lv_font_t* font, lv_coord_t letterSpace, lv_coord_t maxWidth,
                     lv_text_flag_t flag) {
    if (txt == nullptr || txt[0] == '\0' || font == nullptr) return 0;
    const bool wrap = !(flag & (LV_TEXT_FLAG_EXPAND | LV_TEXT_FLAG_FIT)) && maxWidth > 0;
    CmdState cmd = CmdState::Wait;
    uint32_t i = 0;
    lv_coord_t room = wrap ? maxWidth : LV_COORD_MAX;
    while (txt[i] != '\0') {
        // The newline after the line's last word belongs to the line.
        if (txt[i] == '\n' || txt[i] == '\r') {
            i += (txt[i] == '\r' && txt[i + 1] == '\n') ? 2 : 1;
            break;
        }
        if (!wrap) {
            ++i;
            continue;
        }
        if (room <= 0) break;
        lv_coord_t w = 0;
        const uint32_t advance = nextWord(&txt[i], font, letterSpace, room, flag, &w, &cmd, i == 0);
        room -= w;
        if (advance == 0) break;
        i += advance;
    }
    // Always at least one letter, so a caller walking the lines advances.
    if (i == 0) utf8Next(txt, &i);
    return i;
}

uint32_t txtAlignedLen(const char* txt, uint32_t len) {
    while (len > 0 && (txt[len - 1] == '\n' || txt[len - 1] == '\r' || txt[len - 1] == ' ')) --len;
    return len;
}

lv_coord_t txtWidth(const char* txt, uint32_t length, const lv_font_t* font, lv_coord_t letterSpace,
                    lv_text_flag_t flag) {
    if (txt == nullptr || font == nullptr || length == 0) return 0;
    CmdState cmd = CmdState::Wait;
    lv_coord_t width = 0;
    uint32_t i = 0;
    while (i < length && txt[i] != '\0') {
        uint32_t letter = utf8Next(txt, &i);
        uint32_t peek = i;
        uint32_t letterNext = utf8Next(txt, &peek);
        if ((flag & LV_TEXT_FLAG_RECOLOR) && txtIsCmd(&cmd, letter, txt + i - 1)) continue;
        lv_coord_t w = glyphWidth(font, letter, letterNext);
        if (w > 0) width += w + letterSpace;
    }
    // No letter space after the last letter.
    if (width > 0) width -= letterSpace;
    return width;
}

uint32_t txtFitLine(const char* txt, const lv_font_t* font, lv_coord_t letterSpace, lv_coord_t maxWidth,
                    lv_text_flag_t flag, bool* whole) {
    if (whole) *whole = true;
    if (txt == nullptr || font == nullptr) return 0;
    CmdState cmd = CmdState::Wait;
    lv_coord_t width = 0;
    uint32_t i = 0;
    while (txt[i] != '\0' && txt[i] != '\n' && txt[i] != '\r') {
        const uint32_t at = i;
        const uint32_t letter = utf8Next(txt, &i);
        uint32_t peek = i;
        const uint32_t letterNext = utf8Next(txt, &peek);
        if ((flag & LV_TEXT_FLAG_RECOLOR) && txtIsCmd(&cmd, letter, txt + i - 1)) continue;
        const lv_coord_t w = glyphWidth(font, letter, letterNext);
        if (w <= 0) continue;
        const lv_coord_t wider = width + (width > 0 ? letterSpace : 0) + w;
        if (wider > maxWidth) {
            if (whole) *whole = false;
            return at;
        }
        width = wider;
    }
    return i;
}

}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

void lv_txt_get_size(lv_point_t* size_res, const char* text, const lv_font_t* font, lv_coord_t letter_space,
                     lv_coord_t line_space, lv_coord_t max_width, lv_text_flag_t flag) {
    if (size_res == nullptr) {
        ZEL_LV_LOG_WARN("%s", "no size to write to");
        return;
    }
    *size_res = {0, 0};
    if (text == nullptr || font == nullptr) return;
    if (flag & LV_TEXT_FLAG_EXPAND) max_width = LV_COORD_MAX;
    const lv_coord_t lineH = lv_font_get_line_height(font);
    int64_t height = 0;
    lv_coord_t width = 0;
    uint32_t start = 0;
    while (text[start] != '\0') {
        uint32_t len = txtNextLine(&text[start], font, letter_space, max_width, flag);
        height += lineH + line_space;
        width = std::max(width, txtWidth(&text[start], len, font, letter_space, flag));
        start += len;
        if (height > LV_COORD_MAX) {
            ZEL_LV_LOG_WARN("%s", "text too tall to measure");
            break;
        }
    }
    // A text ending in a newline has an empty last line.
    if (start != 0 && (text[start - 1] == '\n' || text[start - 1] == '\r')) height += lineH + line_space;
    if (height == 0)
        height = lineH;
    else
        height -= line_space;
    size_res->x = width;
    size_res->y = static_cast<lv_coord_t>(std::min<int64_t>(height, LV_COORD_MAX));
}

}  // extern "C"
