// The table: a grid of text cells with per-cell controls, rows as high as
// their tallest cell, and a selected cell that presses and arrow keys move.
#include "widgets/lv_table_internal.h"
#include "indev/lv_indev_internal.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace zel::lv {
namespace {

// Keeps a grid of text cells with control bits, column widths, row heights and one selected cell,
// and answers layout, pointer and key events from it. Setters that name a cell outside the grid
// grow it through tableReach, while the count setters call tableResize directly. Row heights are
// stored, not measured on demand, so a change to text, bits, widths or grid size must be followed
// by tableRefreshRows, or hit testing, drawing and the self size work with old heights. Presses
// and arrow keys move the selection through tableSelect, which sends no event itself.
ObjExt* makeTableExt() { return new TableExt; }

// The class check must come before the cast, since ext holds a TableExt only for this class.
// `func` is the public function's own name, for the log line.
TableExt* tableOrWarn(const lv_obj_t* obj, const char* func) {
    if (obj == nullptr || !lv_obj_has_class(obj, &lv_table_class)) {
        logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "%s", "not a table");
        return nullptr;
    }
    return static_cast<TableExt*>(obj->ext.get());
}

lv_coord_t itemsNum(const lv_obj_t* obj, uint16_t prop) { return getStyle(obj, LV_PART_ITEMS, prop).num; }

// A row is as high as its tallest cell: the text laid out in the cell's
// width (a merged run's width) less the item padding, plus the padding.
lv_coord_t tableRowHeight(const lv_obj_t* obj, const TableExt* t, uint16_t row) {
    auto* font = static_cast<const lv_font_t*>(getStyle(obj, LV_PART_ITEMS, PROP_TEXT_FONT).ptr);
    if (font == nullptr) font = LV_FONT_DEFAULT;
    const lv_coord_t letter = itemsNum(obj, PROP_TEXT_LETTER_SPACE), lineSp = itemsNum(obj, PROP_TEXT_LINE_SPACE);
    const lv_coord_t pl = itemsNum(obj, PROP_PAD_LEFT), pr = itemsNum(obj, PROP_PAD_RIGHT);
    const lv_coord_t padV = itemsNum(obj, PROP_PAD_TOP) + itemsNum(obj, PROP_PAD_BOTTOM);
    const lv_coord_t line = lv_font_get_line_height(font);
    // Starting from one line plus padding gives a row of empty cells a height too.
    lv_coord_t h = line + padV;
    for (uint16_t c = 0; c < t->cols; ++c) {
        // Kept before the loop moves c on: a merged run takes its text and its crop bit from its
        // first column.
        const size_t first = t->at(row, c);
        int32_t w = t->colW[c];
        // With three columns of 130 and the merge bit on columns 0 and 1, the run is 390 wide and
        // c ends at 2. A merge bit on the last column has nothing to join and is ignored.
        while (c + 1 < t->cols && (t->ctrl[t->at(row, c)] & LV_TABLE_CELL_CTRL_MERGE_RIGHT)) {
            ++c;
            w += t->colW[c];
        }
        const std::string& txt = t->text[first];
        if (txt.empty()) continue;
        lv_coord_t th = line;
        // A cropped cell counts as one line however long its text is.
        if (!(t->ctrl[first] & LV_TABLE_CELL_CTRL_TEXT_CROP)) {
            lv_point_t size{0, 0};
            // At least 1, for a column narrower than its paddings.
            const int32_t tw = std::max<int32_t>(1, w - pl - pr);
            lv_txt_get_size(&size, txt.c_str(), font, letter, lineSp, static_cast<lv_coord_t>(tw), LV_TEXT_FLAG_NONE);
            th = size.y;
        }
        h = std::max<lv_coord_t>(h, th + padV);
    }
    return h;
}

// With no row given all heights are measured again, as a column or style change needs. A change to
// one cell needs just its row, because merging never crosses rows.
void tableRefreshRows(lv_obj_t* obj, TableExt* t, int row = -1) {
    if (row >= 0) {
        if (row < t->rows) t->rowH[row] = tableRowHeight(obj, t, static_cast<uint16_t>(row));
    } else {
        for (uint16_t r = 0; r < t->rows; ++r) t->rowH[r] = tableRowHeight(obj, t, r);
    }
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
}

// A selection outside the grid is dropped, not moved to the nearest cell. tableFits keeps both
// counts below LV_TABLE_CELL_NONE, so that value is never a real index and also lands here.
void tableClampSelection(TableExt* t) {
    if (t->selRow >= t->rows || t->selCol >= t->cols) t->selRow = t->selCol = LV_TABLE_CELL_NONE;
}

// The product is taken in size_t. The limit is 1048576 cells: 1024 x 1024 passes, 1025 x 1024 is
// refused.
bool tableFits(uint32_t rows, uint32_t cols, const char* func) {
    if (rows < LV_TABLE_CELL_NONE && cols < LV_TABLE_CELL_NONE && static_cast<size_t>(rows) * cols <= kTableMaxCells)
        return true;
    logf(LV_LOG_LEVEL_WARN, __FILE__, __LINE__, func, "a %u x %u grid is too large", static_cast<unsigned>(rows),
         static_cast<unsigned>(cols));
    return false;
}

// Re-lays the cells for a new grid size, keeping the cells both share.
void tableResize(TableExt* t, uint16_t rows, uint16_t cols) {
    // The flat index depends on the column count: cell (1, 0) is number 2 in a grid two wide but
    // number 3 in one three wide. So the cells are copied to new vectors, not resized in place.
    std::vector<std::string> text(static_cast<size_t>(rows) * cols);
    std::vector<uint8_t> ctrl(text.size(), 0);
    for (uint16_t r = 0; r < std::min(rows, t->rows); ++r) {
        for (uint16_t c = 0; c < std::min(cols, t->cols); ++c) {
            text[static_cast<size_t>(r) * cols + c] = std::move(t->text[t->at(r, c)]);
            ctrl[static_cast<size_t>(r) * cols + c] = t->ctrl[t->at(r, c)];
        }
    }
    t->text = std::move(text);
    t->ctrl = std::move(ctrl);
    t->colW.resize(cols, kTableColWidthDef);
    // New rows have height 0 until the caller runs tableRefreshRows.
    t->rowH.resize(rows, 0);
    // The counts change only after the copy, since at() above still needs the old column count.
    t->rows = rows;
    t->cols = cols;
    tableClampSelection(t);
}

// Grows the grid to hold (row, col); false when it would be too large.
bool tableReach(lv_obj_t* obj, TableExt* t, uint16_t row, uint16_t col, const char* func) {
    if (row < t->rows && col < t->cols) return true;
    // Worked out in 32 bits, so that row 65535 asks for 65536 rows and is refused instead of
    // wrapping to 0. The larger of old and new is taken: cell (4, 0) in a 1 x 3 grid gives 5 x 3.
    const uint32_t rows = std::max<uint32_t>(t->rows, row + 1u), cols = std::max<uint32_t>(t->cols, col + 1u);
    if (!tableFits(rows, cols, func)) return false;
    tableResize(t, static_cast<uint16_t>(rows), static_cast<uint16_t>(cols));
    tableRefreshRows(obj, t);
    return true;
}

// The cell under an absolute point; a merged cell answers its first column.
bool tableCellAt(lv_obj_t* obj, const TableExt* t, lv_point_t p, uint16_t* row, uint16_t* col) {
    settleFor(obj);
    const lv_area_t cb = contentBox(obj);
    // From screen to grid coordinates: the content corner comes off and the scrolled distance goes
    // on.
    int32_t x = p.x - cb.x1 + lv_obj_get_scroll_x(obj);
    int32_t y = p.y - cb.y1 + lv_obj_get_scroll_y(obj);
    if (x < 0 || y < 0) return false;
    // The loops take off whole columns and rows until the rest lies inside one: x = 150 over
    // widths of 130 gives column 1 with 20 left.
    uint16_t c = 0, r = 0;
    while (c < t->cols && x >= t->colW[c]) x -= t->colW[c++];
    while (r < t->rows && y >= t->rowH[r]) y -= t->rowH[r++];
    if (c >= t->cols || r >= t->rows) return false;
    while (c > 0 && (t->ctrl[t->at(r, c - 1)] & LV_TABLE_CELL_CTRL_MERGE_RIGHT)) --c;
    *row = r;
    *col = c;
    return true;
}

void tableSelect(lv_obj_t* obj, TableExt* t, uint16_t row, uint16_t col) {
    // PRESSING repeats while the finger rests, so an unchanged cell costs no redraw.
    if (row == t->selRow && col == t->selCol) return;
    t->selRow = row;
    t->selCol = col;
    lv_obj_invalidate(obj);
}

// Arrow keys: left and right wrap into the row before or after, up and down
// stop at the first and last row. The first key only selects (0, 0).
void tableKey(lv_obj_t* obj, TableExt* t, uint32_t key) {
    if (t->rows == 0 || t->cols == 0) return;
    if (t->selRow == LV_TABLE_CELL_NONE || t->selCol == LV_TABLE_CELL_NONE) {
        tableSelect(obj, t, 0, 0);
        return;
    }
    // Signed and wider than the stored index, so that a step left from column 0 gives -1.
    int32_t r = t->selRow, c = t->selCol;
    if (key == LV_KEY_LEFT) --c;
    else if (key == LV_KEY_RIGHT) ++c;
    else if (key == LV_KEY_UP) --r;
    else if (key == LV_KEY_DOWN) ++r;
    else return;
    if (c >= t->cols) {
        // In a grid three wide, right from (0, 2) goes to (1, 0); in the last row it stays where
        // it is.
        if (r < t->rows - 1) {
            c = 0;
            ++r;
        } else {
            c = t->cols - 1;
        }
    } else if (c < 0) {
        if (r > 0) {
            c = t->cols - 1;
            --r;
        } else {
            c = 0;
        }
    }
    r = std::clamp<int32_t>(r, 0, t->rows - 1);
    // A key that meets the edge moves nothing and reports nothing.
    if (r == t->selRow && c == t->selCol) return;
    // Stored before the event goes out, so a handler that asks for the selected cell gets the new
    // one.
    tableSelect(obj, t, static_cast<uint16_t>(r), static_cast<uint16_t>(c));
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

void tableConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    TableExt* t = static_cast<TableExt*>(obj->ext.get());
    // A new table is 1 x 1 with a row height of 0; this gives the row its real height.
    tableRefreshRows(obj, t);
}

void tableEvent(const lv_obj_class_t* class_p, lv_event_t* e) {
    // The base class and its handlers run first and may delete the object, hence the check before
    // ext is touched.
    classEventBase(class_p, e);
    if (e->deleted) return;
    lv_obj_t* obj = e->current_target;
    if (e->target != obj) return;
    TableExt* t = static_cast<TableExt*>(obj->ext.get());
    switch (e->code) {
    case LV_EVENT_DRAW_MAIN: tableDrawMain(obj, static_cast<lv_draw_ctx_t*>(e->param)); break;
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(e->param);
        if (p == nullptr) break;
        // Summed in 32 bits and capped at LV_COORD_MAX before narrowing, so a long table does not
        // wrap to a small or negative size.
        int32_t w = 0, h = 0;
        for (lv_coord_t cw : t->colW) w += cw;
        for (lv_coord_t rh : t->rowH) h += rh;
        p->x = std::max<lv_coord_t>(p->x, static_cast<lv_coord_t>(std::min<int32_t>(w, LV_COORD_MAX)));
        p->y = std::max<lv_coord_t>(p->y, static_cast<lv_coord_t>(std::min<int32_t>(h, LV_COORD_MAX)));
        break;
    }
    // Font, spacing and paddings all enter the row heights.
    case LV_EVENT_STYLE_CHANGED: tableRefreshRows(obj, t); break;
    case LV_EVENT_PRESSED:
    case LV_EVENT_PRESSING: {
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr) break;
        lv_point_t p;
        lv_indev_get_point(indev, &p);
        uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
        // A point off the cells clears the selection, so sliding out before release sends no
        // VALUE_CHANGED.
        if (!tableCellAt(obj, t, p, &r, &c)) r = c = LV_TABLE_CELL_NONE;
        tableSelect(obj, t, r, c);
        break;
    }
    case LV_EVENT_RELEASED: {
        // A tap on a cell (not the end of a drag-scroll) reports the cell.
        lv_indev_t* indev = pointerOf(e);
        if (indev == nullptr || indevScrollObj(indev) != nullptr) break;
        if (t->selRow != LV_TABLE_CELL_NONE && t->selCol != LV_TABLE_CELL_NONE)
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
        break;
    }
    case LV_EVENT_KEY:
        if (e->param != nullptr) tableKey(obj, t, *static_cast<const uint32_t*>(e->param));
        break;
    default: break;
    }
}

}  // namespace
}  // namespace zel::lv

using namespace zel::lv;

extern "C" {

const lv_obj_class_t lv_table_class = {
    &lv_obj_class, tableConstructor, nullptr, tableEvent, LV_SIZE_CONTENT, LV_SIZE_CONTENT,
    ZEL_LV_CLASS_ATTR_TRUE, ZEL_LV_CLASS_ATTR_TRUE, "lv_table", makeTableExt,
};

lv_obj_t* lv_table_create(lv_obj_t* parent) { return objCreate(&lv_table_class, parent); }

// Grows the grid when needed; a null text empties the cell.
void lv_table_set_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col, const char* txt) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || !tableReach(obj, t, row, col, __func__)) return;
    t->text[t->at(row, col)] = txt ? txt : "";
    tableRefreshRows(obj, t, row);
}

void lv_table_set_cell_value_fmt(lv_obj_t* obj, uint16_t row, uint16_t col, const char* fmt, ...) {
    if (tableOrWarn(obj, __func__) == nullptr) return;
    if (fmt == nullptr) {
        lv_table_set_cell_value(obj, row, col, "");
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up the first argument list, so the writing pass needs its own copy.
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s;
    if (n > 0) {
        // One byte more for the terminator vsnprintf writes, cut off again below: "42" gives n =
        // 2, a buffer of 3 and a string of 2. A result of 0 or an error leaves the text empty.
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&s[0], s.size(), fmt, ap2);
        s.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    lv_table_set_cell_value(obj, row, col, s.c_str());
}

// Shrinking discards the texts and bits of the rows cut off, and the selection if it was there.
void lv_table_set_row_cnt(lv_obj_t* obj, uint16_t row_cnt) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || row_cnt == t->rows || !tableFits(row_cnt, t->cols, __func__)) return;
    tableResize(t, row_cnt, t->cols);
    tableRefreshRows(obj, t);
}

void lv_table_set_col_cnt(lv_obj_t* obj, uint16_t col_cnt) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || col_cnt == t->cols || !tableFits(t->rows, col_cnt, __func__)) return;
    tableResize(t, t->rows, col_cnt);
    tableRefreshRows(obj, t);
}

// Reaches for row 0, so a table without rows gains one. A negative width is stored as 0.
void lv_table_set_col_width(lv_obj_t* obj, uint16_t col_id, lv_coord_t w) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || !tableReach(obj, t, 0, col_id, __func__)) return;
    t->colW[col_id] = std::max<lv_coord_t>(0, w);
    tableRefreshRows(obj, t);
}

void lv_table_add_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || !tableReach(obj, t, row, col, __func__)) return;
    t->ctrl[t->at(row, col)] |= ctrl;
    // Merge and crop bits both change how the text is measured, so the row's height is taken
    // again.
    tableRefreshRows(obj, t, row);
}

void lv_table_clear_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || !tableReach(obj, t, row, col, __func__)) return;
    t->ctrl[t->at(row, col)] &= static_cast<uint8_t>(~ctrl);
    tableRefreshRows(obj, t, row);
}

// Unlike the setters it never grows the grid. The pointer leads into the table's own string and
// holds only until that cell or the grid changes.
const char* lv_table_get_cell_value(lv_obj_t* obj, uint16_t row, uint16_t col) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || row >= t->rows || col >= t->cols) return "";
    return t->text[t->at(row, col)].c_str();
}

uint16_t lv_table_get_row_cnt(lv_obj_t* obj) {
    TableExt* t = tableOrWarn(obj, __func__);
    return t ? t->rows : 0;
}

uint16_t lv_table_get_col_cnt(lv_obj_t* obj) {
    TableExt* t = tableOrWarn(obj, __func__);
    return t ? t->cols : 0;
}

lv_coord_t lv_table_get_col_width(lv_obj_t* obj, uint16_t col) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || col >= t->cols) return 0;
    return t->colW[col];
}

bool lv_table_has_cell_ctrl(lv_obj_t* obj, uint16_t row, uint16_t col, lv_table_cell_ctrl_t ctrl) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || row >= t->rows || col >= t->cols) return false;
    // True only when all the bits asked for are set: merge and crop together fail on a cell that
    // has just one.
    return (t->ctrl[t->at(row, col)] & ctrl) == ctrl;
}

void lv_table_get_selected_cell(lv_obj_t* obj, uint16_t* row, uint16_t* col) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (row) *row = t ? t->selRow : static_cast<uint16_t>(LV_TABLE_CELL_NONE);
    if (col) *col = t ? t->selCol : static_cast<uint16_t>(LV_TABLE_CELL_NONE);
}

void lv_table_set_selected_cell(lv_obj_t* obj, uint16_t row, uint16_t col) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr) return;
    // One index out of range clears both, so the selection is never half set. No event is sent.
    if (row >= t->rows || col >= t->cols) row = col = LV_TABLE_CELL_NONE;
    tableSelect(obj, t, row, col);
}

lv_coord_t lv_table_get_row_height(lv_obj_t* obj, uint16_t row) {
    TableExt* t = tableOrWarn(obj, __func__);
    if (t == nullptr || row >= t->rows) return 0;
    return t->rowH[row];
}

}  // extern "C"
