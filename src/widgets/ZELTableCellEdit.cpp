// The recipe cell editing of the table widget: which cells may be edited and
// the editor page opened on them.
#include "pages/CellEditor.h"
#include "type/TRecipe.h"
#include "util/Debug.h"
#include "widgets/ZELTable.h"

namespace zel {

void ZELTable::editRCPCell(int row, int col) {
    IVariable* bound = getVariable();
    auto* recipe = bound && bound->type() == 4 ? dynamic_cast<data::TRecipe*>(bound) : nullptr;
    if (!recipe) return;
    const std::string field =
        col >= 0 && static_cast<size_t>(col) < tp_->columns.size() ? tp_->columns[static_cast<size_t>(col)].field : "";
    if (field == "LID") {
        util::DEBUG::setLastErrorString("配方表的ID不能修改");
        return;
    }
    if (row < 0 || row >= getRecordCnt()) {
        util::DEBUG::setLastErrorString("行号大于总行数");
        return;
    }
    const int c = recipe->hasColumn(field);
    if (c < 0) {
        util::DEBUG::setLastErrorString("字段不存在");
        return;
    }
    // 60 is the type of a column bound to a name no variable bears: no
    // variable either.
    const int t = recipe->getColumnVariantType(field);
    const bool noVariable = t == -1 || t == 60;
    if (noVariable && field != "LNAME") return;

    ::CellEditor::editTablePtr = this;
    ::CellEditor::editCellRow = row;
    ::CellEditor::editCellCol = c;
    auto* editor = new ::CellEditor(runtime_, nullptr, "");
    editor->show();
    editor->setEdit(field == "LNAME" || t == 2 || t == 13 ? 1 : 0, recipe->getValue(row, c));
}

}  // namespace zel
