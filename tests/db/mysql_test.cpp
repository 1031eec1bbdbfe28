// test-labels: servers
// The MySQL connection against the MariaDB test server: connecting and its
// failures, statement outcomes, query results as text, statement lists as
// one transaction, closing and reconnecting, and the registry's key rule.
#include <iterator>

#include "ServerTestSupport.h"
#include "db/internal/DBMySQL.h"

using namespace zel::db;
using zel::data::TTable;
using zel_test::LogCapture;
using zel_test::MySqlEndpoint;

namespace {

// The exact errMsg of a statement that could not get a connection. It is compared whole, so a
// change of wording in the library fails the tests here.
const char* const kNotConnected = "database do not connect.";

// Gives each test a connection from the registry and a newly created table. The table name is the
// same for every test of one process, so SetUp drops what a broken run may have left before
// creating it.
class MySqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The macro returns from SetUp when it fails or skips. db_ then stays null, and googletest
        // passes over the test body but still calls TearDown.
        ZEL_REQUIRE_MYSQL();
        db_ = DBMgr::getdb("plant", 1, ep_.host, ep_.port, ep_.user, ep_.password, ep_.database);
        ASSERT_NE(db_, nullptr) << "MariaDB test server refused the test user";
        ASSERT_TRUE(db_->execute("DROP TABLE IF EXISTS " + t_)) << db_->errMsg;
        // InnoDB is needed because the transaction tests roll rows back. DECIMAL(6,2) fixes the
        // text of a price, so 1.5 reads back as "1.50".
        ASSERT_TRUE(db_->execute("CREATE TABLE " + t_ +
                                 " (id INT PRIMARY KEY, name VARCHAR(32) CHARACTER SET utf8mb4, price "
                                 "DECIMAL(6,2)) ENGINE=InnoDB"))
            << db_->errMsg;
    }
    void TearDown() override {
        // Reached with a null db_ when SetUp skipped or got no connection.
        if (!db_) return;
        db_->execute("DROP TABLE IF EXISTS " + t_);
        // Comes last, because the DROP above still needs the connection.
        DBMgr::remove(db_);
    }
    // Runs on the connection under test, so it would also see rows that connection has not
    // committed, and it reconnects if the connection was closed.
    std::string count() { return zel_test::scalar(db_, "SELECT COUNT(*) FROM " + t_); }

    // Read from the environment when the fixture is built, before SetUp checks the variables. A
    // missing port becomes 0 here and is not used, since SetUp leaves first.
    MySqlEndpoint ep_;
    const std::string t_ = zel_test::tableName("zt_mysql");
    IDatabase* db_ = nullptr;
};

TEST_F(MySqlTest, GetdbKeepsOneConnectionPerServer) {
    EXPECT_EQ(db_->getDBType(), 1);
    EXPECT_EQ(db_->kind, 1);
    EXPECT_EQ(db_->host, ep_.host);
    EXPECT_NE(db_->getDb(), nullptr);
    // The same endpoint under another name gives the same object, which takes over the newer name.
    // Code that holds the first pointer therefore sees its name change from "plant" to "line2".
    IDatabase* again = DBMgr::getdb("line2", 1, ep_.host, ep_.port, ep_.user, ep_.password, ep_.database);
    EXPECT_EQ(again, db_);
    EXPECT_EQ(db_->name, "line2");
    // The name "x" was never used for a connection, yet the lookup succeeds: the name does not
    // decide the key, and the password is not even passed to it.
    EXPECT_EQ(DBMgr::isDbConnected(DBMgr::registryKey("x", 1, ep_.host, ep_.port, ep_.user, ep_.database)), db_);
}

TEST(MySqlConnect, OutcomeOfConnecting) {
    ZEL_REQUIRE_MYSQL();
    MySqlEndpoint ep;
    // The prefix guarantees a value that differs from the real password.
    const std::string wrong = "not-" + ep.password;
    struct Case {
        const char* what;
        std::string password;
        int port;
        bool ok;
        int code;
        const char* text;  // part of errMsg
        const char* log;
    };
    // 1045 is the server's answer, so that case did reach it. 2002 comes from the client library,
    // because nothing is expected to listen on port 1.
    const Case cases[] = {
        {"right password", ep.password, ep.port, true, 0, "", "mysql_real_connect ok."},
        {"wrong password", wrong, ep.port, false, 1045, "Access denied", "connect error:"},
        {"nothing listening", ep.password, 1, false, 2002, "Can't connect", "connect error:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the connection, so it starts capturing first and is destroyed last.
        LogCapture log;
        DBMySQL db;
        EXPECT_EQ(db.connect(ep.host, ep.user, c.password, ep.database, c.port), c.ok);
        EXPECT_EQ(db.errCode, c.code);
        // An empty text is found at position 0 of any message, so the successful case does not
        // restrict errMsg.
        EXPECT_NE(db.errMsg.find(c.text), std::string::npos) << db.errMsg;
        EXPECT_EQ(db.getDb() != nullptr, c.ok);
        // Limited to the failing cases, because a successful getdb would leave a registered
        // connection that this test does not remove.
        if (!c.ok) {
            // Through the registry: nothing is returned and nothing registered.
            EXPECT_EQ(DBMgr::getdb("m", 1, ep.host, c.port, ep.user, c.password, ep.database), nullptr);
            EXPECT_EQ(DBMgr::isDbConnected(DBMgr::registryKey("m", 1, ep.host, c.port, ep.user, ep.database)),
                      nullptr);
        }
        // Taken after the registry's attempt as well, so the password check below covers both ways
        // of connecting.
        const std::string out = log.take();
        EXPECT_NE(out.find(c.log), std::string::npos) << out;
        // Needs a password that is not empty, since an empty one would be found in every log.
        // ZEL_REQUIRE_MYSQL ensures that by treating empty variables as missing.
        EXPECT_EQ(out.find(c.password), std::string::npos) << "password in the log";
    }
}

// With no server to reach, every statement fails the same way, a list
// before its emptiness is even looked at.
TEST(MySqlConnect, NothingRunsWithoutAConnection) {
    DBMySQL db;
    // connect() is not called. The statements try to connect by themselves with the fields stored
    // here, and port 1 makes that fail.
    db.host = "127.0.0.1";
    db.port = 1;
    db.setTimeout(1000, 1000);
    EXPECT_FALSE(db.execute("SELECT 1"));
    EXPECT_EQ(db.errCode, -1);
    EXPECT_EQ(db.errMsg, kNotConnected);

    std::list<std::string> none;
    // Cleared so that the -1 below must come from the list call. An empty list on a live
    // connection gives -2 instead, which shows that the connection is checked first.
    db.errCode = 0;
    EXPECT_FALSE(db.execute(none));
    EXPECT_EQ(db.errCode, -1);
    EXPECT_EQ(db.errMsg, kNotConnected);

    TTable t("", "", "");
    // A marker column: if the failed query cleared or refilled the table, its name would be gone.
    t.addColumn("keep", "", 0);
    db.query("SELECT 1", &t);
    EXPECT_EQ(db.errCode, -1);
    EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"keep"});
    EXPECT_FALSE(db.inTransaction);
}

TEST_F(MySqlTest, ExecuteReportsItsOutcome) {
    struct Case {
        std::string sql;
        bool ok;
        int code;
        const char* text;  // errMsg, or a part of it after a failure
    };
    // The cases run in order on one table: the SELECT counts the three rows of the first INSERT,
    // and the duplicate needs its id 1. On success errMsg is the row count for a SELECT, but "1"
    // for the INSERT of three rows and the UPDATE of two.
    const Case cases[] = {
        {"INSERT INTO " + t_ + " VALUES (1,'a',1.5),(2,NULL,2),(3,'c',NULL)", true, 0, "1"},
        {"UPDATE " + t_ + " SET price = 9 WHERE id > 1", true, 0, "1"},
        {"SELECT * FROM " + t_, true, 0, "3"},  // the rows it returned
        {"SELECT * FROM " + t_ + " WHERE id = 0", true, 0, "0"},
        {"INSERT INTO " + t_ + " VALUES (1,'dup',0)", false, 1062, "Duplicate entry"},
        {"SELEC 1", false, 1064, "SQL syntax"},
        {"INSERT INTO " + t_ + "_missing VALUES (1)", false, 1146, "doesn't exist"},
        {"SELECT 1; SELECT 2", false, 1064, "SQL syntax"},  // one statement per call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        LogCapture log;
        EXPECT_EQ(db_->execute(c.sql), c.ok);
        EXPECT_EQ(db_->errCode, c.code);
        if (c.ok)
            EXPECT_EQ(db_->errMsg, c.text);
        else
            EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
        const std::string out = log.take();
        // Compares two truth values: the error line must be in the log exactly when the case
        // fails.
        EXPECT_EQ(out.find("DBMySQL::execute error: ") != std::string::npos, !c.ok) << out;
    }
    EXPECT_TRUE(db_->insert("INSERT INTO " + t_ + " VALUES (4,'d',4)"));
    EXPECT_EQ(db_->errMsg, "1");
    // Three rows from the first case and one from insert(); the failed statements added none.
    EXPECT_EQ(count(), "4");
}

TEST_F(MySqlTest, QueryFillsEveryCellAsText) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (1,'温度',1.5),(2,NULL,NULL),(3,'',0)"));
    TTable t("", "", "");
    t.addColumn("old", "", 0);
    // Old content with another column, which the query has to replace, not extend.
    t.addRow(std::vector<std::string>{"stale"});
    db_->query("SELECT id, name, price AS cost FROM " + t_ + " ORDER BY id", &t);
    EXPECT_EQ(db_->errCode, 0);
    EXPECT_EQ(db_->errMsg, "");
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"id", "name", "cost"}));
    // NULL becomes "<NULL>" while an empty string stays "", so a reader can tell the two apart.
    // The third column carries the alias "cost", not the name of the table's column.
    const std::vector<std::vector<std::string>> want = {
        {"1", "温度", "1.50"}, {"2", "<NULL>", "<NULL>"}, {"3", "", "0.00"}};
    ASSERT_EQ(t.size(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(t.getRow(r), want[r]) << "row " << r;

    // The by-value form and an empty result keep the columns.
    TTable empty = db_->query("SELECT id FROM " + t_ + " WHERE id < 0");
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(empty.getColumnNames(), std::vector<std::string>{"id"});
    // The connection talks utf8 (the text above would not survive otherwise).
    EXPECT_EQ(zel_test::scalar(db_, "SELECT @@character_set_client").rfind("utf8", 0), 0u);
}

TEST_F(MySqlTest, QueryWithoutRowsLeavesTheTableAlone) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (1,'a',1)"));
    struct Case {
        std::string sql;
        int code;
        const char* text;
        const char* log;
    };
    // The UPDATE sent through query() really runs: errCode is 0 and the name is "b" when read back
    // after the loop. The log merely warns about it, and the caller's table is not touched in
    // either case.
    const Case cases[] = {
        {"UPDATE " + t_ + " SET name = 'b'", 0, "",
         "DBMySQL::query warn: run ok. but you should use 'execute' function to run 'insert' or 'update'"},
        {"SELEC 1", 1064, "SQL syntax", "DBMySQL::query error: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TTable t("", "", "");
        t.addColumn("keep", "", 0);
        t.addRow(std::vector<std::string>{"me"});
        LogCapture log;
        db_->query(c.sql, &t);
        EXPECT_EQ(db_->errCode, c.code);
        EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
        EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"keep"});
        EXPECT_EQ(t.getRow(0), std::vector<std::string>{"me"});
        const std::string out = log.take();
        EXPECT_NE(out.find(c.log), std::string::npos) << out;
    }
    EXPECT_EQ(zel_test::scalar(db_, "SELECT name FROM " + t_), "b");
    // Cleared first, so that the code checked next can only come from the call with the null
    // table.
    db_->errCode = 0;
    db_->query("SELECT 1", nullptr);
    EXPECT_EQ(db_->errCode, DBServerBase::kNoTable);
}

TEST_F(MySqlTest, StatementListIsOneTransaction) {
    const std::string ins = "INSERT INTO " + t_ + " (id) VALUES ";
    struct Case {
        const char* what;
        bool joinOpenTransaction;  // an insert of id 100 already in an open transaction
        std::list<std::string> sqls;
        bool ok;
        int code;
        const char* text;
        const char* ids;  // the ids stored afterwards
    };
    // In "duplicate key" the first insert of id 1 works, the second fails with 1062, and the
    // rollback removes the first, so no id is left. With an open transaction the list decides the
    // fate of the earlier row too: id 100 is stored with id 1 when the list succeeds and lost when
    // it fails.
    const Case cases[] = {
        {"all succeed", false, {ins + "(1)", ins + "(2)"}, true, 0, "1", "1,2"},
        {"second fails", false, {ins + "(1)", "SELEC 1", ins + "(3)"}, false, 1064, "SQL syntax", ""},
        {"duplicate key", false, {ins + "(1)", ins + "(1)", ins + "(3)"}, false, 1062, "Duplicate", ""},
        {"empty", false, {}, false, -2, "sql list is empty.", ""},
        {"joins and commits", true, {ins + "(1)"}, true, 0, "1", "1,100"},
        {"joins and rolls back", true, {ins + "(1)", "SELEC 1"}, false, 1064, "SQL syntax", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the table outside a transaction. This relies on the previous case having ended
        // its own, which the inTransaction check below confirms.
        ASSERT_TRUE(db_->execute("DELETE FROM " + t_));
        if (c.joinOpenTransaction) {
            db_->begin_transaction();
            ASSERT_TRUE(db_->inTransaction);
            ASSERT_TRUE(db_->execute(ins + "(100)"));
        }
        std::list<std::string> sqls = c.sqls;
        EXPECT_EQ(db_->execute(sqls), c.ok);
        EXPECT_EQ(db_->errCode, c.code);
        EXPECT_NE(db_->errMsg.find(c.text), std::string::npos) << db_->errMsg;
        EXPECT_FALSE(db_->inTransaction);
        // GROUP_CONCAT over no rows is NULL, which would read as "<NULL>"; IFNULL turns it into
        // the empty text the cases expect.
        EXPECT_EQ(zel_test::scalar(db_, "SELECT IFNULL(GROUP_CONCAT(id ORDER BY id), '') FROM " + t_), c.ids);
    }
}

TEST_F(MySqlTest, TransactionsOpenOnceAndCloseEndsThem) {
    db_->rollback_transaction();  // none open: nothing sent, nothing changes
    EXPECT_FALSE(db_->inTransaction);
    db_->begin_transaction();
    // Beginning twice does not nest: the single commit below ends the transaction and stores the
    // row.
    db_->begin_transaction();
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " (id) VALUES (1)"));
    db_->commit_transaction();
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_EQ(count(), "1");

    // Closing drops the connection: the server ends its open transaction,
    // and the next statement reconnects with the stored parameters.
    db_->begin_transaction();
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " (id) VALUES (2)"));
    EXPECT_TRUE(db_->close());
    // The checks on the closed state must come before count(), whose query opens the connection
    // again.
    EXPECT_EQ(db_->getDb(), nullptr);
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_FALSE(db_->isConnectionAlive());
    // Row 2 was not committed when the connection closed, so just row 1 is left.
    EXPECT_EQ(count(), "1");
    EXPECT_NE(db_->getDb(), nullptr);
    EXPECT_EQ(db_->getStatement("SELECT 1"), nullptr);
}

// Releasing the libraries closes the connection; its next statement loads
// the library again and reconnects.
TEST_F(MySqlTest, ReleaseUnloadsAndNextStatementReloads) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " (id) VALUES (1)"));
    // Afterwards the library handle and the loaded function pointer must both be null, so that no
    // call goes into an unloaded library. The IDatabase object itself survives: getdb at the end
    // still returns the same pointer.
    DBMgr::release("");
    EXPECT_EQ(dl_mysql_plib, nullptr);
    EXPECT_EQ(dl_mysql_query, nullptr);
    EXPECT_EQ(db_->getDb(), nullptr);
    EXPECT_EQ(count(), "1");
    EXPECT_NE(dl_mysql_plib, nullptr);
    EXPECT_EQ(DBMgr::getdb("plant", 1, ep_.host, ep_.port, ep_.user, ep_.password, ep_.database), db_);
}

// A procedure that returns rows leaves a second result behind; the
// connection must still take the next statement.
TEST_F(MySqlTest, ProcedureResultsDoNotBlockTheNextStatement) {
    const std::string proc = zel_test::tableName("zt_proc");
    ASSERT_TRUE(db_->execute("DROP PROCEDURE IF EXISTS " + proc));
    ASSERT_TRUE(db_->execute("CREATE PROCEDURE " + proc + "() SELECT 7 AS v")) << db_->errMsg;
    // The CALL goes once through execute() and once through query(), because each has to read the
    // remaining results. With results left unread, the MySQL client refuses the next command as
    // out of sync.
    EXPECT_TRUE(db_->execute("CALL " + proc + "()")) << db_->errMsg;
    EXPECT_TRUE(db_->execute("INSERT INTO " + t_ + " (id) VALUES (1)")) << db_->errMsg;
    EXPECT_EQ(zel_test::scalar(db_, "CALL " + proc + "()"), "7");
    EXPECT_EQ(count(), "1");
    // TearDown drops just the table, so the procedure has to be removed here.
    EXPECT_TRUE(db_->execute("DROP PROCEDURE " + proc));
}

}  // namespace
