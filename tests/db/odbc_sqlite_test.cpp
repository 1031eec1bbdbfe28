// test-labels: servers
// test-process: own
// The ODBC connection through the "[SQL Server]" alias that names SQLite
// ODBC (no server: DATABASE is the file, SERVER, UID and PWD are ignored):
// filling tables, long and NULL values, failures and their diagnostics.
#include <algorithm>

#include "ServerTestSupport.h"
#include "db/internal/DB_ODBC.h"

using namespace zel::db;
using zel::data::TTable;
using zel_test::LogCapture;

namespace {

#define ZEL_REQUIRE_ODBC_SQLITE() ZEL_REQUIRE_VARS("ZEL_ODBC_SQLITE_DIR")

// The alias folder scripts/services.sh wrote.
const zel_test::ProcessEnvironment kOdbcEnvironment{{"ODBCSYSINI", zel_test::env("ZEL_ODBC_SQLITE_DIR")}};

// Counts how often `what` occurs in the text, here to count printed diagnostics. The search
// resumes one character after each hit, so overlapping hits count too: "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Each test works on a database file in its own temporary folder. That is why the table can have
// the plain name T, without a process id and without a DROP before the CREATE.
class OdbcSqlite : public ::testing::Test {
protected:
    void SetUp() override {
        ZEL_REQUIRE_ODBC_SQLITE();
        // Kind 3 selects the ODBC connection, and the file path takes the place of the database
        // name.
        db_ = DBMgr::getdb("plant", 3, "127.0.0.1", 1433, "sa", "", file_);
        ASSERT_NE(db_, nullptr) << "SQLite ODBC alias in " << zel_test::env("ODBCSYSINI") << " not usable";
        ASSERT_TRUE(db_->execute("CREATE TABLE T (id INTEGER PRIMARY KEY, name TEXT, note TEXT)")) << db_->errMsg;
    }
    void TearDown() override {
        // Null when SetUp skipped or failed. The connection is removed while dir_ still exists,
        // because members are destroyed after TearDown.
        if (db_) DBMgr::remove(db_);
    }

    // Must stay declared before file_, whose initializer uses it: members are initialized in the
    // order of their declaration.
    zel_test::TempDir dir_;
    const std::string file_ = dir_.file("plant.db");
    IDatabase* db_ = nullptr;
};

TEST_F(OdbcSqlite, ConnectionIsRegisteredOnce) {
    EXPECT_EQ(db_->getDBType(), 3);
    EXPECT_EQ(db_->kind, 3);
    EXPECT_NE(db_->getDb(), nullptr);
    EXPECT_EQ(db_->getStatement("SELECT 1"), nullptr);  // none between statements
    EXPECT_EQ(DBMgr::getdb("plant", 3, "127.0.0.1", 1433, "sa", "", file_), db_);

    // Closed, the next statement reconnects with the stored parameters.
    db_->close();
    // Checked before the next statement, which would open the connection again. That the INSERT
    // then finds T shows the reconnect reached the same file.
    EXPECT_EQ(db_->getDb(), nullptr);
    EXPECT_TRUE(db_->execute("INSERT INTO T(id, name) VALUES (1, 'pump')")) << db_->errMsg;
    EXPECT_EQ(db_->errMsg, "1");
    EXPECT_EQ(zel_test::scalar(db_, "SELECT name FROM T"), "pump");
}

TEST_F(OdbcSqlite, QueryFillsTheTableAndAnEmptyResultKeepsOnlyItsColumns) {
    ASSERT_TRUE(db_->execute("INSERT INTO T VALUES (1, 'pump', NULL), (2, 'valve', 'open')")) << db_->errMsg;
    // Here errMsg is the number of rows affected, two for this INSERT.
    EXPECT_EQ(db_->errMsg, "2");

    // Used for both queries below, so the second one also shows that the earlier columns and rows
    // are replaced.
    TTable t("", "", "");
    db_->query("SELECT id, name AS label, note FROM T ORDER BY id", &t);
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"id", "label", "note"}));
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.getRow(0), (std::vector<std::string>{"1", "pump", ""}));  // NULL reads as ""
    EXPECT_EQ(t.getRow(1), (std::vector<std::string>{"2", "valve", "open"}));

    // No match: the answer's columns and no rows, never the previous rows.
    db_->query("SELECT name, note FROM T WHERE id > 5", &t);
    EXPECT_EQ(t.getColumnNames(), (std::vector<std::string>{"name", "note"}));
    EXPECT_EQ(t.size(), 0);

    // The by-value form gives the same.
    TTable byValue = db_->query("SELECT name FROM T WHERE id = 2");
    ASSERT_EQ(byValue.size(), 1);
    EXPECT_EQ(byValue.getValue(0, 0), "valve");
}

TEST_F(OdbcSqlite, LongValuesAreReadWhole) {
    // Lengths around the read buffer of 1024 bytes and well past it.
    for (int length : {1022, 1023, 1024, 1025, 2000, 5000}) {
        SCOPED_TRACE(length);
        std::string value;
        // The letters repeat every 26 characters, and neither 1023 nor 1024 is a multiple of 26. A
        // piece that was lost or read twice would therefore shift the letters and not go
        // unnoticed.
        for (int i = 0; static_cast<int>(value.size()) < length; ++i) value += static_cast<char>('a' + i % 26);
        value.resize(length);
        // The length doubles as the primary key, so each round inserts and reads back its own row.
        const std::string id = std::to_string(length);
        ASSERT_TRUE(db_->execute("INSERT INTO T VALUES (" + id + ", '" + value + "', 'after')")) << db_->errMsg;
        TTable t("", "", "");
        db_->query("SELECT name, note FROM T WHERE id = " + id, &t);
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t.getValue(0, 0), value);
        // The column after the long one must start cleanly, with nothing left over from the pieces
        // before it.
        EXPECT_EQ(t.getValue(0, 1), "after");
    }
}

TEST_F(OdbcSqlite, StatementFailuresLeaveTheSqlstateAndOneDiagnostic) {
    TTable t("", "", "");
    // Fills the table with one known row, the witness that the failing queries below leave it
    // alone.
    db_->query("SELECT 7 AS seven", &t);
    ASSERT_EQ(t.size(), 1);

    struct Case {
        const char* what;
        bool isQuery;
        const char* sql;
    };
    const Case cases[] = {
        {"execute, syntax", false, "INSERT INTO"},
        {"execute, no table", false, "UPDATE zt_missing SET a = 1"},
        {"query, no table", true, "SELECT * FROM zt_missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Captured anew for each case, so that the count of diagnostics belongs to this statement
        // alone.
        testing::internal::CaptureStderr();
        if (c.isQuery)
            db_->query(c.sql, &t);
        else
            EXPECT_FALSE(db_->execute(c.sql));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(db_->errCode, 0);
        // An SQLSTATE has five characters. The check of the printed text below then ties errMsg to
        // the very state that was reported.
        EXPECT_EQ(db_->errMsg.size(), 5u) << db_->errMsg;
        EXPECT_EQ(count(err, "SQLState: "), 1) << err;
        EXPECT_NE(err.find("\n\nSQLState: " + db_->errMsg + ", NativeError: "), std::string::npos) << err;
        // The statement handle must be gone after a failure too, not just after a success.
        EXPECT_EQ(db_->getStatement(""), nullptr);
        // A failed query leaves the table as it was.
        ASSERT_EQ(t.size(), 1);
        EXPECT_EQ(t.getValue(0, "seven"), "7");
    }
    // A statement without a result set gives no rows and leaves the table.
    db_->query("DELETE FROM T", &t);
    EXPECT_EQ(t.getValue(0, "seven"), "7");

    std::list<std::string> none;
    // The connection is open here, so the empty list itself is the reason for the failure: -2, not
    // the -1 of a missing connection.
    EXPECT_FALSE(db_->execute(none));
    EXPECT_EQ(db_->errCode, -2);
    EXPECT_EQ(db_->errMsg, "sql list is empty.");
}

TEST(OdbcSqliteConnect, RefusedConnectReleasesEverythingAndNeverShowsThePassword) {
    ZEL_REQUIRE_ODBC_SQLITE();
    const std::string secret = "zt-secret-pw";
    // SQLite can create a missing file but not the folders above it, so opening this path fails.
    const std::string nowhere = "/nonexistent-zt-dir/sub/x.db";
    LogCapture log;
    testing::internal::CaptureStderr();
    {
        // Lives in an inner block so that its destructor runs while both outputs are still
        // captured.
        DB_ODBC db;
        EXPECT_FALSE(db.connect("127.0.0.1", "sa", secret, nowhere, 1433));
        EXPECT_LT(db.errCode, 0);
        EXPECT_EQ(db.errMsg.size(), 5u) << db.errMsg;
        EXPECT_EQ(db.getDb(), nullptr);

        // Statements try to reconnect, fail, and run nothing.
        db.host = "127.0.0.1";
        db.password = secret;
        db.database = nowhere;
        EXPECT_FALSE(db.execute("SELECT 1"));
        // The failed reconnect ends in the general "not connected" result: -1 and a fixed text
        // take the place of the SQLSTATE.
        EXPECT_EQ(db.errCode, -1);
        EXPECT_EQ(db.errMsg, "database do not connect.");
        TTable t("", "", "");
        t.addColumn("old", "", 0);
        db.query("SELECT 1", &t);
        EXPECT_EQ(db.errCode, -1);
        EXPECT_EQ(t.getColumnNames(), std::vector<std::string>{"old"});
    }
    // The registry's path is tried while the capture is still running, so the password checks
    // cover it as well.
    EXPECT_EQ(DBMgr::getdb("nowhere", 3, "127.0.0.1", 1433, "sa", secret, nowhere), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = log.take();
    // A lower bound, because several attempts to connect were made above and each may print its
    // own diagnostic.
    EXPECT_GE(count(err, "SQLState: "), 1);
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    // Shows that the log did record the attempts; without this, an empty log would also pass the
    // password check.
    EXPECT_NE(out.find("DB_ODBC::connect"), std::string::npos) << out;
}

}  // namespace
