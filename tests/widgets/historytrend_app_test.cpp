// test-labels: threads
// The history trend inside a running application: its delayed moves come
// back twice through their workers' completion hooks, a trend destroyed
// before they finish is never touched, its background reads are drawn
// newest first (also down-sampled), a read finishing after its trend was
// destroyed is dropped, a century-long window is read within the grid's
// bound, and a read that fails draws gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <ctime>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "base/IVarManager.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelObject.h"
#include "widgets/HistoryTrendAlive.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/internal/HistoryRefine.h"
#include "util/Debug.h"
#include "zel_board_input.h"

using namespace zel_test;

namespace {

class CountingTrend : public zel::ZELHistoryTrend {
public:
    CountingTrend() : ZELHistoryTrend(zel::getRuntime(), nullptr, "ht") {
        setMainArg(0, 0, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 3, 0, "", 0x000000, 0);
    }
    int refines = 0;
    int64_t lastEnd = 0;

protected:
    void refine(bool) override {
        ++refines;
        lastEnd = historyRecord()->endMs;
    }
};

constexpr int64_t kDay = 1714953600000LL;

// Sample `sid` (period 1 s, one variable) in the project's sampling tables,
// and its empty sample table; returns the sample file.
zel::db::IDatabase* defineSampleTable(const std::string& sid) {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    CHILD_CHECK(db != nullptr);
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                "STOREFOLDER TEXT, STORERULE INTEGER)");
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)");
    db->execute("INSERT INTO S_SAMPLES VALUES ('" + sid + "', 1000, 0, '', 0)");
    db->execute("INSERT INTO S_SAMPLEVARS VALUES ('" + sid + "', 1, 'level')");
    zel::db::IDatabase* s = zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
    CHILD_CHECK(s != nullptr);
    s->execute("CREATE TABLE SAMPLE_" + sid + " (STIME INTEGER, D1 TEXT)");
    return s;
}

void defineSamples() {
    zel::db::IDatabase* s = defineSampleTable("ha");
    s->execute("INSERT INTO SAMPLE_ha VALUES (1714953600000, '1')");
    s->execute("INSERT INTO SAMPLE_ha VALUES (1714953630000, '2')");
}
}  // namespace

TEST(HistoryTrendApp, DelayedMovesComeBackTwiceAndSkipAGoneTrend) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        auto* app = new TestApp();
        CountingTrend* t = nullptr;
        int step = 0;
        app->onReadyFn = [&] {
            defineSamples();
            zel::getRuntime()->getIVarMgr()->add("ht_v", 2, "{}");
            t = new CountingTrend();
            // History mode: the newest samples, later, twice.
            t->setDataSource("ha", "", false, "ht_v", R"({"xs":"10"})");
            CHILD_CHECK_EQ(t->refines, 0);
            // Gone before its moves come back.
            auto* gone = new CountingTrend();
            gone->setDataSource("ha", "", false, "ht_v", R"({"xs":"10"})");
            gone->navFirst(20);
            delete gone;
        };
        // Ends once all four moves' completions have run, the gone trend's
        // included: only then has the skipping been seen.
        quitWhen(
            app,
            [&] {
                if (step == 0 && t && t->refines == 2) {
                    CHILD_CHECK_EQ(t->lastEnd, 1714953630000LL);
                    step = 1;
                }
                if (step == 1 && zel::base::internal::pendingWorkerHooks(*app) == 0) {
                    CHILD_CHECK_EQ(t->refines, 2);
                    delete t;
                    t = nullptr;
                    return true;
                }
                return false;
            },
            std::chrono::seconds(30));
        app->init();
    });
}

namespace {

class ReadingTrend : public zel::ZELHistoryTrend {
public:
    ReadingTrend() : ZELHistoryTrend(zel::getRuntime(), nullptr, "hr") {
        setMainArg(0, 0, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 3, 0, "", 0x000000, 0);
        addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    }
    const zel::HistoryTrendRecord& hist() const { return *historyRecord(); }
};

// Sees every result of one trend right after the trend's own slot has.
class ResultWatch : public zel::ZelObject {
public:
    // Connected to the trend's message signal for its lifetime, queued
    // behind the trend's own slot.
    explicit ResultWatch(ReadingTrend* t) : trend(t), name(t->hist().aliveName) {
        zel::VarMgrBase::getInstance()->messageSignals(name).connect(this, &ResultWatch::got, zel::CONNECT_QUEUED);
    }
    ~ResultWatch() override {
        zel::VarMgrBase::getInstance()->messageSignals(name).disconnect(this, &ResultWatch::got);
    }
    void got(std::shared_ptr<zel::AnyMessage> m) {
        const zel::HistoryTrendResult& r = m->cast<zel::HistoryTrendResult>();
        seen.push_back(r.sequence);
        if (r.sequence == 1) {
            drawnWhenFirstArrived = trend->hist().drawnSequence;
            first = r.values;
        }
    }
    ReadingTrend* trend;
    std::string name;
    std::vector<uint64_t> seen;
    uint64_t drawnWhenFirstArrived = 0;
    std::map<uint8_t, std::vector<float>> first;
};

// Counts the results emitted for a name, touching nothing else.
class Arrivals : public zel::ZelObject {
public:
    void got(std::shared_ptr<zel::AnyMessage>) { ++count; }
    int count = 0;
};

// Sample `sid` (period 1 s) with 61 rows, one a second from kDay, each
// holding its second.
void defineCountingSamples(const std::string& sid) {
    zel::db::IDatabase* s = defineSampleTable(sid);
    for (int i = 0; i <= 60; ++i)
        s->execute("INSERT INTO SAMPLE_" + sid + " VALUES (" + std::to_string(kDay + i * 1000LL) + ", '" +
                   std::to_string(i) + "')");
}

// Reads on demand, without the delayed moves of a data source: the window
// is set by the test. The chart may be left without series.
class BareTrend : public zel::ZELHistoryTrend {
public:
    explicit BareTrend(bool series) : ZELHistoryTrend(zel::getRuntime(), nullptr, "hx") {
        setMainArg(0, 0, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 3, 0, "", 0x000000, 0);
        if (series) addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    }
    zel::HistoryTrendRecord& hist() const { return *historyRecord(); }
    // Sample `sid` at 1 s, the window of 10 s ending at kDay + 60 s.
    void source(const std::string& sid) {
        hist().sampleId = sid;
        hist().periodMs = 1000;
        hist().endMs = kDay + 60000;
        hist().startMs = kDay + 50000;
    }
    void read() { refine(true); }
    // Series arrays for the results to be drawn into.
    void arrays(int points) { resizeSeries(points); }
};

}  // namespace

// A trend's first read is held back on its worker until a later one has
// been drawn: the late first result is dropped, and a read with a known
// step draws the samples of the window. Every read's worker is deleted
// (LSan).
TEST(HistoryTrendApp, ReadsAreDrawnNewestFirst) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        auto* app = new TestApp();
        ReadingTrend* t = nullptr;
        ResultWatch* watch = nullptr;
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::string name;
        int step = 0;
        uint64_t last = 0;
        int finished = 0;  // read workers whose completion has run
        zel::widgets::internal::historyRefineFinished = [&] { ++finished; };
        zel::widgets::internal::historyRefineBeforePost = [&](const zel::widgets::internal::HistoryRefineJob& job,
                                                              const zel::widgets::internal::HistoryReadReport&) {
            std::unique_lock<std::mutex> lk(m);
            if (job.sequence != 1 || job.aliveName != name) return;
            cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
        };
        app->onReadyFn = [&] {
            defineCountingSamples("hb");
            zel::getRuntime()->getIVarMgr()->add("hr_v", 2, "{}");
            t = new ReadingTrend();
            {
                std::lock_guard<std::mutex> lk(m);
                name = t->hist().aliveName;
            }
            watch = new ResultWatch(t);
            // History mode: a read now (held back), the newest window later.
            t->setDataSource("hb", "", false, "hr_v", R"({"xs":"10"})");
            t->navLast();
        };
        quitWhen(app, [&] {
            if (!t) return false;
            const zel::HistoryTrendRecord& h = t->hist();
            if (step == 0 && h.drawnSequence >= 2) {
                {
                    std::lock_guard<std::mutex> lk(m);
                    release = true;
                }
                cv.notify_all();
                step = 1;
            }
            // Every read started so far has come back (the delayed moves too);
            // one overtaken before it began to read posts nothing.
            if (step == 1 && h.refineSequence >= 3 && finished == static_cast<int>(h.refineSequence)) {
                CHILD_CHECK(!watch->seen.empty());
                CHILD_CHECK(watch->first.empty() || watch->drawnWhenFirstArrived >= 2);
                CHILD_CHECK(h.drawnSequence == h.refineSequence);
                CHILD_CHECK_EQ(h.stepMs, 1000);
                t->navLast();
                last = h.refineSequence;
                step = 2;
            }
            // Quit only once every read's worker is done with.
            if (step == 2 && h.drawnSequence == last && finished == static_cast<int>(last)) {
                CHILD_CHECK_EQ(h.endMs, kDay + 60000);
                const std::vector<int32_t>& drawn = h.seriesArrays.at(0);
                CHILD_CHECK_EQ(drawn.size(), 10u);
                for (size_t i = 0; i < drawn.size(); ++i)
                    CHILD_CHECK_EQ(drawn[i], static_cast<int32_t>(t->calShowValue(t->getSeries(0),
                                                                                  50.0f + static_cast<float>(i))));
                delete watch;
                delete t;
                t = nullptr;
                return true;
            }
            return false;
        });
        app->init();
        zel::widgets::internal::historyRefineBeforePost = nullptr;
        zel::widgets::internal::historyRefineFinished = nullptr;
    });
}

// Down-sampled reads (type 2) through real workers: every read, the first
// one too (before any step was drawn), draws the down-sampled window, which
// keeps both of its ends. A refine without a sampling period or series
// starts no read.
TEST(HistoryTrendApp, DownSampledReadsAreDrawnEndToEnd) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        auto* app = new TestApp();
        ReadingTrend* t = nullptr;
        ResultWatch* watch = nullptr;
        int step = 0;
        uint64_t last = 0;
        int finished = 0;
        zel::widgets::internal::historyRefineFinished = [&] { ++finished; };
        app->onReadyFn = [&] {
            defineCountingSamples("hd");
            zel::getRuntime()->getIVarMgr()->add("hr_v", 2, "{}");
            t = new ReadingTrend();
            t->setDownSamplingType(2);
            watch = new ResultWatch(t);
            t->setDataSource("hd", "", false, "hr_v", R"({"xs":"10"})");
            t->navLast();

            // Nothing to read: no sampling period (no data source) or no
            // series. (The chart keeps at least one point.)
            BareTrend noSource(true);
            noSource.read();
            CHILD_CHECK_EQ(noSource.hist().refineSequence, 0u);
            BareTrend noSeries(false);
            noSeries.source("hd");
            noSeries.read();
            CHILD_CHECK_EQ(noSeries.hist().refineSequence, 0u);
        };
        quitWhen(app, [&] {
            if (!t) return false;
            const zel::HistoryTrendRecord& h = t->hist();
            if (step == 0 && h.refineSequence >= 3 && finished == static_cast<int>(h.refineSequence)) {
                // The first read took its step from its own window (unless a
                // newer read overtook it before it began).
                if (!watch->first.empty()) {
                    CHILD_CHECK_EQ(watch->first.size(), 1u);
                    CHILD_CHECK_EQ(watch->first[0].size(), 10u);
                    CHILD_CHECK_EQ(watch->first[0].front(), 50.0f);
                    CHILD_CHECK_EQ(watch->first[0].back(), 60.0f);
                }
                CHILD_CHECK_EQ(h.stepMs, 1000);
                t->navLast();
                last = h.refineSequence;
                step = 1;
            }
            if (step == 1 && h.drawnSequence == last && finished == static_cast<int>(last)) {
                CHILD_CHECK_EQ(h.endMs, kDay + 60000);
                const std::vector<int32_t>& drawn = h.seriesArrays.at(0);
                CHILD_CHECK_EQ(drawn.size(), 10u);
                auto shown = [&](float v) { return static_cast<int32_t>(t->calShowValue(t->getSeries(0), v)); };
                // The regridding would end at 59 (the last grid point).
                CHILD_CHECK_EQ(drawn.front(), shown(50.0f));
                CHILD_CHECK_EQ(drawn.back(), shown(60.0f));
                for (size_t i = 1; i < drawn.size(); ++i) CHILD_CHECK(drawn[i] >= drawn[i - 1]);
                delete watch;
                delete t;
                t = nullptr;
                return true;
            }
            return false;
        });
        app->init();
        zel::widgets::internal::historyRefineFinished = nullptr;
    });
}

// A trend destroyed while its read runs on a worker: the result is dropped
// (nothing is emitted for the gone name), the trend is never touched again
// (ASan), and every read's worker is still deleted (LSan).
TEST(HistoryTrendApp, ATrendDestroyedWhileItsReadRunsIsNeverTouched) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        auto* app = new TestApp();
        BareTrend* t = nullptr;
        auto* arrivals = new Arrivals();
        std::mutex m;
        std::condition_variable cv;
        bool held = false, release = false;
        std::string name;
        uint64_t started = 0;
        int finished = 0;
        zel::widgets::internal::historyRefineFinished = [&] { ++finished; };
        zel::widgets::internal::historyRefineBeforePost = [&](const zel::widgets::internal::HistoryRefineJob& job,
                                                              const zel::widgets::internal::HistoryReadReport&) {
            std::unique_lock<std::mutex> lk(m);
            if (job.aliveName != name) return;
            held = true;
            cv.notify_all();
            cv.wait_for(lk, std::chrono::seconds(10), [&] { return release; });
        };
        app->onReadyFn = [&] {
            defineCountingSamples("he");
            t = new BareTrend(true);
            {
                std::lock_guard<std::mutex> lk(m);
                name = t->hist().aliveName;
            }
            zel::VarMgrBase::getInstance()->messageSignals(name).connect(arrivals, &Arrivals::got,
                                                                         zel::CONNECT_QUEUED);
            t->source("he");
            t->read();
        };
        quitWhen(app, [&] {
            if (t) {
                {
                    std::lock_guard<std::mutex> lk(m);
                    if (!held) return false;
                }
                // The read has its result and waits to post it.
                started = t->hist().refineSequence;
                delete t;
                t = nullptr;
                {
                    std::lock_guard<std::mutex> lk(m);
                    release = true;
                }
                cv.notify_all();
            }
            return finished == static_cast<int>(started);
        });
        app->init();
        CHILD_CHECK_EQ(started, 1u);
        CHILD_CHECK_EQ(arrivals->count, 0);
        CHILD_CHECK(!zel::runHistoryTrendIfAlive(name, [] {}));
        zel::VarMgrBase::getInstance()->messageSignals(name).disconnect(arrivals, &Arrivals::got);
        delete arrivals;
        zel::widgets::internal::historyRefineBeforePost = nullptr;
        zel::widgets::internal::historyRefineFinished = nullptr;
    });
}

namespace {

// A century in ms: 60 points of 608 days.
constexpr uint64_t kCentury = 3153600000000ULL;

// What the reads of one trend reported, seen on their workers.
struct ReadReports {
    std::mutex m;
    std::string name;
    size_t mostGridValues = 0;
    int reads = 0;
    void watch(const zel::widgets::internal::HistoryRefineJob& job,
               const zel::widgets::internal::HistoryReadReport& report) {
        std::lock_guard<std::mutex> lk(m);
        if (job.aliveName != name) return;
        ++reads;
        mostGridValues = std::max(mostGridValues, report.gridValues);
    }
};

}  // namespace

// A down-sampled trend (type 2) over 60 s whose window grows to a century,
// by a ranged move and by its x-span variable: the read's grid comes from
// the new window (not the 1 s step drawn before), stays within four times
// the chart's points, and the chart shows the thinned century, whose last
// point is the newest sample.
TEST(HistoryTrendApp, ACenturyWindowIsReadWithinTheGridBound) {
    struct Case {
        const char* what;
        const char* settings;
        bool bySpanVariable;
    } const cases[] = {
        {"a ranged move back from the newest sample", R"({"xs":"60"})", false},
        {"the x-span variable set to 36500 days", R"({"xs":"0","xsv":"hc_span","xsu":"3"})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runInChild([&] {
            TempCwd cwd;
            zel_simboard_init(800, 480, 0);
            auto* app = new TestApp();
            ReadingTrend* t = nullptr;
            ReadReports reports;
            zel::widgets::internal::historyRefineBeforePost = [&](const zel::widgets::internal::HistoryRefineJob& j,
                                                                  const zel::widgets::internal::HistoryReadReport& r) {
                reports.watch(j, r);
            };
            int step = 0;
            uint64_t moved = 0;
            app->onReadyFn = [&] {
                defineCountingSamples("hc");
                zel::IVarManager* vars = zel::getRuntime()->getIVarMgr();
                vars->add("hc_v", 2, "{}");
                vars->add("hc_span", 1, "{}");
                vars->setInt("hc_span", 1, false);  // one day
                t = new ReadingTrend();
                t->setDownSamplingType(2);
                {
                    std::lock_guard<std::mutex> lk(reports.m);
                    reports.name = t->hist().aliveName;
                }
                t->setDataSource("hc", "", false, "hc_v", c.settings);
            };
            auto settled = [&] {
                const zel::HistoryTrendRecord& h = t->hist();
                return zel::base::internal::pendingWorkerHooks(*app) == 0 && h.drawnSequence == h.refineSequence;
            };
            quitWhen(
                app,
                [&] {
                    if (!t) return false;
                    const zel::HistoryTrendRecord& h = t->hist();
                    // The delayed moves of the data source have drawn the
                    // newest window.
                    if (step == 0 && h.refineSequence >= 2 && settled()) {
                        CHILD_CHECK_EQ(h.endMs, kDay + 60000);
                        moved = h.refineSequence;
                        if (c.bySpanVariable) {
                            zel::getRuntime()->getIVarMgr()->setInt("hc_span", 36500, false);
                        } else {
                            // Local time of the newest sample: the window ends there.
                            const time_t at = static_cast<time_t>((kDay + 60000) / 1000);
                            std::tm tm{};
                            localtime_r(&at, &tm);
                            t->navTo(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                     false, kCentury);
                        }
                        step = 1;
                    }
                    if (step == 1 && h.refineSequence > moved && settled()) {
                        CHILD_CHECK_EQ(h.endMs, kDay + 60000);
                        CHILD_CHECK_EQ(h.endMs - h.startMs, static_cast<int64_t>(kCentury));
                        CHILD_CHECK_EQ(h.stepMs, INT32_MAX);  // kept within its 32 bits
                        const int points = t->getPointCount();
                        {
                            std::lock_guard<std::mutex> lk(reports.m);
                            CHILD_CHECK(reports.reads >= 2);
                            CHILD_CHECK(reports.mostGridValues > 0);
                            CHILD_CHECK(reports.mostGridValues <= 4u * static_cast<size_t>(points));
                        }
                        const std::vector<int32_t>& drawn = h.seriesArrays.at(0);
                        CHILD_CHECK_EQ(drawn.size(), static_cast<size_t>(points));
                        // Only the grid's last time, the window's end, meets a sample.
                        CHILD_CHECK_EQ(drawn.back(), static_cast<int32_t>(t->calShowValue(t->getSeries(0), 60.0f)));
                        for (size_t i = 0; i + 1 < drawn.size(); ++i) CHILD_CHECK_EQ(drawn[i], INT32_MAX);
                        delete t;
                        t = nullptr;
                        return true;
                    }
                    return false;
                },
                std::chrono::seconds(30));
            app->init();
            zel::widgets::internal::historyRefineBeforePost = nullptr;
        });
    }
}

// A read that fails on its worker (here: runs out of memory) ends as failed:
// one ERR line, the window drawn as gaps, the process lives on.
TEST(HistoryTrendApp, AReadThatFailsDrawsGaps) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        zel::util::DEBUG::set(3, true);
        auto* app = new TestApp();
        BareTrend* t = nullptr;
        std::atomic<bool> fail{false};
        int finished = 0;
        int step = 0;
        StdoutCapture* out = nullptr;
        zel::widgets::internal::historyRefineFinished = [&] { ++finished; };
        zel::widgets::internal::historyRefineBeforePost = [&](const zel::widgets::internal::HistoryRefineJob&,
                                                              const zel::widgets::internal::HistoryReadReport&) {
            if (fail) throw std::bad_alloc();
        };
        app->onReadyFn = [&] {
            defineCountingSamples("hf");
            t = new BareTrend(true);
            t->source("hf");
            t->arrays(10);
            t->read();
        };
        quitWhen(app, [&] {
            if (!t) return false;
            const zel::HistoryTrendRecord& h = t->hist();
            if (step == 0 && finished == 1 && h.drawnSequence == 1) {
                CHILD_CHECK(h.seriesArrays.at(0).front() != INT32_MAX);
                out = new StdoutCapture();
                fail = true;
                t->read();
                step = 1;
            }
            if (step == 1 && finished == 2 && h.drawnSequence == 2) {
                const std::string log = out->take();
                CHILD_CHECK_EQ(occurrences(log, "ERR:"), 1);
                CHILD_CHECK(log.find("history read of [hf] failed") != std::string::npos);
                CHILD_CHECK(h.seriesArrays.at(0) == std::vector<int32_t>(10, INT32_MAX));
                delete t;
                t = nullptr;
                return true;
            }
            return false;
        });
        app->init();
        delete out;
        zel::widgets::internal::historyRefineBeforePost = nullptr;
        zel::widgets::internal::historyRefineFinished = nullptr;
    });
}
