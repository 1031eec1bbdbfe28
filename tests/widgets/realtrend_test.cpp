// test-labels: threads
// The real-time trend over the real chart and variables: settings, the
// sampling period, drawing in pairs, scaled and missing values, the
// collection states, the span variable, axis labels and destruction with
// deliveries still queued.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "support/TickerClock.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ZELRealTrend.h"
#include "widgets/ZELTimer.h"
#include "widgets/internal/TrendLabels.h"

using namespace zel_test;
using zel::ZELRealTrend;

namespace {

// 2024-05-06 07:08:09 UTC.
constexpr int64_t kMay6 = 1714979289000LL;

// Opens the protected side of the trend to the tests: its record, queue and chart points can be
// read, and samples taken by calling onTimerCb directly. The defaults give a line chart of 10
// points; a test overrides the points when the period or the label positions depend on them.
class Trend : public ZELRealTrend {
public:
    explicit Trend(int points = 10, int vDivLines = 3) : ZELRealTrend(kitRuntime(), nullptr, "trend") {
        setMainArg(20, 20, 400, 300, LV_CHART_TYPE_LINE, points, 3, vDivLines, 0, "", 0x000000, 0);
    }
    zel::RealTrendRecord& rec() { return *trendRecord(); }
    // Gives -1 when there is no timer, so a trend that is not collecting cannot be mistaken for
    // one with a period.
    int period() { return rec().timer ? rec().timer->getPeriod() : -1; }
    std::vector<std::string> row(int i) { return rec().valueTable->getRow(i); }
    // Counts the samples that wait to be drawn; -1 means there is no value table at all, 0 that
    // everything in it was drawn.
    int queued() { return rec().valueTable ? rec().valueTable->size() : -1; }
    // The last `n` raw values of series `s`.
    std::vector<int> lastValues(int s, int n) {
        // The Y array is a ring, so reading begins at the series' start point and wraps. With 10
        // points, start 2 and n 2, i runs over 8 and 9 and reads y[0] and y[1]. n must not exceed
        // the point count, or the index could go below zero.
        lv_coord_t* y = lv_chart_get_y_array(getObj(), getSeries(s));
        const int count = getPointCount();
        const int start = getXStartPoint(getSeries(s));
        std::vector<int> out;
        for (int i = count - n; i < count; ++i) out.push_back(y[(start + i) % count]);
        return out;
    }
};

class RealTrend : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The variables must exist before any setDataSource, which refuses unknown names. Only
        // rt_a and rt_b get a value here; a test sets the others itself when it needs them.
        for (const char* n : {"rt_a", "rt_b", "rt_x", "rt_span", "rt_lo", "rt_hi"}) {
            zel::IVariable* v = vars()->add(n, 2, "{}");
            ASSERT_NE(v, nullptr) << n;
        }
        set("rt_a", "1");
        set("rt_b", "2");
        // The label mode is static and outlives a test. Resetting it here also covers a test that
        // switched to mode 1 and stopped at a failed assertion.
        ZELRealTrend::setXLabelMode(0);
    }
    void set(const std::string& name, const std::string& value) { vars()->setChar(name, value, false); }

    // Built with the fixture, so the time is already pinned to kMay6 when SetUp runs; tests move
    // it on with TickerClock::pin.
    TickerClock clock{kMay6};
};

}  // namespace

// A refused setting shows up twice: startCollect returns 0 and the state is 3, while an accepted
// one returns 1 and goes to state 1. A value that is no number, such as "abc" for m, is not
// refused but leaves the mode as it was.
TEST_F(RealTrend, SettingsThatLeaveItNotConfigured) {
    struct Case {
        const char* what;
        std::string names;
        std::string settings;
        int started;
    } cases[] = {
        {"plain", "rt_a;rt_b", "{}", 1},
        {"unknown name", "rt_a;rt_nobody", "{}", 0},
        {"m 2", "rt_a", R"({"m":"2"})", 0},
        {"xu 64", "rt_a", R"({"xu":"64"})", 0},
        {"xsu 4", "rt_a", R"({"xsu":"4"})", 0},
        {"m abc keeps mode 0", "rt_a", R"({"m":"abc"})", 1},
        {"negative span", "rt_a", R"({"xs":"-5"})", 0},
        {"mode 1 without its X variable", "rt_a", R"({"m":"1"})", 0},
        {"span 0 without its variable", "rt_a", R"({"xs":"0"})", 0},
        {"unknown Y1 variable", "rt_a", R"({"y1n":"rt_nobody"})", 0},
        {"mode 1", "rt_a", R"({"m":"1","mv":"rt_x"})", 1},
    };
    for (const Case& c : cases) {
        // A new trend for each case, so no state or setting carries over from the one before.
        Trend t;
        t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        t.setDataSource(c.names, c.settings);
        EXPECT_EQ(t.startCollect(), c.started) << c.what;
        EXPECT_EQ(t.record().state, c.started ? 1u : 3u) << c.what;
    }
    Trend scatter;
    scatter.setDataSource("rt_a", R"({"m":"1","mv":"rt_x"})");
    ASSERT_EQ(scatter.startCollect(), 1);
    // The trend was made as a line chart; mode 1 with its X variable has changed the type.
    EXPECT_EQ(lv_chart_get_type(scatter.getObj()), LV_CHART_TYPE_SCATTER);

    // An empty list changes nothing.
    Trend t;
    t.setDataSource("rt_a;rt_b", "{}");
    // With "m":"2" and a real name the state would become 3, so state 0 shows that the settings
    // were not applied either.
    t.setDataSource("", R"({"m":"2"})");
    EXPECT_EQ(t.record().state, 0u);
    EXPECT_EQ(t.record().names, (std::vector<std::string>{"rt_a", "rt_b"}));
    // One label more than the 10 points.
    EXPECT_EQ(t.record().xLabels.size(), 11u);
    EXPECT_EQ(lv_chart_get_trend_flag(t.getObj()), 1);
}

// Names that name no variable: each one is told in a WARN line, and the
// trend stays unconfigured with its default span (names are separated by
// ";", so "rt_a,rt_b" is one unknown name).
TEST_F(RealTrend, UnknownNamesAreToldOneByOne) {
    struct Case {
        const char* what;
        std::string names;
        std::vector<std::string> told;
    } const cases[] = {
        {"another separator", "rt_a,rt_b", {"[rt_a,rt_b]"}},
        {"two unknown among known", "rt_nobody;rt_a;rt_gone", {"[rt_nobody]", "[rt_gone]"}},
    };
    // Level and flag are global to the process, so they are kept here and put back at the end. The
    // loop uses only EXPECT checks, which do not return early, so the restore is reached.
    const int level = zel::util::DEBUG::level();
    const bool where = zel::util::DEBUG::showFileLine();
    zel::util::DEBUG::set(2, true);
    for (const Case& c : cases) {
        Trend t;
        t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
        // Capturing starts after the trend is built, so only the output of setDataSource is
        // counted.
        StdoutCapture out;
        t.setDataSource(c.names, R"({"xs":"5"})");
        const std::string log = out.take();
        // The total and the one match per name together rule out a warning about the known rt_a.
        EXPECT_EQ(occurrences(log, "WARN:"), static_cast<int>(c.told.size())) << c.what << "\n" << log;
        for (const std::string& name : c.told) EXPECT_EQ(occurrences(log, name), 1) << c.what << "\n" << log;
        EXPECT_EQ(t.record().state, 3u) << c.what;
        // The settings asked for 5; the span is still 60, so a bad name keeps them from being
        // applied.
        EXPECT_EQ(t.record().span, 60) << c.what;
        EXPECT_EQ(t.startCollect(), 0) << c.what;
    }
    zel::util::DEBUG::set(level, where);
}

// The period is the span in milliseconds divided by the points, but at least 100 ms. One minute
// over 120 points gives 60000 / 120 = 500; 5 s over 100 points would give 50 and is raised to 100.
// The X range ends at the span in seconds, so one hour gives 3600.
TEST_F(RealTrend, PeriodAndXRangeFromSpanAndPoints) {
    struct Case {
        std::string settings;
        int points;
        int period;
        int xMax;
    } cases[] = {
        {R"({"xs":"1","xsu":"1"})", 120, 500, 60},
        {R"({"xs":"5"})", 100, 100, 5},
        {R"({"xs":"60"})", 100, 600, 60},
        {R"({"xs":"10"})", 300, 100, 10},
        {R"({"xs":"1","xsu":"2"})", 3600, 1000, 3600},
    };
    for (const Case& c : cases) {
        Trend t(c.points);
        t.setDataSource("rt_a", c.settings);
        ASSERT_EQ(t.startCollect(), 1) << c.settings;
        EXPECT_EQ(t.period(), c.period) << c.settings;
        lv_coord_t lo = -1, hi = -1;
        lv_chart_get_range(t.getObj(), LV_CHART_AXIS_PRIMARY_X, &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, c.xMax) << c.settings;
    }
    // The point count is the divisor of the period, so with zero points the start is refused and
    // no timer is made.
    Trend none(0);
    none.setDataSource("rt_a", "{}");
    EXPECT_EQ(none.startCollect(), 0) << "no points, no period";
    EXPECT_EQ(none.record().timer, nullptr);
}

TEST_F(RealTrend, SamplesAreDrawnInPairsScaledAndQueuedAsText) {
    Trend t(10);
    t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    t.addSeries(0x00FF00, LV_CHART_AXIS_PRIMARY_Y);
    t.setDataSource("rt_a;rt_b", R"({"xs":"10"})");  // 1000 ms
    ASSERT_EQ(t.startCollect(), 1);
    ASSERT_EQ(t.period(), 1000);
    // The factor applies before the offset: 3.5 * 2 + 1 = 8, where the other order would give 9.
    t.setFactorAndOffset("rt_b", 2, 1);
    // Series limits and axis range are both 0 to 100, so the raw chart values read back below
    // equal the samples.
    t.setSeriesMinMax(t.getSeries(0), 0, 100);
    t.setSeriesMinMax(t.getSeries(1), 0, 100);
    t.setRange(LV_CHART_AXIS_PRIMARY_Y, 0, 100);

    set("rt_a", "10");
    set("rt_b", "3.5");
    TickerClock::pin(kMay6 + 1000);
    // The callback is called by hand, so a sample is taken at exactly the pinned time without
    // waiting for the timer.
    t.onTimerCb(31, zel::LvEvent());
    ASSERT_EQ(t.queued(), 1) << "an odd count waits";
    // A row holds the time first, then one text per name. The unscaled value keeps its own text,
    // while the scaled one is printed with six decimals.
    EXPECT_EQ(t.row(0), (std::vector<std::string>{"08:10", "10", "8.000000"}));

    set("rt_a", "20");
    TickerClock::pin(kMay6 + 2000);
    t.onTimerCb(31, zel::LvEvent());
    EXPECT_EQ(t.queued(), 0) << "drawn";
    EXPECT_EQ(t.lastValues(0, 2), (std::vector<int>{10, 20}));
    EXPECT_EQ(t.lastValues(1, 2), (std::vector<int>{8, 8}));

    // Within 300 ms of the last drawing an even count waits too.
    TickerClock::pin(kMay6 + 2100);
    // The last drawing was at +2000. This sample makes the count odd; the next, at +2200, makes it
    // even but comes only 200 ms after that drawing.
    t.onTimerCb(31, zel::LvEvent());
    TickerClock::pin(kMay6 + 2200);
    t.onTimerCb(31, zel::LvEvent());
    EXPECT_EQ(t.queued(), 2);
    TickerClock::pin(kMay6 + 2400);
    // Now 400 ms have passed, so the two waiting rows are drawn without a new sample.
    t.refreshDraw();
    EXPECT_EQ(t.queued(), 0);

    // A scaled value that is no number counts as unreadable: no point.
    set("rt_b", "abc");
    TickerClock::pin(kMay6 + 3000);
    t.onTimerCb(31, zel::LvEvent());
    ASSERT_EQ(t.queued(), 1);
    // The unreadable value is queued as the largest int and becomes LV_CHART_POINT_NONE when
    // drawn; rt_a in the same rows is still drawn as 20.
    EXPECT_EQ(t.row(0)[2], "2147483647");
    TickerClock::pin(kMay6 + 4000);
    t.onTimerCb(31, zel::LvEvent());
    EXPECT_EQ(t.lastValues(1, 2), (std::vector<int>{LV_CHART_POINT_NONE, LV_CHART_POINT_NONE}));
    EXPECT_EQ(t.lastValues(0, 1), (std::vector<int>{20}));
}

TEST_F(RealTrend, CollectionStatesAndTheSpanVariable) {
    Trend t(100);
    // Span 0 means the span is read from rt_span: 10 s over 100 points gives the period of 100 ms.
    t.setDataSource("rt_a", R"({"xs":"0","xsv":"rt_span"})");
    set("rt_span", "10");
    EXPECT_EQ(t.pauseCollect(), 0) << "stopped";
    ASSERT_EQ(t.startCollect(), 1);
    EXPECT_EQ(t.period(), 100);
    EXPECT_EQ(t.resumeCollect(), 0) << "running";
    EXPECT_EQ(t.pauseCollect(), 1);
    EXPECT_EQ(t.startCollect(), 0) << "paused";
    EXPECT_EQ(t.resumeCollect(), 1);
    EXPECT_EQ(t.record().state, 1u);

    // A new span restarts the collection with its period.
    set("rt_span", "60");
    // The change reaches the trend through the queue, so the period is the new 60000 / 100 = 600
    // only after the pump.
    pump();
    EXPECT_EQ(t.period(), 600);
    EXPECT_EQ(t.record().state, 1u);
    EXPECT_EQ(t.stopCollect(), 1);
    EXPECT_EQ(t.record().timer, nullptr);
    // Stopping twice is allowed and returns 1 again, but a stopped collection can only be started,
    // not resumed.
    EXPECT_EQ(t.stopCollect(), 1);
    EXPECT_EQ(t.resumeCollect(), 0);
}

TEST_F(RealTrend, YAxisFollowsItsVariables) {
    Trend t(10);
    t.setSeriesMinMax(t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y), 0, 10);
    // One decimal means the chart holds tenths, so a maximum of 100 becomes 1000 in the raw range.
    t.setFractionLen(0, 1, 0);
    set("rt_lo", "0");
    set("rt_hi", "100");
    t.setDataSource("rt_a", R"({"y1n":"rt_lo","y1m":"rt_hi"})");
    // The limits are read at once by setDataSource; only later changes need a pump.
    EXPECT_EQ(t.record().y1Min, 0);
    EXPECT_EQ(t.record().y1Max, 100);
    lv_coord_t lo = -1, hi = -1;
    lv_chart_get_range(t.getObj(), LV_CHART_AXIS_PRIMARY_Y, &lo, &hi);
    EXPECT_EQ(hi, 1000) << "one decimal";
    set("rt_hi", "50");
    pump();
    EXPECT_EQ(t.record().y1Max, 50);
    // The axis variable also overrides the maximum of 10 given to the series above.
    EXPECT_FLOAT_EQ(t.getSeriesMax(t.getSeries(0)), 50);
}

TEST_F(RealTrend, AxisLabels) {
    using zel::widgets::internal::calYLabel;
    using zel::widgets::internal::twoLineLabel;
    struct Y {
        double first, last;
        int count, decimals;
        std::string text;
    } ys[] = {
        {100, 0, 5, 1, "100.0\n75.0\n50.0\n25.0\n0.0"},
        {100, 0, 0, 1, ""},
        {10, 0, 1, 0, "10"},
        {0, 1, 3, 2, "0.00\n0.50\n1.00"},
    };
    // Labels run evenly from first to last: 100 to 0 in 5 labels steps by -100 / 4 = -25. A count
    // of 1 has no step and gives just the first value.
    for (const Y& y : ys) EXPECT_EQ(calYLabel(y.first, y.last, y.count, y.decimals), y.text);
    struct Two {
        std::string in;
        bool year;
        std::string out;
    } twos[] = {
        {"2024-05-06 07:08:09", true, "24-05-06\r07:08:09"},
        {"05-06 07:08", false, "05-06\r07:08"},
        {"05-06 07:08:09", false, "   05-06\r07:08:09"},
        {"2024-05-06 07", true, "24-05-06\r      07"},
        {"07:08", false, "07:08"},
        {"a b c", false, "a b c"},
    };
    // The text is split at its single space, and the shorter part is padded on the left to the
    // longer one's length: "05-06" gets 3 spaces to match "07:08:09". With the year flag the first
    // two digits of the year go. Text with no space or with two stays as it is.
    for (const Two& t : twos) EXPECT_EQ(twoLineLabel(t.in, t.year), t.out) << t.in;

    // Samples on the X axis: every (points - 1) / (dv - 1) positions.
    Trend t(5, 1);
    ASSERT_EQ((5 - 1) / (t.getDivLineCountV() - 1), 2) << "a label every second position";
    t.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    t.setDataSource("rt_a", R"({"xu":"63"})");
    ASSERT_EQ(t.startCollect(), 1);
    TickerClock::pin(kMay6);
    t.onTimerCb(31, zel::LvEvent());
    TickerClock::pin(kMay6 + 1000);
    t.onTimerCb(31, zel::LvEvent());
    ASSERT_EQ(t.queued(), 0);
    const auto& labels = t.record().xLabels;
    ASSERT_EQ(labels.size(), 6u);
    // The two samples land in the last positions, 4 and 5. Position 4 falls on the step of two and
    // is labelled; 5 is left blank but keeps its full time in pointTimes.
    EXPECT_EQ(labels[4], "24-05-06\r07:08:09");
    EXPECT_EQ(labels[5], "");
    EXPECT_EQ(t.record().pointTimes[5], "2024-05-06 07:08:10");

    // Mode 1: fixed positions.
    ZELRealTrend::setXLabelMode(1);
    Trend f(5, 1);
    f.addSeries(0xFF0000, LV_CHART_AXIS_PRIMARY_Y);
    f.setDataSource("rt_a", R"({"xu":"3"})");
    ASSERT_EQ(f.startCollect(), 1);
    // Six samples are drawn as three pairs and fill positions 0 to 5. Position 4 holds the fifth,
    // taken at +5000, hence "08:14".
    for (int i = 0; i < 6; ++i) {
        TickerClock::pin(kMay6 + 1000 * (i + 1));
        f.onTimerCb(31, zel::LvEvent());
    }
    const auto& fixed = f.record().xLabels;
    EXPECT_EQ(fixed[0], f.record().pointTimes[0]);
    EXPECT_EQ(fixed[1], "");
    EXPECT_EQ(fixed[2], f.record().pointTimes[2]);
    EXPECT_EQ(fixed[4], "08:14");
    ZELRealTrend::setXLabelMode(0);
}

// Deleted while collecting, with a change notification and a timer firing
// both queued: neither reaches the freed trend.
TEST_F(RealTrend, DestroyedWithDeliveriesQueued) {
    auto t = std::make_unique<Trend>(10);
    t->setDataSource("rt_a", R"({"y1n":"rt_lo","xs":"1"})");  // 100 ms
    ASSERT_EQ(t->startCollect(), 1);
    clock.arm();
    set("rt_lo", "5");
    // One second is well past the 100 ms period, so the timer is due; the pending check proves
    // that deliveries are still waiting when the trend goes.
    ASSERT_TRUE(clock.passAt(kMay6 + 1000, false));
    EXPECT_GT(zel::ZelLooper::currentLooper()->pending(), 0u);
    t.reset();
    // The pump is the check itself: it must run after the reset, when a delivery that still
    // pointed at the trend would touch freed memory.
    pump();
}
