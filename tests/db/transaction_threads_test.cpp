// test-labels: threads
// A transaction holds its connection from begin to commit or rollback: a
// statement of another thread on the same connection waits for the end and
// is never undone by the other thread's rollback. SQLite always; MariaDB and
// PostgreSQL when the test servers run (this file carries the threads label
// so that the ThreadSanitizer pass runs it).
#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <thread>

#include "ServerTestSupport.h"

using namespace zel::db;

namespace {

struct Backend {
    const char* name;
    // The connection, or null when its server is not there (`why` says so).
    std::function<IDatabase*(std::string& why)> open;
};

std::vector<Backend> backends() {
    return {
        {"sqlite",
         [](std::string&) { return DBMgr::getdb("tx", 0, "tx.db", 3306, "", "", ""); }},
        {"mysql",
         [](std::string& why) -> IDatabase* {
             why = zel_test::missingVars({"ZEL_MYSQL_HOST", "ZEL_MYSQL_PORT", "ZEL_MYSQL_USER", "ZEL_MYSQL_PASSWORD",
                                          "ZEL_MYSQL_DB"});
             if (!why.empty()) return nullptr;
             zel_test::MySqlEndpoint ep;
             return DBMgr::getdb("tx", 1, ep.host, ep.port, ep.user, ep.password, ep.database);
         }},
        {"postgresql",
         [](std::string& why) -> IDatabase* {
             why = zel_test::missingVars({"ZEL_PG_CONNINFO"});
             if (!why.empty()) return nullptr;
             return DBMgr::getdb("tx", 2, zel_test::env("ZEL_PG_CONNINFO"), 0, "", "", "");
         }},
    };
}

class TransactionThreads : public ::testing::Test {
protected:
    void SetUp() override { zel::util::DEBUG::set(0, false, false); }
    zel_test::TempCwd cwd_;
};

TEST_F(TransactionThreads, OtherThreadsWaitForTheEndAndKeepTheirRows) {
    const std::string t = zel_test::tableName("zt_tx");
    for (const Backend& b : backends()) {
        SCOPED_TRACE(b.name);
        std::string why;
        IDatabase* db = b.open(why);
        if (!db) {
            if (zel_test::underCi() && !why.empty()) ADD_FAILURE() << "not set: " << why;
            continue;
        }
        ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS " + t)) << db->errMsg;
        ASSERT_TRUE(db->execute("CREATE TABLE " + t + " (who VARCHAR(8))")) << db->errMsg;
        for (bool commit : {false, true}) {
            SCOPED_TRACE(commit ? "commit" : "rollback");
            ASSERT_TRUE(db->execute("DELETE FROM " + t)) << db->errMsg;
            db->begin_transaction();  // thread A: this one
            ASSERT_TRUE(db->inTransaction);
            std::atomic<bool> started{false}, done{false};
            bool ok = false;
            std::thread other([&] {
                started = true;
                ok = db->execute("INSERT INTO " + t + " VALUES('b')");
                done = true;
            });
            ASSERT_TRUE(zel_test::waitFor([&] { return started.load(); }));
            // Time for B to slip into A's transaction, were it let in.
            EXPECT_FALSE(zel_test::waitFor([&] { return done.load(); }, std::chrono::milliseconds(300)))
                << "B's statement ran inside A's transaction";
            EXPECT_TRUE(db->execute("INSERT INTO " + t + " VALUES('a')")) << db->errMsg;
            if (commit)
                db->commit_transaction();
            else
                db->rollback_transaction();
            other.join();
            EXPECT_TRUE(ok);
            EXPECT_FALSE(db->inTransaction);
            EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t + " WHERE who = 'b'"), "1");
            EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t + " WHERE who = 'a'"), commit ? "1" : "0");
        }
        // The transaction's own thread may still run a list inside it, which
        // ends it; another thread then goes on at once.
        db->begin_transaction();
        std::list<std::string> mine{"INSERT INTO " + t + " VALUES('c')"};
        EXPECT_TRUE(db->execute(mine));  // joins and ends the transaction
        EXPECT_FALSE(db->inTransaction);
        std::thread after([&] { EXPECT_TRUE(db->execute("INSERT INTO " + t + " VALUES('d')")); });
        after.join();
        EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t + " WHERE who IN ('c', 'd')"), "2");
        db->execute("DROP TABLE IF EXISTS " + t);
        DBMgr::remove(db);
    }
}

}  // namespace
