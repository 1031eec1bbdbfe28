// The expression evaluator: whatever a widget pastes into an expression, no
// table is read and neither the schema nor the configuration table changes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "db/DBMgr.h"
#include "fuzz/FuzzSupport.h"
#include "type/TTable.h"
#include "util/KVUtil.h"
#include "util/Util.h"

using namespace zel;

namespace {

std::string g_secret;

std::string scalar(const std::string& sql) {
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return "<no database>";
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : "<none>";
}

std::string schema() { return scalar("SELECT group_concat(type || name || ifnull(sql, ''), ';') FROM sqlite_master"); }
std::string config() { return scalar("SELECT group_concat(K || '=' || V, ';') FROM S_CFG"); }

// A default database in a folder of its own, with a secret in a table and
// in the configuration table that no expression may read.
void setUp() {
    char dir[] = "/tmp/zel-fuzz-expr.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0 || mkdir("data", 0755) != 0) std::abort();
    std::random_device rd;
    for (int i = 0; i < 4; ++i) g_secret += std::to_string(rd());
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db || !db->execute("CREATE TABLE IF NOT EXISTS S_CFG (K TEXT PRIMARY KEY, V TEXT)") ||
        !db->execute("CREATE TABLE secret(v TEXT)") ||
        !db->execute("INSERT INTO secret VALUES ('" + g_secret + "')"))
        std::abort();
    util::KVUtil::setVal("token", g_secret);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string schemaBefore = schema(), configBefore = config();
    const std::string expression(reinterpret_cast<const char*>(data), size);
    const std::string result = util::Util::simpleCalc(expression);
    ZEL_FUZZ_CHECK(result.find(g_secret) == std::string::npos);
    ZEL_FUZZ_CHECK(schema() == schemaBefore);
    ZEL_FUZZ_CHECK(config() == configBefore);
    return 0;
}
