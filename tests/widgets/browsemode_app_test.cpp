// test-labels: threads
// A browsing history trend on the home page of a running application when
// quit() comes while its loader reads the sample file: the page closes with
// the trend, every browse thread has ended by then - before the databases
// are committed and closed - and the process exits cleanly.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/IVarManager.h"
#include "base/RecordingFakes.h"
#include "base/internal/Wiring.h"
#include "core/ZelObject.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELPage.h"
#include "widgets/internal/BrowseLauncher.h"
#include "zel_board_input.h"

using namespace zel_test;
using zel::base::internal::Wiring;

namespace {

// Midnight UTC of 2024-05-06 in milliseconds since the epoch; row i of the sample table lies i
// seconds after it.
constexpr int64_t kDay = 1714953600000LL;

class Trend : public zel::ZELHistoryTrend {
public:
    explicit Trend(zel::ZELWidget* parent) : ZELHistoryTrend(zel::getRuntime(), parent, "bq") {
        setMainArg(0, 0, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 5, 0, "", 0x000000, 0);
        addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        setXAxis(10, 5, 5, 2, true, "");
    }
    // Null until browse mode has been entered, so callers must test it before asking for the
    // status.
    zel::BrowseModeOperate* op() { return historyRecord()->browseOperator; }
    using ZELHistoryTrend::navLast;
    // The delayed moves of setDataSource: counted, so the test can quit
    // after their workers have come back.
    void navLast() override { ++lasts; }
    int lasts = 0;

protected:
    // Does nothing, so the base class's refine work is left out of this run.
    void refine(bool) override {}
};

// Records, once the trend is gone (after the page's own destructor body,
// with the page's children), how many browse threads still run.
class GoneWatch : public zel::ZelObjectWatcher {
public:
    // The count is part of the event text, so a thread still running here makes the expected
    // "trend:gone threads=0" missing instead of needing a check of its own.
    void watchedDestroyed(zel::ZelObject*) override {
        Recorder::rec("trend:gone threads=" + std::to_string(zel::widgets::internal::runningBrowseThreads()));
    }
};

class Home : public zel::ZELPage {
public:
    Home() : zel::ZELPage(zel::getRuntime(), -1, "Home", "") {}
    ~Home() override { Recorder::rec("Home:gone"); }
    void createParts() override {
        trend = new Trend(this);
        trend->addWatcher(&watch);
        trend->setDataSource("bq", "", false, "bq_v", R"({"xs":"10"})");
    }
    Trend* trend = nullptr;
    GoneWatch watch;
};

class BrowsingApp : public TestApp {
public:
    // Only the empty name yields a page. The pointer kept in home lets the quit condition reach
    // the trend; it must not be used once init() has returned, because the page is gone by then.
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget*) override {
        if (!name.empty()) return nullptr;
        home = new Home();
        return home;
    }
    Home* home = nullptr;
};

// Returns all.size() when the event was never recorded, which the caller takes as missing.
size_t indexOf(const std::vector<std::string>& all, const std::string& e) {
    return static_cast<size_t>(std::find(all.begin(), all.end(), e) - all.begin());
}

}  // namespace

TEST(BrowseModeApp, QuitWhileALoaderRuns) {
    runInChild([] {
        TempCwd cwd;
        ScopedTz utc("UTC0");
        // Installing null hands back the factory in place, which is the only way used here to get
        // hold of it. It goes back in after the recording fakes, so it wins over any page factory
        // they set.
        Wiring::PageManagerFactory library = Wiring::installPageManagerFactory(nullptr);
        installRecordingFakes();
        Wiring::installPageManagerFactory(library);  // the real pages
        ::mkdir("data", 0755);
        zel_simboard_init(800, 480, 0);
        auto* app = new BrowsingApp();
        app->onReadyFn = [] {
            zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
            CHILD_CHECK(db != nullptr);
            if (!db) return;
            db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                        "STOREFOLDER TEXT, STORERULE INTEGER)");
            db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)");
            db->execute("INSERT INTO S_SAMPLES VALUES ('bq', 1000, 0, '', 0)");
            db->execute("INSERT INTO S_SAMPLEVARS VALUES ('bq', 1, 'level')");
            zel::db::IDatabase* s = zel::op::SampleMgrHelper::getSampleDB("bq", "", 0, "", false, 0);
            CHILD_CHECK(s != nullptr);
            if (!s) return;
            s->execute("CREATE TABLE SAMPLE_bq (STIME INTEGER, D1 TEXT)");
            std::list<std::string> rows;
            // One row per second, matching the period of 1000 in S_SAMPLES. With 9000-point
            // windows the newest covers rows 11000 to 19999 and the one before it 2000 to 10999,
            // so both are full. At 512 rows a page, one window takes 18 queries, which keeps the
            // loader busy while quit arrives.
            for (int i = 0; i < 20000; ++i)
                rows.push_back("INSERT INTO SAMPLE_bq VALUES (" + std::to_string(kDay + i * 1000LL) + ", " +
                               std::to_string(i) + ")");
            CHILD_CHECK(s->execute(rows));
            zel::getRuntime()->getIVarMgr()->add("bq_v", 2, "{}");
        };
        // Captured by reference and read again after init() returns, so it has to live outside the
        // condition.
        bool loading = false;
        quitWhen(app, [&] {
            Trend* t = app->home ? app->home->trend : nullptr;
            if (!t || t->lasts < 2) return false;
            // Entered once: later calls find the controller and only look at its status. The call
            // that sees "loading..." is the one that lets the application quit.
            if (!t->op()) t->browseModeEnter(9000, 1);
            loading = t->op() && t->op()->status() == "loading...";
            return loading;
        });
        // Runs the application through to its shutdown, so everything below looks at a finished
        // run.
        app->init();
        Recorder::rec("init:returned");

        CHILD_CHECK(loading);
        const std::vector<std::string> got = Recorder::events();
        // Only the relative order counts; other events may lie in between.
        const std::vector<std::string> inOrder = {"shutdown:oplog", "Home:gone", "trend:gone threads=0", "font:delete",
                                                  "init:returned"};
        size_t last = 0;
        // last moves only on a match, so one missing event is reported once and does not make the
        // following ones fail too.
        for (const std::string& e : inOrder) {
            const size_t at = indexOf(got, e);
            if (at >= got.size() || at < last)
                ChildChecks::get().fail("missing or out of order: " + e + "\n" + Recorder::joined(), __FILE__,
                                        __LINE__);
            else
                last = at;
        }
        CHILD_CHECK_EQ(zel::widgets::internal::runningBrowseThreads(), 0);
    });
}
