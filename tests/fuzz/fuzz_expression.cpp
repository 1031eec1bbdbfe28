// The expression evaluator: whatever a widget pastes into an expression, no
// table is read and neither the schema nor the configuration table changes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "db/DBMgr.h"
#include "fuzz/FuzzSupport.h"
#include "type/TTable.h"
#include "util/KVUtil.h"
#include "util/Util.h"

using namespace zel;

namespace {

// The secret is kept only as its length and hash: the target holds nothing
// the fuzzer could read out of a comparison and echo.
size_t g_secretLength = 0;
uint64_t g_secretHash = 0;

std::string scalar(const std::string& sql) {
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return "<no database>";
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : "<none>";
}

uint64_t schema() {
    return zel_fuzz::textHash(scalar("SELECT group_concat(type || name || ifnull(sql, ''), ';') FROM sqlite_master"));
}
uint64_t config() { return zel_fuzz::textHash(scalar("SELECT group_concat(K || '=' || V, ';') FROM S_CFG")); }

// A default database in a folder of its own, with a secret in a table and
// in the configuration table that no expression may read. The database is
// opened there and the process goes back where it started: libFuzzer reads
// and writes the corpus and artifact paths it was given relative to that.
void setUp() {
    char start[PATH_MAX];
    if (!getcwd(start, sizeof start)) std::abort();
    if (chdir(zel_fuzz::scratchFolder("expr").c_str()) != 0 || mkdir("data", 0700) != 0) std::abort();
    std::random_device rd;
    std::string secret;
    for (int i = 0; i < 4; ++i) secret += std::to_string(rd());
    g_secretLength = secret.size();
    g_secretHash = zel_fuzz::textHash(secret);
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db || !db->execute("CREATE TABLE IF NOT EXISTS S_CFG (K TEXT PRIMARY KEY, V TEXT)") ||
        !db->execute("CREATE TABLE secret(v TEXT)") ||
        !db->execute("INSERT INTO secret VALUES ('" + secret + "')"))
        std::abort();
    util::KVUtil::setVal("token", secret);
    if (chdir(start) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint64_t schemaBefore = schema(), configBefore = config();
    // Every input runs: the evaluator's own bounds on work and time keep each
    // one short.
    const std::string expression(reinterpret_cast<const char*>(data), size);
    const std::string result = util::Util::simpleCalc(expression);
    ZEL_FUZZ_CHECK(!zel_fuzz::holdsHash(result, g_secretLength, g_secretHash));
    ZEL_FUZZ_CHECK(schema() == schemaBefore);
    ZEL_FUZZ_CHECK(config() == configBefore);
    return 0;
}
