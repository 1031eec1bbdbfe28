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

#include "BrowseTestSupport.h"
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

constexpr int64_t kDayBrowsemodeThreads = kBrowseDay;
constexpr int64_t kSec = 1000;

zel::db::IDatabase* sampleDb(const std::string& sid) { return browseSampleDb(sid); }
using TrendBrowsemodeThreads = BrowseTrend;

class BrowseThreads : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        resetBrowseDefinitions(vars());
    }
    void define(const std::string& sid, int count) { defineBrowseSamples(sid, 1000, count); }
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
    CountingDb db(sampleDb("bs"));
    BrowseModeInfo w;
    db.onQuery = [&w](const std::string&) { std::thread([&w] { w.loading = false; }).join(); };
    w.table = "SAMPLE_bs";
    w.database = &db;
    w.step = 1000;
    w.points = 1000;
    w.pageSize = 512;
    w.endTime = kDayBrowsemodeThreads + 2000 * kSec;
    w.prepareData();
    EXPECT_EQ(db.queries.size(), 1u);
    EXPECT_TRUE(w.times.empty());
    EXPECT_EQ(w.values, std::vector<std::vector<int32_t>>(1));
}

// Paging back twice at once and forward again with the loaders and the
// waiting thread on their own threads.
TEST_F(BrowseThreads, Paging) {
    define("bp", 30);
    TrendBrowsemodeThreads t;
    t.setDataSource("bp", "", false, "bt_v", R"({"xs":"10"})");
    t.browseModeEnter(10, 1);
    zel::BrowseModeOperate* op = t.op();
    ASSERT_NE(op, nullptr);
    // The neighbours may be ready before the pass that shows the first
    // window (blank ticks until then).
    ASSERT_TRUE(until([&] {
        return op->previousReady() && op->nextReady() && !t.labels().empty() && !t.labels().front().empty();
    }));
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
        auto t = std::make_unique<TrendBrowsemodeThreads>();
        t->setDataSource("bl", "", false, "bt_v", R"({"xs":"10"})");
        const int before = t->getPointCount();
        t->browseModeEnter(waiting ? 10 : 9000, 1);
        ASSERT_NE(t->op(), nullptr) << "the trend did not enter browse mode";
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
// then ends on its own without touching the trend. The loader shows
// "loading..." just before its query, so a release in between may find it
// not yet waiting (it then ends at once, which is right too); such a round
// is repeated until one catches the loader inside its query.
TEST_F(BrowseThreads, AThreadPastTheBoundFinishesAlone) {
    define("bb", 100);
    zel::db::IDatabase* db = sampleDb("bb");
    bool caughtWaiting = false;
    for (int round = 0; round < 20 && !caughtWaiting; ++round) {
        auto t = std::make_unique<TrendBrowsemodeThreads>();
        t->setDataSource("bb", "", false, "bt_v", R"({"xs":"10"})");
        {
            std::lock_guard<std::recursive_mutex> held(db->connectionLock());
            t->browseModeEnter(50, 1);
            ASSERT_NE(t->op(), nullptr) << "the trend did not enter browse mode";
            ASSERT_TRUE(until([&] { return t->op()->status() == "loading..."; }));
            const auto start = std::chrono::steady_clock::now();
            t.reset();
            caughtWaiting = std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(1900);
            if (caughtWaiting) {
                EXPECT_EQ(runningBrowseThreads(), 1);
            }
        }
        EXPECT_TRUE(waitFor([] { return runningBrowseThreads() == 0; }));
    }
    EXPECT_TRUE(caughtWaiting) << "no round caught the loader inside its query";
}
