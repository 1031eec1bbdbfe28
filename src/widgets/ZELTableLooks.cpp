// The table widget's looks and touch: the three cell looks, the per-cell
// attributes, the hook that gives every drawn cell its look, and the taps
// of the body grid.
#include <cstdlib>

#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "type/TTable.h"
#include "util/DateUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELStyle.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

namespace zel {

using base::internal::Wiring;

namespace {

// Decides how each cell of the header and body grids is painted and turns touches on the body into
// selection, single taps and double taps. The style setters store ready rect and label descriptors
// in tp_, and the per-cell setters store maps keyed by row and column; drawCell reads both while
// LVGL draws. A touch goes through pressed, which notes the point, and released, which tells a
// scroll from a tap and updates the selected row and column that drawCell also reads. The click
// handlers then inform the bound variable and the hooks, checking the alive token in between
// because those calls may delete the table.
constexpr int kLooksItemsPart = LV_PART_ITEMS;
// A release this far from its press (either axis) scrolled the body.
constexpr int kTapSlopPx = 5;
// Two taps on one row at most this far apart are a double tap.
constexpr uint32_t kDoubleTapMs = 299;

// Forces the top byte to 0xFF and leaves the other three as given: 0x102030 becomes 0xFF102030.
// Callers can therefore pass plain 24-bit colours.
lv_color_t opaque(uint32_t rgb) {
    lv_color_t c;
    c.full = rgb | 0xFF000000u;
    return c;
}

// LVGL's "no cell" marker becomes -1, so the tests for row >= 0 reject it and it equals no drawn
// row or column.
int16_t cellIndex16(uint16_t v) { return v == LV_TABLE_CELL_NONE ? int16_t(-1) : static_cast<int16_t>(v); }

}  // namespace

// ------------------------------------------------------------------ cell looks

void ZELTable::cellLook(lv_draw_rect_dsc_t& rect, lv_draw_label_dsc_t& label, int bg, int grad, int gradDir,
                        int borderWidth, int borderColor, int textColor, int fontSize, const std::string& fontName,
                        int fontStyle) {
    // Fills the colours, gradient, border and font but leaves bg_opa alone; a caller that needs a
    // certain opacity sets it afterwards.
    rect.bg_color = opaque(static_cast<uint32_t>(bg));
    rect.bg_grad.stops[0].color = opaque(static_cast<uint32_t>(bg));
    rect.bg_grad.stops[0].frac = 0;
    rect.bg_grad.stops[1].color = opaque(static_cast<uint32_t>(grad));
    rect.bg_grad.stops[1].frac = 255;
    rect.bg_grad.stops_count = 2;
    // Keeps the low three bits of the direction, so 9 is stored as 1.
    rect.bg_grad.dir = static_cast<uint32_t>(gradDir) & 7u;
    rect.border_color = opaque(static_cast<uint32_t>(borderColor));
    rect.border_width = borderWidth;
    rect.border_side = LV_BORDER_SIDE_FULL;
    // The font may be null; drawCell then leaves the font LVGL has already chosen for the cell.
    label.font = static_cast<const lv_font_t*>(getFont(fontSize, fontName, fontStyle));
    label.color = opaque(static_cast<uint32_t>(textColor));
}

// Header and body share one set of paddings. The head and selection setters both come through
// here, so whichever is called last decides for both grids.
void ZELTable::padBothGrids(int top, int bottom, int left, int right) {
    for (LVTable* grid : {tp_->header, tp_->body}) {
        ZELStyle* st = grid->getStyle();
        st->pad->setTop(top, kLooksItemsPart)
            ->setBottom(bottom, kLooksItemsPart)
            ->setLeft(left, kLooksItemsPart)
            ->setRight(right, kLooksItemsPart);
    }
}

void ZELTable::setHeadCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int padTop,
                                int padBottom, int padLeft, int padRight, int textColor, int fontSize,
                                const std::string& fontName, int fontStyle) {
    // Without an LVGL object nothing is stored, so a style set too early is dropped and not
    // applied later.
    if (!getObj()) return;
    padBothGrids(padTop, padBottom, padLeft, padRight);
    cellLook(tp_->headRect, tp_->headLabel, bg, grad, gradDir, borderWidth, borderColor, textColor, fontSize,
             fontName, fontStyle);
    // cellLook does not set the opacity. This has to precede the copy into headPressedRect, which
    // takes the value over.
    tp_->headRect.bg_opa = 255;
    ZELStyle* st = getStyle();
    st->border->setWidth(borderWidth, 0)->setColor(borderColor, 0);
    st->bg->setColor(bg, 0)->setGradColor(grad, 0)->setGradDir(gradDir, 0);
    tp_->header->getStyle()->border->setWidth(borderWidth, kLooksItemsPart)->setColor(borderColor, kLooksItemsPart);
    // The tapped column's header is darker; the subtraction runs over the
    // whole 24-bit value, so a borrow reaches the next channel.
    tp_->headPressedRect = tp_->headRect;
    // For example, 0x808080 gives 0x606060, while 0x102030 wraps to 0xFFF00010. The gradient stops
    // and border stay those of headRect.
    tp_->headPressedRect.bg_color.full = (static_cast<uint32_t>(bg) - 0x202020u) | 0xFF000000u;
    tp_->header->setFontStyle(textColor, fontSize, fontName.c_str(), kLooksItemsPart, fontStyle);
    // Comes last, once the new paddings and font are in the header's style.
    fitHeader();
}

void ZELTable::setSelCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int padTop,
                               int padBottom, int padLeft, int padRight, int textColor, int fontSize,
                               const std::string& fontName, int fontStyle) {
    if (!getObj()) return;
    padBothGrids(padTop, padBottom, padLeft, padRight);
    cellLook(tp_->selRect, tp_->selLabel, bg, grad, gradDir, borderWidth, borderColor, textColor, fontSize, fontName,
             fontStyle);
    // selRect paints the selected row and selCellRect its cell in the selected column. They differ
    // in opacity alone: 200 of 255 here, while selRect keeps the one it had.
    tp_->selCellRect = tp_->selRect;
    tp_->selCellRect.bg_opa = 200;
    // setDataCellStyle sets this same body font, so the later call wins in the grid's style. The
    // drawn text still differs by row, since drawCell takes its font from selLabel or dataLabel.
    tp_->body->setFontStyle(textColor, fontSize, fontName.c_str(), kLooksItemsPart, fontStyle);
    fitHeader();  // the paddings are the header's too
}

// The paddings are accepted but ignored; those of the body cells come from the head and selection
// setters through padBothGrids.
void ZELTable::setDataCellStyle(int bg, int grad, int gradDir, int borderWidth, int borderColor, int /*padTop*/,
                                int /*padBottom*/, int /*padLeft*/, int /*padRight*/, int textColor, int fontSize,
                                const std::string& fontName, int fontStyle) {
    if (!getObj()) return;
    cellLook(tp_->dataRect, tp_->dataLabel, bg, grad, gradDir, borderWidth, borderColor, textColor, fontSize,
             fontName, fontStyle);
    tp_->body->setFontStyle(textColor, fontSize, fontName.c_str(), kLooksItemsPart, fontStyle);
    layoutParts();
}

// drawCell asks just whether the mode is zero: any other stored value turns on the alternating row
// colours. The value is cut to eight bits, so 256 counts as off.
void ZELTable::setColorMode(int mode) { tp_->colorMode = static_cast<uint8_t>(mode); }

// ------------------------------------------------------------------ per-cell attributes

void ZELTable::forCellRange(int row, int col, const std::function<void(uint16_t, uint16_t)>& fn) {
    // A negative index means "all" on that axis. With 4 columns and a page of 10 rows, (3, -1)
    // makes 4 calls, (-1, 2) makes 10 and (-1, -1) makes 40. Sizes are read at the time of the
    // call, so columns or rows added later get no entry. Explicit indices are not checked against
    // the sizes.
    const int cols = static_cast<int>(tp_->columns.size());
    if (row >= 0 && col >= 0) {
        fn(static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    } else if (row >= 0) {
        for (int c = 0; c < cols; ++c) fn(static_cast<uint16_t>(row), static_cast<uint16_t>(c));
    } else {
        for (int r = 0; r < tp_->pageSize; ++r) {
            if (col >= 0) {
                fn(static_cast<uint16_t>(r), static_cast<uint16_t>(col));
                continue;
            }
            for (int c = 0; c < cols; ++c) fn(static_cast<uint16_t>(r), static_cast<uint16_t>(c));
        }
    }
}

// Rows count from the top of the grid, not through the records. Row 0 also sets the alignment of
// the header, because drawCell looks header cells up under row 0.
void ZELTable::setCellAlign(int row, int col, int align) {
    forCellRange(row, col, [&](uint16_t r, uint16_t c) { tp_->cellAlign[cellKey(r, c)] = static_cast<uint8_t>(align); });
}

// A cell without an entry is centred.
int ZELTable::getCellAlign(int row, int col) const {
    auto it = tp_->cellAlign.find(cellKey(static_cast<uint16_t>(row), static_cast<uint16_t>(col)));
    return it == tp_->cellAlign.end() ? static_cast<int>(LV_TEXT_ALIGN_CENTER) : it->second;
}

// Picks one of four maps. It can be const and still return a writable map because the maps live
// behind the tp_ pointer, which lets the getter and the setters share it.
std::map<uint32_t, uint32_t>& ZELTable::colourMap(bool header, bool text) const {
    if (header) return text ? tp_->headText : tp_->headBg;
    return text ? tp_->bodyText : tp_->bodyBg;
}

// Replaces an earlier colour of the same cell. Negative "all" indices are not expanded here as
// they are in forCellRange. The colour is kept as given; drawCell makes it opaque.
void ZELTable::addCustomColor(bool header, bool text, uint32_t row, uint32_t col, uint32_t color) {
    colourMap(header, text)[cellKey(static_cast<uint16_t>(row), static_cast<uint16_t>(col))] = color;
}

// On false, color keeps the caller's value.
bool ZELTable::getCustomColor(bool header, bool text, uint32_t row, uint32_t col, uint32_t& color) const {
    const auto& map = colourMap(header, text);
    auto it = map.find(cellKey(static_cast<uint16_t>(row), static_cast<uint16_t>(col)));
    if (it == map.end()) return false;
    color = it->second;
    return true;
}

// Returns 1 if the cell had a colour and 0 if not.
int ZELTable::removeCustomColor(bool header, bool text, uint32_t row, uint32_t col) {
    return static_cast<int>(colourMap(header, text).erase(cellKey(static_cast<uint16_t>(row), static_cast<uint16_t>(col))));
}

void ZELTable::clearCustomColor(bool header, bool text) { colourMap(header, text).clear(); }

void ZELTable::setCellDoubleClickDisable(int row, int col, bool off) {
    // Switching back stores false instead of erasing, so calls layer: (-1, -1, true) followed by
    // (2, 1, false) leaves double taps enabled on that one cell of the page.
    forCellRange(row, col, [&](uint16_t r, uint16_t c) { tp_->noDoubleClick[cellKey(r, c)] = off; });
}

bool ZELTable::getCellDoubleClickDisable(int row, int col) const {
    auto it = tp_->noDoubleClick.find(cellKey(static_cast<uint16_t>(row), static_cast<uint16_t>(col)));
    return it != tp_->noDoubleClick.end() && it->second;
}

// ------------------------------------------------------------------ drawing a cell

void ZELTable::lvDraw_tablerow_event_cb1(lv_event_t* e) {
    auto* table = static_cast<ZELTable*>(lv_event_get_user_data(e));
    if (table) table->drawCell(e);
}

void ZELTable::drawCell(lv_event_t* e) {
    lv_obj_draw_part_dsc_t* dsc = lv_event_get_draw_part_dsc(e);
    if (!dsc || dsc->part != LV_PART_ITEMS) return;
    lv_obj_t* grid = lv_event_get_target(e);
    const uint32_t cols = lv_table_get_col_cnt(grid);
    // Guards the division and remainder below.
    if (cols == 0) return;
    const bool header = grid == tp_->header->getObj();
    // LVGL numbers the cells row by row: with 5 columns, id 13 is row 2, column 3.
    const int row = static_cast<int>(dsc->id / cols);
    const int col = static_cast<int>(dsc->id % cols);

    const bool selectedRow = !header && row == tp_->selRow;
    const lv_draw_label_dsc_t& label = header ? tp_->headLabel : selectedRow ? tp_->selLabel : tp_->dataLabel;
    // With row 2 and column 3 selected, body cell (2, 3) takes selCellRect, the rest of row 2
    // selRect, and the header of column 3 headPressedRect. A selCol of -1 matches no column.
    const lv_draw_rect_dsc_t& rect = header        ? (col == tp_->selCol ? tp_->headPressedRect : tp_->headRect)
                                     : selectedRow ? (col == tp_->selCol ? tp_->selCellRect : tp_->selRect)
                                                   : tp_->dataRect;
    lv_draw_rect_dsc_t* out = dsc->rect_dsc;
    if (out) {
        out->bg_color = rect.bg_color;
        out->bg_opa = rect.bg_opa;
        out->bg_grad.stops_count = rect.bg_grad.stops_count;
        out->bg_grad.stops[0].color = rect.bg_grad.stops[0].color;
        out->bg_grad.stops[0].frac = 0;
        out->bg_grad.stops[1].color = rect.bg_grad.stops[1].color;
        out->bg_grad.stops[1].frac = 255;
        out->bg_grad.dir = rect.bg_grad.dir;
        out->border_color = rect.border_color;
        out->border_width = rect.border_width;
    }
    lv_draw_label_dsc_t* text = dsc->label_dsc;
    if (text) {
        text->color = label.color;
        text->align = static_cast<lv_text_align_t>(getCellAlign(header ? 0 : row, col));
        if (label.font) text->font = label.font;
    }
    // The selected row keeps its look: row banding, alarm colours and custom colours are all
    // skipped. Its alignment has already been applied.
    if (selectedRow) return;
    if (!header && tp_->colorMode != 0 && out) {
        out->bg_grad.dir = LV_GRAD_DIR_VER;
        // Even rows take the first gradient colour and odd rows the second. Writing it to both
        // stops makes the gradient a flat fill.
        const lv_color_t c = rect.bg_grad.stops[row % 2 == 0 ? 0 : 1].color;
        out->bg_grad.stops[0].color = c;
        out->bg_grad.stops[1].color = c;
    }
    // Runs after the banding, so it can override it, and before the custom colours, which win
    // wherever both set the same field.
    if (!header && tp_->alarmColouring) tp_->alarmColouring(dsc, row, col);
    uint32_t colour = 0;
    if (out && getCustomColor(header, false, static_cast<uint32_t>(row), static_cast<uint32_t>(col), colour))
        out->bg_color = opaque(colour);
    if (text && getCustomColor(header, true, static_cast<uint32_t>(row), static_cast<uint32_t>(col), colour))
        text->color = opaque(colour);
}

// ------------------------------------------------------------------ touch

void ZELTable::lvTable_body_pressed(lv_event_t* e) {
    auto* table = static_cast<ZELTable*>(lv_event_get_user_data(e));
    if (table) table->pressed();
}

void ZELTable::lvTable_body_released(lv_event_t* e) {
    auto* table = static_cast<ZELTable*>(lv_event_get_user_data(e));
    if (table) table->released();
}

void ZELTable::pressed() {
    Wiring::notifyEvdevInput(false);
    lv_indev_t* indev = lv_indev_get_act();
    // Without an active input device the previous press point stays in place.
    if (!indev) return;
    lv_point_t p{0, 0};
    lv_indev_get_point(indev, &p);
    tp_->pressX = static_cast<int16_t>(p.x);
    tp_->pressY = static_cast<int16_t>(p.y);
}

void ZELTable::released() {
    // Taken before any handler runs, so the time they need does not count towards the double tap
    // interval.
    const uint32_t now = static_cast<uint32_t>(util::DateUtil::getMsTimeStamp());
    Wiring::notifyEvdevInput(false);
    lv_obj_t* body = tp_->body->getObj();
    if (lv_indev_t* indev = lv_indev_get_act()) {
        lv_point_t p{0, 0};
        lv_indev_get_point(indev, &p);
        // A move of 5 pixels is still a tap; 6 on either axis is a scroll.
        if (std::abs(p.x - tp_->pressX) > kTapSlopPx || std::abs(p.y - tp_->pressY) > kTapSlopPx) {
            // A scroll, not a tap: the selection stays as before the press.
            uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
            // LVGL's own selection may have moved with the touch. The row is put back to lastRow,
            // while the column stays as LVGL has it, or 0 if it has none. selCol, lastRow and
            // prevTapMs are left untouched.
            lv_table_get_selected_cell(body, &r, &c);
            if (tp_->lastRow >= 0)
                lv_table_set_selected_cell(body, static_cast<uint16_t>(tp_->lastRow), c == LV_TABLE_CELL_NONE ? 0 : c);
            else
                lv_table_set_selected_cell(body, LV_TABLE_CELL_NONE, LV_TABLE_CELL_NONE);
            tp_->selRow = tp_->lastRow;
            lv_obj_invalidate(body);
            return;
        }
    }
    uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
    lv_table_get_selected_cell(body, &r, &c);
    tp_->selRow = cellIndex16(r);
    tp_->selCol = cellIndex16(c);
    // The header follows the tapped column and is redrawn, since drawCell picks its pressed look
    // from selCol.
    lv_table_set_selected_cell(tp_->header->getObj(), 0, c);
    lv_obj_invalidate(tp_->header->getObj());

    // Unsigned difference: a wrap of the stamp never makes a double tap.
    const bool doubleTap = now - static_cast<uint32_t>(tp_->prevTapMs) <= kDoubleTapMs && tp_->selRow >= 0 &&
                           tp_->selRow == tp_->lastRow;
    // Stored before the handlers run: one of them may delete the table.
    tp_->prevTapMs = static_cast<int32_t>(now);
    // Has to follow the doubleTap test, which compares with the row of the previous tap. With taps
    // on row 3 at 1000 and 1250 ms the gap is 250, so the second is a double tap. lastRow is also
    // what a later scroll restores.
    tp_->lastRow = tp_->selRow;
    // This copy of the token outlives the table, so it can still be read after a handler has
    // deleted it. The second tap of a double tap runs the single handler first as well.
    const std::shared_ptr<bool> alive = aliveToken();
    lvSingle_click_handler(this);
    if (doubleTap && *alive) lvDouble_click_handler(this);
}

void lvSingle_click_handler(ZELTable* table) {
    IVariable* bound = table->getVariable();
    // With nothing bound, no click event is sent either.
    if (!bound) return;
    const std::shared_ptr<bool> alive = table->aliveToken();
    if (data::TTable* t = table->getData()) {
        const uint16_t row = static_cast<uint16_t>(table->getSelectedRow());
        // A row of -1 turns into the "no cell" marker in the 16-bit cast and is passed on as -1.
        t->setSelectedIndex(row == LV_TABLE_CELL_NONE ? -1 : row, table);
        if (!*alive) return;
        if (table->tp_->acknowledge) table->tp_->acknowledge(false);
        if (!*alive) return;
    }
    LvEvent ev;
    ev.target = table;
    ev.currentTarget = table;
    ev.code = LV_EVENT_CLICKED;
    ev.userData = table;
    // Comes last and touches nothing of the table afterwards, so no alive check is needed after
    // it. It is sent even when getData returned null.
    table->dispatchEvent(LV_EVENT_CLICKED, ev);
}

void lvDouble_click_handler(ZELTable* table) {
    const int row = table->getSelectedRow();
    const int col = table->getSelectedCol();
    if (table->getCellDoubleClickDisable(row, col) || !table->getVariable()) return;
    const std::shared_ptr<bool> alive = table->aliveToken();
    // Type 4 is the recipe, the type editRCPCell also demands. The row is selected before the
    // editing hook is called.
    if (table->getVariable()->type() == 4) {
        if (data::TTable* t = table->getData()) t->setSelectedIndex(row, table);
        if (!*alive) return;
        if (table->tp_->editCell) table->tp_->editCell(row, col);
        if (!*alive) return;
    }
    // Called for any bound type, for a recipe after the editing hook. The argument is true here
    // and false for a single tap.
    if (table->tp_->acknowledge) table->tp_->acknowledge(true);
}

}  // namespace zel
