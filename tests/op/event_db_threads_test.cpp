// test-labels: threads
// The alarm refresher asks for today's event log every second while the user
// interface prepares connections and writes: the cache, the preparation
// flags and the change of day hold up under both.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/IEventLogManager.h"
#include "op/kit/OpKit.h"
#include "util/KVUtil.h"

using namespace zel;
using op::EventHelper;

namespace {

class PlainEventMgr : public op::internal::IEventLogManager {
public:
    int dateMode() const override { return 2; }
    int durationUnit() const override { return 1; }
    bool takeViewsStale() override { return false; }
    void setACCE(const std::string&, int) override {}
    void setACCT(const std::string&, int64_t) override {}
};

class EventDbThreads : public zel_test::OpTest {
protected:
};

// Views gone stale at every preparation: each one runs statements.
class StaleViewsEventMgr : public PlainEventMgr {
public:
    bool takeViewsStale() override { return true; }
};

TEST_F(EventDbThreads, RefresherLooksUpWhileConnectionsArePreparedAndWritten) {
    db::DBMgr::restore(false);
    util::KVUtil::setVal(EventHelper::K_Event_IsByDay, "1");
    ASSERT_TRUE(EventHelper::isByDay());
    PlainEventMgr mgr;
    std::atomic<bool> running{true};
    std::atomic<int> lookups{0};
    std::thread refresher([&] {
        while (running) {
            if (db::IDatabase* db = EventHelper::getEventDB("", false)) {
                EXPECT_FALSE(db->host.empty());
            }
            ++lookups;
        }
    });
    for (int day = 1; day <= 3; ++day) {
        setLocal(2024, 3, day, 23, 59, 0);
        db::IDatabase* db = EventHelper::getEventDB("", true);
        ASSERT_NE(db, nullptr);
        EventHelper::createEventTablesAndViews(db, &mgr);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(db->execute("INSERT INTO S_EVENTLOG (EID, LTIME, EXT2) VALUES (1, " + std::to_string(nowMs() + i) +
                                    ", '')"))
                << db->errMsg;
        EventHelper::createEventTablesAndViews(EventHelper::getEventDB("20240229", true), &mgr);

    }
    ASSERT_TRUE(zel_test::waitFor([&] { return lookups.load() > 10; }));
    running = false;
    refresher.join();
    for (int day = 1; day <= 3; ++day)
        EXPECT_EQ(zel_test::sqlite3("./data/2024030" + std::to_string(day) + "_EVENTLOG.db",
                                    "SELECT COUNT(*) FROM S_EVENTLOG"),
                  "20\n");
}

// A writer keeps its transaction open on today's file and asks for files
// (its own and a new one, which is opened and prepared) meanwhile, while
// another thread prepares today's connection. One lock order for both: the
// connection's, then the event log's own (checked by ThreadSanitizer, which
// reports an order that could deadlock even when the threads never meet).
TEST_F(EventDbThreads, AWriterInsideItsTransactionAndAPreparationKeepOneLockOrder) {
    db::DBMgr::restore(false);
    util::KVUtil::setVal(EventHelper::K_Event_IsByDay, "1");
    setLocal(2024, 3, 5, 12, 0, 0);
    StaleViewsEventMgr mgr;
    db::IDatabase* today = EventHelper::getEventDB("", true);
    ASSERT_NE(today, nullptr);
    EventHelper::createEventTablesAndViews(today, &mgr);
    std::thread writer([&] {
        today->begin_transaction();
        EXPECT_TRUE(today->execute("INSERT INTO S_EVENTLOG (EID, LTIME, EXT2) VALUES (1, " + std::to_string(nowMs()) +
                                   ", '')"))
            << today->errMsg;
        EXPECT_EQ(EventHelper::getEventDB("", false), today);
        db::IDatabase* other = EventHelper::getEventDB("20240301", true);
        EXPECT_NE(other, nullptr);
        EventHelper::createEventTablesAndViews(other, &mgr);
        today->commit_transaction();
    });
    writer.join();
    EventHelper::createEventTablesAndViews(today, &mgr);
    EXPECT_EQ(zel_test::sqlite3("./data/20240305_EVENTLOG.db", "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
    EXPECT_EQ(zel_test::sqlite3("./data/20240301_EVENTLOG.db", "SELECT COUNT(*) FROM S_EVENTLOG"), "0\n");
}

}  // namespace
