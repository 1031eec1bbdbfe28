// The table's cells: laid by the column widths and row heights from the
// content box's corner, moved by the scroll and kept inside the content
// box. Each visible cell (a run merged to the right as one) is an ITEMS part
// with `id` = row x columns + column: its rectangle, then its text inside
// the item paddings (wrapped and centred vertically, or for TEXT_CROP the
// lines that fit the cell's height, each cut with "..." where it is wider
// than the cell), both with the descriptors the handlers leave. The selected
// cell shows the table's pressed and focus states.
#include "widgets/lv_table_internal.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "draw/lv_draw_ctx.h"
#include "font/lv_font_internal.h"

namespace zel::lv {
namespace {

// Draw-part type of a cell.
constexpr uint32_t kTablePartCell = 0;

// The lines of a cropped cell that can show in `h`, each cut with "..."
// where it is wider than `w`: a long text costs what fits, not its length.
std::string croppedText(const std::string& txt, const lv_draw_label_dsc_t& label, lv_coord_t w, lv_coord_t h) {
    const lv_font_t* font = label.font ? label.font : LV_FONT_DEFAULT;
    const lv_coord_t step = std::max<lv_coord_t>(1, lv_font_get_line_height(font) + label.line_space);
    const int lines = std::max(1, h / step + 1);
    const lv_coord_t dots = txtWidth("...", 3, font, label.letter_space, label.flag);
    std::string out;
    const char* p = txt.c_str();
    const char* const end = p + txt.size();
    for (int n = 0; n < lines && p < end; ++n) {
        bool whole = true;
        const uint32_t len = txtFitLine(p, font, label.letter_space, w, label.flag, &whole);
        if (whole) {
            out.append(p, len);
        } else {
            const lv_coord_t room = static_cast<lv_coord_t>(std::max(0, w - dots - label.letter_space));
            out.append(p, txtFitLine(p, font, label.letter_space, room, label.flag, nullptr));
            out += "...";
        }
        // On to the next line, past this one's break.
        const char* brk = p + len;
        if (!whole) {
            const auto* nl = static_cast<const char*>(std::memchr(brk, '\n', static_cast<size_t>(end - brk)));
            const auto* cr = static_cast<const char*>(std::memchr(brk, '\r', static_cast<size_t>(end - brk)));
            brk = nl && cr ? std::min(nl, cr) : nl ? nl : cr ? cr : end;
        }
        if (brk >= end) break;
        p = brk + ((brk[0] == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
        out += '\n';
    }
    return out;
}

// The ITEMS part's descriptors with the object in `state` for the moment.
void cellDescriptors(lv_obj_t* obj, lv_state_t state, lv_draw_rect_dsc_t* rect, lv_draw_label_dsc_t* label) {
    const lv_state_t saved = obj->state;
    obj->state = state;
    lv_obj_init_draw_rect_dsc(obj, LV_PART_ITEMS, rect);
    initLabelDsc(obj, LV_PART_ITEMS, label);
    obj->state = saved;
}

}  // namespace

void tableDrawMain(lv_obj_t* obj, lv_draw_ctx_t* ctx) {
    auto* t = static_cast<TableExt*>(obj->ext.get());
    if (t == nullptr || ctx == nullptr) return;
    const lv_area_t content = contentBox(obj);
    lv_area_t clip;
    if (!areaIntersect(&clip, ctx->clip, content)) return;
    const lv_area_t savedClip = ctx->clip;
    ctx->clip = clip;

    lv_draw_rect_dsc_t rectDef;
    lv_draw_label_dsc_t labelDef;
    cellDescriptors(obj, LV_STATE_DEFAULT, &rectDef, &labelDef);
    const lv_coord_t pl = getStyle(obj, LV_PART_ITEMS, PROP_PAD_LEFT).num;
    const lv_coord_t pr = getStyle(obj, LV_PART_ITEMS, PROP_PAD_RIGHT).num;
    const lv_coord_t pt = getStyle(obj, LV_PART_ITEMS, PROP_PAD_TOP).num;
    const lv_coord_t pb = getStyle(obj, LV_PART_ITEMS, PROP_PAD_BOTTOM).num;
    const lv_coord_t half = rectDef.border_width / 2, rest = rectDef.border_width - half;
    ObjRef ref(obj);

    int32_t y = content.y1 - lv_obj_get_scroll_y(obj);
    for (uint16_t row = 0; row < t->rows && y <= clip.y2; ++row) {
        const lv_coord_t h = t->rowH[row];
        const int32_t y1 = y;
        y += h;
        if (y - 1 < clip.y1) continue;
        int32_t x = content.x1 - lv_obj_get_scroll_x(obj);
        for (uint16_t col = 0; col < t->cols && x <= clip.x2; ++col) {
            const uint16_t firstCol = col;
            int32_t w = t->colW[col];
            while (col + 1 < t->cols && (t->ctrl[t->at(row, col)] & LV_TABLE_CELL_CTRL_MERGE_RIGHT)) {
                ++col;
                w += t->colW[col];
            }
            const int32_t x1 = x;
            x += w;
            if (x - 1 < clip.x1) continue;
            lv_area_t cell{static_cast<lv_coord_t>(x1), static_cast<lv_coord_t>(y1), static_cast<lv_coord_t>(x1 + w - 1),
                           static_cast<lv_coord_t>(y1 + h - 1)};
            // Borders between neighbours overlap by half, not side by side.
            lv_area_t box = cell;
            if ((rectDef.border_side & LV_BORDER_SIDE_LEFT) && box.x1 > content.x1) box.x1 -= half;
            if ((rectDef.border_side & LV_BORDER_SIDE_TOP) && box.y1 > content.y1) box.y1 -= half;
            if ((rectDef.border_side & LV_BORDER_SIDE_RIGHT) && box.x2 < content.x2) box.x2 += rest;
            if ((rectDef.border_side & LV_BORDER_SIDE_BOTTOM) && box.y2 < content.y2) box.y2 += rest;

            lv_state_t state = LV_STATE_DEFAULT;
            if (row == t->selRow && firstCol == t->selCol) {
                if ((obj->state & LV_STATE_PRESSED) && !(obj->state & LV_STATE_SCROLLED)) state |= LV_STATE_PRESSED;
                state |= obj->state & (LV_STATE_FOCUSED | LV_STATE_FOCUS_KEY | LV_STATE_EDITED);
            }
            lv_draw_rect_dsc_t rect = rectDef;
            lv_draw_label_dsc_t label = labelDef;
            if (state != LV_STATE_DEFAULT) cellDescriptors(obj, state, &rect, &label);

            lv_obj_draw_part_dsc_t pd;
            drawPartInit(&pd, ctx, &lv_table_class, kTablePartCell, LV_PART_ITEMS);
            pd.id = static_cast<uint32_t>(row) * t->cols + firstCol;
            pd.draw_area = &box;
            pd.rect_dsc = &rect;
            pd.label_dsc = &label;
            lv_event_send(obj, LV_EVENT_DRAW_PART_BEGIN, &pd);
            if (!ref.usable()) break;
            lv_draw_rect(ctx, &rect, &box);
            // A handler may have changed the grid: read the cell again.
            if (row < t->rows && firstCol < t->cols && !t->text[t->at(row, firstCol)].empty()) {
                const std::string& txt = t->text[t->at(row, firstCol)];
                const bool crop = (t->ctrl[t->at(row, firstCol)] & LV_TABLE_CELL_CTRL_TEXT_CROP) != 0;
                lv_area_t textArea{static_cast<lv_coord_t>(cell.x1 + pl), static_cast<lv_coord_t>(cell.y1 + pt),
                                   static_cast<lv_coord_t>(cell.x2 - pr), static_cast<lv_coord_t>(cell.y2 - pb)};
                label.flag = static_cast<lv_text_flag_t>(label.flag | (crop ? LV_TEXT_FLAG_EXPAND : 0));
                if (!crop) {
                    lv_point_t size;
                    lv_txt_get_size(&size, txt.c_str(), label.font ? label.font : LV_FONT_DEFAULT, label.letter_space,
                                    label.line_space, static_cast<lv_coord_t>(std::max<int32_t>(1, areaWidth(textArea))),
                                    LV_TEXT_FLAG_NONE);
                    textArea.y1 = static_cast<lv_coord_t>(cell.y1 + h / 2 - size.y / 2);
                    textArea.y2 = static_cast<lv_coord_t>(textArea.y1 + size.y - 1);
                }
                lv_area_t textClip;
                if (areaIntersect(&textClip, clip, cell)) {
                    ctx->clip = textClip;
                    const std::string shown =
                        crop ? croppedText(txt, label, static_cast<lv_coord_t>(areaWidth(textArea)),
                                           static_cast<lv_coord_t>(areaHeight(textArea)))
                             : std::string();
                    draw::drawLabel(ctx, &label, textArea, crop ? shown.c_str() : txt.c_str());
                    ctx->clip = clip;
                }
            }
            lv_event_send(obj, LV_EVENT_DRAW_PART_END, &pd);
            if (!ref.usable()) break;
        }
        if (!ref.usable()) break;
    }
    ctx->clip = savedClip;
}

}  // namespace zel::lv
