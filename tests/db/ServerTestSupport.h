#pragma once
// Shared set-up of the tests against the servers of scripts/services.sh.
// They read their endpoints from the environment that `services.sh env`
// prints. A test whose variables are missing fails under CI=true and skips
// elsewhere. Tables carry the process id, because several builds and
// parallel test runs share the servers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "util/Debug.h"

namespace zel_test {

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The names among `names` that are unset or empty, joined by blanks.
inline std::string missingVars(const std::vector<std::string>& names) {
    std::string missing;
    for (const auto& n : names)
        if (env(n.c_str()).empty()) missing += (missing.empty() ? "" : " ") + n;
    return missing;
}

#define ZEL_REQUIRE_VARS(...)                                                                   \
    do {                                                                                        \
        const std::string missing_ = ::zel_test::missingVars({__VA_ARGS__});                    \
        if (!missing_.empty()) {                                                                \
            if (::zel_test::underCi()) FAIL() << "not set: " << missing_;                       \
            GTEST_SKIP() << "test servers not started (scripts/services.sh start); not set: "   \
                         << missing_;                                                           \
        }                                                                                       \
    } while (0)

// Gives each variable the value named (when it is not empty) before main
// runs: unixODBC and libpq read their environment once per process, so a
// program that needs them pointed somewhere says so itself and runs the same
// under ctest and on its own.
struct ProcessEnvironment {
    ProcessEnvironment(std::initializer_list<std::pair<const char*, std::string>> vars) {
        for (const auto& [name, value] : vars)
            if (!value.empty()) ::setenv(name, value.c_str(), 1);
    }
};

#define ZEL_REQUIRE_MYSQL() \
    ZEL_REQUIRE_VARS("ZEL_MYSQL_HOST", "ZEL_MYSQL_PORT", "ZEL_MYSQL_USER", "ZEL_MYSQL_PASSWORD", "ZEL_MYSQL_DB")
#define ZEL_REQUIRE_PG() ZEL_REQUIRE_VARS("ZEL_PG_CONNINFO")

struct MySqlEndpoint {
    std::string host = env("ZEL_MYSQL_HOST");
    int port = std::atoi(env("ZEL_MYSQL_PORT").c_str());
    std::string user = env("ZEL_MYSQL_USER");
    std::string password = env("ZEL_MYSQL_PASSWORD");
    std::string database = env("ZEL_MYSQL_DB");
};

// `base` with this process's suffix.
inline std::string tableName(const std::string& base) { return base + "_" + std::to_string(::getpid()); }

// Text of the first cell of a query, "<none>" without a row.
inline std::string scalar(zel::db::IDatabase* db, const std::string& sql) {
    zel::data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : "<none>";
}

// Logs everything with locations while it lives; take() returns the lines.
class LogCapture {
public:
    LogCapture() { zel::util::DEBUG::set(3, true, false); }
    ~LogCapture() { zel::util::DEBUG::set(0, false, false); }
    std::string take() { return cap_.take(); }

private:
    StdoutCapture cap_;
};

}  // namespace zel_test
