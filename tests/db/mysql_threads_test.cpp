// test-labels: threads servers
// Two threads share one MariaDB connection: one runs statement lists, half
// of which fail at their last statement, the other single inserts. A single
// insert that slipped into a list's transaction would be rolled back with it
// (or committed by it), so the row counts show whether they ever interleave.
// (This file also needs the test servers; it carries the threads label so
// that the ThreadSanitizer pass runs it.)
#include <thread>

#include "ServerTestSupport.h"

using namespace zel::db;

namespace {

TEST(MySqlThreads, ListsAndSingleStatementsNeverInterleave) {
    ZEL_REQUIRE_MYSQL();
    zel_test::MySqlEndpoint ep;
    IDatabase* db = DBMgr::getdb("shared", 1, ep.host, ep.port, ep.user, ep.password, ep.database);
    ASSERT_NE(db, nullptr);
    const std::string t = zel_test::tableName("zt_mysql_threads");
    ASSERT_TRUE(db->execute("DROP TABLE IF EXISTS " + t));
    ASSERT_TRUE(db->execute("CREATE TABLE " + t + " (who CHAR(1), n INT) ENGINE=InnoDB"));

    constexpr int kLists = 40, kSingles = 120;
    int listsOk = 0, singlesOk = 0;
    std::thread lists([&] {
        for (int i = 0; i < kLists; ++i) {
            std::list<std::string> sqls = {"INSERT INTO " + t + " VALUES ('L', " + std::to_string(i) + ")",
                                           "INSERT INTO " + t + " VALUES ('L', " + std::to_string(i) + ")",
                                           i % 2 ? "SELEC 1" : "DO 0"};
            if (db->execute(sqls)) ++listsOk;
        }
    });
    std::thread singles([&] {
        for (int i = 0; i < kSingles; ++i)
            if (db->execute("INSERT INTO " + t + " VALUES ('S', " + std::to_string(i) + ")")) ++singlesOk;
    });
    lists.join();
    singles.join();

    EXPECT_EQ(listsOk, kLists / 2);
    EXPECT_EQ(singlesOk, kSingles);
    EXPECT_EQ(zel_test::scalar(db, "SELECT COUNT(*) FROM " + t + " WHERE who = 'L'"), std::to_string(kLists));
    EXPECT_EQ(zel_test::scalar(db, "SELECT COUNT(*) FROM " + t + " WHERE who = 'S'"), std::to_string(kSingles));
    EXPECT_FALSE(db->inTransaction);
    EXPECT_TRUE(db->execute("DROP TABLE " + t));
    DBMgr::remove(db);
}

}  // namespace
