#include "type/TRecipe.h"

#include <list>
#include <utility>

#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/DInt.h"
#include "type/internal/GuardedQuery.h"
#include "type/internal/IntegerText.h"
#include "type/internal/LimitCompare.h"
#include "type/internal/SqlName.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace data {

using internal::sqlName;
using util::StringUtil;
using TableLock = std::lock_guard<std::recursive_mutex>;

namespace {

constexpr uint8_t kMySql = 1;

// A cell as an SQL text literal's content. MySQL also reads backslash
// escapes inside literals, so there a trailing "\" would swallow the closing
// quote unless doubled.
std::string literal(const std::string& text, uint8_t dbType) {
    std::string out = StringUtil::sqlEsc(text);
    if (dbType != kMySql) return out;
    std::string doubled;
    doubled.reserve(out.size());
    for (char ch : out) {
        if (ch == '\\') doubled.push_back('\\');
        doubled.push_back(ch);
    }
    return doubled;
}

IVariable* lookUp(const std::string& name) { return base::internal::Wiring::varManager()->get(name); }

bool bound(const std::vector<KV_Str_Str>& bindings, const std::string& column, const std::string& variable) {
    for (const KV_Str_Str& b : bindings)
        if (b.key == column || b.value == variable) return true;
    return false;
}

}  // namespace

TRecipe::TRecipe(IVarManager*, std::string const& name, std::string const& table, std::string const& key,
                 std::string const& label, db::IDatabase* db)
    : TTable(name, key.empty() ? "LID" : key, label.empty() ? "LNAME" : label), table_(table), db_(db) {
    if (!db_) db_ = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db_) ZLOG(2, "recipe [%s]: no database, the recipe stays empty", name.c_str());
    drawData(false);
}

TRecipe::~TRecipe() = default;

void TRecipe::drawData(bool notifyAfter) {
    std::string key;
    {
        TableLock lk(tableMutex());
        key = key_;
    }
    if (!db_ || table_.empty() || key.empty()) return;
    // The statement of a paged view without filter and limit, blanks and all.
    const std::string sql = "SELECT * FROM " + sqlName(table_) + "   ORDER BY " + sqlName(key) + " ";
    // Read aside and swapped in: a reader never sees a half-loaded recipe.
    // A statement that fails leaves it empty.
    TTable rows("", "", "");
    std::string error;
    internal::guardedQuery(db_, sql, &rows, error, "recipe", getName());
    {
        TableLock lk(tableMutex());
        lastError_ = error;
    }
    swapContent(rows);
    if (notifyAfter) notify();
}

// ----------------------------------------------------------------- bindings

bool TRecipe::setColumnVariant(std::string const& column, std::string const& variable) {
    const char* refusal = nullptr;
    {
        TableLock lk(tableMutex());
        if (column.empty() || variable.empty())
            refusal = "an empty name";
        else if (bound(bindings_, column, variable))
            refusal = "column or variable bound already";
        else if (hasColumn(column) < 0)
            refusal = "no such column";
        else
            bindings_.push_back(KV_Str_Str{column, variable});
    }
    if (refusal) {
        ZLOG(2, "recipe [%s]: binding [%s] to [%s] refused: %s", getName().c_str(), column.c_str(), variable.c_str(),
             refusal);
        return false;
    }
    return true;
}

bool TRecipe::setColumnVariants(std::vector<KV_Str_Str>& bindings) {
    if (bindings.empty()) {
        ZLOG(2, "recipe [%s]: empty binding list", getName().c_str());
        return false;
    }
    TableLock lk(tableMutex());
    for (const KV_Str_Str& b : bindings) {
        if (bound(bindings_, b.key, b.value)) {
            ZLOG(2, "recipe [%s]: bindings refused, [%s] or [%s] is bound already", getName().c_str(),
                 b.key.c_str(), b.value.c_str());
            return false;
        }
    }
    bindings_.insert(bindings_.end(), bindings.begin(), bindings.end());
    return true;
}

int TRecipe::getColumnVariantType(std::string const& column) {
    if (column.empty()) return -1;
    std::string variable;
    {
        TableLock lk(tableMutex());
        for (const KV_Str_Str& b : bindings_)
            if (b.key == column) {
                variable = b.value;
                break;
            }
    }
    if (variable.empty()) return -1;
    IVariable* v = lookUp(variable);
    return v ? v->type() : IVariable::kUntyped;
}

// --------------------------------------------------------- apply and save

bool TRecipe::confirm() {
    std::vector<std::string> refused;
    return confirm(refused);
}

bool TRecipe::confirm(std::vector<std::string>& refused) {
    refused.clear();
    // The row's texts are taken in one go, then written without the lock: a
    // variable's own receivers may read this table.
    struct Write {
        std::string column, variable, text;
    };
    std::vector<Write> writes;
    {
        TableLock lk(tableMutex());
        const int row = getSelectedIndex();
        if (row < 0 || row >= size()) {
            ZLOG(2, "recipe [%s]: confirm without a selected row", getName().c_str());
            return false;
        }
        for (const KV_Str_Str& b : bindings_) writes.push_back(Write{b.key, b.value, getValue(row, b.key)});
    }
    // Every field is checked before any is written: a recipe half applied
    // would leave the plant in a state no recipe describes.
    std::vector<IVariable*> targets;
    for (const Write& w : writes) {
        IVariable* v = lookUp(w.variable);
        targets.push_back(v);
        if (v && !DInt::takes(v, w.text)) refused.push_back(w.column);
    }
    // Each refusal has said so once, naming its variable.
    if (!refused.empty()) return false;
    for (size_t i = 0; i < writes.size(); ++i)
        if (targets[i] && !DInt::setWithChecked(targets[i], nullptr, writes[i].text)) refused.push_back(writes[i].column);
    return refused.empty();
}

namespace {

// A sign, digits and one point, with a digit somewhere: a text that every
// reader reads as the one number it writes (no exponent, hexadecimal,
// blank or comma, which one reader or another reads otherwise).
bool isPlainDecimal(const std::string& text) {
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digit = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

bool isNumberType(uint8_t type) { return internal::IntegerText::isIntegerCode(type) || type == 1 || type == 12; }

// A plain decimal with a digit other than 0 after its point.
bool hasFraction(const std::string& text) {
    const size_t point = text.find('.');
    return point != std::string::npos && text.find_first_not_of('0', point + 1) != std::string::npos;
}

}  // namespace

IVariable* TRecipe::boundVariable(std::string const& column) {
    std::string variable;
    {
        TableLock lk(tableMutex());
        for (const KV_Str_Str& b : bindings_)
            if (b.key == column) variable = b.value;
    }
    return variable.empty() ? nullptr : lookUp(variable);
}

TRecipe::CellFit TRecipe::fitOf(std::string const& column, std::string const& text, bool limited, double low,
                                double up) {
    const IVariable* v = boundVariable(column);
    if (!v || !isNumberType(v->type())) return CellFit::Fits;
    if (!isPlainDecimal(text)) return CellFit::NotANumber;
    const uint8_t code = v->type();
    // The number checked is the number the cell shows and its variable is
    // given: an integer variable would round a fraction the cell shows.
    if (internal::IntegerText::isIntegerCode(code) && hasFraction(text)) return CellFit::Fraction;
    double value = 0;
    if (!DInt::numberOf(v, text, value)) return CellFit::OutOfRange;
    if (!limited) return CellFit::Fits;
    // Compared in the variable's own type: an integer exactly, a float as
    // the float it holds against the limits as the floats it would hold.
    if (internal::IntegerText::isIntegerCode(code)) {
        const long long n = internal::IntegerText::read(text).value;
        if (internal::compareInteger(n, low) < 0 || internal::compareInteger(n, up) > 0) return CellFit::OutOfRange;
    } else {
        const float f = static_cast<float>(value);
        if (internal::compareFloat(f, low) < 0 || internal::compareFloat(f, up) > 0) return CellFit::OutOfRange;
    }
    return CellFit::Fits;
}

bool TRecipe::numberOf(std::string const& column, std::string const& text, double& out) {
    return DInt::numberOf(boundVariable(column), text, out);
}

bool TRecipe::save() {
    if (!db_ || table_.empty()) {
        ZLOG(2, "recipe [%s]: nothing saved, no database or table", getName().c_str());
        return false;
    }
    const uint8_t dbType = db_->getDBType();
    const std::string table = sqlName(table_);
    std::list<std::string> sqls;
    {
        TableLock lk(tableMutex());
        if (columns_.empty()) {
            ZLOG(2, "recipe [%s]: nothing saved, the table has no columns", getName().c_str());
            return false;
        }
        std::string names;
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c) names += ",";
            names += sqlName(columns_[c].name);
        }
        sqls.push_back("delete from " + table);
        for (int r = 0; r < size(); ++r) {
            std::string values;
            const std::vector<Variant> cells = getRowValues(r);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                if (c) values += ",";
                // A cell read as SQL NULL goes back as NULL: its text (''
                // or '<NULL>') would not fit a number column, nor mean the
                // same thing in a text column.
                if (cells[c].getType() == Variant::EMPTY)
                    values += "NULL";
                else
                    values += "'" + literal(cells[c].toString(), dbType) + "'";
            }
            sqls.push_back("insert into " + table + "(" + names + ") values(" + values + ")");
        }
    }
    // One transaction: a failing insert leaves the stored rows as they were.
    std::lock_guard<std::recursive_mutex> connection(db_->connectionLock());
    const bool ok = db_->execute(sqls);
    if (!ok)
        ZLOG(2, "recipe [%s]: save into [%s] failed: %s", getName().c_str(), table_.c_str(), db_->errMsg.c_str());
    return ok;
}

std::string TRecipe::lastError() {
    TableLock lk(tableMutex());
    return lastError_;
}

// --------------------------------------------------------------- row edits

bool TRecipe::swapRow(int a, int b) {
    {
        TableLock lk(tableMutex());
        const int n = static_cast<int>(rows_.size());
        if (a < 0 || b < 0 || a >= n || b >= n) {
            ZLOG(2, "recipe [%s]: swapRow(%d, %d) outside %d rows", getName().c_str(), a, b, n);
            return false;
        }
        if (a != b) rows_[a].swap(rows_[b]);
    }
    emitChange(nullptr);
    return true;
}

bool TRecipe::copyRow(int index) {
    std::vector<Variant> cells;
    {
        TableLock lk(tableMutex());
        const int row = index < 0 ? getSelectedIndex() : index;
        if (row < 0 || row >= size() || getColumnCount() == 0) {
            ZLOG(2, "recipe [%s]: copyRow(%d): no such row", getName().c_str(), index);
            return false;
        }
        // Made from the cell texts, typed by the columns; an SQL NULL cell
        // stays one.
        cells = getRowValues(row);
        for (std::size_t c = 0; c < cells.size() && c < columns_.size(); ++c) {
            if (cells[c].getType() == Variant::EMPTY) continue;
            const std::string text = cells[c].toString();
            cells[c].setType(columns_[c].type);
            cells[c].set(text);
        }
    }
    addRow(cells);
    return true;
}

}  // namespace data
}  // namespace zel
