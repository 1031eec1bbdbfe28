// The recipe cell editing of the table widget: which cells may be edited and
// the editor page opened on them.
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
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
    // The cell holds what the recipe later writes to the plant: editing it
    // takes the same right as the table.
    if (lv_obj_has_state(getObj(), LV_STATE_DISABLED)) {
        util::DEBUG::setLastErrorString("用户无权限！");
        IPageManager* pm = runtime_ ? runtime_->getIPageMgr() : nullptr;
        if (IDialog* box = pm ? pm->getMessageBox("_L(\"用户无权限！\")", 0) : nullptr) box->show();
        return;
    }

    ::CellEditor::editTablePtr = this;
    ::CellEditor::editCellRow = row;
    ::CellEditor::editCellCol = c;
    auto* editor = new ::CellEditor(runtime_, nullptr, "");
    editor->show();
    double low = 0, up = 0;
    if (getCellLimits(field, low, up)) editor->setLimits(low, up);
    editor->setEdit(field == "LNAME" || t == 2 || t == 13 ? 1 : 0, recipe->getValue(row, c));
}

void ZELTable::setCellLimits(const std::string& field, double low, double up) { tp_->cellLimits[field] = {low, up}; }

bool ZELTable::getCellLimits(const std::string& field, double& low, double& up) const {
    const auto it = tp_->cellLimits.find(field);
    if (it == tp_->cellLimits.end()) return false;
    low = it->second.first;
    up = it->second.second;
    return true;
}

}  // namespace zel
