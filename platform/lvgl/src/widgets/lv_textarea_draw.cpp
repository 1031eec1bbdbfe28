// The text area's own drawing; its text is its label's. While the text is
// empty the placeholder shows where the text would, in the main part's text
// style at half opacity. While the cursor shows (focused, in the shown phase
// of its blink) the CURSOR part's rectangle lies on the letter box at the
// cursor, grown by the cursor part's paddings: the theme makes it a bar at
// the letter's left edge.
#include "widgets/lv_textarea_internal.h"

#include <cstring>

#include "draw/lv_draw_ctx.h"
#include "font/lv_font_internal.h"
#include "widgets/lv_label_internal.h"

namespace zel::lv {

void textareaDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const char* ph = lv_textarea_get_placeholder_text(obj);
    const char* txt = lv_textarea_get_text(obj);
    lv_obj_t* label = lv_textarea_get_label(obj);
    if (ctx == nullptr || label == nullptr || ph == nullptr || ph[0] == '\0' || (txt != nullptr && txt[0] != '\0')) return;
    lv_draw_label_dsc_t d;
    initLabelDsc(obj, LV_PART_MAIN, &d);
    d.opa = static_cast<lv_opa_t>(d.opa / 2);
    if (lv_textarea_get_one_line(obj)) d.flag = static_cast<lv_text_flag_t>(d.flag | LV_TEXT_FLAG_EXPAND);
    const lv_area_t at = contentBox(label);
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, contentBox(obj))) return;
    const lv_area_t saved = ctx->clip;
    ctx->clip = clip;
    draw::drawLabel(ctx, &d, at, ph);
    ctx->clip = saved;
}

void textareaDrawPost(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    lv_obj_t* label = lv_textarea_get_label(obj);
    if (ctx == nullptr || label == nullptr || !textareaCursorShown(obj)) return;
    const uint32_t pos = lv_textarea_get_cursor_pos(obj);
    lv_point_t p{0, 0};
    labelLetterPos(label, pos, &p);
    // The letter at the cursor sets the box's width; past the end or on a
    // line break, a space's.
    auto* font = static_cast<const lv_font_t*>(getStyle(label, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    if (font == nullptr) font = LV_FONT_DEFAULT;
    const char* shown = lv_label_get_text(label);
    uint32_t letter = ' ';
    if (shown != nullptr) {
        uint32_t i = utf8ByteOf(shown, pos);
        if (i < std::strlen(shown)) letter = utf8Next(shown, &i);
        if (letter == '\n' || letter == '\r' || letter == 0) letter = ' ';
    }
    lv_font_glyph_dsc_t g{};
    lv_coord_t w = lv_font_get_glyph_dsc(font, &g, letter, 0) ? static_cast<lv_coord_t>(g.adv_w) : 0;
    if (w <= 0 && lv_font_get_glyph_dsc(font, &g, ' ', 0)) w = static_cast<lv_coord_t>(g.adv_w);
    const lv_area_t lc = contentBox(label);
    const lv_coord_t h = lv_font_get_line_height(font);
    lv_area_t box{static_cast<lv_coord_t>(lc.x1 + p.x - getStyle(obj, LV_PART_CURSOR, PROP_PAD_LEFT).num),
                  static_cast<lv_coord_t>(lc.y1 + p.y - getStyle(obj, LV_PART_CURSOR, PROP_PAD_TOP).num),
                  static_cast<lv_coord_t>(lc.x1 + p.x + w - 1 + getStyle(obj, LV_PART_CURSOR, PROP_PAD_RIGHT).num),
                  static_cast<lv_coord_t>(lc.y1 + p.y + h - 1 + getStyle(obj, LV_PART_CURSOR, PROP_PAD_BOTTOM).num)};
    lv_draw_rect_dsc_t d;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_CURSOR, &d);
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, contentBox(obj))) return;
    const lv_area_t saved = ctx->clip;
    ctx->clip = clip;
    lv_draw_rect(ctx, &d, &box);
    ctx->clip = saved;
}

}  // namespace zel::lv
