// test-labels: threads
// The history trend's background read in real time: the live table of a
// periodic sampling task loaded by the sampling manager, newest row first,
// read backwards under the task's lock onto the chart's grid; also while the
// task runs and takes rows on its own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTimerHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgr.h"
#include "op/internal/SampleLocks.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/TaskLock.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "widgets/internal/HistoryRefine.h"

using zel::HistoryTrendResult;
using zel::op::DSTaskBaseHandler;
using zel::op::SampleMgr;
using zel::widgets::internal::HistoryRefineJob;
using zel::widgets::internal::kHistoryGap;

namespace {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kBase = 1714953600000LL;
constexpr int64_t kSec = 1000;

class HistoryLiveRead : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (const char* n : {"hl_a", "hl_b"})
            if (!vars()->get(n) || vars()->get(n)->type() == 60) vars()->add(n, 0, "{}");
        a_ = vars()->get("hl_a");
        b_ = vars()->get("hl_b");
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db, nullptr);
        db->execute("DROP TABLE IF EXISTS S_SAMPLES");
        // 1: ticks every 100 ms once started; 2: rows taken by the test;
        // 3: never started, so without a live table; 4: triggered, its table
        // made by the test.
        ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLES (SID TEXT, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                                "PERIOD INTEGER, VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER, TRIVAR TEXT, "
                                "TRIMODE INTEGER)"));
        ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES VALUES ('1', 'one', 'SAMPLE_1', 0, 100, 'hl_a,hl_b', 0, 0, "
                                "NULL, NULL), ('2', 'two', 'SAMPLE_2', 0, 1000, 'hl_a,hl_b', 0, 0, NULL, NULL), "
                                "('3', 'three', 'SAMPLE_3', 0, 1000, 'hl_a', 0, 0, NULL, NULL), "
                                "('4', 'four', 'SAMPLE_4', 1, 0, 'hl_a', 0, 0, 'hl_b', 0)"));
        SampleMgr::getInstance(zel_test::kitRuntime());
        ASSERT_TRUE(SampleMgr::load(0));
    }
    void TearDown() override {
        SampleMgr::destroy(zel_test::kitRuntime());
        WidgetTest::TearDown();
    }
    static DSTaskBaseHandler* task(const std::string& sid) {
        for (auto* t : SampleMgr::vct_DSTaskTimerHandler)
            if (t->SID == sid) return t;
        for (auto* t : SampleMgr::vct_DSTaskTriHandler)
            if (t->SID == sid) return t;
        return nullptr;
    }
    static HistoryRefineJob job(const std::string& sid, uint8_t type, int64_t start, int32_t step, int series) {
        HistoryRefineJob j;
        j.aliveName = "none";
        j.realTime = true;
        j.sampleId = sid;
        j.downSamplingType = type;
        j.start = start;
        j.points = 10;
        // Ten points `step` apart, the last one at the window's end.
        j.span = 10 * static_cast<uint64_t>(step);
        j.end = start + 9 * static_cast<int64_t>(step);
        j.period = 1000;
        j.seriesCount = series;
        j.sequence = 3;
        return j;
    }

    zel::IVariable* a_ = nullptr;
    zel::IVariable* b_ = nullptr;
};

}  // namespace

// Rows of sample 2 one a second from kBase to kBase + 30 s, D1 the second and
// D2 100 minus it, taken in time order (so the newest is row 0).
TEST_F(HistoryLiveRead, LiveTableOfAPeriodicTask) {
    DSTaskBaseHandler* t = task("2");
    DSTaskBaseHandler* triggered = task("4");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(triggered, nullptr);
    t->createTVtable();
    triggered->createTVtable();
    for (int i = 0; i <= 30; ++i) {
        a_->set(std::to_string(i));
        b_->set(std::to_string(100 - i));
        zel::op::internal::SampleTaskAccess::takeRow(*t, static_cast<uint64_t>(kBase + i * kSec));
        zel::op::internal::SampleTaskAccess::takeRow(*triggered, static_cast<uint64_t>(kBase + i * kSec));
    }
    ASSERT_EQ(t->liveTable()->getValue(0, "D1"), "30");
    const float G = kHistoryGap;
    auto seq = [](float from, float by) {
        std::vector<float> v;
        for (int i = 0; i < 10; ++i) v.push_back(from + by * static_cast<float>(i));
        return v;
    };
    const std::vector<float> gaps(10, G);
    struct Case {
        const char* what;
        std::string sid;
        uint8_t type;
        int64_t start;
        int32_t step;
        int series;
        std::vector<float> d1, d2;  // d2 empty: one series
    } const cases[] = {
        {"linear, both columns", "2", 1, kBase + 10 * kSec, 1000, 2, seq(10, 1), seq(90, -1)},
        {"linear between samples", "2", 1, kBase + 10 * kSec + 500, 1000, 1, seq(10.5f, 1), {}},
        {"hold", "2", 0, kBase + 5 * kSec + 500, 1000, 1, seq(5, 1), {}},
        {"half steps", "2", 1, kBase, 500, 1, seq(0, 0.5f), {}},
        {"the rows end inside", "2", 1, kBase + 25 * kSec, 1000, 1, {25, 26, 27, 28, 29, G, G, G, G, G}, {}},
        {"before the oldest row", "2", 1, kBase - 20 * kSec, 1000, 1, gaps, {}},
        {"no live table yet", "3", 1, kBase, 1000, 1, gaps, {}},
        {"unknown sample", "9", 1, kBase, 1000, 1, gaps, {}},
        {"triggered sample, under its own lock", "4", 1, kBase + 10 * kSec, 1000, 1, seq(10, 1), {}},
    };
    for (const Case& c : cases) {
        HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job(c.sid, c.type, c.start, c.step, c.series));
        EXPECT_EQ(r.sequence, 3u) << c.what;
        ASSERT_EQ(r.values.size(), static_cast<size_t>(c.series)) << c.what;
        EXPECT_EQ(r.values[0], c.d1) << c.what;
        if (!c.d2.empty()) {
            EXPECT_EQ(r.values[1], c.d2) << c.what;
        }
    }
    // Down-sampled: the window's ends are kept, every point is a sample.
    HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job("2", 2, kBase + 10 * kSec, 1000, 2));
    ASSERT_EQ(r.values.size(), 2u);
    ASSERT_EQ(r.values[0].size(), 10u);
    EXPECT_EQ(r.values[0].front(), 10.0f);
    EXPECT_EQ(r.values[0].back(), 19.0f);
    EXPECT_EQ(r.values[1].front(), 90.0f);
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(r.values[0][i] >= 10.0f && r.values[0][i] <= 19.0f) << r.values[0][i];
        EXPECT_EQ(r.values[0][i] + r.values[1][i], 100.0f) << i;
    }
    // Every read released the tasks' locks.
    for (DSTaskBaseHandler* x : {t, triggered}) {
        ASSERT_TRUE(x->liveMutex().try_lock());
        x->liveMutex().unlock();
    }
    EXPECT_EQ(zel::op::internal::heldLiveTable("2"), nullptr);
}

// Sample 1 runs and takes a row every 100 ms on the sampling thread while
// reads run on two other threads: each read sees whole rows in time order.
TEST_F(HistoryLiveRead, ReadsWhileTheTaskTakesRows) {
    a_->set("7");
    b_->set("-3");
    DSTaskBaseHandler* t = task("1");
    ASSERT_NE(t, nullptr);
    t->start(0);
    // The oldest and newest row times and the widest spacing of two rows,
    // under the task's lock.
    auto span = [](int64_t& oldest, int64_t& newest, int64_t& widest) {
        SampleMgr::lock("1");
        zel::data::TTable* live = zel::op::internal::heldLiveTable("1");
        const int rows = live ? live->size() : 0;
        widest = 0;
        for (int r = 0; r < rows; ++r) {
            long long t = 0;
            live->getValue(r, 1, t);
            if (r == 0) newest = t;
            else widest = std::max<int64_t>(widest, oldest - t);
            oldest = t;
        }
        SampleMgr::unlock("1");
        return rows;
    };
    // A grid inside the rows taken so far (newer rows keep coming), with
    // every point between two rows at most two steps apart, which a point
    // needs to be filled: on a loaded machine the task's thread can be late
    // for a tick, and more rows are waited for until the grid spans it.
    int64_t oldest = 0, newest = 0, widest = 0;
    int32_t step = 0;
    ASSERT_TRUE(zel_test::waitFor(
        [&] {
            if (span(oldest, newest, widest) < 12) return false;
            step = static_cast<int32_t>((newest - oldest - 200) / 9);
            return 2 * static_cast<int64_t>(step) >= widest;
        },
        std::chrono::seconds(20)));
    ASSERT_GE(step, 50);
    std::vector<HistoryTrendResult> results(2);
    std::vector<std::thread> readers;
    for (size_t k = 0; k < results.size(); ++k)
        readers.emplace_back([&, k] {
            for (int round = 0; round < 5; ++round)
                results[k] = zel::widgets::internal::readHistoryWindow(job("1", 1, oldest + 100, step, 2));
        });
    for (std::thread& r : readers) r.join();
    for (const HistoryTrendResult& r : results) {
        ASSERT_EQ(r.values.size(), 2u);
        EXPECT_EQ(r.values.at(0), std::vector<float>(10, 7.0f));
        EXPECT_EQ(r.values.at(1), std::vector<float>(10, -3.0f));
    }
    EXPECT_EQ(t->state(), DSTaskBaseHandler::kRunning);
}
