// The history trend's window over real sample files: binding to a sampling
// definition, the moves and their clamp, the history-date variable, the
// refresh period and destruction. What is read back (refinement) is
// recorded here instead of drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "widgets/HistoryTrendAlive.h"
#include "widgets/internal/HistoryRefine.h"
#include "widgets/internal/ZELChartPrivate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELTimer.h"

using namespace zel_test;
using zel::ZELHistoryTrend;

namespace {

// 2024-05-06 00:00:00 UTC.
constexpr int64_t kDayHistorytrend = 1714953600000LL;
constexpr int64_t kSecHistorytrend = 1000;

struct Refine {
    int64_t start, end;
    bool fullSpan;
    bool operator==(const Refine& o) const { return start == o.start && end == o.end && fullSpan == o.fullSpan; }
};
std::ostream& operator<<(std::ostream& os, const Refine& r) {
    return os << "{" << r.start << ", " << r.end << ", " << r.fullSpan << "}";
}

class TrendHistorytrend : public ZELHistoryTrend {
public:
    TrendHistorytrend() : ZELHistoryTrend(kitRuntime(), nullptr, "ht") {
        setMainArg(20, 20, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 3, 0, "", 0x000000, 0);
    }
    zel::HistoryTrendRecord& hist() { return *historyRecord(); }
    zel::RealTrendRecord& rec() { return *trendRecord(); }
    zel::ZELChartPrivate& chart() { return *chartRecord(); }
    void window(int64_t start, int64_t end) {
        hist().startMs = start;
        hist().endMs = end;
    }
    std::vector<Refine> refines;

protected:
    void refine(bool fullSpan) override { refines.push_back({hist().startMs, hist().endMs, fullSpan}); }
};

zel::db::IDatabase* projectDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }

class HistoryTrend : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::db::IDatabase* db = projectDb();
        ASSERT_NE(db, nullptr);
        db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                    "STOREFOLDER TEXT, STORERULE INTEGER)");
        db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)");
        db->execute("DELETE FROM S_SAMPLES");
        db->execute("DELETE FROM S_SAMPLEVARS");
        for (const char* n : {"ht_a", "ht_date", "ht_span"})
            if (!vars()->get(n) || vars()->get(n)->type() == 60) vars()->add(n, 2, "{}");
        vars()->setChar("ht_a", "1", false);
    }
    // A definition with one value column, and its single file holding one
    // sample a second from `first` to `last` (ms).
    void define(const std::string& sid, int period, int rule, int64_t first, int64_t last) {
        zel::db::IDatabase* db = projectDb();
        db->execute("INSERT INTO S_SAMPLES (SID, PERIOD, STOREPLACE, STOREFOLDER, STORERULE) VALUES ('" + sid +
                    "', " + std::to_string(period) + ", 0, '', " + std::to_string(rule) + ")");
        db->execute("INSERT INTO S_SAMPLEVARS (SID, COLID, VNAME) VALUES ('" + sid + "', 1, 'level')");
        if (rule != 0 || first == 0) return;
        zel::db::IDatabase* s = zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
        ASSERT_NE(s, nullptr);
        const std::string table = "SAMPLE_" + sid;
        s->execute("DROP TABLE IF EXISTS " + table);
        ASSERT_TRUE(s->execute("CREATE TABLE " + table + " (STIME INTEGER, D1 TEXT)")) << s->errMsg;
        for (int64_t t = first; t <= last; t += kSecHistorytrend)
            s->execute("INSERT INTO " + table + " VALUES (" + std::to_string(t) + ", '1')");
    }

    ScopedTz utc{"UTC0"};
};

}  // namespace

// Each move from a given window over data from kDayHistorytrend + 100 s to kDayHistorytrend + 130 s
// with a 10 s span: the window afterwards and what was read back.
TEST_F(HistoryTrend, WindowMoves) {
    define("h1", 1000, 0, kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend);
    const int64_t min = kDayHistorytrend + 100 * kSecHistorytrend, max = kDayHistorytrend + 130 * kSecHistorytrend, span = 10 * kSecHistorytrend;
    struct Case {
        const char* what;
        std::string settings;
        int fix;
        int64_t start, end;
        std::function<void(TrendHistorytrend&)> op;
        int64_t wantStart, wantEnd;
        bool refined;
    } cases[] = {
        {"navFirst", R"({"xs":"10"})", 0, 0, 0, [](TrendHistorytrend& t) { t.navFirst(); }, min, min + span, true},
        {"navFirst on data shorter than the span", R"({"xs":"60"})", 0, 0, 0, [](TrendHistorytrend& t) { t.navFirst(); },
         max - 60 * kSecHistorytrend, max, true},
        {"navLast", R"({"xs":"10"})", 0, 0, 0, [](TrendHistorytrend& t) { t.navLast(); }, max - span, max, true},
        {"navNext past the newest is clamped back", R"({"xs":"10"})", 0, max - 5 * kSecHistorytrend, max + 5 * kSecHistorytrend,
         [](TrendHistorytrend& t) { t.navNext(); }, max - span, max, true},
        {"navBack before the oldest starts at the oldest", R"({"xs":"10"})", 0, min + 2 * kSecHistorytrend, min + 12 * kSecHistorytrend,
         [](TrendHistorytrend& t) { t.navBack(); }, min, min + span, true},
        {"a fixed window is not clamped", R"({"xs":"10"})", 2, max - 5 * kSecHistorytrend, max + 5 * kSecHistorytrend,
         [](TrendHistorytrend& t) { t.navNext(); }, max + 5 * kSecHistorytrend, max + 15 * kSecHistorytrend, true},
        {"navTo forward", R"({"xs":"10"})", 0, 0, 0, [](TrendHistorytrend& t) { t.navTo(2024, 5, 6, 0, 1, 50, true); },
         min + 10 * kSecHistorytrend, min + 20 * kSecHistorytrend, true},
        {"navTo backward", R"({"xs":"10"})", 0, 0, 0, [](TrendHistorytrend& t) { t.navTo(2024, 5, 6, 0, 1, 50, false); },
         min, min + 10 * kSecHistorytrend, true},
        {"moveNext: one division of four", R"({"xs":"12"})", 0, min, min + 12 * kSecHistorytrend, [](TrendHistorytrend& t) { t.moveNext(); },
         min + 3 * kSecHistorytrend, min + 15 * kSecHistorytrend, true},
        {"moveBack clamps", R"({"xs":"12"})", 0, min, min + 12 * kSecHistorytrend, [](TrendHistorytrend& t) { t.moveBack(); }, min,
         min + 12 * kSecHistorytrend, true},
    };
    for (const Case& c : cases) {
        TrendHistorytrend t;
        t.setDataSource("h1", "", false, "ht_a", c.settings);
        t.setFixTime(c.fix);
        t.window(c.start, c.end);
        t.refines.clear();
        c.op(t);
        EXPECT_EQ(t.hist().startMs, c.wantStart) << c.what;
        EXPECT_EQ(t.hist().endMs, c.wantEnd) << c.what;
        ASSERT_EQ(t.refines.size(), c.refined ? 1u : 0u) << c.what;
        EXPECT_TRUE(t.refines[0].fullSpan) << c.what;
    }

    // The ranged form marks the move and reads over its own range.
    TrendHistorytrend t;
    t.setDataSource("h1", "", false, "ht_a", R"({"xs":"10"})");
    ZELHistoryTrend::is_nav_with_range = false;
    t.navTo(2024, 5, 6, 0, 2, 0, true, 5000);
    EXPECT_TRUE(ZELHistoryTrend::is_nav_with_range);
    ASSERT_EQ(t.refines.size(), 1u);
    EXPECT_EQ(t.refines[0], (Refine{kDayHistorytrend + 120 * kSecHistorytrend, kDayHistorytrend + 125 * kSecHistorytrend, false}));
    ZELHistoryTrend::is_nav_with_range = false;

    // One file a day and no file for the day: nothing moves.
    define("h2", 1000, 1, 0, 0);
    TrendHistorytrend daily;
    daily.setDataSource("h2", "20240506", false, "ht_a", R"({"xs":"10"})");
    daily.window(7, 8);
    daily.navFirst();
    daily.navLast();
    EXPECT_EQ(daily.hist().startMs, 7);
    EXPECT_TRUE(daily.refines.empty());
    EXPECT_EQ(daily.getSampleDB(), nullptr);
}

TEST_F(HistoryTrend, BindingToASamplingDefinition) {
    define("h3", 1000, 0, kDayHistorytrend, kDayHistorytrend + 5 * kSecHistorytrend);
    define("h0", 0, 0, 0, 0);
    TrendHistorytrend t;
    t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    t.addSeries(0x00FF00, LV_CHART_AXIS_PRIMARY_Y);
    // Not a definition, or not a plain name: nothing changes.
    for (const char* sid : {"nobody", "h3' OR '1'='1"}) {
        t.setDataSource(sid, "20240506", false, "ht_a", R"({"xs":"10"})");
        EXPECT_EQ(t.hist().sampleId, "") << sid;
        EXPECT_EQ(t.getPointCount(), 10) << sid;
        EXPECT_EQ(t.rec().state, 3u) << sid;
    }
    t.setDataSource("h3", "20240505", false, "ht_a;ht_a", R"({"xs":"30"})");
    EXPECT_EQ(t.hist().sampleId, "h3");
    EXPECT_EQ(t.getHistoryDate(), 20240505);
    EXPECT_EQ(t.hist().periodMs, 1000);
    EXPECT_EQ(t.rec().names, std::vector<std::string>{"level"}) << "the definition's column names";
    EXPECT_EQ(t.getPointCount(), 30);
    ASSERT_EQ(t.hist().seriesArrays.size(), 2u);
    EXPECT_EQ(t.hist().seriesArrays.at(1).size(), 30u);
    EXPECT_EQ(t.getYArray(t.getSeries(1)), t.hist().seriesArrays.at(1).data());

    // A second call with more points replaces every array; PERIOD 0 is 1000.
    t.setDataSource("h0", "", false, "ht_a", R"({"xs":"50"})");
    EXPECT_EQ(t.hist().periodMs, 1000);
    EXPECT_EQ(t.getPointCount(), 50);
    EXPECT_EQ(t.hist().seriesArrays.at(0).size(), 50u);
    EXPECT_EQ(t.getYArray(t.getSeries(0)), t.hist().seriesArrays.at(0).data());
    // Capped by the width, at least 2.
    t.setDataSource("h0", "", false, "ht_a", R"({"xs":"50000"})");
    EXPECT_EQ(t.getPointCount(), t.getWidth());
}

TEST_F(HistoryTrend, HistoryDateVariable) {
    define("h4", 1000, 0, kDayHistorytrend, kDayHistorytrend + 5 * kSecHistorytrend);
    zel::IVariable* date = vars()->get("ht_date");
    struct Case {
        std::string value;
        int64_t start;
    } cases[] = {
        {"20240507", kDayHistorytrend + 86400 * kSecHistorytrend},
        {"2024050607", kDayHistorytrend + 7 * 3600 * kSecHistorytrend},
        {"202405060708", kDayHistorytrend + (7 * 3600 + 8 * 60) * kSecHistorytrend},
        {"19991231", 946598400000LL},  // 1999-12-31 00:00:00, taken as a date-time
        {"20241399887766", 1704067200000LL},  // month 13 -> 1, day 99 -> 1, the time parts -> 0
    };
    for (const Case& c : cases) {
        TrendHistorytrend t;
        t.setDataSource("h4", "20240506", false, "ht_a", R"({"xs":"10"})");
        vars()->setChar("ht_date", c.value, false);
        t.refines.clear();
        t.onHistoryDateChanged(nullptr, date);
        EXPECT_EQ(t.hist().startMs, c.start) << c.value;
        EXPECT_EQ(t.hist().endMs, c.start + 10 * kSecHistorytrend) << c.value;
        EXPECT_EQ(t.refines.size(), 1u) << c.value;
    }

    TrendHistorytrend t;
    t.setDataSource("h4", "20240506", false, "ht_a", R"({"xs":"10"})");
    // 0 or below later: not a date, ignored.
    for (const char* v : {"0", "-5"}) {
        vars()->setChar("ht_date", v, false);
        t.refines.clear();
        t.onHistoryDateChanged(nullptr, date);
        EXPECT_TRUE(t.refines.empty()) << v;
    }
    // Bound holding 0: today is written and shown.
    vars()->setChar("ht_date", "0", false);
    t.setHistoryDate(20240101);
    t.bindHistoryDate(date);
    EXPECT_EQ(date->toStr(0), std::to_string(zel::util::DateUtil::today()));
    EXPECT_EQ(t.getHistoryDate(), zel::util::DateUtil::today());
    // Later changes arrive queued.
    vars()->setChar("ht_date", "20240506", false);
    pump();
    EXPECT_EQ(t.getHistoryDate(), 20240506);
    EXPECT_EQ(t.hist().startMs, kDayHistorytrend);
}

TEST_F(HistoryTrend, RefreshPeriodAndCollecting) {
    define("h5", 1000, 0, kDayHistorytrend, kDayHistorytrend + 5 * kSecHistorytrend);
    const std::string notConfigured = "当前历史曲线实时模式未正确配置，本方法设置未生效";
    const std::string running = "当前历史曲线实时模式正在运行中，本方法设置未生效";
    TrendHistorytrend t;
    zel::util::DEBUG::setLastErrorString("before");
    EXPECT_EQ(t.setRefreshPeriod(0), 0);
    EXPECT_EQ(t.setRefreshPeriod(601), 0);
    EXPECT_EQ(zel::util::DEBUG::getLastErrorString(), "before");
    EXPECT_EQ(t.setRefreshPeriod(30), 0);
    EXPECT_EQ(zel::util::DEBUG::getLastErrorString(), notConfigured);

    t.setDataSource("h5", "", true, "ht_a", R"({"xs":"10"})");
    EXPECT_EQ(t.setRefreshPeriod(30), 1);
    EXPECT_EQ(t.hist().refreshPeriodS, 30);
    ASSERT_EQ(t.startCollect(), 1);
    EXPECT_EQ(t.rec().timer->getPeriod(), 30000);
    EXPECT_EQ(t.setRefreshPeriod(20), 0);
    EXPECT_EQ(zel::util::DEBUG::getLastErrorString(), running);
    EXPECT_EQ(t.startCollect(), 0) << "a timer exists";

    // Real time: the navigation leaves the window; moveNext pauses first.
    t.window(kDayHistorytrend, kDayHistorytrend + 10 * kSecHistorytrend);
    t.refines.clear();
    t.navNext();
    t.navFirst();
    EXPECT_TRUE(t.refines.empty());
    t.moveNext();  // one division of four
    EXPECT_EQ(t.rec().state, 0u) << "paused";
    EXPECT_EQ(t.hist().startMs, kDayHistorytrend + 2500);
    EXPECT_EQ(t.resumeCollect(), 1);
    EXPECT_EQ(t.stopCollect(), 1);

    // History mode: collecting reads once and says no.
    TrendHistorytrend h;
    h.setDataSource("h5", "", false, "ht_a", R"({"xs":"10"})");
    h.refines.clear();
    EXPECT_EQ(h.startCollect(), 0);
    EXPECT_EQ(h.refines.size(), 1u);
    EXPECT_EQ(h.pauseCollect(), 0);
    EXPECT_EQ(h.stopCollect(), 0);
}

TEST_F(HistoryTrend, DestructionLeavesTheRegistryFirst) {
    define("h6", 1000, 0, kDayHistorytrend, kDayHistorytrend + 5 * kSecHistorytrend);
    auto t = std::make_unique<TrendHistorytrend>();
    t->setDataSource("h6", "", false, "ht_a", R"({"xs":"10"})");
    const std::string name = t->hist().aliveName;
    EXPECT_EQ(name.rfind("rl_nm_", 0), 0u);
    EXPECT_TRUE(zel::runHistoryTrendIfAlive(name, [] {}));
    // A result on its way when the trend goes is dropped with it.
    zel::VarMgrBase* vm = zel::VarMgrBase::getInstance();
    ASSERT_NE(vm, nullptr);
    vm->messageSignals(name).emit(std::make_shared<zel::AnyMessage>(1));
    EXPECT_GT(zel::ZelLooper::currentLooper()->pending(), 0u);
    t.reset();
    EXPECT_EQ(zel::ZelLooper::currentLooper()->pending(), 0u);
    pump();
    EXPECT_FALSE(zel::runHistoryTrendIfAlive(name, [] {}));
    TrendHistorytrend a, b;
    EXPECT_NE(a.hist().aliveName, b.hist().aliveName);
}

namespace {

using zel::HistoryTrendResult;
using zel::widgets::internal::HistoryRefineJob;
using zel::widgets::internal::kHistoryGap;

// A sample file of `sid` with one row a second from `first` to `last` (ms),
// its value columns holding the second since kDayHistorytrend.
// `newestFirst`: stored the way the sampling task saves a batch.
void sampleFile(const std::string& sid, int64_t first, int64_t last, bool newestFirst = false) {
    zel::db::IDatabase* s = zel::op::SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
    ASSERT_NE(s, nullptr);
    const std::string table = "SAMPLE_" + sid;
    s->execute("DROP TABLE IF EXISTS " + table);
    ASSERT_TRUE(s->execute("CREATE TABLE " + table + " (STIME INTEGER, D1 TEXT)")) << s->errMsg;
    for (int64_t i = 0; i <= (last - first) / kSecHistorytrend; ++i) {
        const int64_t t = newestFirst ? last - i * kSecHistorytrend : first + i * kSecHistorytrend;
        s->execute("INSERT INTO " + table + " VALUES (" + std::to_string(t) + ", '" +
                   std::to_string((t - kDayHistorytrend) / kSecHistorytrend) + "')");
    }
}

std::shared_ptr<zel::AnyMessage> message(uint64_t sequence, std::vector<float> values) {
    HistoryTrendResult r;
    r.sequence = sequence;
    r.values[0] = std::move(values);
    return std::make_shared<zel::AnyMessage>(std::move(r));
}

}  // namespace

// The background read as a plain function over real sample files: a window
// of 10 points at 1 s over samples from kDayHistorytrend + 100 s to kDayHistorytrend + 130 s.
TEST_F(HistoryTrend, ReadingAWindow) {
    sampleFile("r1", kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend);
    sampleFile("r3", kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend, true);
    define("r2", 1000, 1, 0, 0);  // one file a day, none written
    const float G = kHistoryGap;
    auto seq = [](float from) {
        std::vector<float> v;
        for (int i = 0; i < 10; ++i) v.push_back(from + static_cast<float>(i));
        return v;
    };
    // The grid step comes from the window read (10 s on 10 points), not
    // from a window drawn before.
    struct Case {
        const char* what;
        std::string sid, date;
        uint8_t rule, type;
        int64_t start;
        int series;
        std::vector<float> want;  // series 0; empty: checked below
    } cases[] = {
        {"linear", "r1", "", 0, 1, kDayHistorytrend + 100 * kSecHistorytrend, 1, seq(100)},
        {"stored newest first", "r3", "", 0, 1, kDayHistorytrend + 100 * kSecHistorytrend, 1, seq(100)},
        {"stored newest first, hold", "r3", "", 0, 0, kDayHistorytrend + 105 * kSecHistorytrend, 1, seq(105)},
        {"hold", "r1", "", 0, 0, kDayHistorytrend + 105 * kSecHistorytrend, 1, seq(105)},
        {"no interpolation", "r1", "", 0, 3, kDayHistorytrend + 100 * kSecHistorytrend, 1, std::vector<float>(10, G)},
        {"window without samples", "r1", "", 0, 1, kDayHistorytrend + 500 * kSecHistorytrend, 1, std::vector<float>(10, G)},
        {"the data ends inside", "r1", "", 0, 1, kDayHistorytrend + 125 * kSecHistorytrend, 1, {125, 126, 127, 128, 129, G, G, G, G, G}},
        {"missing daily file", "r2", "20240506", 1, 1, kDayHistorytrend + 100 * kSecHistorytrend, 1, std::vector<float>(10, G)},
        {"missing column D2", "r1", "", 0, 1, kDayHistorytrend + 100 * kSecHistorytrend, 2, std::vector<float>(10, G)},
    };
    for (const Case& c : cases) {
        HistoryRefineJob job;
        job.aliveName = "none";
        job.sampleId = c.sid;
        job.dateText = c.date;
        job.storeRule = c.rule;
        job.downSamplingType = c.type;
        job.start = c.start;
        job.end = c.start + 10 * kSecHistorytrend;
        job.span = 10 * kSecHistorytrend;
        job.period = 1000;
        job.points = 10;
        job.seriesCount = c.series;
        job.sequence = 7;
        HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job);
        EXPECT_EQ(r.sequence, 7u) << c.what;
        ASSERT_EQ(r.values.size(), static_cast<size_t>(c.series)) << c.what;
        EXPECT_EQ(r.values[0], c.want) << c.what;
    }

    // LTTB keeps the grid's first and last points (start and end).
    HistoryRefineJob job;
    job.sampleId = "r1";
    job.downSamplingType = 2;
    job.start = kDayHistorytrend + 100 * kSecHistorytrend;
    job.end = job.start + 10 * kSecHistorytrend;
    job.span = 10 * kSecHistorytrend;
    job.period = 1000;
    job.points = 10;
    job.seriesCount = 1;
    HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job);
    ASSERT_EQ(r.values[0].size(), 10u);
    EXPECT_EQ(r.values[0].front(), 100.0f);
    EXPECT_EQ(r.values[0].back(), 110.0f);
    for (float v : r.values[0]) EXPECT_TRUE(v >= 100.0f && v <= 110.0f) << v;
}

// What one read may cost is bounded before it is spent: the down-sampling
// grid (its step from the window read, coarsened with one WARN when the
// window is far longer than the span drawn) and the rows taken (more is
// refused with one WARN and draws gaps); a read a newer one of its trend has
// overtaken reads nothing.
TEST_F(HistoryTrend, ReadsAreBoundedAndOvertakenReadsReadNothing) {
    sampleFile("r1", kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend);  // 31 rows
    constexpr int64_t kCentury = 100LL * 365 * 86400 * kSecHistorytrend;
    const float G = kHistoryGap;
    struct Case {
        const char* what;
        uint8_t type;
        int64_t start, end;
        uint64_t span;
        size_t maxRows;
        bool overtaken;
        // Expected:
        int warns;
        bool refused;
        size_t rows;
        int64_t step;
    } const cases[] = {
        // 31 rows in the window and the second on either side; 3 s a point.
        {"rows up to the bound", 1, kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend, 30 * kSecHistorytrend, 31, false, 0, false, 31, 3000},
        {"one row beyond the bound", 1, kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend, 30 * kSecHistorytrend, 30, false, 1, true, 30, 3000},
        {"overtaken before it read", 1, kDayHistorytrend + 100 * kSecHistorytrend, kDayHistorytrend + 130 * kSecHistorytrend, 30 * kSecHistorytrend, 31, true, 0, false, 0, 0},
        // Ten points over a century: a step of a tenth of it, eleven grid
        // times.
        {"a century drawn on ten points", 2, kDayHistorytrend - kCentury / 2, kDayHistorytrend + kCentury / 2, uint64_t(kCentury), 31, false,
         0, false, 31, kCentury / 10},
        // Drawn over 30 s, read over a century: a 3 s grid would hold a
        // billion times; coarsened to forty.
        {"a window far longer than its span", 2, kDayHistorytrend - kCentury, kDayHistorytrend + 130 * kSecHistorytrend, 30 * kSecHistorytrend, 31, false, 1, false,
         31, (kCentury + 130 * kSecHistorytrend + 38) / 39},
    };
    const int level = zel::util::DEBUG::level();
    const bool where = zel::util::DEBUG::showFileLine();
    zel::util::DEBUG::set(2, true);
    for (const Case& c : cases) {
        zel::widgets::internal::historyReadLimits().maxRows = c.maxRows;
        HistoryRefineJob job;
        job.sampleId = "r1";
        job.downSamplingType = c.type;
        job.start = c.start;
        job.end = c.end;
        job.span = c.span;
        job.period = 1000;
        job.points = 10;
        job.seriesCount = 1;
        job.sequence = 4;
        job.newest = std::make_shared<std::atomic<uint64_t>>(c.overtaken ? 5 : 4);
        zel::widgets::internal::HistoryReadReport report;
        StdoutCapture out;
        HistoryTrendResult r = zel::widgets::internal::readHistoryWindow(job, &report);
        const std::string log = out.take();
        EXPECT_EQ(occurrences(log, "WARN:"), c.warns) << c.what << "\n" << log;
        EXPECT_EQ(report.superseded, c.overtaken) << c.what;
        EXPECT_EQ(report.refused, c.refused) << c.what;
        EXPECT_EQ(report.rows, c.rows) << c.what;
        EXPECT_EQ(report.step, c.step) << c.what;
        // The grid holds at most four times the points of every series.
        EXPECT_LE(report.gridValues, 4u * 10u) << c.what;
        EXPECT_EQ(report.gridValues == 0, c.type != 2 || c.overtaken) << c.what;
        ASSERT_EQ(r.values.size(), 1u) << c.what;
        ASSERT_EQ(r.values[0].size(), 10u) << c.what;
        if (c.refused) {
            EXPECT_EQ(r.values[0], std::vector<float>(10, G)) << c.what;
        }
        if (c.type == 1 && !c.refused && !c.overtaken) {
            EXPECT_EQ(r.values[0][3], 109.0f) << c.what;
        }
    }
    zel::widgets::internal::historyReadLimits().maxRows = 2000000;
    zel::util::DEBUG::set(level, where);
}

// Before its first result, and with a file that holds no sample yet, a
// trend shows no curve: nothing was recorded, and a curve at 0 would be
// read as a value.
TEST_F(HistoryTrend, NoSampleDrawsNoCurve) {
    const struct {
        const char* what;
        int64_t first;  // 0: no file
    } kCases[] = {{"no file", 0}, {"no sample in the window", kDayHistorytrend}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        define(std::string("e") + (c.first ? "1" : "0"), 1000, 0, c.first, c.first);
        TrendHistorytrend t;
        t.setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0);
        t.setSeriesMinMax(t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y), 0, 100);
        t.setDataSource(std::string("e") + (c.first ? "1" : "0"), "", false, "ht_a", R"({"xs":"10","xu":"63"})");
        const std::vector<int32_t>& drawn = t.hist().seriesArrays.at(0);
        ASSERT_EQ(drawn.size(), 10u);
        for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], LV_CHART_POINT_NONE) << i;
        // Nor a time axis numbered 0, 1, 2...: blank until a read.
        ASSERT_FALSE(t.chart().xLabels.empty());
        for (const std::string& label : t.chart().xLabels) EXPECT_EQ(label, "");
        // Whatever the reads bring in meanwhile: a window with no sample.
        pump();
        lv_area_t a;
        lv_obj_get_coords(t.getObj(), &a);
        EXPECT_EQ(zel::lvkit::refreshAndGrab().count(a, zel::lvkit::red), 0) << "a curve is drawn";
    }
}

// Drawing a result on the trend's own thread.
TEST_F(HistoryTrend, DrawingAResult) {
    define("d1", 1000, 0, kDayHistorytrend, kDayHistorytrend + 5 * kSecHistorytrend);
    TrendHistorytrend t;
    t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    t.setDataSource("d1", "", false, "ht_a", R"({"xs":"10","xu":"63"})");
    ASSERT_EQ(t.getPointCount(), 10);
    const int ticks[5] = {t.getTickParam(1, 0), t.getTickParam(1, 1), t.getTickParam(1, 2), t.getTickParam(1, 3),
                          t.getTickParam(1, 4)};
    zel::LvChartSeries* s0 = t.getSeries(0);
    ASSERT_NE(s0, nullptr);
    const int32_t none = 2147483647;

    // Fix time 3 (minute): a window ending 10:17:45 is drawn ending 10:17:00.
    t.setFixTime(3);
    const int64_t at1017 = kDayHistorytrend + (10 * 3600 + 17 * 60) * kSecHistorytrend;
    t.window(at1017 + 35 * kSecHistorytrend, at1017 + 45 * kSecHistorytrend);
    ZELHistoryTrend::is_nav_with_range = false;
    std::vector<float> v = {kHistoryGap, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    t.onRefreshNotify(message(1, v));
    EXPECT_EQ(t.hist().endMs, at1017);
    EXPECT_EQ(t.hist().startMs, at1017 - 10 * kSecHistorytrend);
    EXPECT_EQ(t.hist().stepMs, 1000);
    const std::vector<int32_t>& drawn = t.hist().seriesArrays.at(0);
    ASSERT_EQ(drawn.size(), 10u);
    EXPECT_EQ(drawn[0], none);
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(drawn[i], static_cast<int32_t>(t.calShowValue(s0, v[i]))) << i;
    // Labels: two-digit year, date over time, equally long.
    ASSERT_FALSE(t.chart().xLabels.empty());
    EXPECT_EQ(t.chart().xLabels[0], "24-05-06\r10:16:50");
    for (int k = 0; k < 5; ++k) EXPECT_EQ(t.getTickParam(1, k), ticks[k]) << k;

    // An older result arriving late is dropped, as is another payload.
    const std::vector<int32_t> before = drawn;
    t.onRefreshNotify(message(1, std::vector<float>(10, 50)));
    EXPECT_EQ(t.hist().seriesArrays.at(0), before);
    try {
        t.onRefreshNotify(std::make_shared<zel::AnyMessage>(1));
        ADD_FAILURE() << "no error for another payload";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Bad any cast");
    }
    EXPECT_EQ(t.hist().seriesArrays.at(0), before);

    // A ranged move: drawn over its own range, and the flag is cleared.
    t.setFixTime(0);
    t.window(kDayHistorytrend + 2 * kSecHistorytrend, kDayHistorytrend + 7 * kSecHistorytrend);
    ZELHistoryTrend::is_nav_with_range = true;
    // Fewer points than the chart has: the rest are points without value;
    // more series than the chart has: ignored.
    HistoryTrendResult r;
    r.sequence = 2;
    r.values[0] = {1, 2, 3};
    r.values[1] = std::vector<float>(20, 1);
    t.onRefreshNotify(std::make_shared<zel::AnyMessage>(std::move(r)));
    EXPECT_FALSE(ZELHistoryTrend::is_nav_with_range);
    EXPECT_EQ(t.hist().endMs, kDayHistorytrend + 7 * kSecHistorytrend);
    EXPECT_EQ(t.hist().stepMs, 500);
    const std::vector<int32_t>& after = t.hist().seriesArrays.at(0);
    EXPECT_EQ(after[2], static_cast<int32_t>(t.calShowValue(s0, 3)));
    for (size_t i = 3; i < 10; ++i) EXPECT_EQ(after[i], none) << i;
}
