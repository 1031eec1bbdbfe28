// The table widget as recipe editor: record operations that keep LID equal
// to the row index, binding and saving, and the recipe's CSV file under
// ./data. Edits stay in the recipe variable until rcpSave.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "db/IDatabase.h"
#include "op/RcpMgr.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "type/internal/IntegerText.h"
#include "type/internal/TableCsv.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/internal/ExportDir.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"
#include "widgets/internal/TableMessage.h"

namespace zel {

using widgets::internal::showTableMessage;

namespace {

const char* const kRecipeDir = "./data/";
const char* const kRecipeValue = "0.00";

data::TRecipe* recipeOf(IVariable* v) { return v && v->type() == 4 ? dynamic_cast<data::TRecipe*>(v) : nullptr; }

// LID := the row index. Only a recipe's first column is its record number:
// another table's first column is data and is never overwritten. Only cells that differ are written, each of which
// emits, so a recipe already in order emits nothing more.
void renumberRecipeRows(data::TTable* t) {
    for (int r = 0; r < t->size(); ++r) {
        const std::string lid = std::to_string(r);
        if (t->getValue(r, 0) != lid) t->setValue(r, 0, lid);
    }
}

// Rows a and a + 1 change places: the recipe swaps them itself; another
// table moves row a behind its neighbour.
void swapTableRows(data::TTable* t, int a) {
    if (data::TRecipe* recipe = recipeOf(t)) {
        recipe->swapRow(a, a + 1);
        return;
    }
    const std::vector<Variant> moved = t->getRowValues(a);
    t->delRow(a);
    if (a + 1 < t->size())
        t->insertRow(a + 1, moved);
    else
        t->addRow(moved);
}

}  // namespace

int ZELTable::rcpBind(const std::string& name) { return op::RcpMgr::bind(this, name) ? 1 : 0; }

int ZELTable::rcpSave() {
    data::TRecipe* recipe = recipeOf(getVariable());
    return recipe && recipe->save() ? 1 : 0;
}

int ZELTable::rcpAdd() {
    data::TRecipe* recipe = recipeOf(getVariable());
    if (!recipe || recipe->getColumnCount() < 1) return 0;
    std::vector<std::string> values{"0", ""};
    values.resize(std::max(2, recipe->getColumnCount()), kRecipeValue);
    recipe->addRow(values);
    renumberRecipeRows(recipe);
    return 1;
}

int ZELTable::rcpInsert() {
    data::TRecipe* recipe = recipeOf(getVariable());
    const int row = getSelectedRow();
    if (!recipe || row >= getRecordCnt() || recipe->getColumnCount() < 1) return 0;
    std::vector<std::string> values{"", ""};
    values.resize(std::max(2, recipe->getColumnCount()), kRecipeValue);
    if (!recipe->insertRow(row, values)) return 0;
    renumberRecipeRows(recipe);
    return 1;
}

int ZELTable::rcpCopy() {
    data::TRecipe* recipe = recipeOf(getVariable());
    const int row = getSelectedRow();
    if (!recipe || row >= getRecordCnt() || !recipe->copyRow(row)) return 0;
    renumberRecipeRows(recipe);
    recipe->setValue(recipe->size() - 1, 1, true);
    return 1;
}

int ZELTable::rcpDel() {
    data::TRecipe* recipe = recipeOf(getVariable());
    const int row = getSelectedRow();
    if (!recipe || row >= getRecordCnt() || !recipe->delRow(row)) return 0;
    renumberRecipeRows(recipe);
    return 1;
}

void ZELTable::moveUp() {
    data::TTable* t = getData();
    const int row = getSelectedRow();
    const int count = getRecordCnt();
    if (!t || count <= 1 || row <= 0 || row >= count || row >= t->size()) return;
    swapTableRows(t, row - 1);
    if (recipeOf(t)) renumberRecipeRows(t);
    t->setSelectedIndex(row - 1, nullptr);
}

void ZELTable::moveDown() {
    data::TTable* t = getData();
    const int row = getSelectedRow();
    const int count = getRecordCnt();
    if (!t || count <= 1 || row >= count - 1 || row + 1 >= t->size()) return;
    swapTableRows(t, row);
    if (recipeOf(t)) renumberRecipeRows(t);
    t->setSelectedIndex(row + 1, nullptr);
}

// ------------------------------------------------------------------ recipe files

bool ZELTable::rcpExportAs(const std::string& name) {
    data::TRecipe* recipe = recipeOf(getVariable());
    if (!recipe) return false;
    const std::string path = kRecipeDir + name;
    // A name with a directory part could leave ./data: it fails as a file
    // that cannot be created would.
    std::ofstream out;
    if (util::internal::isPlainFileName(name)) out.open(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        ZLOG(2, "recipe [%s]: cannot write [%s]", recipe->getName().c_str(), path.c_str());
        showTableMessage(runtime_, "_L(\"导出失败\")");
        return false;
    }
    std::map<std::string, std::string> variableOf;
    if (db::IDatabase* db = recipe->database()) {
        data::TTable vars("", "", "");
        db->query("SELECT COLID, VNAME FROM S_RECIPEVARS WHERE RID IN (SELECT RID FROM S_RECIPES WHERE RNAME='" +
                      util::StringUtil::sqlEsc(recipe->getName()) + "')",
                  &vars);
        for (int r = 0; r < vars.size(); ++r) variableOf[vars.getValue(r, 0)] = vars.getValue(r, 1);
    }
    std::string text;
    std::vector<std::string> header;
    for (const std::string& column : recipe->getColumnNames()) {
        auto it = variableOf.find(column);
        header.push_back(column == "LID"            ? std::string("序号")
                         : column == "LNAME"        ? std::string("配方名")
                         : it != variableOf.end() ? it->second
                                                    : column);
    }
    data::internal::appendCsvLine(text, header);
    text += "\n";
    for (int r = 0; r < recipe->size(); ++r) {
        data::internal::appendCsvLine(text, recipe->getRow(r));
        text += "\n";
    }
    out << text;
    out.close();
    if (!out) {
        ZLOG(2, "recipe [%s]: writing [%s] failed", recipe->getName().c_str(), path.c_str());
        showTableMessage(runtime_, "_L(\"导出失败\")");
        return false;
    }
    showTableMessage(runtime_, "_L(\"导出成功\")");
    return true;
}

bool ZELTable::rcpImport(const std::string& name) {
    data::TRecipe* recipe = recipeOf(getVariable());
    if (!recipe) return false;
    const std::string path = kRecipeDir + name;
    if (!util::internal::isPlainFileName(name) || util::FileUtil::isPathOrFile(path) != 0) {
        showTableMessage(runtime_, "_L(\"文件不存在\")");
        return false;
    }
    std::string text;
    if (!util::FileUtil::readTxtFile(path, text)) {
        ZLOG(2, "recipe [%s]: cannot read [%s]", recipe->getName().c_str(), path.c_str());
        showTableMessage(runtime_, "_L(\"导入失败\")");
        return false;
    }
    // Empty lines only would empty the recipe and pass for an import.
    if (data::internal::isBlankCsv(text)) {
        showTableMessage(runtime_, "_L(\"文件内容为空\")");
        return false;
    }
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
    std::string error;
    if (!data::internal::parseCsv(text, records, error, &lines)) {
        ZLOG(2, "recipe [%s]: [%s] refused: %s", recipe->getName().c_str(), path.c_str(), error.c_str());
        showTableMessage(runtime_, "_L(\"导入失败\")");
        return false;
    }
    // Every record is checked before the recipe changes, and the first one
    // that does not fit refuses the whole file: a field the recipe has no
    // column for would be lost, a record short of a field would leave that
    // cell to chance, and a field its column does not take (no plain decimal
    // number in a number column, a number outside the column's limits or
    // what its variable holds) would reach the plant as another number, or
    // be refused only when the recipe is applied.
    const std::size_t columns = static_cast<std::size_t>(std::max(0, recipe->getColumnCount()));
    for (size_t i = 1; i < records.size(); ++i) {
        if (records[i].size() != columns) {
            ZLOG(2, "recipe [%s]: [%s] refused: line %zu has %zu fields, the recipe %zu columns",
                 recipe->getName().c_str(), path.c_str(), lines[i], records[i].size(), columns);
            showTableMessage(runtime_, "_L(\"导入失败\")");
            return false;
        }
        for (size_t c = 0; c < columns; ++c) {
            const std::string column = recipe->getColumnName(static_cast<int>(c));
            double low = 0, up = 0;
            const bool limited = getCellLimits(column, low, up);
            const data::TRecipe::CellFit fit = recipe->fitOf(column, records[i][c], limited, low, up);
            if (fit == data::TRecipe::CellFit::Fits) continue;
            ZLOG(2, "recipe [%s]: [%s] refused: line %zu, column %s: [%s] is %s", recipe->getName().c_str(),
                 path.c_str(), lines[i], column.c_str(), data::internal::IntegerText::shown(records[i][c]).c_str(),
                 fit == data::TRecipe::CellFit::NotANumber ? "not a plain decimal number"
                                                           : "outside the column's limits or what its variable holds");
            showTableMessage(runtime_, "_L(\"导入失败\")");
            return false;
        }
    }
    // The header names the columns for people; records fill by position, and
    // LID keeps the file's value.
    recipe->delAllRow();
    for (size_t i = 1; i < records.size(); ++i) recipe->addRow(records[i]);
    showTableMessage(runtime_, "_L(\"导入成功\")");
    return true;
}

}  // namespace zel
