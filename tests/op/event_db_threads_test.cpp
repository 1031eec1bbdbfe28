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

}  // namespace
