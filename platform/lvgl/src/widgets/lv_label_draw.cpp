// The label's drawing and its long modes: wrapped and cut by the content
// box, dots drawn over the end of the last line that fits (the stored text
// stays), and the scrolling animations that move the text's offset.
#include "widgets/lv_label_internal.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "draw/lv_draw_ctx.h"
#include "font/lv_font_internal.h"

namespace zel::lv {
namespace {

// The pause at each end of a back-and-forth scroll (ms), and the gap, in
// spaces, before a circular scroll's text comes round.
constexpr uint32_t kLabelScrollPause = 300;
constexpr int kLabelCircularGapSpaces = 3;

// The function's address also identifies the animation for lv_anim_del, which is why each axis has
// its own callback.
void labelScrollX(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    if (LabelExt* l = labelExt(obj)) {
        l->offset.x = static_cast<lv_coord_t>(v);
        lv_obj_invalidate(obj);
    }
}

void labelScrollY(void* var, int32_t v) {
    auto* obj = static_cast<lv_obj_t*>(var);
    if (LabelExt* l = labelExt(obj)) {
        l->offset.y = static_cast<lv_coord_t>(v);
        lv_obj_invalidate(obj);
    }
}

const lv_font_t* labelFont(const lv_obj_t* obj) {
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_MAIN, PROP_TEXT_FONT).ptr);
    return font ? font : LV_FONT_DEFAULT;
}

lv_point_t labelTextSize(const lv_obj_t* obj, const LabelExt* l, lv_coord_t maxW, lv_text_flag_t flag) {
    lv_point_t size{0, 0};
    lv_txt_get_size(&size, l->text.c_str(), labelFont(obj), styleNum(obj, PROP_TEXT_LETTER_SPACE),
                    styleNum(obj, PROP_TEXT_LINE_SPACE), maxW, flag);
    return size;
}

lv_coord_t labelCircularGap(const lv_obj_t* obj) {
    // With a space 4 wide the gap is 12.
    return kLabelCircularGapSpaces * glyphWidth(labelFont(obj), ' ', ' ');
}

// The text with its last visible line ending in "..." when it is taller
// than `h`; empty when it fits.
std::string labelDotted(const lv_obj_t* obj, const LabelExt* l, lv_coord_t w, lv_coord_t h, lv_text_flag_t flag) {
    const lv_font_t* font = labelFont(obj);
    const lv_coord_t space = styleNum(obj, PROP_TEXT_LETTER_SPACE);
    const lv_coord_t lineSpace = styleNum(obj, PROP_TEXT_LINE_SPACE);
    const lv_coord_t step = lv_font_get_line_height(font) + lineSpace;
    // An empty result tells labelDrawMain to draw the stored text unchanged.
    if (step <= 0 || labelTextSize(obj, l, w, flag).y <= h) return {};
    // The last line needs no spacing below it, hence the added lineSpace. With a height of 50, a
    // line height of 16 and a spacing of 4, 54 / 20 gives 2 lines, as three would need 56. At
    // least one line is kept even in a box too low for it.
    const int fit = std::max(1, (h + lineSpace) / step);
    const char* txt = l->text.c_str();
    uint32_t start = 0, len = 0;
    // Leaves start and len on the last line that fits.
    for (int line = 0; line < fit; ++line) {
        start += len;
        len = txtNextLine(txt + start, font, space, w, flag);
        if (len == 0) return {};
    }
    uint32_t keep = len;
    while (keep > 0 && (txt[start + keep - 1] == '\n' || txt[start + keep - 1] == '\r')) --keep;
    const lv_coord_t dots = txtWidth("...", 3, font, space, flag);
    std::string last(txt + start, keep);
    // Removes one whole UTF-8 character at a time until the rest, one letter space and the dots
    // fit the width. With dots 12 wide, no spacing and a width of 100, the text is cut to at most
    // 88. In a very narrow box only the dots remain.
    while (!last.empty() && txtWidth(last.c_str(), static_cast<uint32_t>(last.size()), font, space, flag) + space + dots > w) {
        uint32_t end = static_cast<uint32_t>(last.size());
        utf8Prev(last.c_str(), &end);
        last.resize(end);
    }
    std::string out(txt, start);
    // An explicit break keeps the earlier lines as they were.
    if (start > 0 && txt[start - 1] != '\n' && txt[start - 1] != '\r') out.push_back('\n');
    return out + last + "...";
}

}  // namespace

// Starts the scroll over from the current text, style and box. The old animations and offset are
// cleared before the mode is checked, so a label leaving a scroll mode does not stay shifted.
void labelRefreshScroll(lv_obj_t* obj) {
    LabelExt* l = labelExt(obj);
    if (l == nullptr) return;
    lv_anim_del(obj, labelScrollX);
    lv_anim_del(obj, labelScrollY);
    if (l->offset.x != 0 || l->offset.y != 0) {
        l->offset = {0, 0};
        lv_obj_invalidate(obj);
    }
    if (l->long_mode != LV_LABEL_LONG_SCROLL && l->long_mode != LV_LABEL_LONG_SCROLL_CIRCULAR) return;
    const int32_t speed = styleNum(obj, PROP_ANIM_SPEED);
    if (speed <= 0) return;  // no speed, no motion
    settleFor(obj);  // the box the text moves in
    const lv_area_t content = contentBox(obj);
    const lv_coord_t cw = areaWidth(content), ch = areaHeight(content);
    if (cw <= 0 || ch <= 0) return;
    // Measured without wrapping, since scrolling text is laid out on unbroken lines.
    const lv_point_t size = labelTextSize(obj, l, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
    const bool circular = l->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR;
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, obj);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    int32_t end = 0;
    // Sideways motion comes first, and a text too large both ways moves only along x. For a text
    // 150 wide in a box of 100 with a gap of 12, back and forth ends at -50, where the text's end
    // meets the box edge, and circular ends at -162, where the second copy has reached 0.
    if (size.x > cw) {
        end = circular ? -(size.x + labelCircularGap(obj)) : cw - size.x;
        lv_anim_set_exec_cb(&a, labelScrollX);
    } else if (size.y > ch) {
        end = circular ? -(size.y + lv_font_get_line_height(labelFont(obj))) : ch - size.y;
        lv_anim_set_exec_cb(&a, labelScrollY);
    } else {
        return;  // it fits
    }
    lv_anim_set_values(&a, 0, end);
    // Speed is in pixels per second and time in milliseconds, so 50 pixels at speed 25 take 2000.
    // The product is taken in 64 bits so that a long text cannot overflow it, and a time of 0 is
    // raised to 1.
    const uint32_t time = static_cast<uint32_t>(static_cast<int64_t>(std::abs(end)) * 1000 / speed);
    lv_anim_set_time(&a, std::max<uint32_t>(1, time));
    // A circular scroll needs no way back: its last position looks the same as its first, so the
    // jump to 0 does not show.
    if (!circular) {
        lv_anim_set_playback_time(&a, std::max<uint32_t>(1, time));
        lv_anim_set_playback_delay(&a, kLabelScrollPause);
        lv_anim_set_repeat_delay(&a, kLabelScrollPause);
    }
    lv_anim_start(&a);
}

void labelDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    const LabelExt* l = labelExt(obj);
    if (l == nullptr || ctx == nullptr || l->text.empty()) return;
    const lv_area_t content = contentBox(obj);
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, content)) return;
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.font = labelFont(obj);
    dsc.color = getStyle(obj, LV_PART_MAIN, PROP_TEXT_COLOR).color;
    dsc.opa = draw::opaMix(static_cast<lv_opa_t>(styleNum(obj, PROP_TEXT_OPA)), static_cast<lv_opa_t>(styleNum(obj, PROP_OPA)));
    dsc.letter_space = styleNum(obj, PROP_TEXT_LETTER_SPACE);
    dsc.line_space = styleNum(obj, PROP_TEXT_LINE_SPACE);
    dsc.align = static_cast<lv_text_align_t>(styleNum(obj, PROP_TEXT_ALIGN));
    dsc.decor = static_cast<uint32_t>(styleNum(obj, PROP_TEXT_DECOR)) & 7u;
    dsc.blend_mode = static_cast<uint32_t>(styleNum(obj, PROP_BLEND_MODE)) & 7u;
    dsc.flag = lv_label_get_text_flags(obj);
    // Both ends must be set; with only one the text is drawn without a selection.
    if (l->sel_start != LV_LABEL_TEXT_SELECTION_OFF && l->sel_end != LV_LABEL_TEXT_SELECTION_OFF) {
        dsc.sel_start = l->sel_start;
        dsc.sel_end = l->sel_end;
        dsc.sel_color = getStyle(obj, LV_PART_SELECTED, PROP_TEXT_COLOR).color;
        dsc.sel_bg_color = getStyle(obj, LV_PART_SELECTED, PROP_BG_COLOR).color;
    }
    dsc.ofs_x = l->offset.x;
    dsc.ofs_y = l->offset.y;
    // The context is shared with whatever is drawn next, so the clip narrowed to the content box
    // has to be put back at the end. An early return added in between would have to restore it
    // too.
    const lv_area_t saved = ctx->clip;
    ctx->clip = clip;
    if (l->long_mode == LV_LABEL_LONG_DOT) {
        // The shortened text lives in this local string, which has to last until drawLabel
        // returns.
        const std::string dotted = labelDotted(obj, l, areaWidth(content), areaHeight(content), dsc.flag);
        draw::drawLabel(ctx, &dsc, content, dotted.empty() ? l->text.c_str() : dotted.c_str());
    } else {
        draw::drawLabel(ctx, &dsc, content, l->text.c_str());
    }
    // At offset 0 the first copy already covers the box, since only a text larger than the box
    // scrolls, so no second one is needed.
    if (l->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR && (l->offset.x != 0 || l->offset.y != 0)) {
        // The text again behind itself, so that it comes round.
        const lv_point_t size = labelTextSize(obj, l, LV_COORD_MAX, LV_TEXT_FLAG_EXPAND);
        // Only one axis moves at a time, so the nonzero offset tells which. The distance must
        // equal the one labelRefreshScroll uses for the end value: with 162, an offset of -100
        // puts the second copy at 62 and the end at -162 puts it at 0.
        if (l->offset.x != 0) dsc.ofs_x += size.x + labelCircularGap(obj);
        else dsc.ofs_y += size.y + lv_font_get_line_height(dsc.font);
        draw::drawLabel(ctx, &dsc, content, l->text.c_str());
    }
    ctx->clip = saved;
}

}  // namespace zel::lv
