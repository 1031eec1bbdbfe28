// The table widget as recipe editor: record operations that keep LID equal
// to the row index, binding and saving, and the recipe's CSV file under
// ./data. Edits stay in the recipe variable until rcpSave.
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/ILanguageManager.h"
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

// The header line of the recipe's file: "序号" for LID, "配方名" for LNAME,
// the name of the variable a column feeds, else the column's own name.
std::vector<std::string> fileHeader(data::TRecipe* recipe) {
    std::map<std::string, std::string> variableOf;
    if (db::IDatabase* db = recipe->database()) {
        data::TTable vars("", "", "");
        db->query("SELECT COLID, VNAME FROM S_RECIPEVARS WHERE RID IN (SELECT RID FROM S_RECIPES WHERE RNAME='" +
                      util::StringUtil::sqlEsc(recipe->getName()) + "')",
                  &vars);
        for (int r = 0; r < vars.size(); ++r) variableOf[vars.getValue(r, 0)] = vars.getValue(r, 1);
    }
    std::vector<std::string> header;
    for (const std::string& column : recipe->getColumnNames()) {
        auto it = variableOf.find(column);
        header.push_back(column == "LID"            ? std::string("序号")
                         : column == "LNAME"        ? std::string("配方名")
                         : it != variableOf.end() ? it->second
                                                    : column);
    }
    return header;
}

std::string trimmed(const std::string& text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

// `form` with each "%s" replaced by the next of `parts`, in one pass (a
// part's own "%s" stays as it is).
std::string filledIn(const std::string& form, const std::vector<std::string>& parts) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < form.size(); ++i) {
        if (form.compare(i, 2, "%s") == 0 && next < parts.size()) {
            out += parts[next++];
            ++i;
        } else {
            out += form[i];
        }
    }
    return out;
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
    std::string text;
    data::internal::appendCsvLine(text, fileHeader(recipe));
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

std::string ZELTable::importRefusal(size_t line, const std::string& field, const std::string& why,
                                    const std::string& detail) const {
    ILanguageManager* lm = runtime_ ? runtime_->getILanguageMgr() : nullptr;
    const auto said = [lm](const std::string& key) { return lm ? lm->getTag("_L(\"" + key + "\")") : key; };
    std::string where;
    if (field.empty()) {
        where = filledIn(said("第%s行：%s"), {std::to_string(line), filledIn(said(why), {detail})});
    } else {
        // The column as the table shows it, or by its name where it shows
        // no such column.
        std::string title = field;
        for (const Column& c : tp_->columns)
            if (c.field == field && !c.header.empty()) title = headerDisplay(c.header);
        where = filledIn(said("第%s行，%s列：%s"), {std::to_string(line), title, filledIn(said(why), {detail})});
    }
    return said("导入失败") + "\n" + where;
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
    data::internal::dropByteOrderMark(text);
    std::vector<std::vector<std::string>> records;
    std::vector<std::size_t> lines;
    std::string error;
    if (!data::internal::parseCsv(text, records, error, &lines)) {
        ZLOG(2, "recipe [%s]: [%s] refused: %s", recipe->getName().c_str(), path.c_str(), error.c_str());
        showTableMessage(runtime_, "_L(\"导入失败\")");
        return false;
    }
    // The whole file is checked before the recipe changes, and the first
    // thing wrong refuses it, named in the box by its line and column (the
    // operator reads no log) and in one WARN: a first line that is not the
    // header (a recipe there would be lost, and every record after it put in
    // the wrong place), no record at all (the recipe would be emptied), a
    // record whose fields do not match the columns (a field lost, or a cell
    // left to chance), a field its column does not take (no plain decimal
    // number in a number column, a fraction in an integer column, a number
    // outside the column's limits or what its variable holds: it would
    // reach the plant as another number, or be refused only when the recipe
    // is applied), and a recipe number given twice (which record a number
    // names would be left to chance).
    const std::string recipeName = recipe->getName();
    const auto refuse = [&](size_t line, const std::string& field, const char* why, const std::string& detail,
                            const std::string& said) {
        ZLOG(2, "recipe [%s]: [%s] refused: line %zu%s%s: %s", recipeName.c_str(), path.c_str(), line,
             field.empty() ? "" : ", column ", field.c_str(), said.c_str());
        showTableMessage(runtime_, importRefusal(line, field, why, detail));
        return false;
    };
    const std::vector<std::string> columnNames = recipe->getColumnNames();
    const std::size_t columns = columnNames.size();
    // The header names each column as the export writes it, by the column's
    // own name, or by its title in this table.
    const std::vector<std::string> exported = fileHeader(recipe);
    const auto namesColumn = [&](const std::string& given, std::size_t c) {
        const std::string g = trimmed(given);
        if (g == columnNames[c] || g == exported[c]) return true;
        for (const Column& col : tp_->columns)
            if (col.field == columnNames[c] && !col.header.empty() &&
                (g == col.header || g == headerDisplay(col.header)))
                return true;
        return false;
    };
    bool header = !records.empty() && records[0].size() == columns && columns > 0;
    for (std::size_t c = 0; header && c < columns; ++c) header = namesColumn(records[0][c], c);
    if (!header) {
        return refuse(lines.empty() ? 1 : lines[0], "", "没有表头", "",
                      "its first line does not name the recipe's " + std::to_string(columns) + " columns");
    }
    if (records.size() < 2) return refuse(lines[0] + 1, "", "没有配方", "", "no record after the header");
    // The record number, LID, names one record.
    const int keyIndex = recipe->hasColumn("LID");
    std::map<std::string, std::size_t> numbered;  // record number -> its line
    for (size_t i = 1; i < records.size(); ++i) {
        if (records[i].size() != columns) {
            return refuse(lines[i], "", "字段数不对", "",
                          "it has " + std::to_string(records[i].size()) + " fields, the recipe " +
                              std::to_string(columns) + " columns");
        }
        for (size_t c = 0; c < columns; ++c) {
            const std::string& column = columnNames[c];
            double low = 0, up = 0;
            const bool limited = getCellLimits(column, low, up);
            const data::TRecipe::CellFit fit = recipe->fitOf(column, records[i][c], limited, low, up);
            if (fit == data::TRecipe::CellFit::Fits) continue;
            const std::string shown = "[" + data::internal::IntegerText::shown(records[i][c]) + "] is ";
            switch (fit) {
            case data::TRecipe::CellFit::NotANumber:
                return refuse(lines[i], column, "不是数字", "", shown + "not a plain decimal number");
            case data::TRecipe::CellFit::Fraction:
                return refuse(lines[i], column, "整数列中有小数", "", shown + "a fraction in an integer column");
            default:
                return refuse(lines[i], column, "超出范围", "",
                              shown + "outside the column's limits or what its variable holds");
            }
        }
        if (keyIndex >= 0 && static_cast<size_t>(keyIndex) < columns) {
            // The database keeps the record number as an integer: a text
            // that is none could not be saved, and "01" is the 1 of another
            // record.
            const std::string& field = records[i][static_cast<size_t>(keyIndex)];
            const std::string text = trimmed(field);
            const data::internal::IntegerText::Reading n = data::internal::IntegerText::read(text);
            if (n.kind != data::internal::IntegerText::Kind::Integer ||
                text.find_first_not_of("+-0123456789") != std::string::npos || text.find_first_of("+-", 1) != std::string::npos) {
                return refuse(lines[i], columnNames[static_cast<size_t>(keyIndex)], "不是数字", "",
                              "[" + data::internal::IntegerText::shown(field) + "] is no record number");
            }
            const std::string number = std::to_string(n.value);
            const auto [at, first] = numbered.emplace(number, lines[i]);
            if (!first) {
                return refuse(lines[i], columnNames[static_cast<size_t>(keyIndex)], "配方号%s重复", number,
                              "recipe number " + number + " is on line " + std::to_string(at->second) + " too");
            }
        }
    }
    // Records fill by position, and LID keeps the file's value.
    recipe->delAllRow();
    for (size_t i = 1; i < records.size(); ++i) recipe->addRow(records[i]);
    showTableMessage(runtime_, "_L(\"导入成功\")");
    return true;
}

}  // namespace zel
