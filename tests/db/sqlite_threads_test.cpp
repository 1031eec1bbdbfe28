// test-labels: threads
// One connection shared by several threads: statements serialise, lists are
// atomic against the other threads' statements, a reopen inside a statement
// does not deadlock, and the registry survives concurrent use.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "DbTestSupport.h"
#include "db/internal/DBSqlite.h"

using namespace zel::db;
using zel_test::DbTest;

namespace {

class SqliteThreadsTest : public DbTest {};

// Runs `fn` on its own thread; false when it did not finish within `limit`
// (a deadlock), in which case the thread is abandoned.
bool finishesWithin(std::chrono::seconds limit, std::function<void()> fn) {
    std::packaged_task<void()> task(std::move(fn));
    std::future<void> done = task.get_future();
    std::thread t(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        t.detach();
        return false;
    }
    t.join();
    return true;
}

TEST_F(SqliteThreadsTest, ReopenInsideAStatementAppliesThePragmas) {
    IDatabase* db = fileDb("p.db");
    ASSERT_NE(db, nullptr);
    db->close();
    std::string mode, sync;
    bool ok = false;
    ASSERT_TRUE(finishesWithin(std::chrono::seconds(20), [&] {
        ok = db->execute("CREATE TABLE t(x)");
        mode = scalar(db, "PRAGMA journal_mode");
        sync = scalar(db, "PRAGMA synchronous");
    })) << "reopening deadlocked";
    EXPECT_TRUE(ok);
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(sync, "2");
}

TEST_F(SqliteThreadsTest, TwoThreadsShareOneConnection) {
    IDatabase* db = fileDb("shared.db");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("CREATE TABLE t(who INTEGER, n INTEGER)"));
    constexpr int kRows = 5000;
    std::atomic<int> failures{0};
    auto writer = [&](int who) {
        for (int i = 0; i < kRows; ++i)
            if (!db->insert("INSERT INTO t VALUES(" + std::to_string(who) + "," + std::to_string(i) + ")"))
                failures++;
    };
    std::thread a(writer, 1), b(writer, 2);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), std::to_string(2 * kRows));
    EXPECT_EQ(scalar(db, "SELECT count(DISTINCT who * 100000 + n) FROM t"), std::to_string(2 * kRows));
}

TEST_F(SqliteThreadsTest, FailingListLeavesOtherThreadsRows) {
    IDatabase* db = fileDb("list.db");
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("CREATE TABLE t(who TEXT, n INTEGER UNIQUE)"));
    constexpr int kOther = 400;
    std::atomic<bool> started{false};
    std::atomic<int> failures{0};
    std::thread other([&] {
        for (int i = 0; i < kOther; ++i) {
            if (!db->execute("INSERT INTO t VALUES('other'," + std::to_string(-1 - i) + ")")) failures++;
            started = true;
        }
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return started.load(); }));
    int lists = 0;
    for (; lists < 20; ++lists) {
        std::list<std::string> sqls;
        for (int i = 0; i < 50; ++i) sqls.push_back("INSERT INTO t VALUES('list'," + std::to_string(lists * 100 + i) + ")");
        sqls.push_back("INSERT INTO t VALUES('list', -1)");  // collides with the other thread's first row
        // Holding the lock keeps the other thread's statements from
        // overwriting the outcome before it is read.
        std::lock_guard<std::recursive_mutex> lock(db->connectionLock());
        EXPECT_FALSE(db->execute(sqls));
        EXPECT_EQ(db->errCode, SQLITE_CONSTRAINT);
    }
    other.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t WHERE who = 'other'"), std::to_string(kOther));
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t WHERE who = 'list'"), "0");
}

// Registry operations and statements on the default connection from eight
// threads at once; run under ThreadSanitizer.
TEST_F(SqliteThreadsTest, RegistryUnderConcurrentUse) {
    IDatabase* def = defaultDb();
    ASSERT_NE(def, nullptr);
    ASSERT_TRUE(def->execute("CREATE TABLE t(x)"));
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int id = 0; id < 8; ++id)
        threads.emplace_back([&, id] {
            for (int i = 0; i < kRounds; ++i) {
                switch (id % 4) {
                case 0: {  // statements on the default connection
                    IDatabase* db = defaultDb();
                    if (!db || !db->execute("INSERT INTO t VALUES(" + std::to_string(i) + ")")) failures++;
                    break;
                }
                case 1:
                    DBMgr::closeAll();
                    break;
                case 2: {  // a file of this thread's own, opened and removed again
                    std::string path = "own" + std::to_string(id) + ".db";
                    IDatabase* db = DBMgr::getdb(path, 0, path, 3306, "", "", "");
                    if (!db || !db->execute("CREATE TABLE IF NOT EXISTS o(x)")) failures++;
                    DBMgr::remove(db);
                    break;
                }
                case 3: {  // reads, and requests that rewrite the parameters
                    IDatabase* db = DBMgr::getdb("", 0, "", 3306 + (i % 2), "", "", "");
                    if (!db || scalar(db, "SELECT count(*) FROM t") == "<none>") failures++;
                    break;
                }
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(defaultDb(), def);
    EXPECT_EQ(scalar(def, "SELECT count(*) FROM t"), std::to_string(2 * kRounds));
    EXPECT_EQ(DBMgr::isDbConnected("own2.db"), nullptr);
    EXPECT_EQ(DBMgr::isDbConnected("own6.db"), nullptr);
}

}  // namespace
