// The configuration store on S_CFG and the expression evaluator.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "db/DBMgr.h"
#include "db/internal/DefaultDb.h"
#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ConditionEval.h"

namespace zel {
namespace util {

namespace {

// Pure scalar functions an expression may call: no table access, no side
// effects, no clock or randomness, nothing that reaches outside the
// statement. LIKE and GLOB are listed because the operators are calls of
// these functions.
const std::vector<std::string>& calcFunctions() {
    static const std::vector<std::string>* const list = new std::vector<std::string>{
        "abs",    "round",  "min",      "max",    "length", "substr", "upper",
        "lower",  "trim",   "ltrim",    "rtrim",  "replace", "instr", "ifnull",
        "coalesce", "nullif", "iif",    "typeof", "printf", "like",   "glob"};
    return *list;
}


std::string selectByKey(const std::string& key) {
    return "SELECT V FROM S_CFG WHERE K='" + StringUtil::sqlEsc(key) + "'";
}

}  // namespace

std::string KVUtil::getVal(const std::string& key, const std::string& defaultValue) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return defaultValue;
    data::TTable rows("", "", "");
    db->query(selectByKey(key), &rows);
    if (rows.size() != 1) return defaultValue;
    return rows.getValue(0, 0);
}

void KVUtil::setVal(const std::string& key, const std::string& value) {
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "cfg: no default database, %s not stored", key.c_str());
        return;
    }
    // The look-up and the write form one unit on the shared connection, so
    // two threads storing the same new key cannot both choose INSERT and
    // lose the second value to the primary key.
    std::lock_guard<std::recursive_mutex> unit(db->connectionLock());
    data::TTable rows("", "", "");
    db->query(selectByKey(key), &rows);
    const std::string sql =
        rows.size() == 0
            ? "INSERT INTO S_CFG (K,V) VALUES('" + StringUtil::sqlEsc(key) + "','" + StringUtil::sqlEsc(value) + "')"
            : "UPDATE S_CFG SET V='" + StringUtil::sqlEsc(value) + "' WHERE K='" + StringUtil::sqlEsc(key) + "'";
    if (!db->execute(sql)) ZLOG(2, "cfg: %s not stored (error %d)", key.c_str(), db->errCode);
}

std::string Util::simpleCalc(const std::string& expression) {
    if (expression.empty()) return "";
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return "";
    if (db->getDBType() != 0) {
        // Only the SQLite back end can confine a statement to expressions.
        ZLOG(2, "cfg: expressions need an SQLite default database (kind %d)", db->getDBType());
        return "";
    }
    return static_cast<db::DBSqlite*>(db)->calc("SELECT " + expression, calcFunctions());
}

namespace internal {

namespace {

bool conditionBlank(char c) { return c == ' ' || c == '\t'; }

// The value as a parameter of a condition: an integer literal (sign and
// blanks around allowed) as an integer, a decimal or exponent literal as a
// real, anything else NULL.
db::DBSqlite::CalcParam conditionValue(const std::string& value) {
    db::DBSqlite::CalcParam p;
    size_t b = 0, e = value.size();
    while (b < e && conditionBlank(value[b])) ++b;
    while (e > b && conditionBlank(value[e - 1])) --e;
    const std::string t = value.substr(b, e - b);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = 0, fraction = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    const bool integer = digits > 0 && i == t.size();
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++fraction;
    }
    if (digits + fraction == 0) return p;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        size_t exp = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exp;
        if (exp == 0) return p;
    }
    if (i != t.size()) return p;
    if (integer && StringUtil::safeStoll(t, p.i)) {
        p.kind = db::DBSqlite::CalcParam::Int;
        return p;
    }
    // Integers beyond 64 bits read as reals, as the expression's own
    // literals do.
    if (StringUtil::safeStod(t, p.d)) p.kind = db::DBSqlite::CalcParam::Real;
    return p;
}

}  // namespace

std::string evalCondition(const std::string& condition, const std::string& value) {
    if (condition.empty()) return "";
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) return "";
    if (db->getDBType() != 0) {
        ZLOG(2, "cfg: conditions need an SQLite default database (kind %d)", db->getDBType());
        return "";
    }
    // Parameter numbers: the typed value and the value as text, each given
    // its number at its first use.
    int typedIndex = 0, textIndex = 0;
    std::vector<db::DBSqlite::CalcParam> params;
    auto typed = [&]() {
        if (!typedIndex) {
            params.push_back(conditionValue(value));
            typedIndex = static_cast<int>(params.size());
        }
        return " ?" + std::to_string(typedIndex) + " ";
    };
    auto text = [&]() {
        if (!textIndex) {
            db::DBSqlite::CalcParam p;
            p.kind = db::DBSqlite::CalcParam::Text;
            p.text = value;
            params.push_back(std::move(p));
            textIndex = static_cast<int>(params.size());
        }
        return "?" + std::to_string(textIndex);
    };
    std::string sql = "SELECT ";
    size_t i = 0;
    const size_t n = condition.size();
    while (i < n) {
        const char c = condition[i];
        if (c == '?') {
            sql += typed();
            ++i;
            continue;
        }
        if (c != '\'') {
            sql += c;
            ++i;
            continue;
        }
        // A quoted literal up to its closing quote ('' stays inside).
        size_t j = i + 1;
        while (j < n) {
            if (condition[j] == '\'') {
                if (j + 1 < n && condition[j + 1] == '\'') {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        if (j >= n) {
            // Unclosed: left as written, the statement fails to prepare.
            sql += condition.substr(i);
            break;
        }
        const std::string body = condition.substr(i + 1, j - i - 1);
        if (body.find('?') == std::string::npos) {
            sql += condition.substr(i, j - i + 1);
        } else {
            std::string joined = "(";
            size_t from = 0;
            for (;;) {
                const size_t q = body.find('?', from);
                joined += "'" + body.substr(from, q == std::string::npos ? std::string::npos : q - from) + "'";
                if (q == std::string::npos) break;
                joined += " || " + text() + " || ";
                from = q + 1;
            }
            sql += joined + ")";
        }
        i = j + 1;
    }
    return static_cast<db::DBSqlite*>(db)->calc(sql, calcFunctions(), params);
}

}  // namespace internal

}  // namespace util
}  // namespace zel
