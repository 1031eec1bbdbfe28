#include "widgets/ZELTable.h"

#include "base/IVariable.h"

namespace zel {

namespace {
// Type code of a paged table view variable.
constexpr uint8_t kTableBoundViewType = 6;
}  // namespace

ZELTable::ZELTable(IRuntime* runtime, ZELWidget* parent, const std::string& id)
    : ZELWidget(runtime, parent, id), tp_(new ZELTablePrivate()) {
    setType(WidgetType::Table);
    lv_obj_t* o = lv_table_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(o);
    if (!o) return;
    lv_obj_set_user_data(o, this);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, nullptr);
}

ZELTable::~ZELTable() {
    lv_obj_t* o = getObj();
    if (o && lv_obj_is_valid(o)) {
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(o, &ZELWidget::lvWidgetBaseClickEventHandler);
    }
    delete tp_;
    tp_ = nullptr;
}

void ZELTable::setDataSource(const std::string& name, const std::string& /*filter*/, bool /*flag*/) {
    IVariable* bound = getVariable();
    if (bound && bound->type() == kTableBoundViewType) disBindData();
    if (name.empty()) return;
}

void ZELTable::setHeaderText(int column, std::string text, int align) {
    lv_obj_t* o = getObj();
    if (!o || column < 0 || column >= lv_table_get_col_cnt(o)) return;
    const size_t c = static_cast<size_t>(column);
    if (tp_->headerTexts.size() <= c) {
        tp_->headerTexts.resize(c + 1);
        tp_->columnAligns.resize(c + 1, 0);
    }
    if (align >= 0) tp_->columnAligns[c] = align;
    tp_->headerTexts[c] = std::move(text);
    lv_table_set_cell_value(o, 0, static_cast<uint16_t>(column), tp_->headerTexts[c].c_str());
}

void ZELTable::setCellValue(uint16_t row, uint16_t column, const std::string& text) {
    lv_obj_t* o = getObj();
    // Body rows follow the header row; the last body row of a 16-bit grid has
    // no table row.
    if (!o || row == UINT16_MAX) return;
    lv_table_set_cell_value(o, static_cast<uint16_t>(row + 1), column, text.c_str());
}

std::string ZELTable::getHeaderText(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= tp_->headerTexts.size()) return "";
    return tp_->headerTexts[static_cast<size_t>(column)];
}

int ZELTable::getColumnAlign(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= tp_->columnAligns.size()) return 0;
    return tp_->columnAligns[static_cast<size_t>(column)];
}

}  // namespace zel
