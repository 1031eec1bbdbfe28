// Text drawing: lines as the text layout breaks them, glyphs placed from
// the baseline, their coverage copied into an alpha surface per run of one
// colour (overlaps combine as alpha does, the opacity multiplied in) and
// the colour painted through it. Lines outside the clip are passed over
// without fetching glyphs where the breaking allows.
#include "draw/lv_draw_ctx.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "font/lv_font_internal.h"

namespace zel::lv::draw {
namespace {

// One glyph as placed on the screen.
struct PlacedGlyph {
    uint32_t letter;
    const lv_font_t* font;  // the one that has it
    lv_area_t box;          // its bitmap's pixels
    lv_coord_t x;           // pen position
    lv_coord_t adv;         // advance plus letter space
    lv_color_t color;
    bool selected;
};

// "#RRGGBB " at `p`: the colour, and true.
bool recolorCommand(const char* p, lv_color_t* out) {
    if (p[1] == '#' || !txtRecolorStart(p)) return false;
    *out = lv_color_hex(static_cast<uint32_t>(std::strtoul(std::string(p + 1, 6).c_str(), nullptr, 16)));
    return true;
}

// Walks the letters of one line, giving each shown letter with its colour.
// Recolour: "#RRGGBB " starts a run, "#" ends it, "##" outside a run is
// one "#"; any other "#" is drawn as it stands (as the layout measures it).
template <typename F>
void forEachShown(const char* txt, uint32_t len, bool recolor, lv_color_t base, bool* inRun, lv_color_t* runColor,
                  F&& f) {
    uint32_t i = 0;
    while (i < len && txt[i] != '\0') {
        if (recolor && txt[i] == '#') {
            if (*inRun) {
                *inRun = false;
                ++i;
                continue;
            }
            if (txt[i + 1] == '#' && i + 1 < len) {
                uint32_t next = i + 2;
                f('#', i + 1, next, base);
                i = next;
                continue;
            }
            lv_color_t c;
            if (i + 8 <= len && recolorCommand(txt + i, &c)) {
                *inRun = true;
                *runColor = c;
                i += 8;
                continue;
            }
        }
        const uint32_t at = i;
        const uint32_t letter = utf8Next(txt, &i);
        f(letter, at, i, *inRun ? *runColor : base);
    }
}

// Width of a line as drawn (letter space between letters).
lv_coord_t shownWidth(const char* txt, uint32_t len, const lv_font_t* font, lv_coord_t space, bool recolor, bool inRun) {
    lv_coord_t w = 0;
    lv_color_t dummy = lv_color_hex(0);
    forEachShown(txt, len, recolor, dummy, &inRun, &dummy, [&](uint32_t letter, uint32_t, uint32_t next, lv_color_t) {
        uint32_t peek = next;
        const lv_coord_t g = glyphWidth(font, letter, txt[next] != '\0' ? utf8Next(txt, &peek) : 0);
        if (g > 0) w += g + space;
    });
    return w > 0 ? w - space : 0;
}

bool isLineBreak(uint32_t c) { return c == '\n' || c == '\r'; }

// Copies the coverage of the glyphs `g[from, to)` (and decoration rows) into
// an alpha surface over `area` and paints `color` through it.
void paintRun(lv_draw_ctx_t* ctx, const lv_draw_label_dsc_t* dsc, const std::vector<PlacedGlyph>& g, size_t from,
              size_t to, const std::vector<lv_area_t>& decor, const lv_area_t& clip) {
    lv_area_t bounds{LV_COORD_MAX, LV_COORD_MAX, LV_COORD_MIN, LV_COORD_MIN};
    auto grow = [&](const lv_area_t& a) {
        bounds = {std::min(bounds.x1, a.x1), std::min(bounds.y1, a.y1), std::max(bounds.x2, a.x2),
                  std::max(bounds.y2, a.y2)};
    };
    for (size_t k = from; k < to; ++k)
        if (g[k].box.x2 >= g[k].box.x1) grow(g[k].box);
    for (const lv_area_t& d : decor) grow(d);
    lv_area_t area;
    if (bounds.x2 < bounds.x1 || !areaIntersect(&area, bounds, clip) || !areaIntersect(&area, area, ctx->buf_area))
        return;
    const int w = areaWidth(area), h = areaHeight(area);
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        ZEL_LV_LOG_ERROR("%s", "out of memory: a text is not drawn");
        cairo_surface_destroy(mask);
        return;
    }
    cairo_surface_flush(mask);
    uint8_t* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    const unsigned opa = dsc->opa >= kOpaCover ? 255u : dsc->opa;
    auto put = [&](lv_coord_t x, lv_coord_t y, unsigned cov) {
        if (x < area.x1 || x > area.x2 || y < area.y1 || y > area.y2 || cov == 0) return;
        uint8_t& d = data[static_cast<size_t>(y - area.y1) * stride + (x - area.x1)];
        const unsigned a = (cov * opa + 127) / 255;
        d = static_cast<uint8_t>(d + a - (d * a + 127) / 255);
    };
    for (size_t k = from; k < to; ++k) {
        const PlacedGlyph& pg = g[k];
        if (pg.box.x2 < pg.box.x1) continue;
        lv_area_t vis;
        if (!areaIntersect(&vis, pg.box, area)) continue;
        // Fetched just before the copy: the glyph cache may drop it later.
        const uint8_t* bmp = lv_font_get_glyph_bitmap(pg.font, pg.letter);
        if (bmp == nullptr) continue;
        const int bw = areaWidth(pg.box);
        for (lv_coord_t y = vis.y1; y <= vis.y2; ++y)
            for (lv_coord_t x = vis.x1; x <= vis.x2; ++x)
                put(x, y, bmp[static_cast<size_t>(y - pg.box.y1) * bw + (x - pg.box.x1)]);
    }
    for (const lv_area_t& d : decor)
        for (lv_coord_t y = d.y1; y <= d.y2; ++y)
            for (lv_coord_t x = d.x1; x <= d.x2; ++x) put(x, y, 255);
    cairo_surface_mark_dirty(mask);
    cairo_surface_set_device_offset(mask, -area.x1, -area.y1);
    const lv_color_t color = g[from].color;
    paint(ctx, static_cast<lv_blend_mode_t>(dsc->blend_mode & 3u), area, [&](cairo_t* cr) {
        setSource(cr, color, LV_OPA_COVER);
        cairo_mask_surface(cr, mask, 0, 0);
    });
    cairo_surface_destroy(mask);
}

}  // namespace

void drawLabel(lv_draw_ctx_t* ctx, const lv_draw_label_dsc_t* dsc, const lv_area_t& coords, const char* text) {
    if (ctx == nullptr || ctx->cr == nullptr || dsc == nullptr || text == nullptr || text[0] == '\0') return;
    if (!visible(dsc->opa)) return;
    const lv_font_t* font = dsc->font != nullptr ? dsc->font : LV_FONT_DEFAULT;
    if (font == nullptr) return;
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, ctx->buf_area)) return;
    const bool recolor = (dsc->flag & LV_TEXT_FLAG_RECOLOR) != 0;
    const lv_coord_t boxW = areaWidth(coords);
    const lv_coord_t maxW = (dsc->flag & LV_TEXT_FLAG_EXPAND) ? LV_COORD_MAX : boxW;
    const lv_coord_t lineH = lv_font_get_line_height(font);
    const lv_coord_t step = lineH + dsc->line_space;
    const lv_coord_t space = dsc->letter_space;
    uint32_t selLo = std::min(dsc->sel_start, dsc->sel_end), selHi = std::max(dsc->sel_start, dsc->sel_end);
    if (dsc->sel_start == LV_DRAW_LABEL_NO_TXT_SEL || dsc->sel_end == LV_DRAW_LABEL_NO_TXT_SEL) selLo = selHi = 0;

    bool inRun = false;
    lv_color_t runColor = dsc->color;
    uint32_t letterIndex = 0;  // letters (not bytes) before the line
    lv_coord_t y = coords.y1 + dsc->ofs_y;
    uint32_t start = 0;
    std::vector<PlacedGlyph> glyphs;
    while (text[start] != '\0') {
        if (y > clip.y2) break;
        const uint32_t len = txtNextLine(text + start, font, space, maxW, dsc->flag);
        if (len == 0) break;
        const char* line = text + start;
        // Ascenders and descenders may reach a little past the line.
        const bool shown = y + step + lineH > clip.y1;
        if (!shown) {
            // Keep the recolour state and letter count right for what follows.
            lv_color_t dummy = dsc->color;
            forEachShown(line, len, recolor, dummy, &inRun, &runColor, [](uint32_t, uint32_t, uint32_t, lv_color_t) {});
            letterIndex += utf8Count(line, len);
            start += len;
            y += step;
            continue;
        }
        uint32_t visLen = len;
        while (visLen > 0 && isLineBreak(static_cast<unsigned char>(line[visLen - 1]))) --visLen;
        lv_coord_t x = coords.x1 + dsc->ofs_x;
        if (dsc->align == LV_TEXT_ALIGN_CENTER || dsc->align == LV_TEXT_ALIGN_RIGHT) {
            const lv_coord_t lw = shownWidth(line, txtAlignedLen(line, visLen), font, space, recolor, inRun);
            x += dsc->align == LV_TEXT_ALIGN_CENTER ? (boxW - lw) / 2 : boxW - lw;
        }
        const lv_coord_t baseline = y + lineH - font->base_line;
        glyphs.clear();
        const uint32_t firstByteLetter = letterIndex;
        forEachShown(line, visLen, recolor, dsc->color, &inRun, &runColor,
                     [&](uint32_t letter, uint32_t at, uint32_t next, lv_color_t color) {
                         uint32_t peek = next;
                         const uint32_t nextLetter = next < visLen ? utf8Next(line, &peek) : 0;
                         const uint32_t idx = firstByteLetter + utf8Count(line, at);
                         const bool sel = idx >= selLo && idx < selHi;
                         lv_font_glyph_dsc_t gd{};
                         PlacedGlyph pg{letter, font, {0, 0, -1, -1}, x, 0, sel ? dsc->sel_color : color, sel};
                         if (letter >= 0x20 && letter != 0x7F && lv_font_get_glyph_dsc(font, &gd, letter, nextLetter)) {
                             pg.font = gd.resolved_font ? gd.resolved_font : font;
                             pg.adv = static_cast<lv_coord_t>(gd.adv_w) + space;
                             if (gd.box_w > 0 && gd.box_h > 0) {
                                 const lv_coord_t top = baseline - gd.ofs_y - gd.box_h;
                                 pg.box = {x + gd.ofs_x, top, x + gd.ofs_x + gd.box_w - 1, top + gd.box_h - 1};
                             }
                         }
                         x += pg.adv;
                         glyphs.push_back(pg);
                     });
        // Selected letters get their background first.
        for (const PlacedGlyph& pg : glyphs) {
            if (!pg.selected || pg.adv <= 0) continue;
            const lv_area_t bg{pg.x, y, pg.x + pg.adv - 1, y + lineH - 1};
            paint(ctx, LV_BLEND_MODE_NORMAL, bg, [&](cairo_t* cr) {
                cairo_rectangle(cr, bg.x1, bg.y1, areaWidth(bg), areaHeight(bg));
                setSource(cr, dsc->sel_bg_color, dsc->opa);
                cairo_fill(cr);
            });
        }
        // One alpha surface per run of one colour.
        for (size_t from = 0; from < glyphs.size();) {
            size_t to = from + 1;
            while (to < glyphs.size() && glyphs[to].color.full == glyphs[from].color.full) ++to;
            std::vector<lv_area_t> decor;
            const lv_coord_t x1 = glyphs[from].x;
            const lv_coord_t x2 = glyphs[to - 1].x + glyphs[to - 1].adv - (to == glyphs.size() ? space : 0) - 1;
            if (x2 >= x1) {
                if (dsc->decor & LV_TEXT_DECOR_UNDERLINE) {
                    const lv_coord_t t = std::max<lv_coord_t>(1, font->underline_thickness);
                    const lv_coord_t uy = baseline - font->underline_position;
                    decor.push_back({x1, uy, x2, uy + t - 1});
                }
                if (dsc->decor & LV_TEXT_DECOR_STRIKETHROUGH) {
                    const lv_coord_t sy = baseline - (lineH - font->base_line) / 2;
                    decor.push_back({x1, sy, x2, sy});
                }
            }
            paintRun(ctx, dsc, glyphs, from, to, decor, clip);
            from = to;
        }
        letterIndex += utf8Count(line, len);
        start += len;
        y += step;
    }
}

}  // namespace zel::lv::draw
