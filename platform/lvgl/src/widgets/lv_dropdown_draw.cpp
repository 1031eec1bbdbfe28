// The dropdown's box and its open list.
#include "widgets/lv_dropdown_internal.h"

#include <algorithm>
#include <string>

#include "draw/lv_draw_ctx.h"

namespace zel::lv {
namespace {

// Draws text with ctx->clip narrowed to the overlap of the current clip and the given one, then
// puts the old clip back so later drawing is unaffected. A null text or an empty overlap draws
// nothing and leaves ctx as it was.
void textIn(lv_draw_ctx_t* ctx, const lv_area_t& clip, const lv_draw_label_dsc_t* d, const lv_area_t& at,
            const char* text) {
    lv_area_t c;
    if (text == nullptr || !areaIntersect(&c, ctx->clip, clip)) return;
    const lv_area_t saved = ctx->clip;
    ctx->clip = c;
    draw::drawLabel(ctx, d, at, text);
    ctx->clip = saved;
}

}  // namespace

void dropdownDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* d = static_cast<DropdownExt*>(obj->ext.get());
    if (d == nullptr || ctx == nullptr) return;
    const lv_area_t cb = contentBox(obj);
    lv_draw_label_dsc_t label;
    initLabelDsc(obj, LV_PART_MAIN, &label);
    // Without this flag a long option would wrap at the area's width; with it the text runs on and
    // the clip cuts it off.
    label.flag = static_cast<lv_text_flag_t>(label.flag | LV_TEXT_FLAG_EXPAND);
    const lv_coord_t lineH = lv_font_get_line_height(label.font);
    // Centres one line in the content box. With y1 = 10, y2 = 39 and a line height of 16, (10 + 39
    // + 1) / 2 - 8 gives 17, so the line covers 17 to 32 with 7 pixels free on both sides.
    const lv_coord_t y1 = static_cast<lv_coord_t>((cb.y1 + cb.y2 + 1) / 2 - lineH / 2);
    lv_coord_t symbolW = 0;
    if (d->symbol != nullptr && d->symbol[0] != '\0') {
        lv_point_t size;
        lv_txt_get_size(&size, d->symbol, label.font, label.letter_space, label.line_space, LV_COORD_MAX,
                        LV_TEXT_FLAG_EXPAND);
        symbolW = size.x;
        // Areas include both end coordinates, hence the + 1 and - 1: a symbol 12 wide in a box
        // ending at 99 covers 88 to 99.
        const lv_area_t at{static_cast<lv_coord_t>(cb.x2 - size.x + 1), y1, cb.x2, static_cast<lv_coord_t>(y1 + lineH - 1)};
        textIn(ctx, cb, &label, at, d->symbol);
    }
    if (d->sel < d->options.size()) {
        // The text stops 4 pixels short of the symbol: with cb.x2 = 99 and symbolW = 12 it ends at
        // 83. Without a symbol it may use the full width.
        const lv_area_t room{cb.x1, cb.y1, static_cast<lv_coord_t>(cb.x2 - symbolW - (symbolW > 0 ? 4 : 0)), cb.y2};
        const lv_area_t at{cb.x1, y1, room.x2, static_cast<lv_coord_t>(y1 + lineH - 1)};
        textIn(ctx, room, &label, at, d->options[d->sel].c_str());
    }
}

void dropdownListDrawMain(lv_obj_t* list, lv_obj_t* dropdown, lv_draw_ctx_t* ctx) {
    auto* d = static_cast<DropdownExt*>(dropdown->ext.get());
    if (d == nullptr || ctx == nullptr || d->options.empty()) return;
    const lv_area_t cb = contentBox(list);
    lv_draw_label_dsc_t label;
    initLabelDsc(list, LV_PART_MAIN, &label);
    label.flag = static_cast<lv_text_flag_t>(label.flag | LV_TEXT_FLAG_EXPAND);
    // Kept at 1 or more, so that a negative line space cannot make rows of no height or turn their
    // order round.
    const lv_coord_t rowH =
        std::max<lv_coord_t>(1, lv_font_get_line_height(label.font) + getStyle(list, LV_PART_MAIN, PROP_TEXT_LINE_SPACE).num);
    const lv_coord_t top = static_cast<lv_coord_t>(cb.y1 - list->scroll.y);
    auto rowArea = [&](size_t i) {
        return lv_area_t{cb.x1, static_cast<lv_coord_t>(top + static_cast<lv_coord_t>(i) * rowH), cb.x2,
                         static_cast<lv_coord_t>(top + static_cast<lv_coord_t>(i + 1) * rowH - 1)};
    };
    for (size_t i = 0; i < d->options.size(); ++i) {
        const lv_area_t a = rowArea(i);
        // Rows run downwards, so those above the clip are skipped and the first one below it ends
        // the loop.
        if (a.y2 < ctx->clip.y1) continue;
        if (a.y1 > ctx->clip.y2) break;
        textIn(ctx, cb, &label, a, d->options[i].c_str());
    }
    if (!d->selected_highlight || d->highlight >= d->options.size()) return;
    // The highlighted option: the SELECTED part as the list shows it
    // CHECKED (and PRESSED while pressed), across the list's width.
    const lv_state_t saved = list->state;
    // The style lookups below read the list's state, so it is swapped for them and restored before
    // anything is drawn.
    list->state = static_cast<lv_state_t>(LV_STATE_CHECKED | (saved & LV_STATE_PRESSED));
    lv_draw_rect_dsc_t box;
    lv_obj_init_draw_rect_dsc(list, LV_PART_SELECTED, &box);
    lv_draw_label_dsc_t selText;
    initLabelDsc(list, LV_PART_SELECTED, &selText);
    list->state = saved;
    const lv_area_t row = rowArea(d->highlight);
    // The band takes the list's outer edges rather than the content box, so it also covers the
    // side padding; the clip to list->coords keeps it inside the list.
    const lv_area_t band{list->coords.x1, row.y1, list->coords.x2, row.y2};
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, list->coords)) return;
    const lv_area_t savedClip = ctx->clip;
    ctx->clip = clip;
    lv_draw_rect(ctx, &box, &band);
    ctx->clip = savedClip;
    // Only the colour comes from the SELECTED part. Font, spacing and row stay those of the loop
    // above, so this text lands exactly on the one already drawn.
    label.color = selText.color;
    textIn(ctx, cb, &label, row, d->options[d->highlight].c_str());
}

}  // namespace zel::lv
