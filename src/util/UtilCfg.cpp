// The configuration store on S_CFG, the expression evaluator and the
// settings password check.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "db/DBMgr.h"
#include "db/internal/DefaultDb.h"
#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "misc/EnvVar.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/SameText.h"

namespace zel {
namespace util {

namespace {

// The environment key of the settings password.
constexpr const char* kCfgPasswordKey = "cfgpwd";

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

bool Util::checkPassword(const std::string& input) {
    std::string stored;
    if (!misc::EnvVar::readVar(kCfgPasswordKey, stored)) stored.clear();
    if (stored.empty()) return true;
    if (internal::sameText(input, stored)) return true;
    ZLOG(1, "%s", "cfg: settings password rejected");
    return false;
}

bool Util::changeCfgPassword(const std::string&, const std::string&) {
    ZLOG(1, "%s", "cfg: changing the settings password is not available on this build");
    return false;
}

}  // namespace util
}  // namespace zel
