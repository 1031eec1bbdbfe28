// test-labels: db arm
// The SQLite connection on real files: statement results and their codes and
// texts, query results, statement lists and transactions, expressions under
// the restricted evaluator, and recovery from a lost file and a locked one.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <type_traits>

#include "DbTestSupport.h"
#include "db/internal/DBSqlite.h"

using namespace zel::db;
using zel::data::TTable;
using zel_test::DbTest;

namespace {

class SqliteTest : public DbTest {
protected:
    // A registered connection with a table t(id, v UNIQUE) holding (1,'a').
    IDatabase* seeded(const std::string& path = "s.db") {
        IDatabase* db = fileDb(path);
        if (db) {
            EXPECT_TRUE(db->execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT UNIQUE)"));
            EXPECT_TRUE(db->execute("INSERT INTO t(v) VALUES('a')"));
        }
        return db;
    }
    static std::string values(IDatabase* db) { return scalar(db, "SELECT group_concat(v, ',') FROM (SELECT v FROM t ORDER BY id)"); }
};

TEST_F(SqliteTest, OpenInMissingFolderFails) {
    DBSqlite db;
    EXPECT_FALSE(db.connect("no/such/folder/x.db", "", "", "", 0));
    EXPECT_EQ(db.errCode, SQLITE_CANTOPEN);
    EXPECT_EQ(db.errMsg, "unable to open database file");
    EXPECT_EQ(db.getDb(), nullptr);
    EXPECT_EQ(fileDb("no/such/folder/x.db"), nullptr);
    EXPECT_EQ(DBMgr::isDbConnected("no/such/folder/x.db"), nullptr);
}

TEST_F(SqliteTest, NamesStartingWithFileAreFileNames) {
    // Read as URIs, the first would be a database in memory that vanishes
    // with its connection, the second a file of another name.
    for (const char* name : {"file:kept.db?mode=memory", "file:kept2.db"}) {
        {
            DBSqlite db;
            ASSERT_TRUE(db.connect(name, "", "", "", 0)) << name;
            ASSERT_TRUE(db.execute("CREATE TABLE t(a)"));
            ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('stays')"));
        }
        EXPECT_EQ(access(name, F_OK), 0) << name;
        IDatabase* again = fileDb(name);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(scalar(again, "SELECT a FROM t"), "stays") << name;
    }
}

TEST_F(SqliteTest, OpenedInWalModeWithFullSync) {
    IDatabase* db = fileDb("w.db");
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalar(db, "PRAGMA synchronous"), "2");
}

TEST_F(SqliteTest, SingleStatements) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    auto* sq = static_cast<DBSqlite*>(db);
    struct Case {
        const char* op;  // execute, insert or calc
        const char* sql;
        bool ok;      // execute/insert result
        int code;     // errCode afterwards (calc: -99 = not checked)
        const char* text;  // errMsg afterwards, or calc's result
    };
    const Case cases[] = {
        {"execute", "INSERT INTO t(v) VALUES('b')", true, SQLITE_DONE, "OK"},
        {"insert", "INSERT INTO t(v) VALUES('c')", true, SQLITE_DONE, "3"},
        {"execute", "INSERT INTO t(v) VALUES('a')", false, SQLITE_CONSTRAINT, "UNIQUE constraint failed: t.v"},
        {"insert", "INSERT INTO t(v) VALUES('a')", false, SQLITE_CONSTRAINT, "UNIQUE constraint failed: t.v"},
        {"execute", "INSRT INTO t(v) VALUES('x')", false, SQLITE_ERROR, "near \"INSRT\": syntax error"},
        {"insert", "INSERT INTO nowhere VALUES(1)", false, SQLITE_ERROR, "no such table: nowhere"},
        // Only the first statement of a text runs.
        {"execute", "INSERT INTO t(v) VALUES('d'); INSERT INTO t(v) VALUES('e')", true, SQLITE_DONE, "OK"},
        {"execute", "  -- nothing\n", false, SQLITE_MISUSE, "Invalid SQL"},
        // A statement that returns rows is not one for execute.
        {"execute", "SELECT 1", false, SQLITE_ROW, "another row available"},
        {"calc", "SELECT 6*7", true, -99, "42"},
        {"calc", "SELECT 1/0", true, -99, ""},
        {"calc", "SELECT NULL", true, -99, ""},
        {"calc", "SELEC 1", true, SQLITE_ERROR, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.sql);
        std::string op = c.op;
        if (op == "calc") {
            EXPECT_EQ(sq->calc(c.sql), c.text);
            if (c.code != -99) {
                EXPECT_EQ(db->errCode, c.code);
            }
            continue;
        }
        bool ok = op == "insert" ? db->insert(c.sql) : db->execute(c.sql);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(db->errCode, c.code);
        EXPECT_EQ(db->errMsg, c.text);
    }
    EXPECT_EQ(values(db), "a,b,c,d");
}

TEST_F(SqliteTest, QueryResults) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES(NULL)"));
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES('x,\"y\"')"));
    const std::string before = "old\nkeep";
    struct Case {
        const char* sql;
        int code;
        const char* msg;
        const char* csv;  // the table afterwards; null: unchanged
    };
    const Case cases[] = {
        // Every value arrives as text; SQL NULL as an empty text.
        {"SELECT id, v, NULL AS n, 2.5 AS f FROM t ORDER BY id", 0, "OK",
         "id,v,n,f\n1,a,,2.5\n2,,,2.5\n3,\"x,\"\"y\"\"\",,2.5"},
        {"SELECT v FROM t WHERE 0", 0, "OK", "v\n"},
        {"SELECT id, id FROM t WHERE id = 1", 0, "OK", "id,id\n1,1"},
        {"SELEC v FROM t", SQLITE_ERROR, "Invalid SQL", nullptr},
        {"SELECT v FROM nowhere", SQLITE_ERROR, "Invalid SQL", nullptr},
        {"", SQLITE_MISUSE, "Invalid SQL", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TTable table("", "", "");
        table.set(before);
        db->query(c.sql, &table);
        EXPECT_EQ(db->errCode, c.code);
        EXPECT_EQ(db->errMsg, c.msg);
        EXPECT_EQ(table.toStr(0), c.csv ? c.csv : before);
    }
    db->query("SELECT 1", nullptr);  // no table: refused, not a crash
    EXPECT_EQ(db->errCode, SQLITE_MISUSE);
}

TEST_F(SqliteTest, QueryByValue) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    TTable t = db->query("SELECT id, v FROM t");
    EXPECT_EQ(t.toStr(0), "id,v\n1,a");
    EXPECT_EQ(db->errCode, 0);
}

TEST_F(SqliteTest, QueryReportsAResultCutShort) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    TTable table("", "", "");
    // The second row overflows at run time, after the first was delivered.
    db->query("SELECT abs(x) FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775808)", &table);
    EXPECT_EQ(db->errCode, SQLITE_ERROR);
    EXPECT_EQ(db->errMsg, "integer overflow");
}

TEST_F(SqliteTest, StatementLists) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    std::list<std::string> empty;
    db->errMsg = "before";
    EXPECT_FALSE(db->execute(empty));
    EXPECT_EQ(db->errCode, -2);
    EXPECT_EQ(db->errMsg, "");

    std::list<std::string> good = {"INSERT INTO t(v) VALUES('b')", "INSERT INTO t(v) VALUES('c')"};
    EXPECT_TRUE(db->execute(good));
    EXPECT_FALSE(db->inTransaction);

    // The second fails: the first is undone, the third never runs, and the
    // codes describe the failing statement (not the rollback).
    std::list<std::string> bad = {"INSERT INTO t(v) VALUES('d')", "INSERT INTO t(v) VALUES('a')",
                                  "INSERT INTO t(v) VALUES('e')"};
    EXPECT_FALSE(db->execute(bad));
    EXPECT_EQ(db->errCode, SQLITE_CONSTRAINT);
    EXPECT_EQ(db->errMsg, "UNIQUE constraint failed: t.v");
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(values(db), "a,b,c");
}

TEST_F(SqliteTest, FailedListInsideOpenTransactionKeepsTheTransactionsWork) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    db->begin_transaction();
    ASSERT_TRUE(db->inTransaction);
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES('before')"));
    std::list<std::string> bad = {"INSERT INTO t(v) VALUES('mine')", "INSERT INTO t(v) VALUES('a')"};
    EXPECT_FALSE(db->execute(bad));
    EXPECT_EQ(db->errCode, SQLITE_CONSTRAINT);
    EXPECT_FALSE(db->inTransaction);

    // Committed: another connection to the file sees it.
    DBSqlite other;
    ASSERT_TRUE(other.connect("s.db", "", "", "", 0));
    EXPECT_EQ(values(&other), "a,before");

    // A list that succeeds inside an open transaction commits it too.
    db->begin_transaction();
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES('b')"));
    std::list<std::string> good = {"INSERT INTO t(v) VALUES('c')"};
    EXPECT_TRUE(db->execute(good));
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(values(&other), "a,before,b,c");
}

TEST_F(SqliteTest, ExplicitTransactions) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    DBSqlite other;
    ASSERT_TRUE(other.connect("s.db", "", "", "", 0));

    db->begin_transaction();
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES('gone')"));
    db->rollback_transaction();
    EXPECT_FALSE(db->inTransaction);

    db->begin_transaction();
    db->begin_transaction();  // already open: nothing
    ASSERT_TRUE(db->execute("INSERT INTO t(v) VALUES('b')"));
    EXPECT_EQ(values(&other), "a");  // not visible before the commit
    // Closing commits what the open transaction holds.
    EXPECT_TRUE(db->close());
    EXPECT_FALSE(db->inTransaction);
    EXPECT_EQ(db->getDb(), nullptr);
    EXPECT_EQ(values(&other), "a,b");

    db->commit_transaction();  // none open: nothing
    db->rollback_transaction();
    EXPECT_EQ(values(db), "a,b");
}

TEST_F(SqliteTest, PendingStatement) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    void* s = db->getStatement("SELECT v FROM t");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(db->getStatement("SELECT 1"), nullptr);
    ASSERT_EQ(dl_sqlite3_step(static_cast<sqlite3_stmt*>(s)), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(dl_sqlite3_column_text(static_cast<sqlite3_stmt*>(s), 0)), "a");
    EXPECT_TRUE(db->execute("INSERT INTO t(v) VALUES('b')"));  // other statements go on meanwhile
    db->closeStatment();
    EXPECT_NE(db->getStatement("SELECT 1"), nullptr);
    db->close();  // finalises it
    EXPECT_EQ(values(db), "a,b");
}

TEST_F(SqliteTest, RestrictedExpressions) {
    IDatabase* db = seeded();
    ASSERT_NE(db, nullptr);
    auto* sq = static_cast<DBSqlite*>(db);
    const std::vector<std::string> allowed = {"abs", "ROUND"};
    struct Case {
        const char* sql;
        const char* result;
        int code;
    };
    const Case cases[] = {
        {"SELECT abs(-3) + 1", "4", SQLITE_ROW},
        {"select Round(2.5) * 2;", "6.0", SQLITE_ROW},
        {"SELECT (SELECT 5) % 3", "", SQLITE_AUTH},  // a second SELECT
        {"SELECT upper('a')", "", SQLITE_ERROR},  // "not authorized to use function: upper"
        // The expression never sees the connection's tables: "no such table".
        {"SELECT v FROM t", "", SQLITE_ERROR},
        {"SELECT abs(type) FROM sqlite_master", "", SQLITE_AUTH},
        {"SELECT 1; DELETE FROM t", "", SQLITE_MISUSE},
        {"DELETE FROM t", "", SQLITE_ERROR},
        {"INSERT INTO t(v) VALUES('z')", "", SQLITE_ERROR},
        {"PRAGMA user_version = 5", "", SQLITE_AUTH},
        {"ATTACH 'other.db' AS o", "", SQLITE_AUTH},
        {"WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c) SELECT n FROM c", "", SQLITE_AUTH},
        {"SELEC 1", "", SQLITE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(sq->calc(c.sql, allowed), c.result);
        EXPECT_EQ(db->errCode, c.code);
    }
    // Nothing was changed, and the connection is unrestricted again.
    EXPECT_EQ(values(db), "a");
    EXPECT_EQ(scalar(db, "PRAGMA user_version"), "0");
    EXPECT_EQ(access("other.db", F_OK), -1);
    EXPECT_EQ(sq->calc("SELECT upper('a')"), "A");
    EXPECT_TRUE(db->execute("INSERT INTO t(v) VALUES('b')"));
}

TEST_F(SqliteTest, ReopenAfterTheFileBecameADirectory) {
    IDatabase* db = seeded("r.db");
    ASSERT_NE(db, nullptr);
    db->close();
    for (const char* f : {"r.db", "r.db-wal", "r.db-shm"}) unlink(f);
    ASSERT_EQ(mkdir("r.db", 0755), 0);

    EXPECT_FALSE(db->execute("CREATE TABLE t(x)"));
    EXPECT_EQ(db->getDb(), nullptr);  // the failed handle was not kept
    EXPECT_EQ(db->errCode, -1);
    EXPECT_EQ(db->errMsg, "database do not connect.");

    ASSERT_EQ(rmdir("r.db"), 0);
    EXPECT_TRUE(db->execute("CREATE TABLE t(x)"));
    EXPECT_NE(db->getDb(), nullptr);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "wal");
}

// Waits up to 10 s for one byte on `fd`; 0 when none came.
char readByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    if (poll(&p, 1, 10000) != 1 || read(fd, &c, 1) != 1) return 0;
    return c;
}

TEST_F(SqliteTest, LockedByAnotherProcessFailsWithBusy) {
    IDatabase* db = seeded("busy.db");
    ASSERT_NE(db, nullptr);
    // The child must not inherit an open connection to the file, and the
    // busy time-out is applied when the file is opened.
    db->setTimeout(0, 200);
    db->close();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DBSqlite holder;
        bool ok = holder.connect("busy.db", "", "", "", 0) && holder.execute("BEGIN EXCLUSIVE") &&
                  holder.execute("INSERT INTO t(v) VALUES('child')");
        if (write(ready[1], ok ? "1" : "0", 1) != 1) _exit(2);
        readByte(done[0]);
        _exit(0);  // the open transaction dies with the process
    }
    ASSERT_EQ(readByte(ready[0]), '1');

    EXPECT_FALSE(db->execute("INSERT INTO t(v) VALUES('parent')"));
    EXPECT_EQ(db->errCode, SQLITE_BUSY);
    EXPECT_EQ(db->errMsg, "database is locked");

    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(db->execute("INSERT INTO t(v) VALUES('parent')"));
    EXPECT_EQ(values(db), "a,parent");
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
