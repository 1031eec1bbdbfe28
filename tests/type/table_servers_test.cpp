// test-labels: servers
// Recipes and paged views over the server back ends (and SQLite beside
// them): SQL NULL survives a load/save/reload round trip, and a statement
// that fails under a view or a recipe (PostgreSQL raises it) shows an empty
// result instead of ending the process.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ZelLooper.h"
#include "db/ServerTestSupport.h"
#include "type/TInt.h"
#include "type/TRecipe.h"
#include "type/TTableView.h"

using namespace zel;
using zel::data::TInt;
using zel::data::TRecipe;
using zel::data::TTableView;

namespace {

struct Listener : ZelObject {
    int n = 0;
    void on(ZelObject*, IVariable*) { ++n; }
};

struct Backend {
    const char* name;
    const char* nullText;  // what readers see in a NULL cell
    std::function<db::IDatabase*(std::string& why)> open;
};

db::IDatabase* openMySql(std::string& why) {
    why = zel_test::missingVars({"ZEL_MYSQL_HOST", "ZEL_MYSQL_PORT", "ZEL_MYSQL_USER", "ZEL_MYSQL_PASSWORD", "ZEL_MYSQL_DB"});
    if (!why.empty()) return nullptr;
    zel_test::MySqlEndpoint ep;
    return db::DBMgr::getdb("rcp", 1, ep.host, ep.port, ep.user, ep.password, ep.database);
}

db::IDatabase* openPg(std::string& why) {
    why = zel_test::missingVars({"ZEL_PG_CONNINFO"});
    if (!why.empty()) return nullptr;
    return db::DBMgr::getdb("rcp", 2, zel_test::env("ZEL_PG_CONNINFO"), 0, "", "", "");
}

class ServerTables : public ::testing::Test {
protected:
    void SetUp() override {
        util::DEBUG::set(0, false, false);
        ASSERT_EQ(::mkdir("data", 0755), 0);
    }
    void TearDown() override {
        db::DBMgr::remove(db::DBMgr::isDbConnected(db::DBMgr::kDefaultDb));
        util::DEBUG::set(0, false, false);
    }
    // The connection of `b`, or null (a failure under CI) when its server is
    // not there.
    db::IDatabase* open(const Backend& b) {
        std::string why;
        db::IDatabase* db = b.open(why);
        if (!db && zel_test::underCi()) ADD_FAILURE() << b.name << ": not set: " << why;
        return db;
    }
    std::vector<Backend> backends() {
        return {
            {"sqlite", "", [](std::string&) { return db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }},
            {"mysql", "<NULL>", openMySql},
            {"postgresql", "", openPg},
        };
    }
    // Runs this thread's looper until every task posted so far ran.
    static void drain() {
        bool marker = false;
        zel_test::post(ZelLooper::currentLooper(), [&] { marker = true; });
        ASSERT_TRUE(zel_test::runUntil([&] { return marker; }));
    }

    zel_test::TempCwd cwd_;
    const std::string t_ = zel_test::tableName("zt_rcp");
};

TEST_F(ServerTables, NullCellsStayNullThroughARecipeRoundTrip) {
    for (const Backend& b : backends()) {
        SCOPED_TRACE(b.name);
        db::IDatabase* db = open(b);
        if (!db) continue;
        ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS " + t_)) << db->errMsg;
        ASSERT_TRUE(db->execute("CREATE TABLE " + t_ + " (LID INT PRIMARY KEY, LNAME VARCHAR(20), QTY INT)"))
            << db->errMsg;
        ASSERT_TRUE(db->execute("INSERT INTO " + t_ + " VALUES (1, NULL, NULL)")) << db->errMsg;
        ASSERT_TRUE(db->execute("INSERT INTO " + t_ + " VALUES (2, 'x', 5)")) << db->errMsg;
        auto nulls = [&] {
            return zel_test::scalar(db, "SELECT count(*) FROM " + t_ + " WHERE LNAME IS NULL AND QTY IS NULL");
        };

        TRecipe r(nullptr, "r", t_, "", "", db);
        ASSERT_EQ(r.size(), 2);
        // Readers see what they always saw.
        EXPECT_EQ(r.getValue(0, "LNAME"), b.nullText);
        EXPECT_EQ(r.getValue(0, "QTY"), b.nullText);
        int qty = -1;
        r.getValue(0, 2, qty);
        EXPECT_EQ(qty, 0);
        const std::string shown = r.toStr(0);

        // Saving it unchanged succeeds and keeps the NULLs.
        ASSERT_TRUE(r.save()) << db->errMsg;
        EXPECT_EQ(nulls(), "1");
        EXPECT_EQ(zel_test::scalar(db, "SELECT QTY FROM " + t_ + " WHERE LID = 2"), "5");
        TRecipe again(nullptr, "r", t_, "", "", db);
        EXPECT_EQ(again.toStr(0), shown);

        // A copied row keeps them too; a value set into a NULL cell is a value.
        ASSERT_TRUE(again.copyRow(0));
        ASSERT_TRUE(again.setValue(2, 0, std::string("3")));
        ASSERT_TRUE(again.setValue(0, 2, std::string("7")));
        ASSERT_TRUE(again.save()) << db->errMsg;
        EXPECT_EQ(zel_test::scalar(db, "SELECT QTY FROM " + t_ + " WHERE LID = 1"), "7");
        EXPECT_EQ(zel_test::scalar(db, "SELECT count(*) FROM " + t_ + " WHERE LNAME IS NULL"), "2");
        EXPECT_EQ(nulls(), "1");  // the copy, LID 3
        db->execute("DROP TABLE IF EXISTS " + t_);
        if (db->getDBType() != 0) db::DBMgr::remove(db);
    }
}

// PostgreSQL raises for a statement that returns no rows: over a dropped
// table a queued page change and a recipe reload show nothing, keep the
// error text, and the process goes on.
TEST_F(ServerTables, DroppedTableUnderAViewAndARecipeShowsAnEmptyResult) {
    ZEL_REQUIRE_PG();
    std::string why;
    db::IDatabase* db = openPg(why);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS " + t_)) << db->errMsg;
    ASSERT_TRUE(db->execute("CREATE TABLE " + t_ + " (LID INT PRIMARY KEY, LNAME TEXT)")) << db->errMsg;
    ASSERT_TRUE(db->execute("INSERT INTO " + t_ + " SELECT g, 'n' || g FROM generate_series(1, 30) g"))
        << db->errMsg;

    Listener listener;
    TInt index("index");
    // The view closes its connection when it goes: it goes first.
    auto view = std::make_unique<TTableView>("v", t_, "LID", "LNAME", db, "", false, "");
    TTableView& v = *view;
    ASSERT_TRUE(v.changed.connect(&listener, &Listener::on, CONNECT_DIRECT));
    v.bindPageIndex(&index);
    v.setPageSize(10);
    ASSERT_EQ(v.getRecordCnt(), 30);
    ASSERT_EQ(v.size(), 10);
    EXPECT_EQ(v.lastError(), "");
    TRecipe r(nullptr, "r", t_, "", "", db);
    ASSERT_EQ(r.size(), 30);

    ASSERT_TRUE(db->execute("DROP TABLE " + t_)) << db->errMsg;
    index.set(1);
    drain();  // the queued page change reloads
    EXPECT_EQ(v.getRecordCnt(), 0);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.getColumnCount(), 0);
    EXPECT_NE(v.lastError().find("does not exist"), std::string::npos) << v.lastError();
    EXPECT_NO_THROW(v.navNext());
    EXPECT_NO_THROW(v.drawData(true));

    EXPECT_NO_THROW(r.drawData(true));
    EXPECT_EQ(r.size(), 0);
    EXPECT_NE(r.lastError().find("does not exist"), std::string::npos) << r.lastError();
    view.reset();
    db::DBMgr::remove(db);
}

}  // namespace
