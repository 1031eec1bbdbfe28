// Internals of fonts and text: UTF-8 decoding and line breaking, shared with
// the widgets that lay out text (label, text area) and the renderer.
#pragma once

#include "lv_internal.h"

#include <cstdint>

namespace zel::lv {

// ------------------------------------------------------------------ UTF-8

// Decodes the letter at byte *i of a NUL-terminated text and moves *i past
// it. A malformed or cut-off sequence counts as one U+FFFD per byte; the
// terminator is never passed. 0 at the end of the text.
uint32_t utf8Next(const char* txt, uint32_t* i);
// Moves *i back to the start of the letter before it (not before 0).
uint32_t utf8Prev(const char* txt, uint32_t* i);
// Letters in the first `bytes` bytes (or up to the terminator).
uint32_t utf8Count(const char* txt, uint32_t bytes = UINT32_MAX);
// Byte offset of the letter with index `letter` (clamped to the end).
uint32_t utf8ByteOf(const char* txt, uint32_t letter);

// ------------------------------------------------------------------ text layout

// States of the recolour command "#RRGGBB text#".
enum class CmdState : uint8_t { Wait, Par, In };
// True when `c` (the letter at `at`) belongs to a command (not shown) in
// state `s`, which it moves on. A "#" that starts neither "##" nor a
// well-formed "#RRGGBB " is text.
bool txtIsCmd(CmdState* s, uint32_t c, const char* at);
// True when `at` starts "##" or "#RRGGBB " (six hex digits and a space).
bool txtRecolorStart(const char* at);

// Width of one letter in `font` (fallbacks included): 0 for control
// characters and letters no font has.
lv_coord_t glyphWidth(const lv_font_t* font, uint32_t letter, uint32_t letterNext);

// Byte length of the line that starts at `txt`: up to and including its
// "\n" (or "\r\n"), or up to where the next word no longer fits max_width
// (<= 0: no limit). At least one letter unless the text is empty.
uint32_t txtNextLine(const char* txt, const lv_font_t* font, lv_coord_t letterSpace, lv_coord_t maxWidth,
                     lv_text_flag_t flag);
// The part of a line that alignment measures: without its line break and
// the spaces before it (a wrapped line keeps the space it broke at).
uint32_t txtAlignedLen(const char* txt, uint32_t len);
// Byte length of the start of the line at `txt` (up to its line break or
// the end) that is at most `maxWidth` wide; `*whole` (may be null) tells
// whether that is the whole line. Reads no letter past the first that no
// longer fits, so a long line costs only what fits.
uint32_t txtFitLine(const char* txt, const lv_font_t* font, lv_coord_t letterSpace, lv_coord_t maxWidth,
                    lv_text_flag_t flag, bool* whole);
// Width of `length` bytes of text on one line.
lv_coord_t txtWidth(const char* txt, uint32_t length, const lv_font_t* font, lv_coord_t letterSpace,
                    lv_text_flag_t flag);

// ------------------------------------------------------------------ fonts

// Drops every cached glyph (metrics and bitmaps) of every font.
void fontCacheClear();
// lv_deinit: frees the FreeType fonts still alive and the built-ins' faces.
void fontDeinit();
// Forget the "missing glyph" warning state of a font being destroyed.
void fontForget(const lv_font_t* font);

}  // namespace zel::lv
