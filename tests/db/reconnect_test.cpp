// test-labels: servers
// Server sessions that end under a connection (killed by the server, or a
// statement over the read time-out): the connection is made again once, the
// statement runs once more outside a transaction, and a transaction that was
// open is reported lost.
#include <functional>
#include <string>

#include "ServerTestSupport.h"
#include "db/internal/DBMySQL.h"
#include "db/internal/DBPostgreSQL.h"
#include "db/internal/DBRedis.h"

using namespace zel::db;
using zel_test::LogCapture;

namespace {

#define ZEL_REQUIRE_REDIS() ZEL_REQUIRE_VARS("ZEL_REDIS_HOST", "ZEL_REDIS_PORT", "ZEL_REDIS_PASSWORD")

std::size_t countReconnect(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const char* const kReconnectLine = "the server session is gone";

// One server kind: how to open the connection under test and a second one,
// how to learn the session's id, and how the second one ends that session.
struct Server {
    const char* name;
    std::function<IDatabase*()> open;
    std::function<IDatabase*()> openOther;
    std::string idQuery;
    std::function<std::string(const std::string& id)> killCommand;
    // "0" once the session `id` is gone (the server ends it asynchronously).
    std::function<std::string(const std::string& id)> liveQuery;
};

// Ends the session of `db` from `other`, then the next statement on `db`
// succeeds on a new session, with one WARN line.
void killedSessionIsMadeAgain(const Server& s) {
    SCOPED_TRACE(s.name);
    IDatabase* db = s.open();
    ASSERT_NE(db, nullptr);
    IDatabase* other = s.openOther();
    ASSERT_NE(other, nullptr);
    const std::string before = zel_test::scalar(db, s.idQuery);
    ASSERT_NE(before, "<none>");
    {
        LogCapture log;
        zel_test::scalar(other, s.killCommand(before));
        ASSERT_TRUE(zel_test::waitFor([&] { return zel_test::scalar(other, s.liveQuery(before)) == "0"; }));
        const std::string after = zel_test::scalar(db, s.idQuery);
        EXPECT_NE(after, "<none>") << db->errMsg;
        EXPECT_NE(after, before);
        const std::string out = log.take();
        EXPECT_EQ(countReconnect(out, kReconnectLine), 1u) << out;
    }
    delete other;
    DBMgr::remove(db);
}

TEST(Reconnect, PostgreSQLTerminatedBackend) {
    ZEL_REQUIRE_PG();
    const std::string info = zel_test::env("ZEL_PG_CONNINFO");
    killedSessionIsMadeAgain({"postgresql", [&] { return DBMgr::getdb("rc", 2, info, 0, "", "", ""); },
                              [&]() -> IDatabase* {
                                  auto* d = new DBPostgreSQL;
                                  d->connect(info, "", "", "", 0);
                                  return d;
                              },
                              "SELECT pg_backend_pid()",
                              [](const std::string& id) { return "SELECT pg_terminate_backend(" + id + ")"; },
                              [](const std::string& id) {
                                  return "SELECT count(*) FROM pg_stat_activity WHERE pid = " + id;
                              }});
}

TEST(Reconnect, MySqlKilledConnection) {
    ZEL_REQUIRE_MYSQL();
    zel_test::MySqlEndpoint ep;
    killedSessionIsMadeAgain({"mysql",
                              [&] { return DBMgr::getdb("rc", 1, ep.host, ep.port, ep.user, ep.password, ep.database); },
                              [&]() -> IDatabase* {
                                  auto* d = new DBMySQL;
                                  d->connect(ep.host, ep.user, ep.password, ep.database, ep.port);
                                  return d;
                              },
                              "SELECT CONNECTION_ID()", [](const std::string& id) { return "KILL " + id; },
                              [](const std::string& id) {
                                  return "SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = " + id;
                              }});
}

TEST(Reconnect, RedisKilledClient) {
    ZEL_REQUIRE_REDIS();
    const std::string host = zel_test::env("ZEL_REDIS_HOST");
    const int port = std::atoi(zel_test::env("ZEL_REDIS_PORT").c_str());
    const std::string password = zel_test::env("ZEL_REDIS_PASSWORD");
    killedSessionIsMadeAgain({"redis", [&] { return DBMgr::getdb("rc", 4, host, port, "", password, ""); },
                              [&]() -> IDatabase* {
                                  auto* d = new DBRedis;
                                  d->connect(host, "", password, "", port);
                                  return d;
                              },
                              "CLIENT ID", [](const std::string& id) { return "CLIENT KILL ID " + id; },
                              // Answers 0 (nothing killed) once the client is gone.
                              [](const std::string& id) { return "CLIENT KILL ID " + id; }});
}

// Inside a transaction the statement is not run again: it fails, the
// transaction is over, and the next statement runs on the new session.
TEST(Reconnect, KilledSessionEndsTheOpenTransaction) {
    ZEL_REQUIRE_PG();
    const std::string info = zel_test::env("ZEL_PG_CONNINFO");
    IDatabase* db = DBMgr::getdb("rc", 2, info, 0, "", "", "");
    ASSERT_NE(db, nullptr);
    DBPostgreSQL other;
    ASSERT_TRUE(other.connect(info, "", "", "", 0));
    const std::string t = zel_test::tableName("zt_rc");
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS " + t));
    ASSERT_TRUE(db->execute("CREATE TABLE " + t + " (x INT)"));
    db->begin_transaction();
    ASSERT_TRUE(db->execute("INSERT INTO " + t + " VALUES (1)"));
    const std::string pid = zel_test::scalar(db, "SELECT pg_backend_pid()");
    zel_test::scalar(&other, "SELECT pg_terminate_backend(" + pid + ")");
    ASSERT_TRUE(zel_test::waitFor([&] {
        return zel_test::scalar(&other, "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid) == "0";
    }));
    {
        LogCapture log;
        EXPECT_FALSE(db->execute("INSERT INTO " + t + " VALUES (2)"));
        EXPECT_FALSE(db->inTransaction);
        const std::string out = log.take();
        EXPECT_EQ(countReconnect(out, kReconnectLine), 1u) << out;
        EXPECT_NE(out.find("transaction is lost"), std::string::npos) << out;
    }
    db->commit_transaction();  // nothing left to commit
    EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t), "0");
    EXPECT_TRUE(db->execute("INSERT INTO " + t + " VALUES (3)"));
    EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t), "1");
    db->execute("DROP TABLE IF EXISTS " + t);
    DBMgr::remove(db);
}

// MySQL's client ends a session whose statement runs past the read
// time-out; the next statement still succeeds.
TEST(Reconnect, MySqlStatementOverTheReadTimeout) {
    ZEL_REQUIRE_MYSQL();
    zel_test::MySqlEndpoint ep;
    DBMySQL db;
    db.setTimeout(3000, 1000);
    ASSERT_TRUE(db.connect(ep.host, ep.user, ep.password, ep.database, ep.port)) << db.errMsg;
    db.host = ep.host;
    db.user = ep.user;
    db.password = ep.password;
    db.database = ep.database;
    db.port = ep.port;
    LogCapture log;
    EXPECT_FALSE(db.execute("SELECT SLEEP(3)"));
    EXPECT_EQ(zel_test::scalar(&db, "SELECT 41 + 1"), "42") << db.errMsg;
    EXPECT_GE(countReconnect(log.take(), kReconnectLine), 1u);
}

// PostgreSQL takes the connection parameters one by one, like the other
// server kinds, when the host is a plain name; a refused request logs why.
TEST(PgParameters, HostPortUserAndDatabaseOneByOne) {
    ZEL_REQUIRE_PG();
    const std::string port = zel_test::env("ZEL_PG_PORT");
    ASSERT_FALSE(port.empty());
    IDatabase* db = DBMgr::getdb("byparts", 2, "127.0.0.1", std::atoi(port.c_str()), "test", "", "postgres");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(zel_test::scalar(db, "SELECT current_database()"), "postgres");
    EXPECT_EQ(zel_test::scalar(db, "SELECT current_user"), "test");
    DBMgr::remove(db);

    LogCapture log;
    const std::string secret = "pw-not-logged";
    EXPECT_EQ(DBMgr::getdb("bad", 2, "127.0.0.1", std::atoi(port.c_str()), "test", secret, "no_such_db_zt"), nullptr);
    const std::string out = log.take();
    EXPECT_NE(out.find("ERR:"), std::string::npos) << out;
    EXPECT_NE(out.find("no_such_db_zt"), std::string::npos) << out;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

// The server's notices go to the log, not to standard error.
TEST(PgParameters, NoticesGoToTheLog) {
    ZEL_REQUIRE_PG();
    IDatabase* db = DBMgr::getdb("notices", 2, zel_test::env("ZEL_PG_CONNINFO"), 0, "", "", "");
    ASSERT_NE(db, nullptr);
    LogCapture log;
    EXPECT_TRUE(db->execute("DO $$ BEGIN RAISE NOTICE 'zt notice %', 42; END $$"));
    const std::string out = log.take();
    EXPECT_NE(out.find("LOG: postgresql: NOTICE:  zt notice 42"), std::string::npos) << out;
    DBMgr::remove(db);
}

}  // namespace
