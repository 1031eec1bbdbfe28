// Browse mode of the history trend over real sample files: the page query,
// loading in pages, showing a window with its labels and zoom, and paging
// with the background steps run one by one by a step executor.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "BrowseTestSupport.h"
#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "type/TVchar.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/HistoryTrendAlive.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"
#include "widgets/internal/BrowseLauncher.h"

using namespace zel_test;
using zel::BrowseModeInfo;
using zel::BrowseModeOperate;

namespace {

constexpr int64_t kDay = kBrowseDay;
constexpr int64_t kSec = 1000;

zel::db::IDatabase* sampleDb(const std::string& sid) { return browseSampleDb(sid); }

// The text after the last "OFFSET ".
std::string offsetOf(const std::string& sql) {
    const size_t at = sql.rfind("OFFSET ");
    return at == std::string::npos ? std::string() : sql.substr(at + 7);
}

// "2024-05-06 00:MM:SS" of the i-th second.
std::string timeText(int i) {
    char b[32];
    std::snprintf(b, sizeof b, "2024-05-06 00:%02d:%02d", i / 60, i % 60);
    return b;
}
// Its X label: without the century, the date over the time.
std::string labelOf(int i) {
    std::string t = timeText(i).substr(2);
    t[8] = '\r';
    return t;
}

// Runs browse mode's background steps only when the test says so.
class StepLauncher : public zel::widgets::internal::BrowseLauncher {
public:
    struct Entry {
        std::function<void()> job;  // a load
        std::function<bool()> stop, ready;  // a wait
        std::function<void()> then;
    };
    void start(std::function<void()> job) override { entries.push_back({std::move(job), {}, {}, {}}); }
    void startWait(std::function<bool()> stop, std::function<bool()> ready, std::function<void()> then) override {
        entries.push_back({{}, std::move(stop), std::move(ready), std::move(then)});
    }
    // Steps never started are dropped: nothing runs afterwards.
    bool joinAll(std::chrono::milliseconds) override {
        entries.clear();
        ++joins;
        return true;
    }
    // Runs the first entry that can go: a load, or a wait that is stopped or
    // whose window is ready. False when none could.
    bool step() {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it->job && !it->stop() && !it->ready()) continue;
            Entry e = std::move(*it);
            entries.erase(it);
            if (e.job) {
                e.job();
            } else if (!e.stop()) {
                e.then();
            }
            return true;
        }
        return false;
    }
    int runAll() {
        int n = 0;
        while (step()) ++n;
        return n;
    }
    std::deque<Entry> entries;
    int joins = 0;
};

using Trend = BrowseTrend;

class BrowseMode : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The executors outlive their controllers, so tests can look at
        // them after a release.
        previous_ = zel::widgets::internal::setBrowseLauncherFactory([this] {
            launchers_.push_back(std::make_unique<StepLauncher>());
            return std::unique_ptr<zel::widgets::internal::BrowseLauncher>(new Forward(launchers_.back().get()));
        });
        resetBrowseDefinitions(vars());
    }
    void TearDown() override {
        zel::widgets::internal::setBrowseLauncherFactory(std::move(previous_));
        WidgetTest::TearDown();
    }
    void define(const std::string& sid, int period, int count) { defineBrowseSamples(sid, period, count); }
    // The last controller's steps.
    StepLauncher& steps() { return *launchers_.back(); }
    class Forward : public zel::widgets::internal::BrowseLauncher {
    public:
        explicit Forward(StepLauncher* to) : to_(to) {}
        void start(std::function<void()> job) override { to_->start(std::move(job)); }
        void startWait(std::function<bool()> stop, std::function<bool()> ready, std::function<void()> then) override {
            to_->startWait(std::move(stop), std::move(ready), std::move(then));
        }
        bool joinAll(std::chrono::milliseconds bound) override { return to_->joinAll(bound); }

    private:
        StepLauncher* to_;
    };
    // Texts of the message boxes shown so far.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& b : pages().boxes)
            if (b->kind == "message" && b->shown) out.push_back(b->text);
        return out;
    }
    // A trend on `sid` in browse mode with 10-point windows one period
    // apart, its entering steps not run yet.
    std::unique_ptr<Trend> browsing(const std::string& sid) {
        auto t = std::make_unique<Trend>();
        t->setDataSource(sid, "", false, "bt_v", R"({"xs":"10"})");
        t->browseModeEnter(10, 1);
        return t;
    }
    // The X labels the chart shows, as indexes into timeText.
    static std::vector<std::string> labels(Trend& t) { return t.labels(); }
    static std::vector<std::string> labelsOf(std::initializer_list<int> seconds) {
        std::vector<std::string> out;
        for (int i : seconds) out.push_back(labelOf(i));
        return out;
    }

    ScopedTz utc{"UTC0"};
    std::vector<std::unique_ptr<StepLauncher>> launchers_;

private:
    zel::widgets::internal::BrowseLauncherFactory previous_;
};

}  // namespace

TEST_F(BrowseMode, PageQueryText) {
    BrowseModeInfo w;
    w.table = "SAMPLE_b1";
    w.endTime = kDay + 100 * kSec;
    w.step = 1000;
    w.points = 100;
    w.pageSize = 512;
    const std::string one =
        "WITH RECURSIVE\t\t\tlast_time_cte AS (\t\t\t\tSELECT MAX(STIME) AS last_time, "
        "MIN((MAX(STIME)-MIN(STIME))/1000+1,100) AS row_cnt FROM SAMPLE_b1 WHERE STIME<=1714953700000"
        " \t\t\t),\t\t\ttime_series_cte(generated_time, step, rowcnt) AS (\t\t\t\tSELECT last_time - (row_cnt - 1) * "
        "1000"
        ", 0, row_cnt\t\t\t\tFROM last_time_cte\t\t\t\tUNION ALL\t\t\t\tSELECT generated_time + 1000"
        ", step + 1, rowcnt\t\t\t\tFROM time_series_cte\t\t\t\tWHERE step < (rowcnt - 1)\t\t\t)\t\t\tSELECT\t\t\t\t"
        "datetime(ts.generated_time / 1000, 'unixepoch', 'localtime')  AS STIME,\t"
        "COALESCE(s.D1, 2147483647) AS D1"
        "\tFROM time_series_cte ts\t\t\tLEFT JOIN SAMPLE_b1 s ON ts.generated_time = s.STIME\t\t\t"
        "ORDER BY ts.generated_time LIMIT  512 OFFSET 0";
    EXPECT_EQ(w.makeQuerySql(0), one);

    w.seriesCount = 3;
    w.step = 250;
    const std::string three = w.makeQuerySql(2);
    EXPECT_NE(three.find("/250+1,100) AS row_cnt"), std::string::npos) << three;
    const std::string tail =
        "AS STIME,\tCOALESCE(s.D1, 2147483647) AS D1,COALESCE(s.D2, 2147483647) AS D2,"
        "COALESCE(s.D3, 2147483647) AS D3\tFROM time_series_cte ts\t\t\tLEFT JOIN SAMPLE_b1 s ON ts.generated_time = "
        "s.STIME\t\t\tORDER BY ts.generated_time LIMIT  512 OFFSET 1024";
    ASSERT_GE(three.size(), tail.size());
    EXPECT_EQ(three.substr(three.size() - tail.size()), tail);
}

// The grid over a real sample file: it ends at the newest sample at or
// before the end time, matches samples only at exactly a grid time, and
// gives one row without a time over a table with nothing in range.
TEST_F(BrowseMode, PageQueryOverASampleFile) {
    makeBrowseSamples("b2", 2,
                {{kDay, 10, 11},
                 {kDay + 1000, 20, 21},
                 {kDay + 2000, 30, 31},
                 {kDay + 3001, 40, 41},  // 1 ms off the grid
                 {kDay + 4000, 50, 51},
                 {kDay + 9000, 90, 91}});  // after the end
    struct Case {
        const char* what;
        int64_t end;
        uint16_t points;
        std::vector<std::string> times;
        std::vector<int32_t> d1, d2;
    } cases[] = {
        {"every point since the first sample",
         kDay + 4500,
         10,
         {"2024-05-06 00:00:00", "2024-05-06 00:00:01", "2024-05-06 00:00:02", "2024-05-06 00:00:03",
          "2024-05-06 00:00:04"},
         {10, 20, 30, 2147483647, 50},
         {11, 21, 31, 2147483647, 51}},
        {"the newest three",
         kDay + 4999,
         3,
         {"2024-05-06 00:00:02", "2024-05-06 00:00:03", "2024-05-06 00:00:04"},
         {30, 2147483647, 50},
         {31, 2147483647, 51}},
        {"nothing at or before the end", kDay - 1, 3, {""}, {2147483647}, {2147483647}},
    };
    for (const Case& c : cases) {
        BrowseModeInfo w;
        w.table = "SAMPLE_b2";
        w.database = sampleDb("b2");
        w.seriesCount = 2;
        w.step = 1000;
        w.points = c.points;
        w.pageSize = 512;
        w.endTime = c.end;
        w.prepareData();
        EXPECT_EQ(w.times, c.times) << c.what;
        ASSERT_EQ(w.values.size(), 2u) << c.what;
        EXPECT_EQ(w.values[0], c.d1) << c.what;
        EXPECT_EQ(w.values[1], c.d2) << c.what;
        EXPECT_FALSE(w.loading) << c.what;
    }
}

// A window of N points is read in pages of L rows: one query per page.
TEST_F(BrowseMode, LoadsInPages) {
    std::vector<std::vector<int64_t>> rows;
    for (int i = 0; i < 1200; ++i) rows.push_back({kDay + i * kSec, i});
    makeBrowseSamples("b3", 1, rows);
    struct Case {
        uint16_t points;
        uint64_t pageSize;
        std::vector<std::string> offsets;
        size_t loaded;
    } cases[] = {
        {1000, 512, {"0", "512"}, 1000},
        {512, 512, {"0"}, 512},
        {10, 0, {}, 0},  // no rows per page: nothing to read
    };
    for (const Case& c : cases) {
        CountingDb db(sampleDb("b3"));
        BrowseModeInfo w;
        w.table = "SAMPLE_b3";
        w.database = &db;
        w.step = 1000;
        w.points = c.points;
        w.pageSize = c.pageSize;
        w.endTime = kDay + 2000 * kSec;
        w.prepareData();
        std::vector<std::string> offsets;
        for (const std::string& q : db.queries) offsets.push_back(offsetOf(q));
        EXPECT_EQ(offsets, c.offsets) << c.points << "/" << c.pageSize;
        ASSERT_EQ(w.times.size(), c.loaded);
        if (c.loaded) {
            EXPECT_EQ(w.values[0].back(), 1199);
            EXPECT_EQ(w.values[0].front(), static_cast<int>(1200 - c.loaded));
        }
    }
}

// A window of 100 points on a chart with 5 major X ticks: the series show
// the window's arrays, the labels come from evenly spread times, and zoom
// scales the ticks, division lines and labels in powers of two.
TEST_F(BrowseMode, ShowingAndZoom) {
    Trend t;
    BrowseModeInfo w;
    w.trend = &t;
    for (int i = 0; i < 100; ++i) w.times.push_back(timeText(i));
    w.values.assign(1, std::vector<int32_t>(100, 7));
    // Nothing shown yet: no base tick count to zoom from.
    w.zoom(2.0f);
    EXPECT_FLOAT_EQ(t.getZoomX(), 1.0f);

    t.setXAxis(10, 5, 5, 2, true, "");
    t.setDivLineCount(3, 5);
    w.showData();
    EXPECT_EQ(t.getPointCount(), 100);
    EXPECT_EQ(t.getYArray(t.getSeries(0)), w.values[0].data());
    EXPECT_EQ(w.baseMajorCount, 5);

    struct Case {
        const char* what;
        std::function<void()> op;
        float zoom;
        int vLines;
        std::vector<std::string> labels;
    } cases[] = {
        {"shown", [] {}, 1.0f, 5, labelsOf({0, 24, 49, 74, 99})},
        {"zoomIn at 1 changes nothing", [&] { w.zoomIn(); }, 1.0f, 5, labelsOf({0, 24, 49, 74, 99})},
        {"zoomOut", [&] { w.zoomOut(); }, 2.0f, 9, labelsOf({0, 12, 24, 37, 49, 61, 74, 86, 99})},
        {"zoomIn back", [&] { w.zoomIn(); }, 1.0f, 5, labelsOf({0, 24, 49, 74, 99})},
        {"zoom 4 from the base count", [&] { w.zoom(4.0f); }, 4.0f, 17,
         labelsOf({0, 6, 12, 18, 24, 30, 37, 43, 49, 55, 61, 68, 74, 80, 86, 92, 99})},
        {"zoom below 1.1 changes nothing", [&] { w.zoom(0.25f); }, 4.0f, 17,
         labelsOf({0, 6, 12, 18, 24, 30, 37, 43, 49, 55, 61, 68, 74, 80, 86, 92, 99})},
        {"at 128 zoomOut changes nothing",
         [&] {
             t.setZoomX(128.0f);
             w.zoomOut();
         },
         128.0f, 17, labelsOf({0, 6, 12, 18, 24, 30, 37, 43, 49, 55, 61, 68, 74, 80, 86, 92, 99})},
    };
    for (const Case& c : cases) {
        c.op();
        EXPECT_FLOAT_EQ(t.getZoomX(), c.zoom) << c.what;
        EXPECT_EQ(t.getDivLineCountV(), c.vLines) << c.what;
        EXPECT_EQ(labels(t), c.labels) << c.what;
        EXPECT_EQ(t.getTickParam(1, 2), static_cast<int>(c.labels.size())) << c.what;
        EXPECT_EQ(t.getTickParam(1, 0), 10) << c.what;
        EXPECT_EQ(t.getTickParam(1, 3), 2) << c.what;
    }

    // One major tick: one label, the first time. Two: both ends.
    for (int major : {1, 2}) {
        t.setXAxis(10, 5, major, 2, true, "");
        w.resetLabelX(1.0f);
        EXPECT_EQ(labels(t), major == 1 ? labelsOf({0}) : labelsOf({0, 99})) << major;
    }
    // A window without times is not shown.
    BrowseModeInfo empty;
    empty.trend = &t;
    empty.showData();
    EXPECT_EQ(t.getPointCount(), 100);
}

// A series with a value range draws a browse window where the trend's own
// reads draw its samples: in the chart's display range, gaps kept.
TEST_F(BrowseMode, ASeriesWithARangeShowsItsSamplesScaled) {
    Trend t;
    t.setYAxis(5, 2, 6, 1, true, "", 0, 100);
    zel::LvChartSeries* tenths = t.getSeries(0);
    t.setSeriesMinMax(tenths, 0, 1000);
    zel::LvChartSeries* plain = t.addSeries(0x00FF00, LV_CHART_AXIS_PRIMARY_Y);
    BrowseModeInfo w;
    w.trend = &t;
    w.seriesCount = 2;
    for (int i = 0; i < 4; ++i) w.times.push_back(timeText(i));
    w.values = {{0, 505, 2147483647, 1000}, {0, 18, 2147483647, 60}};
    w.showData();
    const int32_t* drawn = t.getYArray(tenths);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(std::vector<int32_t>(drawn, drawn + 4), (std::vector<int32_t>{0, 50, 2147483647, 100}));
    // The stored values stay as read; a series without a range shows them.
    EXPECT_EQ(w.values[0], (std::vector<int32_t>{0, 505, 2147483647, 1000}));
    EXPECT_EQ(t.getYArray(plain), w.values[1].data());
}

// Entering needs a step, more than one point and a period of 100 ms or
// more; the step is cut to 16 bits. Leaving gives the chart its own point
// count and arrays back.
TEST_F(BrowseMode, EnteringAndLeaving) {
    define("bp", 1000, 30);
    define("b50", 50, 30);
    struct Case {
        const char* sid;
        int points, periods;
        bool entered;
        uint64_t step;
    } cases[] = {
        {"b50", 600, 1, false, 0},
        {"bp", 600, 0, false, 0},
        {"bp", 1, 1, false, 0},
        {"bp", 600, 100, true, 34464},
        {"bp", 10, 2, true, 2000},
    };
    for (const Case& c : cases) {
        Trend t;
        t.setDataSource(c.sid, "", false, "bt_v", R"({"xs":"10"})");
        t.browseModeEnter(c.points, c.periods);
        ASSERT_EQ(t.op() != nullptr, c.entered) << c.sid << " " << c.points << " " << c.periods;
        if (!c.entered) continue;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(t.op()->window(i).step, c.step);
            EXPECT_EQ(t.op()->window(i).points, c.points);
            EXPECT_EQ(t.op()->window(i).pageSize, 512u);
            EXPECT_EQ(t.op()->window(i).table, "SAMPLE_bp");
        }
        // End times around the newest sample.
        const int64_t span = static_cast<int64_t>(c.points) * static_cast<int64_t>(c.step);
        EXPECT_EQ(t.op()->window(0).endTime.load(), kDay + 29 * kSec - span);
        EXPECT_EQ(t.op()->window(1).endTime.load(), kDay + 29 * kSec);
        EXPECT_EQ(t.op()->window(2).endTime.load(), kDay + 29 * kSec + span);
    }

    // The status label and text, the point count saved and given back.
    auto t = browsing("bp");
    ASSERT_NE(t->op(), nullptr);
    const int before = t->getPointCount();
    EXPECT_EQ(t->op()->savedPointCount(), before);
    zel::ZELLabel* label = t->op()->statusLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getId(), "zel_internal_browsemode_label");
    EXPECT_EQ(label->getParentWidget(), t.get());
    EXPECT_EQ(label->getWidth(), t->getWidth() / 2);
    ASSERT_NE(t->op()->statusText(), nullptr);
    EXPECT_EQ(t->op()->statusText()->getName(), "browsemodebrowsemodebt");
    EXPECT_EQ(label->getVariable(), t->op()->statusText());

    steps().runAll();
    pump();
    EXPECT_EQ(t->getPointCount(), 10);
    EXPECT_EQ(t->getYArray(t->getSeries(0)), t->op()->window(1).values[0].data());
    const int refinesBefore = t->refines;
    t->browseModeExit();
    EXPECT_EQ(t->op(), nullptr);
    EXPECT_EQ(t->getPointCount(), before);
    EXPECT_EQ(t->getYArray(t->getSeries(0)), t->hist().seriesArrays.at(0).data());
    EXPECT_EQ(t->refines, refinesBefore + 1) << "the trend's own window is read back";
    EXPECT_EQ(t->getChildCnt(), 0u) << "the status label is gone";
    // Commands without a controller do nothing.
    t->browseModeToPrev();
    t->browseModeToNext();
    t->browseModeZoomIn();
    t->browseModeExit();
    EXPECT_TRUE(messages().empty());

    // Entering again releases the controller that browses.
    auto again = browsing("bp");
    steps().runAll();
    pump();
    StepLauncher* first = &steps();
    again->browseModeEnter(10, 1);
    EXPECT_EQ(first->joins, 1);
    EXPECT_EQ(again->op()->savedPointCount(), before) << "the trend's own count, not the window's";
    EXPECT_EQ(again->getChildCnt(), 1u) << "one status label";
}

// Paging through 30 s of samples in 10-point windows, the loads run step by
// step.
TEST_F(BrowseMode, Paging) {
    define("bp", 1000, 30);
    auto t = browsing("bp");
    zel::BrowseModeOperate* op = t->op();
    // Nothing shown yet.
    t->browseModeToPrev();
    t->browseModeToNext();
    t->browseModeZoomOut();
    const std::string nothingShown = "_L(\"未显示数据！\")";
    EXPECT_EQ(messages(), (std::vector<std::string>{nothingShown, nothingShown, nothingShown}));
    pages().reset();

    // The entering step shows the newest window and loads both neighbours.
    ASSERT_EQ(steps().entries.size(), 1u);
    steps().step();
    EXPECT_EQ(op->current(), &op->window(1));
    EXPECT_EQ(op->previous(), &op->window(0));
    EXPECT_EQ(op->next(), &op->window(2));
    EXPECT_TRUE(op->previousReady());
    EXPECT_TRUE(op->nextReady());
    EXPECT_EQ(op->status(), "");
    pump();
    EXPECT_EQ(labels(*t), labelsOf({20, 22, 24, 26, 29}));
    EXPECT_EQ(op->window(0).times.front(), timeText(10));
    EXPECT_EQ(op->window(2).times.front(), timeText(20)) << "the next window ends at the newest sample too";

    // Nothing after the newest sample.
    t->browseModeToNext();
    EXPECT_EQ(messages(), std::vector<std::string>{"_L(\"已达末页！\")"});
    EXPECT_EQ(op->current(), &op->window(1));

    // Back: the old previous window is shown at once, the old next one is
    // loaded as the new previous, before the shown one.
    t->browseModeToPrev();
    EXPECT_EQ(op->current(), &op->window(0));
    EXPECT_EQ(op->next(), &op->window(1));
    EXPECT_EQ(op->previous(), &op->window(2));
    EXPECT_FALSE(op->previousReady());
    EXPECT_EQ(labels(*t), labelsOf({10, 12, 14, 16, 19}));
    EXPECT_EQ(t->getYArray(t->getSeries(0)), op->window(0).values[0].data());
    EXPECT_EQ(op->window(2).endTime.load(), kDay + 9 * kSec);
    steps().runAll();
    EXPECT_TRUE(op->previousReady());
    EXPECT_TRUE(op->nextReady());
    EXPECT_EQ(op->window(2).times.front(), timeText(0));
    EXPECT_EQ(op->window(2).values[0].front(), 0);

    // Forward again: the window after is found by the sample after the shown
    // one's last second.
    t->browseModeToNext();
    EXPECT_EQ(op->current(), &op->window(1));
    EXPECT_EQ(op->previous(), &op->window(0));
    EXPECT_EQ(op->next(), &op->window(2));
    EXPECT_EQ(op->window(2).endTime.load(), kDay + 30 * kSec);
    EXPECT_EQ(labels(*t), labelsOf({20, 22, 24, 26, 29}));
    steps().runAll();
    EXPECT_EQ(op->window(2).times.front(), timeText(20));

    // To the first window and past it.
    t->browseModeToPrev();
    steps().runAll();
    t->browseModeToPrev();
    steps().runAll();
    EXPECT_EQ(labels(*t), labelsOf({0, 2, 4, 6, 9}));
    EXPECT_TRUE(messages().size() == 1u);
    t->browseModeToPrev();
    EXPECT_EQ(messages(), (std::vector<std::string>{"_L(\"已达末页！\")", "_L(\"已达首页！\")"}));
    EXPECT_EQ(labels(*t), labelsOf({0, 2, 4, 6, 9}));

    // Zoom works on the shown window.
    t->browseModeZoomOut();
    EXPECT_FLOAT_EQ(t->getZoomX(), 2.0f);
    t->browseModeZoomIn();
    EXPECT_FLOAT_EQ(t->getZoomX(), 1.0f);
}

// Two quick toPrevious: the second finds the window not ready, shows
// "loading..." and repeats itself once it is; a third meanwhile is ignored.
TEST_F(BrowseMode, AQuickSecondCommandWaits) {
    define("bp", 1000, 30);
    auto t = browsing("bp");
    zel::BrowseModeOperate* op = t->op();
    steps().runAll();
    pump();
    t->browseModeToPrev();
    EXPECT_EQ(op->current(), &op->window(0));
    t->browseModeToPrev();
    EXPECT_EQ(op->status(), "loading...");
    EXPECT_EQ(steps().entries.size(), 2u) << "the load and the wait";
    t->browseModeToPrev();
    t->browseModeToNext();
    EXPECT_EQ(steps().entries.size(), 2u) << "ignored while loading";
    pump();
    EXPECT_EQ(op->statusLabel()->getText(), "loading...");
    EXPECT_EQ(op->current(), &op->window(0));

    // The wait cannot end before the load.
    ASSERT_TRUE(steps().step());
    EXPECT_EQ(steps().entries.size(), 1u);
    ASSERT_TRUE(steps().step());
    EXPECT_EQ(op->current(), &op->window(0)) << "the repeat runs on the user-interface thread";
    pump();
    EXPECT_EQ(op->current(), &op->window(2));
    EXPECT_EQ(op->status(), "");
    EXPECT_EQ(labels(*t), labelsOf({0, 2, 4, 6, 9}));
    pump();
    EXPECT_EQ(op->statusLabel()->getText(), "");
    EXPECT_TRUE(messages().empty());
}

// Paging back while the entering step still loads the window after: that
// window becomes the one before, its running load ends unfinished (it reads
// the old window) and its own loader makes it ready.
TEST_F(BrowseMode, PagingBackWhileTheWindowAfterLoads) {
    define("bp", 1000, 30);
    auto t = browsing("bp");
    zel::BrowseModeOperate* op = t->op();
    CountingDb after(op->window(2).database);
    op->window(2).database = &after;
    after.onQuery = [&](const std::string&) {
        if (after.queries.size() != 1) return;
        // The user-interface thread acts right now.
        pump();
        EXPECT_TRUE(op->previousReady());
        EXPECT_EQ(op->next(), &op->window(2));
        t->browseModeToPrev();
    };
    steps().step();
    ASSERT_EQ(after.queries.size(), 1u);
    EXPECT_EQ(op->current(), &op->window(0));
    EXPECT_EQ(op->previous(), &op->window(2));
    EXPECT_FALSE(op->previousReady()) << "the old window's load must not count";
    steps().runAll();
    EXPECT_TRUE(op->previousReady());
    EXPECT_EQ(op->window(2).times.front(), timeText(0));
    t->browseModeToPrev();
    EXPECT_EQ(op->current(), &op->window(2));
    EXPECT_EQ(labels(*t), labelsOf({0, 2, 4, 6, 9}));
}

// Over an empty sample table every window is the one row without a time:
// there is nothing before and nothing after. A neighbour that is ready but
// holds nothing (its query failed) ends the command instead of waiting.
TEST_F(BrowseMode, NothingBeforeOrAfter) {
    define("be", 1000, 0);
    auto t = browsing("be");
    steps().runAll();
    pump();
    EXPECT_EQ(t->op()->window(1).times, std::vector<std::string>{""});
    EXPECT_EQ(t->getPointCount(), 1);
    t->browseModeToPrev();
    t->browseModeToNext();
    EXPECT_EQ(messages(), (std::vector<std::string>{"_L(\"已达首页！\")", "_L(\"已达末页！\")"}));
    EXPECT_EQ(t->op()->status(), "");
    pages().reset();

    define("bp", 1000, 30);
    auto u = browsing("bp");
    u->op()->window(0).table = "SAMPLE_missing";
    steps().runAll();
    pump();
    EXPECT_TRUE(u->op()->previousReady());
    EXPECT_TRUE(u->op()->window(0).times.empty());
    u->browseModeToPrev();
    EXPECT_EQ(messages(), std::vector<std::string>{"_L(\"已达首页！\")"});
    EXPECT_TRUE(steps().entries.empty()) << "no wait";
    EXPECT_EQ(u->op()->status(), "");
}

// Leaving browse mode, or destroying the trend, with steps still pending or
// handed to the user-interface thread: none of them runs afterwards.
TEST_F(BrowseMode, StepsLeftBehindNeverRun) {
    define("bp", 1000, 30);
    struct Case {
        const char* what;
        bool destroy;
        int stepsBefore;  // entering step run before the end
    } cases[] = {
        {"exit before the entering step", false, 0},
        {"exit with the show queued", false, 1},
        {"destroyed before the entering step", true, 0},
        {"destroyed with the show queued", true, 1},
    };
    for (const Case& c : cases) {
        auto t = browsing("bp");
        for (int i = 0; i < c.stepsBefore; ++i) steps().step();
        StepLauncher* launcher = &steps();
        const int before = t->getPointCount();
        if (c.destroy)
            t.reset();
        else
            t->browseModeExit();
        EXPECT_EQ(launcher->joins, 1) << c.what;
        pump();
        if (t) {
            EXPECT_EQ(t->getPointCount(), before) << c.what << ": nothing shown";
            EXPECT_EQ(t->getChildCnt(), 0u) << c.what;
        }
    }

    // A wait pending when the trend goes.
    auto t = browsing("bp");
    steps().runAll();
    pump();
    t->browseModeToPrev();
    t->browseModeToPrev();
    StepLauncher* launcher = &steps();
    ASSERT_EQ(launcher->entries.size(), 2u);
    t.reset();
    EXPECT_EQ(launcher->joins, 1);
    EXPECT_TRUE(launcher->entries.empty());
    pump();
    EXPECT_TRUE(messages().empty());
}

// The status label: red text at the top middle of the trend while a
// command waits, nothing there otherwise.
TEST_F(BrowseMode, TheStatusShowsOnTheTrend) {
    define("bp", 1000, 30);
    auto t = browsing("bp");
    steps().runAll();
    pump();
    auto redAtTheTop = [] {
        const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
        int red = 0;
        for (int y = 40; y < 80; ++y)
            for (int x = 120; x < 320; ++x) {
                const uint32_t c = f.rgb(x, y);
                if ((c >> 16) > 0xC0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) ++red;
            }
        return red;
    };
    EXPECT_EQ(redAtTheTop(), 0);
    t->browseModeToPrev();
    t->browseModeToPrev();
    pump();
    EXPECT_GT(redAtTheTop(), 20);
    steps().runAll();
    pump();
    pump();
    EXPECT_EQ(redAtTheTop(), 0);
}

// A read of the trend's own window that arrives while browsing (it was under
// way when browse mode began) leaves the browse window's points and labels;
// leaving browse mode reads the trend's window anew.
TEST_F(BrowseMode, TheTrendsOwnReadLeavesTheBrowseWindow) {
    define("bp", 1000, 30);
    auto t = browsing("bp");
    zel::BrowseModeOperate* op = t->op();
    steps().runAll();
    pump();
    const std::vector<std::string> shown = labels(*t);
    ASSERT_EQ(shown, labelsOf({20, 22, 24, 26, 29}));

    zel::HistoryTrendResult late;
    late.sequence = 1000;
    late.values[0] = std::vector<float>(100, 7.0f);
    t->onRefreshNotify(std::make_shared<zel::AnyMessage>(std::move(late)));
    EXPECT_EQ(labels(*t), shown);
    EXPECT_EQ(t->getPointCount(), 10);
    EXPECT_EQ(t->getYArray(t->getSeries(0)), op->window(1).values[0].data());
    EXPECT_EQ(op->window(1).values[0].front(), 20);

    const int refinesBefore = t->refines;
    t->browseModeExit();
    EXPECT_EQ(t->refines, refinesBefore + 1);
}
