// test-labels: threads
// Browse mode with its real background threads: a load stopped from another
// thread, paging while loaders and waiting threads run, and a trend that
// leaves browse mode or goes while they run - afterwards nothing touches it
// and no browse thread is left.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/internal/BrowseLauncher.h"

using namespace zel_test;
using zel::BrowseModeInfo;
using zel::widgets::internal::runningBrowseThreads;

namespace {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kDay = 1714953600000LL;
constexpr int64_t kSec = 1000;

zel::db::IDatabase* projectDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }
zel::db::IDatabase* sampleDb(const std::string& sid) {
    return zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
}

class Trend : public zel::ZELHistoryTrend {
public:
    Trend() : ZELHistoryTrend(kitRuntime(), nullptr, "bt") {
        setMainArg(20, 20, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 5, 0, "", 0x000000, 0);
        addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        setXAxis(10, 5, 5, 2, true, "");
    }
    zel::BrowseModeOperate* op() { return historyRecord()->browseOperator; }
    std::vector<std::string> labels() { return chartRecord()->xLabels; }

protected:
    void refine(bool) override {}
};

class BrowseThreads : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::db::IDatabase* db = projectDb();
        ASSERT_NE(db, nullptr);
        db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                    "STOREFOLDER TEXT, STORERULE INTEGER)");
        db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)");
        db->execute("DELETE FROM S_SAMPLES");
        if (!vars()->get("bt_v") || vars()->get("bt_v")->type() == 60) vars()->add("bt_v", 2, "{}");
    }
    // One sample a second from kDay on, valued by its index.
    void define(const std::string& sid, int count) {
        projectDb()->execute("INSERT INTO S_SAMPLES VALUES ('" + sid + "', 1000, 0, '', 0)");
        projectDb()->execute("INSERT INTO S_SAMPLEVARS VALUES ('" + sid + "', 1, 'level')");
        zel::db::IDatabase* s = sampleDb(sid);
        ASSERT_NE(s, nullptr);
        s->execute("DROP TABLE IF EXISTS SAMPLE_" + sid);
        ASSERT_TRUE(s->execute("CREATE TABLE SAMPLE_" + sid + " (STIME INTEGER, D1 TEXT)")) << s->errMsg;
        std::list<std::string> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back("INSERT INTO SAMPLE_" + sid + " VALUES (" + std::to_string(kDay + i * kSec) + ", " +
                           std::to_string(i) + ")");
        ASSERT_TRUE(s->execute(rows)) << s->errMsg;
    }
    // Pumps the user-interface thread until `cond` holds (10 s at most).
    static bool until(const std::function<bool()>& cond) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& b : pages().boxes)
            if (b->kind == "message" && b->shown) out.push_back(b->text);
        return out;
    }

    ScopedTz utc{"UTC0"};
};

}  // namespace

// Clearing `loading` from another thread stops a running load at the next
// row: the page being read is not taken, and no further page is asked for.
TEST_F(BrowseThreads, ALoadStopsWhenToldFromAnotherThread) {
    define("bs", 1100);
    int queries = 0;
    struct Stopping : public zel::db::IDatabase {
        zel::db::IDatabase* real = nullptr;
        std::function<void()> onQuery;
        bool connect(std::string, std::string, std::string, std::string, int) override { return true; }
        bool insert(std::string) override { return false; }
        bool execute(std::string) override { return false; }
        bool execute(std::list<std::string>&) override { return false; }
        zel::data::TTable query(std::string sql) override {
            zel::data::TTable t = real->query(sql);
            onQuery();
            return t;
        }
        void query(std::string, zel::data::TTable*) override {}
        bool close() override { return true; }
        void* getDb() override { return nullptr; }
        void* getStatement(std::string) override { return nullptr; }
        void closeStatment() override {}
        void begin_transaction() override {}
        void commit_transaction() override {}
        void rollback_transaction() override {}
        uint8_t getDBType() override { return 0; }
    } db;
    BrowseModeInfo w;
    db.real = sampleDb("bs");
    db.onQuery = [&] {
        ++queries;
        std::thread([&w] { w.loading = false; }).join();
    };
    w.table = "SAMPLE_bs";
    w.database = &db;
    w.step = 1000;
    w.points = 1000;
    w.pageSize = 512;
    w.endTime = kDay + 2000 * kSec;
    w.prepareData();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(w.times.empty());
    EXPECT_EQ(w.values, std::vector<std::vector<int32_t>>(1));
}

// Paging back twice at once and forward again with the loaders and the
// waiting thread on their own threads.
TEST_F(BrowseThreads, Paging) {
    define("bp", 30);
    Trend t;
    t.setDataSource("bp", "", false, "bt_v", R"({"xs":"10"})");
    t.browseModeEnter(10, 1);
    zel::BrowseModeOperate* op = t.op();
    ASSERT_NE(op, nullptr);
    ASSERT_TRUE(until([&] { return op->previousReady() && op->nextReady() && !t.labels().empty(); }));
    EXPECT_EQ(t.labels().front(), "24-05-06\r00:00:20");

    // The second finds the window loaded or waits for it; either way the
    // first window ends up shown.
    t.browseModeToPrev();
    t.browseModeToPrev();
    ASSERT_TRUE(until([&] {
        return op->status().empty() && op->current() == &op->window(2) && op->previousReady() && op->nextReady();
    }));
    EXPECT_EQ(t.labels().front(), "24-05-06\r00:00:00");
    EXPECT_EQ(t.labels().back(), "24-05-06\r00:00:09");

    t.browseModeToNext();
    ASSERT_TRUE(until([&] { return op->current() == &op->window(0) && op->nextReady(); }));
    EXPECT_EQ(t.labels().front(), "24-05-06\r00:00:10");
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(until([&] { return op->status().empty(); }));
    EXPECT_TRUE(until([&] { return op->statusLabel()->getText().empty(); }));
}

// Leaving browse mode or destroying the trend while loaders run (big
// windows) or a command waits: once that returned no browse thread runs,
// and nothing shows on the trend afterwards.
TEST_F(BrowseThreads, LeavingWhileThreadsRun) {
    define("bl", 20000);
    for (int round = 0; round < 4; ++round) {
        const bool destroy = round % 2 == 1;
        const bool waiting = round >= 2;
        auto t = std::make_unique<Trend>();
        t->setDataSource("bl", "", false, "bt_v", R"({"xs":"10"})");
        const int before = t->getPointCount();
        t->browseModeEnter(waiting ? 10 : 9000, 1);
        if (waiting) {
            ASSERT_TRUE(until([&] { return t->op()->nextReady() && t->op()->previousReady(); }));
            t->browseModeToPrev();
            t->browseModeToPrev();
        } else {
            ASSERT_TRUE(until([&] { return t->op()->status() == "loading..."; }));
        }
        if (destroy) {
            t.reset();
        } else {
            t->browseModeExit();
        }
        EXPECT_EQ(runningBrowseThreads(), 0) << round;
        for (int i = 0; i < 20; ++i) pump();
        if (t) {
            EXPECT_EQ(t->op(), nullptr);
            EXPECT_EQ(t->getPointCount(), before) << round;
            EXPECT_EQ(t->getChildCnt(), 0u) << round;
        }
    }
    EXPECT_TRUE(messages().empty());
}

// A loader that cannot finish within the bound (its query waits for the
// connection): the release gives up on it after 2 s and returns; the thread
// then ends on its own without touching the trend.
TEST_F(BrowseThreads, AThreadPastTheBoundFinishesAlone) {
    define("bb", 100);
    auto t = std::make_unique<Trend>();
    t->setDataSource("bb", "", false, "bt_v", R"({"xs":"10"})");
    zel::db::IDatabase* db = sampleDb("bb");
    {
        std::lock_guard<std::recursive_mutex> held(db->connectionLock());
        t->browseModeEnter(50, 1);
        ASSERT_TRUE(until([&] { return t->op()->status() == "loading..."; }));
        const auto start = std::chrono::steady_clock::now();
        t.reset();
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
        EXPECT_EQ(runningBrowseThreads(), 1);
    }
    EXPECT_TRUE(waitFor([] { return runningBrowseThreads() == 0; }));
}
