// test-labels: threads
// Reloading the sampling manager: the rows the replaced tasks took are saved
// first, widgets the manager bound to a replaced task's live table show the
// new task's (a trend reading the sample live follows by itself), and a
// replaced live table is freed once no widget shows it, so any number of
// reloads keeps no more tables than are still shown. The tasks' starts and
// savers wait on the operations' recording waiter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/DSTaskTriHandler.h"
#include "op/SampleMgr.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskState.h"
#include "op/kit/OpKit.h"
#include "support/TestSupport.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "widgets/LVTable.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetTypes.h"
#include "widgets/internal/HistoryRefine.h"

using zel::data::TTable;
using zel::op::DSTaskBaseHandler;
using zel::op::SampleMgr;

namespace {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kBase = 1714953600000LL;

class Typed : public zel_test::TestWidget {
public:
    explicit Typed(const std::string& id) : TestWidget(nullptr, id) { setType(zel::WidgetType::Table); }
};

bool kept(TTable* table) {
    const std::vector<TTable*> all = zel::op::internal::keptLiveTables();
    return std::find(all.begin(), all.end(), table) != all.end();
}

class SampleReload : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        for (const char* n : {"sr_a", "sr_t8", "sr_t9"})
            if (!vars()->get(n) || vars()->get(n)->type() == zel::IVariable::kUntyped) vars()->add(n, 0, "{}");
        a_ = vars()->get("sr_a");
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db, nullptr);
        db->execute("DROP TABLE IF EXISTS S_SAMPLES");
        // Two triggered samples: rows come only when the test takes them.
        ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLES (SID TEXT, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                                "PERIOD INTEGER, VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER, TRIVAR TEXT, "
                                "TRIMODE INTEGER)"));
        ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES VALUES ('8', 'eight', 'SAMPLE_8', 3, 0, 'sr_a', 0, 0, "
                                "'sr_t8', 0), ('9', 'nine', 'SAMPLE_9', 3, 0, 'sr_a', 0, 0, 'sr_t9', 0)"));
        for (const char* f : {"./data/SAMPLE_8.db", "./data/SAMPLE_9.db"}) {
            zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(f));
            for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((std::string(f) + suffix).c_str());
        }
        mgr_ = SampleMgr::getInstance(zel_test::kitRuntime());
        load();
    }
    void TearDown() override {
        SampleMgr::destroy(zel_test::kitRuntime());
        WidgetTest::TearDown();
    }
    // Loads, and lets the new tasks' starts run.
    void load() {
        ASSERT_TRUE(SampleMgr::load(0));
        ASSERT_TRUE(waiter_.waitPending(2, 5000));
        waiter_.release(5000);
        for (const char* sid : {"8", "9"})
            ASSERT_TRUE(zel_test::waitFor([&] { return task(sid)->state() == DSTaskBaseHandler::kRunning; }));
    }
    static DSTaskBaseHandler* task(const std::string& sid) {
        for (auto* t : SampleMgr::vct_DSTaskTriHandler)
            if (t->SID == sid) return t;
        return nullptr;
    }
    static TTable* live(const std::string& sid) { return task(sid)->liveTable(); }
    // `n` rows into sample `sid`, D1 counting on from `first`, one a second.
    void take(const std::string& sid, int n, int first) {
        for (int i = first; i < first + n; ++i) {
            a_->set(std::to_string(i));
            zel::op::internal::SampleTaskAccess::takeRow(*task(sid), static_cast<uint64_t>(kBase + i * 1000LL));
        }
    }

    zel_test::RecordingWaiter waiter_;
    zel::IVariable* a_ = nullptr;
    SampleMgr* mgr_ = nullptr;
};

}  // namespace

TEST_F(SampleReload, ReloadsRebindTheTablesAndFreeTheReplacedOnes) {
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "t");
    table.setMainArg(0, 0, 300, 200, "D1,V,60", 3, true, 1);
    Typed other("o");
    ASSERT_TRUE(mgr_->bind(&table, "8", "", 0, true, false));
    ASSERT_TRUE(mgr_->bind(&other, "9", "", 0, true, false));
    ASSERT_EQ(table.getVariable(), live("8"));
    int taken = 0;
    for (int round = 0; round < 200; ++round) {
        // Full live tables the first rounds, a few rows afterwards.
        const int rows = round < 2 ? DSTaskBaseHandler::kLiveRows : 2;
        take("8", rows, taken);
        take("9", rows, taken);
        taken += rows;
        TTable* old8 = live("8");
        load();
        ASSERT_NE(live("8"), old8) << round;
        ASSERT_EQ(table.getVariable(), live("8")) << round;
        ASSERT_EQ(other.getVariable(), live("9")) << round;
        ASSERT_EQ(zel::op::internal::keptLiveTables().size(), 0u) << round;
    }
    // Every row a replaced task took is in its file.
    for (const char* sid : {"8", "9"})
        EXPECT_EQ(zel_test::sqlite3(std::string("./data/SAMPLE_") + sid + ".db",
                                    std::string("SELECT COUNT(*), MIN(D1), MAX(D1) FROM SAMPLE_") + sid),
                  std::to_string(taken) + "|0|" + std::to_string(taken - 1) + "\n")
            << sid;

    // The table shows the new task's rows, newest first.
    take("8", 4, 100000);
    zel_test::pump();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(table.bodyGrid()->getCellValue(r, 0), std::to_string(100003 - r)) << r;
    // So does a trend reading sample 8 live.
    zel::widgets::internal::HistoryRefineJob job;
    job.aliveName = "none";
    job.realTime = true;
    job.sampleId = "8";
    job.downSamplingType = 1;
    job.start = kBase + 100000 * 1000LL;
    // Three points a second apart, the last one at the window's end.
    job.points = 3;
    job.span = 3000;
    job.end = job.start + 2000;
    job.period = 1000;
    job.seriesCount = 1;
    const zel::HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job);
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values.at(0), (std::vector<float>{100000, 100001, 100002}));
}

TEST_F(SampleReload, ATableStaysWhileSomethingShowsIt) {
    // Bound by hand, not through the manager: the reload leaves it alone and
    // keeps its table until nothing shows it.
    Typed direct("d");
    TTable* first = live("8");
    direct.bindData(first);
    // Bound through the manager, then destroyed or bound to stored rows:
    // nothing to rebind.
    TTable* nine = live("9");
    {
        Typed gone("g");
        ASSERT_TRUE(mgr_->bind(&gone, "9", "", 0, true, false));
    }
    Typed moved("m");
    ASSERT_TRUE(mgr_->bind(&moved, "8", "", 0, true, false));
    ASSERT_TRUE(mgr_->bind(&moved, "8", "20240506", 0, false, false));
    zel::IVariable* stored = moved.getVariable();
    ASSERT_NE(stored, nullptr);

    load();
    EXPECT_EQ(direct.getVariable(), first);
    EXPECT_TRUE(kept(first));
    EXPECT_FALSE(kept(nine));
    EXPECT_EQ(moved.getVariable(), stored);
    EXPECT_EQ(zel::op::internal::keptLiveTables().size(), 1u);
    take("8", 1, 7);
    EXPECT_EQ(first->size(), 0) << "the replaced table takes no rows";

    direct.disBindData();
    load();
    EXPECT_EQ(zel::op::internal::keptLiveTables().size(), 0u);
}
