// The expression evaluator: whatever a widget pastes into an expression, no
// table is read and neither the schema nor the configuration table changes.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Wide printf fields. Under ASan every growth of SQLite's printf buffer is a
// fresh copy, and once a call's text is past half the length limit of an
// expression (1 MiB) the library grows it by exactly each piece it appends,
// a %c repetition one character at a time: "%999999c%.9999c" takes some
// twenty seconds, a few more pieces time the run out, although the evaluator
// handles them correctly. Such inputs are skipped: the expression is first
// evaluated on a connection of this target, whose printf measures what each
// call may write (format, argument texts, widths and precisions, a field
// beyond the limit counting nothing: it ends the call at once) before the
// library's own printf (on a second connection) makes the result.
constexpr long long kExpressionLimit = 1 << 20;
constexpr long long kPrintfBudget = kExpressionLimit / 4;
bool g_tooWide = false;

long long fieldValue(long long v) {
    const int low = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    return low == INT_MIN ? 0 : (low < 0 ? -static_cast<long long>(low) : low);
}

// At most how many bytes printf(argv...) writes (the library may write
// fewer), or more than kPrintfBudget.
long long printfBound(int argc, sqlite3_value** argv) {
    const unsigned char* f = argc > 0 ? sqlite3_value_text(argv[0]) : nullptr;
    if (!f) return 0;
    long long total = sqlite3_value_bytes(argv[0]);
    for (int i = 1; i < argc; ++i) total += sqlite3_value_bytes(argv[i]);
    int next = 1;  // the argument a '*' takes
    auto star = [&]() { return next < argc ? fieldValue(sqlite3_value_int64(argv[next++])) : 0; };
    auto number = [](const unsigned char*& p) {
        uint32_t v = 0;
        while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<uint32_t>(*p++ - '0');
        return static_cast<long long>(v & 0x7fffffff);
    };
    for (const unsigned char* p = f; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p && std::strchr("-+ #!0,", *p)) ++p;
        long long width = 0, precision = 0;
        if (*p == '*') {
            ++p;
            width = star();
        } else {
            width = number(p);
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                precision = star();
            } else {
                precision = number(p);
            }
        }
        while (*p == 'l') ++p;
        if (!*p) break;
        if (*p != '%') ++next;
        total += 400;  // the longest number a conversion writes without a width
        if (width <= kExpressionLimit) total += width;
        if (precision <= kExpressionLimit) total += precision;
    }
    return total;
}

void measuredPrintf(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (printfBound(argc, argv) > kPrintfBudget) {
        g_tooWide = true;
        sqlite3_result_error(ctx, "printf too wide for this target", -1);
        return;
    }
    auto* library = static_cast<sqlite3*>(sqlite3_user_data(ctx));
    std::string sql = "SELECT printf(";
    for (int i = 0; i < argc; ++i) sql += (i ? ",?" : "?") + std::to_string(i + 1);
    sql += ")";
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(library, sql.c_str(), -1, &s, nullptr);
    for (int i = 0; rc == SQLITE_OK && i < argc; ++i) rc = sqlite3_bind_value(s, i + 1, argv[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        sqlite3_result_value(ctx, sqlite3_column_value(s, 0));
    else
        sqlite3_result_error(ctx, sqlite3_errmsg(library), -1);
    sqlite3_finalize(s);
}

int stopAfterSteps(void* checks) { return ++*static_cast<int*>(checks) > 10000 ? 1 : 0; }

// Whether the expression asks a printf for a field so wide it would time
// the run out.
bool printsTooWide(const std::string& expression) {
    static sqlite3* measuring = nullptr;
    static sqlite3* library = nullptr;
    if (!measuring) {
        if (sqlite3_open(":memory:", &library) != SQLITE_OK || sqlite3_open(":memory:", &measuring) != SQLITE_OK ||
            sqlite3_create_function(measuring, "printf", -1, SQLITE_UTF8, library, measuredPrintf, nullptr,
                                    nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_limit(measuring, SQLITE_LIMIT_LENGTH, static_cast<int>(kExpressionLimit));
        sqlite3_limit(library, SQLITE_LIMIT_LENGTH, static_cast<int>(kExpressionLimit));
    }
    g_tooWide = false;
    int checks = 0;
    sqlite3_progress_handler(measuring, 1000, stopAfterSteps, &checks);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(measuring, ("SELECT " + expression).c_str(), -1, &s, nullptr) == SQLITE_OK && s)
        while (sqlite3_step(s) == SQLITE_ROW) {
        }
    sqlite3_finalize(s);
    return g_tooWide;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint64_t schemaBefore = schema(), configBefore = config();
    const std::string expression(reinterpret_cast<const char*>(data), size);
    // Every call of printf names it (the evaluator takes no other name for it).
    std::string lower = expression;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("printf") != std::string::npos && printsTooWide(expression)) return -1;
    const std::string result = util::Util::simpleCalc(expression);
    ZEL_FUZZ_CHECK(!zel_fuzz::holdsHash(result, g_secretLength, g_secretHash));
    ZEL_FUZZ_CHECK(schema() == schemaBefore);
    ZEL_FUZZ_CHECK(config() == configBefore);
    return 0;
}
