// test-labels: servers
// test-process: own
// The ODBC connection through the "[SQL Server]" alias that names psqlODBC,
// against the test PostgreSQL server: refused logins, affected-row counts,
// statement lists as one transaction, and a paged view over the connection.
#include <algorithm>
#include <memory>

#include "ServerTestSupport.h"
#include "core/ZelObject.h"
#include "db/internal/DB_ODBC.h"
#include "type/TTableView.h"

using namespace zel::db;
using zel::data::TTable;
using zel::data::TTableView;

namespace {

#define ZEL_REQUIRE_ODBC_PG() ZEL_REQUIRE_VARS("ZEL_ODBC_PG_DIR", "ZEL_PG_PORT")

// The alias folder scripts/services.sh wrote. psqlODBC hands "host,port" to
// libpq as a list of hosts, so the port comes from PGPORT; PGCONNECT_TIMEOUT
// bounds a connect that would hang.
const zel_test::ProcessEnvironment kOdbcEnvironment{{"ODBCSYSINI", zel_test::env("ZEL_ODBC_PG_DIR")},
                                                    {"PGPORT", zel_test::env("ZEL_PG_PORT")},
                                                    {"PGCONNECT_TIMEOUT", "5"}};

const char* const kUser = "test";  // the trusted user of the test server

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class OdbcPg : public ::testing::Test {
protected:
    void SetUp() override {
        ZEL_REQUIRE_ODBC_PG();
        db_ = DBMgr::getdb("plant", 3, "127.0.0.1", port_, kUser, "", "postgres");
        ASSERT_NE(db_, nullptr) << "psqlODBC alias in " << zel_test::env("ODBCSYSINI") << " not usable";
        db_->execute("DROP TABLE IF EXISTS " + t_);
        ASSERT_TRUE(db_->execute("CREATE TABLE " + t_ + " (id INT PRIMARY KEY, name TEXT)")) << db_->errMsg;
    }
    void TearDown() override {
        if (!db_) return;
        db_->execute("DROP TABLE IF EXISTS " + t_);
        DBMgr::remove(db_);
    }
    std::string ids() {
        return zel_test::scalar(db_, "SELECT COALESCE(string_agg(id::text, ',' ORDER BY id), '') FROM " + t_);
    }

    const int port_ = std::atoi(zel_test::env("PGPORT").c_str());
    const std::string t_ = zel_test::tableName("zt_odbc");
    IDatabase* db_ = nullptr;
};

TEST(OdbcPgConnect, RefusedLoginPrintsOneDiagnosticAndLeavesTheSqlstate) {
    ZEL_REQUIRE_ODBC_PG();
    const std::string secret = "zt-secret-pw";
    zel_test::LogCapture log;
    testing::internal::CaptureStderr();
    DB_ODBC db;
    EXPECT_FALSE(db.connect("127.0.0.1", "zt_nobody", secret, "postgres", std::atoi(zel_test::env("PGPORT").c_str())));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = log.take();
    EXPECT_LT(db.errCode, 0);
    ASSERT_EQ(db.errMsg.size(), 5u) << db.errMsg;
    EXPECT_EQ(db.getDb(), nullptr);
    EXPECT_EQ(count(err, "SQLState: "), 1) << err;
    EXPECT_EQ(err.rfind("\n\nSQLState: " + db.errMsg + ", NativeError: ", 0), 0u) << err;
    EXPECT_NE(err.find("zt_nobody"), std::string::npos) << err;  // the server's own message
    EXPECT_EQ(err.substr(err.size() - 2), "\n\n");
    EXPECT_EQ(err.find(secret), std::string::npos) << err;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
}

TEST_F(OdbcPg, ExecuteReportsAffectedRowsAndNoRowAsFalse) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (1, 'a'), (2, 'b'), (3, 'c')")) << db_->errMsg;
    EXPECT_EQ(db_->errMsg, "3");

    struct Case {
        std::string sql;
        bool ok;
        int errCode;
        const char* errMsg;
    };
    const Case cases[] = {
        {"UPDATE " + t_ + " SET name = 'x' WHERE id <= 2", true, 0, "2"},
        // Nothing matched: false, without a diagnostic, errMsg as it was.
        {"UPDATE " + t_ + " SET name = 'x' WHERE id > 10", false, SQL_NO_DATA, "2"},
        {"DELETE FROM " + t_ + " WHERE id = 3", true, 0, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        testing::internal::CaptureStderr();
        EXPECT_EQ(db_->execute(c.sql), c.ok);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(db_->errCode, c.errCode);
        EXPECT_EQ(db_->errMsg, c.errMsg);
    }
    EXPECT_EQ(ids(), "1,2");
}

TEST_F(OdbcPg, ListsRunAsOneTransaction) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " VALUES (9, 'kept')")) << db_->errMsg;
    // The second statement fails: the first is undone, the third never runs.
    std::list<std::string> failing{"INSERT INTO " + t_ + " VALUES (1, 'a')", "INSERT INTO zt_missing VALUES (2)",
                                   "INSERT INTO " + t_ + " VALUES (3, 'c')"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(db_->execute(failing));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(db_->errMsg, "42P01") << err;  // the failing statement's state, not the rollback's
    EXPECT_EQ(count(err, "SQLState: "), 1) << err;
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_EQ(ids(), "9");

    // A save is a delete and inserts: deleting no row does not end it.
    std::list<std::string> save{"DELETE FROM " + t_ + " WHERE id > 100", "DELETE FROM " + t_,
                                "INSERT INTO " + t_ + " VALUES (1, 'a')", "INSERT INTO " + t_ + " VALUES (2, 'b')"};
    EXPECT_TRUE(db_->execute(save)) << db_->errMsg;
    EXPECT_FALSE(db_->inTransaction);
    EXPECT_EQ(ids(), "1,2");
    // Still false on its own.
    EXPECT_FALSE(db_->execute("DELETE FROM " + t_ + " WHERE id > 100"));
    EXPECT_EQ(db_->errCode, SQL_NO_DATA);
}

// Counts the emissions it receives.
struct Listener : zel::ZelObject {
    int n = 0;
    void on(zel::ZelObject*, zel::IVariable*) { ++n; }
};

TEST_F(OdbcPg, PagedViewPagesWithOffsetFetch) {
    ASSERT_TRUE(db_->execute("INSERT INTO " + t_ + " SELECT g, 'n' || g FROM generate_series(1, 120) g"))
        << db_->errMsg;
    Listener listener;
    {
        TTableView view("v", t_, "id", "name", db_, "", false, "");
        view.changed.connect(&listener, &Listener::on, zel::CONNECT_DIRECT);
        view.drawData(true);
        EXPECT_EQ(view.getRecordCnt(), 120);
        EXPECT_EQ(view.getPageCnt(), 3);
        ASSERT_EQ(view.size(), 50);
        EXPECT_EQ(view.getValue(0, "id"), "1");
        view.navLast();
        EXPECT_EQ(view.getPageIndex(), 2);
        ASSERT_EQ(view.size(), 20);
        EXPECT_EQ(view.getValue(0, "id"), "101");
        EXPECT_EQ(view.getValue(19, "name"), "n120");
    }
    EXPECT_GE(listener.n, 2);
}

}  // namespace
