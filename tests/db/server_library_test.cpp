// test-labels: db clients
// The client libraries of the server connections: a library that is missing,
// or that lacks one of the bound entry points, switches its kind off with one
// WARN line, and the usual library is found again after it is released.
#include <algorithm>

#include "ServerTestSupport.h"
#include "db/internal/DBMySQL.h"
#include "db/internal/DBPostgreSQL.h"
#include "db/internal/DBRedis.h"
#include "db/internal/DB_ODBC.h"
#include "util/LibNames.h"

using namespace zel::db;

namespace {

struct Backend {
    const char* what;
    int kind;
    void* (*init)(std::string);
    void (*deinit)();
    void** handle;
    const char* defaultFile;
};

const Backend kBackends[] = {
    {"mysql", 1, &DBMySQL::initLIB, &DBMySQL::deinitLIB, &dl_mysql_plib, zel::util::libnames::kMysql[0]},
    {"pq", 2, &DBPostgreSQL::initLIB, &DBPostgreSQL::deinitLIB, &dl_pgsql_plib, zel::util::libnames::kPq[0]},
    {"odbc", 3, &DB_ODBC::initLIB, &DB_ODBC::deinitLIB, &dl_odbc_plib, zel::util::libnames::kOdbc[0]},
    {"hiredis", 4, &DBRedis::initLIB, &DBRedis::deinitLIB, &dl_redis_plib, zel::util::libnames::kHiredis[0]},
};

TEST(ClientLibrary, MissingOrIncompleteLibrarySwitchesTheKindOff) {
    struct Case {
        int kind;
        const char* file;
        const char* named;  // what the WARN line names
    };
    const Case cases[] = {
        {1, "libzt_no_such_client.so", "libzt_no_such_client.so"},
        {1, "libpq.so.5", "mysql_init"},  // a real library, but not this client's
        {2, "libzt_no_such_client.so", "libzt_no_such_client.so"},
        {2, "libmariadb.so.3", "PQconnectdb"},
        {3, "libzt_no_such_client.so", "libzt_no_such_client.so"},
        {3, "libpq.so.5", "SQLAllocHandle"},
        {4, "libzt_no_such_client.so", "libzt_no_such_client.so"},
        {4, "libpq.so.5", "redisConnectWithTimeout"},
    };
    for (const Case& c : cases) {
        const Backend& b = kBackends[c.kind - 1];
        SCOPED_TRACE(std::string(b.what) + " from " + c.file);
        b.deinit();
        std::string out;
        {
            zel_test::LogCapture log;
            EXPECT_EQ(b.init(c.file), nullptr);
            // getdb loads from the file last asked for: the kind stays off,
            // without being looked for (or warned about) again.
            EXPECT_EQ(DBMgr::getdb("srv", static_cast<uint8_t>(c.kind), "127.0.0.1", 1, "u", "p", "d"), nullptr);
            EXPECT_EQ(b.init(c.file), nullptr);
            out = log.take();
        }
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("WARN:"), std::string::npos) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_EQ(*b.handle, nullptr);

        b.deinit();
        EXPECT_NE(b.init(b.defaultFile), nullptr) << "the usual library is not found again";
        EXPECT_NE(*b.handle, nullptr);
    }
    EXPECT_NE(dl_mysql_real_connect, nullptr);
    EXPECT_NE(dl_PQexec, nullptr);
    EXPECT_NE(dl_SQLRowCount, nullptr);
    EXPECT_NE(dl_redisCommandArgv, nullptr);
    DBMySQL::deinitLIB();
    EXPECT_EQ(dl_mysql_real_connect, nullptr);  // nothing left bound
}

}  // namespace
