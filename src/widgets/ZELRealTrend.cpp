/*
 * Samples a list of variables on a timer and feeds them to the chart base class as a running
 * trend. setDataSource resolves the names and settings and leaves state 0 when ready or 3 when
 * unusable; startCollect then makes the timer and sets state 1. A tick adds one row to the value
 * table, and refreshDraw passes the waiting rows to the chart in batches. The record shared with
 * the chart carries the state, rows and labels. A change of the span variable restarts collection,
 * and a change of a Y1 bound redraws the axis.
 */
#include "widgets/ZELRealTrend.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "type/TTable.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "widgets/ZELTimer.h"
#include "widgets/internal/TrendLabels.h"
#include "zel_lvgl_ext.h"

namespace zel {

using util::StringUtil;

namespace {

// One setting for all trends. With 0 the labels move along with the samples; with 1 they stay at
// fixed points and their texts are taken from the times of those points.
int g_trendXLabelMode = 0;

// What an unreadable variable contributes to a sample row.
const char* const kTrendMissingText = "2147483647";

// The same value the variable manager hands out for unknown names.
bool trendUnknown(IVariable* v) { return v == nullptr || v->type() == IVariable::kUntyped; }

}  // namespace

namespace widgets {
namespace internal {

// Gives `count` evenly spaced values from first to last, one a line. With first 100, last 0 and
// count 5 the values are 100, 75, 50, 25 and 0.
std::string calYLabel(double first, double last, int count, int decimals) {
    if (count <= 0) return "";
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        // A single label is the first value (no spacing to divide).
        const double v = count == 1 ? first : first + i * (last - first) / (count - 1);
        lines.push_back(StringUtil::formatFloat(v, decimals, false, 0, false, "", ""));
    }
    return StringUtil::join(lines, "\n");
}

std::string twoLineLabel(const std::string& label, bool withYear) {
    if (label.size() <= 2) return label;
    std::vector<std::string> parts;
    StringUtil::split(label, " ", parts);
    // Only a text of exactly two parts is treated as date and time; everything else is returned as
    // it came.
    if (parts.size() != 2) return label;
    std::string date = parts[0];
    const std::string& time = parts[1];
    // The first two characters are the century: "2024-05-01" becomes "24-05-01".
    if (withYear) date = date.size() > 2 ? date.substr(2) : std::string();
    // The shorter line is padded on the left so that both end flush. For "05-01 12:30:15" the
    // difference is 8 - 5 = 3, which puts three spaces before the date. With equal lengths the
    // last line adds none.
    const int d = static_cast<int>(time.size()) - static_cast<int>(date.size());
    if (d > 0) return std::string(static_cast<size_t>(d), ' ') + date + "\r" + time;
    return date + "\r" + std::string(static_cast<size_t>(-d), ' ') + time;
}

}  // namespace internal
}  // namespace widgets

ZELRealTrend::ZELRealTrend(IRuntime* runtime, ZELWidget* parent, const std::string& name)
    : ZELChart(runtime, parent, name), runtime_(runtime), rec_(new RealTrendRecord()) {
    // Counting from now keeps the first drawing at least 300 ms away.
    rec_->lastDrawMs = static_cast<int64_t>(util::DateUtil::getMsTimeStamp2());
    setTrendLink(TrendKind::RealTime, rec_);
    if (getObj()) lv_chart_set_trend_flag(getObj(), 1);
}

ZELRealTrend::~ZELRealTrend() {
    // The connections go first, while the record still lists the variables they belong to.
    releaseSource();
    delete rec_->timer;
    rec_->timer = nullptr;
    // The chart must not read the record while it goes.
    setTrendLink(TrendKind::RealTime, nullptr);
    delete rec_;
    rec_ = nullptr;
}

void ZELRealTrend::releaseSource() {
    for (auto& e : rec_->settingVars) {
        IVariable* v = e.second;
        if (!v) continue;
        // Disconnecting also drops the notifications still queued.
        switch (e.first) {
        case TrendSettingVar::XSpan: v->changed.disconnect(this, &ZELRealTrend::onXSpanChanged); break;
        case TrendSettingVar::Y1Min: v->changed.disconnect(this, &ZELRealTrend::onY1MinChanged); break;
        case TrendSettingVar::Y1Max: v->changed.disconnect(this, &ZELRealTrend::onY1MaxChanged); break;
        case TrendSettingVar::Y2Min: v->changed.disconnect(this, &ZELRealTrend::onY2MinChanged); break;
        case TrendSettingVar::Y2Max: v->changed.disconnect(this, &ZELRealTrend::onY2MaxChanged); break;
        // The X-value variable ends here: it is only read, never connected. A setting that
        // setDataSource connects needs its own case above, with the same slot.
        default: break;
        }
    }
    rec_->settingVars.clear();
    // The factors are not cleared, so scaling set for a variable still holds after a change of
    // source.
    rec_->variables.clear();
    delete rec_->valueTable;
    // Sampling and drawing both test for null, so a timer that is still running finds nothing to
    // do until there is a new table.
    rec_->valueTable = nullptr;
}

IVarManager* ZELRealTrend::varMgr() const {
    IVarManager* vm = runtime_ ? runtime_->getIVarMgr() : nullptr;
    return vm ? vm : base::internal::Wiring::varManager();
}

// ------------------------------------------------------------ data source

void ZELRealTrend::setDataSource(const std::string& names, const std::string& settings) {
    // The test comes before the release, so an empty list leaves the current source working.
    if (names.empty()) return;
    IVarManager* vm = varMgr();
    // A second call starts clean rather than keeping the first one's
    // variables and connections beside the new names.
    releaseSource();
    RealTrendRecord& r = *rec_;
    std::vector<std::string> pieces;
    StringUtil::split(names, ";", pieces);
    // Every unknown name is told: a list written with another separator
    // than ";" reads as one long unknown name. The trend is left as the
    // first unknown name leaves it.
    size_t firstUnknown = pieces.size();
    for (size_t i = 0; i < pieces.size(); ++i) {
        IVariable* v = vm->get(pieces[i]);
        if (trendUnknown(v)) {
            ZLOG(2, "trend [%s]: no variable named [%s] (names are separated by \";\")", getId().c_str(),
                 pieces[i].c_str());
            if (firstUnknown == pieces.size()) firstUnknown = i;
        } else if (firstUnknown == pieces.size()) {
            r.variables.push_back(v);
        }
    }
    // For "a;b;x;c" with x unknown, the variables kept are a and b, the names are a, b and x, and
    // the trend is marked unusable.
    if (firstUnknown < pieces.size()) {
        r.names.assign(pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(firstUnknown) + 1);
        r.state = 3;
        return;
    }
    r.names = pieces;
    if (r.variables.empty()) {
        r.state = 3;
        return;
    }
    r.valueTable = new data::TTable("", "", "");
    // The time or X value is column 0 and variable j is column j + 1. addSampleData fills and
    // showSampleData reads the rows by this order.
    r.valueTable->addColumn("STIME", "", 0);
    for (const std::string& n : r.names) r.valueTable->addColumn(n, "", 0);

    std::vector<KV_Str_Str> kv;
    util::KVUtil::build(kv, "xu,xs,xsu,xsv,y1n,y1m,y2n,y2m,m,mv", "");
    util::Util::getValsFromJsonc(settings, kv);
    auto val = [&kv](const char* key) { return util::KVUtil::getVal(kv, key); };
    // Failing only marks the trend. Connections made up to then stay listed in settingVars, where
    // releaseSource finds them.
    auto fail = [&r] { r.state = 3; };
    // A number within 0..max, unparsable text ignored (false only for a
    // number out of range).
    auto readSmall = [](std::string text, int max, uint32_t& field, bool emptyIsZero) {
        if (text.empty() && emptyIsZero) text = "0";
        int n = 0;
        if (!StringUtil::safeStoi(text, n)) return true;
        if (n < 0 || n > max) return false;
        field = static_cast<uint32_t>(n);
        return true;
    };
    auto lookUp = [&](const std::string& name) -> IVariable* {
        IVariable* v = vm->get(name);
        return trendUnknown(v) ? nullptr : v;
    };
    auto keep = [&r](uint8_t key, IVariable* v) {
        // False tells the caller that the slot is taken, so that it does not connect a second
        // time.
        if (r.settingVars.count(key)) return false;
        r.settingVars[key] = v;
        return true;
    };

    uint32_t mode = r.mode;
    // A missing "m" counts as 0, so a new source without it goes back to a time trend. The other
    // numbers keep their previous value when they are missing.
    if (!readSmall(val("m"), 1, mode, true)) return fail();
    r.mode = mode;
    if (r.mode == 1) {
        // Without its X-value variable a scatter trend has nothing to place.
        IVariable* mv = lookUp(val("mv"));
        if (!mv) return fail();
        keep(TrendSettingVar::XValue, mv);
    }
    uint32_t parts = r.labelParts;
    // The limit is six bits, one for each date or time part that addSampleData passes to
    // formatDate.
    if (!readSmall(val("xu"), 63, parts, false)) return fail();
    r.labelParts = parts;
    int span = 0;
    if (StringUtil::safeStoi(val("xs"), span)) {
        if (span < 0) return fail();
        r.span = span;
    }
    uint32_t unit = r.spanUnit;
    // The limit of 3 keeps the unit a valid index into kUnitSeconds in startCollect.
    if (!readSmall(val("xsu"), 3, unit, false)) return fail();
    r.spanUnit = unit;
    // A span of 0 means that the length comes from a variable, which then has to exist.
    if (r.span == 0) {
        IVariable* xsv = lookUp(val("xsv"));
        if (!xsv) return fail();
        if (keep(TrendSettingVar::XSpan, xsv)) xsv->changed.connect(this, &ZELRealTrend::onXSpanChanged, CONNECT_QUEUED);
    }
    struct AxisKey {
        const char* key;
        uint8_t slot;
        void (ZELRealTrend::*slotFn)(ZelObject*, IVariable*);
        bool callNow;
    } const axes[] = {
        {"y1n", TrendSettingVar::Y1Min, &ZELRealTrend::onY1MinChanged, true},
        {"y1m", TrendSettingVar::Y1Max, &ZELRealTrend::onY1MaxChanged, true},
        {"y2n", TrendSettingVar::Y2Min, &ZELRealTrend::onY2MinChanged, false},
        {"y2m", TrendSettingVar::Y2Max, &ZELRealTrend::onY2MaxChanged, false},
    };
    for (const AxisKey& a : axes) {
        const std::string name = val(a.key);
        if (name.empty()) continue;
        IVariable* v = lookUp(name);
        if (!v) return fail();
        if (!keep(a.slot, v)) continue;
        v->changed.connect(this, a.slotFn, CONNECT_QUEUED);
        // The connection reports later changes only, so the present value is applied here by a
        // direct call.
        if (a.callNow) (this->*a.slotFn)(this, v);
    }
    r.state = 0;
    // There is one label more than there are points, so 60 points give 61. Drawing in label mode 0
    // adds and removes one entry a sample, which keeps this length.
    const size_t positions = static_cast<size_t>(std::max(0, getPointCount())) + 1;
    r.xLabels.assign(positions, "");
    r.pointTimes.assign(positions, "");
}

// ------------------------------------------------------------ collection

int ZELRealTrend::startCollect() {
    RealTrendRecord& r = *rec_;
    // A paused trend still has its timer and is refused here as well; resumeCollect is the way to
    // continue it.
    if (r.state == 3 || r.timer) return 0;
    const int points = getPointCount();
    if (points < 1) return 0;  // no period without points
    if (r.mode == 1) setType(3);
    auto it = r.settingVars.find(TrendSettingVar::Y1Min);
    // The bounds are applied again because their labels depend on the number of horizontal lines,
    // which may have changed since setDataSource.
    if (it != r.settingVars.end()) onY1MinChanged(nullptr, it->second);
    it = r.settingVars.find(TrendSettingVar::Y1Max);
    if (it != r.settingVars.end()) onY1MaxChanged(nullptr, it->second);

    r.timer = new ZELTimer(runtime_, this, "", false);
    uint32_t span = static_cast<uint32_t>(r.span);
    if (r.span == 0) {
        IVariable* xsv = r.settingVars.count(TrendSettingVar::XSpan) ? r.settingVars[TrendSettingVar::XSpan] : nullptr;
        IVarManager* vm = varMgr();
        int fromVar = lastVarSpan_;
        // If the variable cannot be read as a number, the last span that was read stays in force.
        if (xsv && vm->getInt(xsv->getName(), fromVar, false)) lastVarSpan_ = fromVar;
        span = static_cast<uint32_t>(lastVarSpan_);
    }
    static const uint32_t kUnitSeconds[4] = {1, 60, 3600, 86400};
    span *= kUnitSeconds[r.spanUnit];
    // The span is in seconds by now. Ten minutes with 60 points give 600 * 1000 / 60 = 10000 ms
    // between samples.
    uint32_t period = span * 1000u / static_cast<uint32_t>(points);
    setRange(LV_CHART_AXIS_PRIMARY_X, 0, static_cast<int>(span));
    // Samples are at least 100 ms apart: 5 s over 100 points would give 50 ms and is raised to
    // 100.
    if (period <= 99) period = 100;
    // The labels follow the point count as it is now.
    const size_t positions = static_cast<size_t>(points) + 1;
    r.xLabels.resize(positions);
    r.pointTimes.resize(positions);
    r.timer->set(static_cast<int>(period), 0, "");
    r.timer->onEventHandler(31, this, static_cast<LvEventHandler>(&ZELRealTrend::onTimerCb));
    r.timer->start();
    r.state = 1;
    return 1;
}

int ZELRealTrend::pauseCollect() {
    RealTrendRecord& r = *rec_;
    if (!r.timer || r.state != 1) return 0;
    // The timer is kept, and with it the right to resume; rows not yet drawn stay in the table.
    r.timer->pause();
    r.state = 0;
    return 1;
}

int ZELRealTrend::resumeCollect() {
    RealTrendRecord& r = *rec_;
    // State 0 also describes a trend that was never started; only the timer tells it from a paused
    // one.
    if (!r.timer || r.state != 0) return 0;
    r.timer->resume();
    r.state = 1;
    return 1;
}

int ZELRealTrend::stopCollect() {
    RealTrendRecord& r = *rec_;
    r.state = 0;
    // Without a timer there is nothing to undo, and the call still returns 1. Waiting rows are not
    // discarded.
    if (r.timer) {
        r.timer->stop();
        delete r.timer;
        r.timer = nullptr;
    }
    return 1;
}

void ZELRealTrend::setFactorAndOffset(const std::string& variableName, double factor, double offset) {
    IVarManager* vm = varMgr();
    IVariable* v = vm->get(variableName);
    if (!v) return;
    // The point serves as a pair, x the factor and y the offset. A second call for the same
    // variable replaces it.
    rec_->factors[v] = POINTF{factor, offset};
}

void ZELRealTrend::onTimerCb(uint16_t, LvEvent) {
    // Sampling comes first so that the new row counts in the decision whether to draw.
    addSampleData();
    refreshDraw();
}

void ZELRealTrend::onXSpanChanged(ZelObject*, IVariable*) {
    // The period and the X range are worked out in startCollect only, so a new span needs a full
    // restart. This also sets a paused trend going again.
    stopCollect();
    startCollect();
}

void ZELRealTrend::setFractionLen(int a, int b, int c) {
    // Two numbers share the byte, a in the low four bits and b in the high four: a = 2 and b = 1
    // give 18.
    rec_->decimals = static_cast<uint8_t>((b << 4) | (a & 15));
    rec_->spare = static_cast<uint8_t>(c);
}

void ZELRealTrend::setXLabelMode(int mode) { g_trendXLabelMode = mode; }

int ZELRealTrend::getXLabelMode() { return g_trendXLabelMode; }

// ------------------------------------------------------------ sampling and drawing

void ZELRealTrend::addSampleData() {
    RealTrendRecord& r = *rec_;
    if (!r.valueTable) return;
    IVarManager* vm = varMgr();
    std::vector<std::string> row;
    std::string when;
    if (r.mode == 1) {
        // A scatter trend puts its X value where a time trend has the time; if it cannot be read
        // the cell stays empty.
        auto it = r.settingVars.find(TrendSettingVar::XValue);
        if (it != r.settingVars.end() && it->second) vm->getChar(it->second->getName(), when, false);
    } else {
        const unsigned parts = r.labelParts;
        // The flags run from bit 32 down to bit 1, so 63 asks for all six parts and 7 for the last
        // three.
        when = StringUtil::formatDate(util::DateUtil::getMsTimeStamp2() / 1000, "-", ":", parts & 32, parts & 16,
                                      parts & 8, parts & 4, parts & 2, parts & 1, false, true);
    }
    row.push_back(when);
    for (IVariable* v : r.variables) {
        std::string text;
        // An unreadable variable still gets a cell, otherwise the values after it would slip into
        // the wrong columns.
        if (!v || !vm->getChar(v->getName(), text, false)) {
            row.push_back(kTrendMissingText);
            continue;
        }
        auto f = r.factors.find(v);
        if (f == r.factors.end()) {
            row.push_back(text);
            continue;
        }
        float value = 0;
        if (!vm->getFloat(v->getName(), value, false)) {
            // A scaled value needs a number.
            row.push_back(kTrendMissingText);
            continue;
        }
        // A reading of 250 with factor 0.1 and offset -5 is stored as 20.
        const float scaled = static_cast<float>(value * f->second.x + f->second.y);
        row.push_back(StringUtil::formatFloat(scaled, 6, false, 0, false, "", ""));
    }
    r.valueTable->addRow(row);
}

void ZELRealTrend::refreshDraw() {
    RealTrendRecord& r = *rec_;
    const int64_t now = static_cast<int64_t>(util::DateUtil::getMsTimeStamp2());
    const int rows = r.valueTable ? r.valueTable->size() : 0;
    // Drawing waits for 300 ms and an even number of rows. With a sample every 100 ms the third
    // row is on time but odd, so four rows are drawn together. The unsigned cast turns a clock set
    // back into a huge difference, which draws at once instead of stalling.
    if (static_cast<uint64_t>(now - r.lastDrawMs) > 299 && rows % 2 == 0) {
        r.lastDrawMs = now;
        showSampleData();
    }
}

void ZELRealTrend::showSampleData() {
    RealTrendRecord& r = *rec_;
    if (!r.valueTable || !getObj()) return;
    const int rows = r.valueTable->size();
    // The smaller count wins, so variables without a series are sampled but not drawn.
    const int series = std::min(static_cast<int>(r.variables.size()), getSeriesCount());
    std::vector<std::string> times;
    for (int i = 0; i < rows; ++i) {
        const std::vector<std::string> row = r.valueTable->getRow(i);
        const std::string when = row.empty() ? std::string() : row[0];
        times.push_back(when);
        const int x = StringUtil::safeStoi(when);
        for (int j = 0; j < series && static_cast<size_t>(j + 1) < row.size(); ++j) {
            LvChartSeries* s = getSeries(j);
            const std::string& cell = row[static_cast<size_t>(j + 1)];
            // A missing value draws no point rather than a spike.
            const bool missing = cell == kTrendMissingText;
            if (r.mode == 0) {
                if (missing)
                    lv_chart_set_next_value(getObj(), s, LV_CHART_POINT_NONE);
                else
                    setNextValue(s, StringUtil::safeStof(cell));
            } else {
                if (missing)
                    lv_chart_set_next_value2(getObj(), s, x, LV_CHART_POINT_NONE);
                else
                    setNextValue2(s, static_cast<float>(x), StringUtil::safeStof(cell));
            }
        }
    }
    if (r.mode == 0) {
        const int dv = getDivLineCountV();
        const int points = getPointCount();
        if (dv > 1) {
            // With 61 points and 7 vertical lines a label falls on every 60 / 6 = 10th sample. The
            // test above avoids dividing by zero, and the minimum of 1 avoids a remainder by zero
            // when there are fewer points than lines.
            const int step = std::max(1, (points - 1) / (dv - 1));
            for (const std::string& t : times) {
                if (g_trendXLabelMode == 0) {
                    // The counter goes back to 0 at a label and is then raised to 1, so the next
                    // label comes exactly `step` samples later.
                    if (r.labelCounter % step == 0) {
                        r.xLabels.push_back(t);
                        r.labelCounter = 0;
                    } else {
                        r.xLabels.push_back("");
                    }
                    // One entry is added at the end and one dropped at the front, which shifts all
                    // labels one place to the left.
                    if (!r.xLabels.empty()) r.xLabels.erase(r.xLabels.begin());
                    r.labelCounter = static_cast<uint16_t>(r.labelCounter + 1);
                }
                r.pointTimes.push_back(t);
                if (!r.pointTimes.empty()) r.pointTimes.erase(r.pointTimes.begin());
            }
            if (g_trendXLabelMode == 1) {
                // Every point is written below, so the list must be at least that long.
                if (r.xLabels.size() < static_cast<size_t>(points)) r.xLabels.resize(static_cast<size_t>(points));
                for (int j = 0; j < points; ++j)
                    r.xLabels[static_cast<size_t>(j)] =
                        j % step == 0 && static_cast<size_t>(j) < r.pointTimes.size() ? r.pointTimes[static_cast<size_t>(j)]
                                                                                    : std::string();
            }
        }
        const bool withYear = (r.labelParts & 32) != 0;
        // In label mode 0 the labels last from one drawing to the next, so texts already split
        // come through here again.
        for (std::string& label : r.xLabels) label = widgets::internal::twoLineLabel(label, withYear);
        // The tick settings are read back and passed on, so that only the point count and the
        // texts change.
        setXAxis(getTickParam(1, 0), getTickParam(1, 1), points, getTickParam(1, 3), getTickParam(1, 4) != 0,
                 StringUtil::join(r.xLabels, "\n"));
    }
    // The chart now holds these values. Emptying the table keeps them from being drawn twice and
    // restarts the even count in refreshDraw.
    r.valueTable->clearRowsQuietly();
}

// ------------------------------------------------------------ Y axis

void ZELRealTrend::applyY1(IVariable* variable, bool isMin) {
    if (!variable) return;
    RealTrendRecord& r = *rec_;
    IVarManager* vm = varMgr();
    // A value that does not read as a number keeps the current bound.
    int value = isMin ? r.y1Min : r.y1Max;
    vm->getInt(variable->getName(), value, false);
    // One call reads one bound; the other is taken from the record.
    const int min = isMin ? value : r.y1Min;
    const int max = isMin ? r.y1Max : value;
    // The maximum goes first because the labels are listed from the top line down.
    const std::string text = widgets::internal::calYLabel(max, min, getDivLineCountH(), r.valueDecimals());
    setYAxis(getTickParam(0, 0), getTickParam(0, 1), getTickParam(0, 2), getTickParam(0, 3), getTickParam(0, 4) != 0,
             text, static_cast<float>(min), static_cast<float>(max));
    // The series get the same bounds as the axis, otherwise the curves would not agree with the
    // labels beside them.
    setAllSeriesMinMax(static_cast<float>(min), static_cast<float>(max));
}

void ZELRealTrend::onY1MinChanged(ZelObject*, IVariable* variable) { applyY1(variable, true); }

void ZELRealTrend::onY1MaxChanged(ZelObject*, IVariable* variable) { applyY1(variable, false); }

void ZELRealTrend::onY2MinChanged(ZelObject*, IVariable*) {}

void ZELRealTrend::onY2MaxChanged(ZelObject*, IVariable*) {}

}  // namespace zel
