/*
 * Wraps one LVGL table: the constructor creates it and hooks up the shared widget event handler,
 * the destructor unhooks it, and the other methods forward to LVGL. Setters return the widget
 * itself so that calls can be chained. Row and column numbers wrap at 16 bits: 70000 becomes 4464.
 */
#include "widgets/LVTable.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace zel {

LVTable::LVTable(IRuntime* runtime, ZELWidget* parent, const std::string& id) : ZELWidget(runtime, parent, id) {
    setType(WidgetType::LVTable);
    // Without a parent object the table is placed on the active screen.
    lv_obj_t* o = lv_table_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
}

LVTable::~LVTable() {
    lv_obj_t* o = getObj();
    // LVGL deletes children together with their parent, so the object may be gone already. When it
    // still exists it can outlive this widget, and the handler must not run for it any more.
    if (o && lv_obj_is_valid(o)) lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
}

LVTable* LVTable::setCellValue(int row, int col, std::string text) {
    // LVGL copies the text, so the local string may go away, and it enlarges the table when the
    // cell lies outside the current counts.
    lv_table_set_cell_value(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col), text.c_str());
    return this;
}

LVTable* LVTable::setCellValueFmt(int row, int col, const char* fmt, ...) {
    if (!fmt) return this;
    va_list args;
    va_start(args, fmt);
    va_list again;
    // The first vsnprintf uses up its argument list, so the second pass needs a copy.
    va_copy(again, args);
    // Measures only: the format "%d C" with 25 gives n = 4, and the buffer gets 5 bytes to hold
    // the terminator. A negative n means a formatting error and leaves the cell unchanged.
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (n >= 0) {
        std::vector<char> text(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), fmt, again);
        lv_table_set_cell_value(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col), text.data());
    }
    va_end(again);
    return this;
}

LVTable* LVTable::setRowCnt(int count) {
    lv_table_set_row_cnt(getObj(), static_cast<uint16_t>(count));
    return this;
}

LVTable* LVTable::setColCnt(int count) {
    lv_table_set_col_cnt(getObj(), static_cast<uint16_t>(count));
    return this;
}

LVTable* LVTable::setColWidth(int col, int width) {
    lv_table_set_col_width(getObj(), static_cast<uint16_t>(col), width);
    return this;
}

LVTable* LVTable::addCellCtrl(int row, int col, int ctrl) {
    // The control value is a set of bits: these are added to the cell's others, and clearCellCtrl
    // removes just the ones it is given.
    lv_table_add_cell_ctrl(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col),
                           static_cast<lv_table_cell_ctrl_t>(ctrl));
    return this;
}

LVTable* LVTable::clearCellCtrl(int row, int col, int ctrl) {
    lv_table_clear_cell_ctrl(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col),
                             static_cast<lv_table_cell_ctrl_t>(ctrl));
    return this;
}

std::string LVTable::getCellValue(int row, int col) const {
    const char* t = lv_table_get_cell_value(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col));
    // Copied into a string, since the text belongs to the table and can be replaced by the next
    // set.
    return t ? t : "";
}

int LVTable::getRowCnt() const { return lv_table_get_row_cnt(getObj()); }

int LVTable::getColCnt() const { return lv_table_get_col_cnt(getObj()); }

int LVTable::getColWidth(int col) const { return lv_table_get_col_width(getObj(), static_cast<uint16_t>(col)); }

bool LVTable::hasCellCtrl(int row, int col, int ctrl) const {
    return lv_table_has_cell_ctrl(getObj(), static_cast<uint16_t>(row), static_cast<uint16_t>(col),
                                  static_cast<lv_table_cell_ctrl_t>(ctrl));
}

LVTable* LVTable::getSelectedCell(int* row, int* col) {
    uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
    lv_table_get_selected_cell(getObj(), &r, &c);
    // Either pointer may be null when the caller wants just one of the two.
    if (row) *row = r;
    if (col) *col = c;
    return this;
}

int LVTable::getSelectedRow() const {
    uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
    lv_table_get_selected_cell(getObj(), &r, &c);
    return r;
}

int LVTable::getSelectedCol() const {
    uint16_t r = LV_TABLE_CELL_NONE, c = LV_TABLE_CELL_NONE;
    lv_table_get_selected_cell(getObj(), &r, &c);
    return c;
}

}  // namespace zel
