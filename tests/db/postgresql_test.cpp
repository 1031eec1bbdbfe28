// test-labels: servers
// The PostgreSQL connection against the test server: connecting and its
// failures, statement outcomes, queries that raise zel::Error, statement
// lists as one transaction, and the registry's key rule.
#include "ServerTestSupport.h"
#include "db/internal/DBPostgreSQL.h"
#include "util/Error.h"

using namespace zel::db;
using zel::data::TTable;
using zel_test::LogCapture;

namespace {

// Checks the PostgreSQL connection against a live server, through the registry and as a directly
// built object. Each fixture test gets a freshly created table, and reads a statement's outcome
// from the return value together with errCode and errMsg on the shared connection. These two
// fields describe the last statement, so they are checked before the next call on the connection,
// ids() included. The cases go from connecting, through single statements and queries, to lists
// that commit or roll back as a whole.
class PgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEL_REQUIRE_PG();
        db_ = DBMgr::getdb("plant", 2, conninfo_, 5432, "", "", "");
        ASSERT_NE(db_, nullptr) << "PostgreSQL test server not reachable";
        ASSERT_TRUE(db_->execute("DROP TABLE IF EXISTS " + t_)) << db_->errMsg;
        // The primary key makes a second row with id 1 fail, and NUMERIC(6,2) fixes two decimals,
        // so 1.5 reads back as 1.50.
        ASSERT_TRUE(db_->execute("CREATE TABLE " + t_ + " (id INT PRIMARY KEY, name TEXT, price NUMERIC(6,2))"))
            << db_->errMsg;
    }
    void TearDown() override {
        // TearDown runs even when SetUp gave up early, and db_ is then still null.
        if (!db_) return;
        db_->execute("DROP TABLE IF EXISTS " + t_);
        DBMgr::remove(db_);
    }
    std::string ids() {
        // string_agg over no rows yields NULL, which COALESCE turns into an empty string; the
        // inner ORDER BY makes the list independent of storage order.
        return zel_test::scalar(db_, "SELECT COALESCE(string_agg(id::text, ',' ORDER BY id), '') FROM " + t_);
    }

    const std::string conninfo_ = zel_test::env("ZEL_PG_CONNINFO");
    const std::string t_ = zel_test::tableName("zt_pg");
    IDatabase* db_ = nullptr;
};

TEST_F(PgTest, GetdbKeepsOneConnectionPerServer) {
    EXPECT_EQ(db_->getDBType(), 2);
    EXPECT_EQ(db_->errMsg, "");  // the last statement's, not the connect's
    EXPECT_EQ(db_->host, conninfo_);
    // Only the name differs, and it is no part of the key, so the same object comes back and takes
    // the new name.
    EXPECT_EQ(DBMgr::getdb("other", 2, conninfo_, 5432, "", "", ""), db_);
    EXPECT_EQ(db_->name, "other");

    DBPostgreSQL direct;
    // Port 1 and the made-up names would spoil the connect if they were used; success shows that
    // the conninfo string alone decides.
    EXPECT_TRUE(direct.connect(conninfo_, "ignored", "ignored", "ignored", 1));
    EXPECT_EQ(direct.errCode, 0);
    EXPECT_EQ(direct.errMsg, "CONNECTION_OK");
}

TEST(PgConnect, UnreachableServerRefusesAndLogsNoConnectionText) {
    const std::string secret = "s3cret-not-logged";
    const std::string conninfo = "host=127.0.0.1 port=1 user=test password=" + secret + " connect_timeout=2";
    LogCapture log;
    DBPostgreSQL db;
    EXPECT_FALSE(db.connect(conninfo, "", "", "", 0));
    EXPECT_EQ(db.errCode, 1);  // CONNECTION_BAD
    EXPECT_NE(db.errMsg.find("127.0.0.1"), std::string::npos) << db.errMsg;  // libpq's own text
    EXPECT_EQ(db.getDb(), nullptr);
    EXPECT_EQ(DBMgr::getdb("p", 2, conninfo, 0, "", "", ""), nullptr);

    // A statement tries to reconnect, fails, and runs nothing.
    db.host = conninfo;
    EXPECT_FALSE(db.execute("SELECT 1"));
    EXPECT_EQ(db.errCode, -1);
    EXPECT_EQ(db.errMsg, "database do not connect.");
    std::list<std::string> none;
    // The empty list gives -1 here and not its own -2, so the missing connection is noticed first.
    EXPECT_FALSE(db.execute(none));
    EXPECT_EQ(db.errCode, -1);
    TTable t("", "", "");
    // Without a connection query does not throw, as it does for a failing statement on a live one;
    // the caller learns of it from errCode.
    EXPECT_NO_THROW(db.query("SELECT 1", &t));
    EXPECT_EQ(db.errCode, -1);

    const std::string out = log.take();
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_EQ(out.find("port=1"), std::string::npos) << out;
}

TEST_F(PgTest, ExecuteReportsItsOutcome) {
    struct Case {
        std::string sql;
        bool ok;
        int code;          // result status
        const char* text;  // errMsg, or a part of it after a failure
    };
    // The cases build on each other. The first leaves ids 1, 2 and 3, so the first UPDATE counts
    // 3, and the later insert of id 1 collides. An UPDATE that matches no row still succeeds, with
    // count 0.
    const Case cases[] = {
        {"INSERT INTO " + t_ + " VALUES (1,'a',1.5),(2,NULL,2),(3,'c',NULL)", true, 1, "3"},
        {"UPDATE " + t_ + " SET price = 9", true, 1, "3"},
        {"UPDATE " + t_ + " SET price = 9 WHERE id = 0", true, 1, "0"},
        {"CREATE INDEX ON " + t_ + " (name)", true, 1, ""},
        {"SELECT * FROM " + t_, false, 2, ""},  // rows: use query
        {"INSERT INTO " + t_ + " VALUES (1,'dup',0)", false, 7, "duplicate key"},
        {"SELEC 1", false, 7, "syntax error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(db_->execute(c.sql), c.ok);
        EXPECT_EQ(db_->errCode, c.code);
        // The SELECT fails with an empty errMsg, which needs the exact comparison: a search for
        // empty text succeeds in any string and would prove nothing.
        if (c.ok || c.code == 2)
            EXPECT_EQ(db_->errMsg, c.text);
        else
            EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
    }
    EXPECT_TRUE(db_->insert("INSERT INTO " + t_ + " VALUES (4,'d',4)"));
    EXPECT_EQ(db_->errMsg, "1");
    EXPECT_EQ(ids(), "1,2,3,4");
}

TEST_F(PgTest, QueryFillsEveryCellAsText) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (1,'温度',1.5),(2,NULL,NULL),(3,'',0)"));
    TTable t("", "", "");
    t.addColumn("old", "", 0);
    t.addRow(std::vector<std::string>{"stale"});
    db_->query("SELECT id, name, price AS cost FROM " + t_ + " ORDER BY id", &t);
    EXPECT_EQ(db_->errCode, 2);
    EXPECT_EQ(db_->errMsg, "SUCCESS");
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"id", "name", "cost"}));
    // NULL and the empty string both become an empty cell, so a reader of the table cannot tell
    // them apart.
    const std::vector<std::vector<std::string>> want = {{"1", "温度", "1.50"}, {"2", "", ""}, {"3", "", "0.00"}};
    ASSERT_EQ(t.size(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.getRow(r), want[r]) << "row " << r;

    TTable empty = db_->query("SELECT id FROM " + t_ + " WHERE id < 0");
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.getColumnNames(), std::vector<std::string>{"id"});
}

TEST_F(PgTest, QueryWithoutRowsThrowsAndLeavesTheTableAlone) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (1,'a',1)"));
    struct Case {
        std::string sql;
        int status;
        const char* text;
    };
    // The UPDATE is valid and runs, but yields no row set, so query throws with status 1, the code
    // that means success for execute.
    const Case cases[] = {
        {"UPDATE " + t_ + " SET name = 'b'", 1, ""},
        {"SELEC 1", 7, "syntax error"},
        {"SELECT * FROM " + t_ + "_missing", 7, "does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TTable t("", "", "");
        t.addColumn("keep", "", 0);
        t.addRow(std::vector<std::string>{"me"});
        int thrown = -100;
        try {
            db_->query(c.sql, &t);
        } catch (const zel::Error& e) {
            thrown = e.code();
        }
        EXPECT_EQ(thrown, c.status);
        EXPECT_EQ(db_->errCode, c.status);
        EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
        EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"keep"});
        EXPECT_EQ(t.getRow(0), std::vector<std::string>{"me"});
    }
    // The exception does not undo the statement: the next line reads the new name, so a caller
    // must not take the throw to mean that nothing changed.
    EXPECT_THROW(db_->query("UPDATE " + t_ + " SET name = 'c'"), zel::Error);
    EXPECT_EQ(zel_test::scalar(db_, "SELECT name FROM " + t_), "c");
    // The connection is still usable after the failures.
    EXPECT_EQ(zel_test::scalar(db_, "SELECT 40 + 2"), "42");
}

TEST_F(PgTest, StatementListIsOneTransaction) {
    const std::string ins = "INSERT INTO " + t_ + " (id) VALUES ";
    struct Case {
        const char* what;
        bool joinOpenTransaction;  // an insert of id 100 already in an open transaction
        std::list<std::string> sqls;
        bool ok;
        int code;
        const char* text;
        const char* ids;
    };
    // In the lists that fail midway the row with id 1 is inserted first and then rolled back, so
    // ids is empty. A list that joins an open transaction also decides the fate of the earlier
    // work: success commits 1 and 100, failure loses 100 as well.
    const Case cases[] = {
        {"all succeed", false, {ins + "(1)", ins + "(2)"}, true, 1, "", "1,2"},
        {"second fails", false, {ins + "(1)", "SELEC 1", ins + "(3)"}, false, 7, "syntax error", ""},
        {"a SELECT fails the list", false, {ins + "(1)", "SELECT 1", ins + "(3)"}, false, 2, "", ""},
        {"empty", false, {}, false, -2, "sql list is empty.", ""},
        {"joins and commits", true, {ins + "(1)"}, true, 1, "", "1,100"},
        {"joins and rolls back", true, {ins + "(1)", "SELEC 1"}, false, 7, "syntax error", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(db_->execute("DELETE FROM " + t_));
        if (c.joinOpenTransaction) {
            db_->begin_transaction();
            ASSERT_TRUE(db_->inTransaction);
            ASSERT_TRUE(db_->execute(ins + "(100)"));
        }
        std::list<std::string> sqls = c.sqls;
        // Starts as the wrong answer, so that an exception, which leaves ok unassigned, fails the
        // next check too.
        bool ok = !c.ok;
        EXPECT_NO_THROW(ok = db_->execute(sqls));
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(db_->errCode, c.code);
        EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
        EXPECT_FALSE(db_->inTransaction);
        EXPECT_EQ(ids(), c.ids);
    }
}

// A constraint checked at commit fails the commit: the list must not report
// success for work the server threw away.
TEST_F(PgTest, FailedCommitFailsTheList) {
    const std::string d = zel_test::tableName("zt_pg_deferred");
    ASSERT_TRUE(db_->execute("DROP TABLE IF EXISTS " + d));
    // With the unique check deferred, the second INSERT of 1 succeeds and the duplicate is found
    // only at COMMIT.
    ASSERT_TRUE(db_->execute("CREATE TABLE " + d + " (v INT UNIQUE DEFERRABLE INITIALLY DEFERRED)"));
    std::list<std::string> sqls = {"INSERT INTO " + d + " VALUES (1)", "INSERT INTO " + d + " VALUES (1)"};
    EXPECT_FALSE(db_->execute(sqls));
    EXPECT_EQ(db_->errCode, 7);
    EXPECT_NE(db_->errMsg.find("duplicate key"), std::string::npos) << db_->errMsg;
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_EQ(zel_test::scalar(db_, "SELECT COUNT(*) FROM " + d), "0");
    EXPECT_TRUE(db_->execute("DROP TABLE " + d));
}

}  // namespace
