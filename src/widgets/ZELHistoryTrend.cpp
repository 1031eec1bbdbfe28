/*
 * Moves a time window over stored samples and redraws the chart from background reads. A
 * navigation call changes startMs and endMs in the HistoryTrendRecord, then refine() copies the
 * settings into a job for a worker. The result returns as a queued message to onRefreshNotify(),
 * which fills the series arrays and the time labels. Sequence numbers drop late results, and an
 * alive name keeps results and delayed moves away from a destroyed trend. setDataSource() has to
 * come first, since refine() reads nothing without a sampling period. While a browse controller
 * exists, refine() reads nothing either.
 */
#include "widgets/ZELHistoryTrend.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/GlobalStatic.h"
#include "base/HmiAppBase.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/SampleMgr.h"
#include "op/SampleMgrHelper.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/ClockSource.h"
#include "widgets/internal/ZELChartPrivate.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/HistoryTrendAlive.h"
#include "widgets/internal/HistoryRefine.h"
#include "widgets/internal/TrendLabels.h"
#include "widgets/ZELTimer.h"

namespace zel {

using util::StringUtil;

// One flag for the class, not one per trend. While it is set, onRefreshNotify takes the span from
// endMs - startMs instead of the settings.
bool ZELHistoryTrend::is_nav_with_range = false;

namespace {

// More than a time axis has ticks.
constexpr size_t kBlankTicks = 256;

// Only onXSpanChanged takes it.
std::mutex mtxHistoryTrend;

VarMgrBase* historyMessageManager() { return VarMgrBase::getInstance(); }

}  // namespace

ZELHistoryTrend::ZELHistoryTrend(IRuntime* runtime, ZELWidget* parent, const std::string& name)
    : ZELRealTrend(runtime, parent, name), hist_(new HistoryTrendRecord()) {
    // Only the start is known here; endMs stays 0 until a move or a drawn result sets it.
    hist_->startMs = static_cast<int64_t>(util::DateUtil::getMsTimeStamp2());
    hist_->historyDate = util::DateUtil::today();
    // The prefix, at most ten digits of a 32-bit number and the terminator make 17 bytes, so 32
    // are enough.
    char alive[32];
    std::snprintf(alive, sizeof alive, "rl_nm_%u", GlobalStatic::mRnd());
    hist_->aliveName = alive;
    // Hands out the addresses of startMs and endMs, so hist_ must stay at the same place until the
    // destructor clears the link.
    setTrendLink(TrendKind::History, trendRecord(), &hist_->startMs, &hist_->endMs);
    // The name is registered before the signal is connected, because onRefreshNotify ignores
    // messages while its name is not alive.
    setHistoryTrendAlive(hist_->aliveName, true);
    if (VarMgrBase* vm = historyMessageManager()) {
        VarMgrBase::MessageSignal& signal = vm->messageSignals(hist_->aliveName);
        signal.connect(this, &ZELHistoryTrend::onRefreshNotify, CONNECT_QUEUED);
        // Results are emitted under the registry mutex, which onRefreshNotify
        // takes too: a slot run directly would wait on itself.
        assert(signal.connectionType(this, &ZELHistoryTrend::onRefreshNotify) == CONNECT_QUEUED);
    }
}

// The order matters: browsing ends first, then the alive name and the signals go, then the sample
// file is closed, and hist_ is deleted last because each earlier step still reads it. A read still
// running keeps its own job copy and a shared hold on newestRefine, so it needs nothing from the
// record.
ZELHistoryTrend::~ZELHistoryTrend() {
    // No browse thread outlives this line, none reads the day's file below.
    leaveBrowseMode(false, false);
    // From here on no result and no delayed move reaches this trend.
    setHistoryTrendAlive(hist_->aliveName, false);
    if (VarMgrBase* vm = historyMessageManager())
        vm->messageSignals(hist_->aliveName).disconnect(this, &ZELHistoryTrend::onRefreshNotify);
    // The variable is not owned here, so only the connection is removed.
    if (hist_->dateVariable) hist_->dateVariable->changed.disconnect(this, &ZELHistoryTrend::onHistoryDateChanged);
    if (!hist_->realTime()) {
        if (!hist_->sampleId.empty()) {
            // Releases the day's file while the sampling task cannot write it.
            op::SampleMgr::lock(hist_->sampleId);
            if (db::IDatabase* db = getSampleDB())
                if (!db->inTransaction) db->close();
            op::SampleMgr::unlock(hist_->sampleId);
        }
    } else {
        ZELRealTrend::stopCollect();
    }
    // The chart keeps pointers into the window.
    setTrendLink(TrendKind::History, trendRecord(), nullptr, nullptr);
    delete hist_;
    hist_ = nullptr;
}

// ------------------------------------------------------------ data source

void ZELHistoryTrend::setDataSource(const std::string& sid, const std::string& date, bool realTime,
                                    const std::string& varNames, const std::string& settings) {
    // An SID that is not a plain name has no row: table names are built
    // from it.
    if (!data::internal::isPlainSqlName(sid)) return;
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return;
    // The plain-name test above protects the table name later built from the SID; the escaping
    // here covers the quoted literal.
    const std::string quoted = "'" + StringUtil::sqlEsc(sid) + "'";
    data::TTable def = db->query("SELECT PERIOD, STOREPLACE, STOREFOLDER, STORERULE FROM S_SAMPLES WHERE SID = " +
                                 quoted);
    // Both queries run before any member changes, which is how an unknown SID leaves the trend
    // untouched.
    data::TTable cols = db->query("SELECT COLID,VNAME FROM S_SAMPLEVARS WHERE SID=" + quoted + " ORDER BY COLID");
    // A connection inside a transaction stays open, since closing it would cut that transaction
    // short.
    if (!db->inTransaction) db->close();
    if (def.size() == 0) return;

    ZELRealTrend::setDataSource(varNames, settings);
    // Only a text of eight characters, such as 20240315, replaces the date; with any other length
    // the current one stays.
    if (date.size() == 8) hist_->historyDate = StringUtil::safeStoi(date);
    hist_->sampleId = sid;
    // Replaces bit 0 only; the down-sampling and fixed-window bits keep their values.
    hist_->flags = static_cast<uint8_t>((hist_->flags & ~1u) | (realTime ? 1u : 0u));
    const std::vector<std::string> row = def.getRow(0);
    // A row with fewer columns yields empty texts instead of an access past its end.
    auto cell = [&row](size_t i) { return i < row.size() ? row[i] : std::string(); };
    hist_->periodMs = StringUtil::safeStoi(cell(0));
    // The period is a divisor below, and both refine() and onRefreshNotify() give up when it is 0.
    if (hist_->periodMs == 0) hist_->periodMs = 1000;
    hist_->storePlace = static_cast<uint8_t>(StringUtil::safeStoi(cell(1)));
    hist_->storeFolder = cell(2);
    hist_->storeRule = static_cast<uint8_t>(StringUtil::safeStoi(cell(3)));
    RealTrendRecord& r = *trendRecord();
    r.names.clear();
    for (int i = 0; i < cols.size(); ++i) {
        const std::vector<std::string> c = cols.getRow(i);
        // An incomplete row still adds an empty name, so the names after it keep their COLID
        // positions.
        r.names.push_back(c.size() > 1 ? c[1] : std::string());
    }
    const int64_t span = spanMs();
    // One point per sampling period, but no more than the widget is wide and no fewer than 2. A
    // span of 60000 ms at 1000 ms gives 60 points; an hour gives 3600, cut to 800 on a widget 800
    // wide. Without a span the result is 2.
    int64_t points = hist_->periodMs > 0 ? std::max<int64_t>(2, span / hist_->periodMs) : 2;
    points = std::min<int64_t>(points, getWidth());
    resizeSeries(static_cast<int>(std::max<int64_t>(2, points)));
    // Moves to the newest samples after 250 ms and again after 500 ms. Real-time mode waits for
    // startCollect() instead.
    if (!hist_->realTime()) navLast(500);
}

void ZELHistoryTrend::resizeSeries(int points) {
    setPointCount(points);
    // Nor a time axis numbered 0, 1, 2...: the ticks stay blank until a
    // read gives them their times.
    chartRecord()->xLabels.assign(kBlankTicks, "");
    hist_->seriesArrays.clear();
    // The arrays are keyed by uint8_t, so index 256 would wrap round to the array of series 0.
    for (int i = 0; i < getSeriesCount() && i < 256; ++i) {
        // The chart draws from these vectors through the pointer given below. Adding map entries
        // does not move the ones already there, but resizing a vector elsewhere would leave the
        // chart with a dead pointer.
        std::vector<int32_t>& values = hist_->seriesArrays[static_cast<uint8_t>(i)];
        // No value until a read brings one: a point at 0 would be drawn as
        // a sample that was never recorded.
        values.assign(static_cast<size_t>(points), LV_CHART_POINT_NONE);
        LvChartSeries* s = getSeries(i);
        setExtYArray(s, values.data());
        fixFirstSeriesLine(s);
    }
}

// Uses historyDate as it is at the moment of the call, so whoever wants the previous day's file
// must call this before changing the date.
db::IDatabase* ZELHistoryTrend::getSampleDB() {
    if (hist_->realTime() || hist_->sampleId.empty()) return nullptr;
    return op::SampleMgrHelper::getSampleDB(hist_->sampleId, std::to_string(hist_->historyDate), hist_->storePlace,
                                            hist_->storeFolder, true, hist_->storeRule);
}

// A span of 0 in the settings means that the span variable supplies the number, in the same unit.
// The window moves ask here each time, so a changed variable counts from the next move on.
int64_t ZELHistoryTrend::spanMs() {
    RealTrendRecord& r = *trendRecord();
    int64_t span = static_cast<uint32_t>(r.span);
    if (r.span == 0) {
        auto it = r.settingVars.find(TrendSettingVar::XSpan);
        int fromVar = 0;
        // Without a span variable there is no span.
        if (it == r.settingVars.end() || !it->second || !varMgr()->getInt(it->second->getName(), fromVar, false))
            return 0;
        span = fromVar;
    }
    static const int64_t kUnitMs[4] = {1000, 60000, 3600000, 86400000};
    // spanUnit indexes the table and has to be 0 to 3. A span of 2 with unit 1 is 2 * 60000 =
    // 120000 ms.
    return span * kUnitMs[r.spanUnit];
}

bool ZELHistoryTrend::storedRange(int64_t& min, int64_t& max, bool maxOnly) {
    db::IDatabase* db = getSampleDB();
    if (!db) return false;
    const std::string table = "SAMPLE_" + hist_->sampleId;
    data::TTable t = db->query(maxOnly ? "SELECT max(STIME) FROM " + table
                                       : "SELECT min(STIME),max(STIME) FROM " + table);
    if (t.size() == 0) return false;
    const std::vector<std::string> row = t.getRow(0);
    // Both start at 0, so a missing column reads as 0, which navFirst and navLast take as no
    // samples.
    long long a = 0, b = 0;
    if (!row.empty()) StringUtil::safeStoll(row[0], a);
    if (row.size() > 1) StringUtil::safeStoll(row[1], b);
    if (maxOnly) {
        min = 0;
        max = a;
    } else {
        min = a;
        max = b;
    }
    return true;
}

// ------------------------------------------------------------ dates

void ZELHistoryTrend::setHistoryDate(int d) {
    if (hist_->realTime() || d == hist_->historyDate) return;
    // Has to run before historyDate changes, because getSampleDB() picks the file by that date.
    if (db::IDatabase* db = getSampleDB())
        if (!db->inTransaction) db->close();  // the previous day's file
    hist_->historyDate = d;
    std::tm tm{};
    const std::string text = std::to_string(d) + "000000";
    int64_t start = 0;
    // 20240315 becomes 20240315000000, midnight of that day. A text that cannot be parsed leaves
    // start at 0.
    if (strptime(text.c_str(), "%Y%m%d%H%M%S", &tm) != nullptr) {
        // With 0 here mktime takes the text as standard time, also for a date within daylight
        // saving.
        tm.tm_isdst = 0;
        // mktime works with the time zone state of the whole process, hence the shared mutex
        // around it.
        std::lock_guard<std::mutex> lk(util::internal::ClockSource::tzMutex());
        start = static_cast<int64_t>(std::mktime(&tm)) * 1000;
    }
    const int64_t span = spanMs();
    // The new date is kept even without a span; only the window and the read are left out.
    if (span <= 0) return;
    hist_->startMs = start;
    hist_->endMs = start + span;
    refine(true);
}

void ZELHistoryTrend::bindHistoryDate(IVariable* v) {
    if (hist_->realTime() || !v) return;
    // Only one variable drives the date, so the previous one is let go first.
    if (hist_->dateVariable) hist_->dateVariable->changed.disconnect(this, &ZELHistoryTrend::onHistoryDateChanged);
    v->changed.connect(this, &ZELHistoryTrend::onHistoryDateChanged, CONNECT_QUEUED);
    hist_->dateVariable = v;
    int value = 0;
    varMgr()->getInt(v->getName(), value, false);
    // A variable still at 0 is given today's date, so it and the trend agree from the start.
    if (value == 0) {
        value = util::DateUtil::today();
        varMgr()->setInt(v->getName(), value, false);
    }
    // Returns without a read when the value is the date already set.
    setHistoryDate(value);
}

void ZELHistoryTrend::onHistoryDateChanged(ZelObject*, IVariable* v) {
    if (hist_->realTime() || !v) return;
    long long n = 0;
    if (!varMgr()->getLong(v->getName(), n, false)) return;
    // Not a date: scaling it would never end.
    if (n <= 0) return;
    // An eight-digit date from 2000 on selects that day's file, with the window starting at
    // midnight. Other positive values go on as a date with time.
    if (n >= 19991232 && n <= 99999998) {
        setHistoryDate(static_cast<int>(n));
        return;
    }
    while (n <= 9999999999999LL) n *= 10;
    const int year = static_cast<int>(n / 10000000000LL);
    int month = static_cast<int>(n / 100000000LL % 100);
    int day = static_cast<int>(n / 1000000LL % 100);
    int hour = static_cast<int>(n / 10000 % 100);
    int minute = static_cast<int>(n / 100 % 100);
    int second = static_cast<int>(n % 100);
    // Padding can leave zeros where a month or day belongs: 2024 becomes 20240000000000 and ends
    // as 1 January 2024, 00:00. Parts out of range fall back to their lowest value instead of
    // rejecting the whole date.
    if (month < 1 || month > 12) month = 1;
    if (day < 1 || day > 31) day = 1;
    if (hour >= 24) hour = 0;
    if (minute >= 60) minute = 0;
    if (second >= 60) second = 0;
    navTo(year, month, day, hour, minute, second, true);
}

// ------------------------------------------------------------ window moves

void ZELHistoryTrend::navFirst() {
    if (hist_->realTime()) return;
    const int64_t span = spanMs();
    if (span <= 0) return;
    int64_t min = 0, max = 0;
    if (!storedRange(min, max, false) || min == 0) return;
    hist_->startMs = min;
    // Fewer samples than one span: the window ends at the last sample and begins before the first.
    // With min 1000, max 31000 and a span of 60000 it runs from -29000 to 31000.
    if (max < min + span) {
        hist_->endMs = max;
        hist_->startMs = max - span;
    } else {
        hist_->endMs = min + span;
    }
    refine(true);
}

void ZELHistoryTrend::navLast() {
    if (hist_->realTime()) return;
    const int64_t span = spanMs();
    if (span <= 0) return;
    int64_t min = 0, max = 0;
    // Asks for the maximum only, since the start follows from the span and may lie before the
    // first sample.
    if (!storedRange(min, max, true) || max == 0) return;
    hist_->endMs = max;
    hist_->startMs = max - span;
    refine(true);
}

void ZELHistoryTrend::navNext() {
    if (hist_->realTime()) return;
    const int64_t span = spanMs();
    if (span <= 0) return;
    hist_->startMs += span;
    hist_->endMs += span;
    // Has to come before refine(), which copies the window into its job.
    clamp();
    refine(true);
}

void ZELHistoryTrend::navBack() {
    if (hist_->realTime()) return;
    const int64_t span = spanMs();
    if (span <= 0) return;
    hist_->startMs -= span;
    hist_->endMs -= span;
    clamp();
    refine(true);
}

void ZELHistoryTrend::navTo(int year, int month, int day, int hour, int minute, int second, bool forward) {
    if (hist_->realTime()) return;
    const int64_t span = spanMs();
    if (span <= 0) return;
    // The date is packed as yyyymmdd: 2024, 3, 15 gives 20240000 + 300 + 15 = 20240315.
    const int64_t t = util::DateUtil::getMsTimeStamp2(year * 10000 + month * 100 + day, hour, minute, second, 0);
    // The given time is the start of the window when going forward, and its end otherwise.
    if (forward) {
        hist_->startMs = t;
        hist_->endMs = t + span;
    } else {
        hist_->endMs = t;
        hist_->startMs = t - span;
    }
    refine(true);
}

void ZELHistoryTrend::navTo(int year, int month, int day, int hour, int minute, int second, bool forward,
                            uint64_t spanMs) {
    is_nav_with_range = true;
    if (hist_->realTime()) return;
    const int64_t t = util::DateUtil::getMsTimeStamp2(year * 10000 + month * 100 + day, hour, minute, second, 0);
    const int64_t span = static_cast<int64_t>(spanMs);
    if (forward) {
        hist_->startMs = t;
        hist_->endMs = t + span;
    } else {
        hist_->endMs = t;
        hist_->startMs = t - span;
    }
    // With false the job takes endMs - startMs as its span, so the configured span does not
    // replace the caller's range.
    refine(false);
}

void ZELHistoryTrend::moveNext() { moveByDivision(1); }

void ZELHistoryTrend::moveBack() { moveByDivision(-1); }

void ZELHistoryTrend::moveByDivision(int direction) {
    const int dv = getDivLineCountV();
    // With one line there is no division to move by.
    if (dv <= 1) return;
    // Otherwise the next timer tick would put the window back to the present.
    if (hist_->realTime()) pauseCollect();
    const int64_t span = spanMs();
    if (span <= 0) return;
    // dv lines enclose dv - 1 divisions: 7 lines over 60000 ms move the window by 10000 ms.
    const int64_t d = direction * (span / (dv - 1));
    hist_->startMs += d;
    hist_->endMs += d;
    clamp();
    refine(true);
}

void ZELHistoryTrend::clamp() {
    const int fix = hist_->fixTime();
    // A fixed window is aligned to whole days, hours or minutes when its result is drawn, so it is
    // not held to the stored range here.
    if (hist_->realTime() || (fix >= 1 && fix <= 3)) return;
    int64_t min = 0, max = 0;
    if (!storedRange(min, max, false)) return;
    const int64_t span = spanMs();
    // The end is checked second and therefore wins: with fewer samples than one span the window
    // stops at the last sample and starts before the first.
    if (hist_->startMs < min) {
        hist_->startMs = min;
        hist_->endMs = min + span;
    }
    if (max < hist_->endMs) {
        hist_->endMs = max;
        hist_->startMs = max - span;
    }
}

void ZELHistoryTrend::navFirst(int ms) { delayedMove(ms, true); }

void ZELHistoryTrend::navLast(int ms) { delayedMove(ms, false); }

void ZELHistoryTrend::delayedMove(int ms, bool first) {
    IRuntime* rt = getRuntime();
    HmiAppBase* app = rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        // Nothing could bring the moves back later.
        ZLOG(2, "history trend [%s]: delayed move without an application; not done", getId().c_str());
        return;
    }
    // Copied because the hook may run after hist_ is deleted; the alive test must not touch the
    // trend itself.
    const std::string name = hist_->aliveName;
    // Two workers, one for each move: 500 gives waits of 250 and 500 ms, 1 gives 0 and 1, and zero
    // or less gives no wait.
    for (int sleepMs : {ms > 1 ? ms / 2 : 0, ms > 0 ? ms : 0}) {
        // A hook is always given: a worker without one is never deleted.
        (new AsynWorker(app))
            ->invoke([sleepMs] {
                // The wait takes place on the worker, so the user interface is not held up.
                if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
            })
            ->onFinished([this, name, first] {
                runHistoryTrendIfAlive(name, [this, first] {
                    if (first)
                        navFirst();
                    else
                        navLast();
                });
            })
            ->start();
    }
}

// ------------------------------------------------------------ settings and collecting

void ZELHistoryTrend::setFixTime(int fix) { hist_->flags = static_cast<uint8_t>((hist_->flags & 0x0F) | ((fix & 15) << 4)); }

void ZELHistoryTrend::setDownSamplingType(int type) {
    // Writes bits 1 to 3 only: type 3 on flags 0x21 gives 0x21 | 0x06 = 0x27. The next refine()
    // passes it on.
    hist_->flags = static_cast<uint8_t>((hist_->flags & ~0x0Eu) | ((type & 7) << 1));
}

int ZELHistoryTrend::setRefreshPeriod(int seconds) {
    if (seconds < 1 || seconds > 600) return 0;
    if (trendRecord()->state == 3) {
        util::DEBUG::setLastErrorString("当前历史曲线实时模式未正确配置，本方法设置未生效");
        return 0;
    }
    // startCollect() reads the period only when it creates the timer, so a change while one exists
    // would have no effect.
    if (trendRecord()->timer) {
        util::DEBUG::setLastErrorString("当前历史曲线实时模式正在运行中，本方法设置未生效");
        return 0;
    }
    hist_->refreshPeriodS = seconds;
    return 1;
}

void ZELHistoryTrend::setFactorAndOffset(const std::string& name, float factor, float offset) {
    op::SampleMgr::setFactorAndOffset(hist_->sampleId, name, factor, offset);
}

int ZELHistoryTrend::startCollect() {
    // History mode has nothing to collect: the window is read once and 0 is returned.
    if (!hist_->realTime()) {
        refine(true);
        return 0;
    }
    RealTrendRecord& r = *trendRecord();
    // An existing timer means collecting has already begun; a second one would read everything
    // twice.
    if (r.state == 3 || r.timer) return 0;
    // Takes the current values of the variables bound to the Y limits, so that the first result is
    // drawn to the right scale.
    auto it = r.settingVars.find(TrendSettingVar::Y1Min);
    if (it != r.settingVars.end()) onY1MinChanged(nullptr, it->second);
    it = r.settingVars.find(TrendSettingVar::Y1Max);
    if (it != r.settingVars.end()) onY1MaxChanged(nullptr, it->second);
    r.timer = new ZELTimer(runtime(), this, "", false);
    r.timer->set(hist_->refreshPeriodS * 1000, 0, "");
    r.timer->onEventHandler(31, this, static_cast<LvEventHandler>(&ZELHistoryTrend::onTimerCb));
    r.timer->start();
    r.state = 1;
    return 1;
}

int ZELHistoryTrend::pauseCollect() { return hist_->realTime() ? ZELRealTrend::pauseCollect() : 0; }

int ZELHistoryTrend::resumeCollect() { return hist_->realTime() ? ZELRealTrend::resumeCollect() : 0; }

int ZELHistoryTrend::stopCollect() { return hist_->realTime() ? ZELRealTrend::stopCollect() : 0; }

void ZELHistoryTrend::onTimerCb(uint16_t, LvEvent) {
    const int64_t span = spanMs();
    if (span <= 0) return;
    // Only the start is moved; endMs follows as startMs + span when the result is drawn.
    hist_->startMs = static_cast<int64_t>(util::DateUtil::getMsTimeStamp2()) - span;
    refine(true);
}

void ZELHistoryTrend::onXSpanChanged(ZelObject*, IVariable*) {
    // The mutex is not recursive, so nothing called from here may lead back into this slot on the
    // same thread.
    std::lock_guard<std::mutex> lk(mtxHistoryTrend);
    pauseCollect();
    const int64_t span = spanMs();
    if (span <= 0) return;
    // The end of the window stays and the start moves: a span grown from 60000 to 120000 ms shows
    // one more minute of the past.
    hist_->startMs = hist_->endMs - span;
    int64_t points = hist_->periodMs > 0 ? std::max<int64_t>(2, span / hist_->periodMs) : 2;
    points = std::min<int64_t>(points, getContentWidth());
    // Replaces the arrays with blank ones, so the chart is empty until the read below comes back.
    resizeSeries(static_cast<int>(std::max<int64_t>(2, points)));
    refine(true);
}

// ------------------------------------------------------------ reading back

void ZELHistoryTrend::refine(bool fullSpan) {
    const HistoryTrendRecord& h = *hist_;
    // The worker gets values only and never touches the trend, which the user interface may change
    // or delete meanwhile.
    widgets::internal::HistoryRefineJob job;
    job.aliveName = h.aliveName;
    job.realTime = h.realTime();
    job.sampleId = h.sampleId;
    job.dateText = std::to_string(h.historyDate);
    job.storePlace = h.storePlace;
    job.storeRule = h.storeRule;
    job.storeFolder = h.storeFolder;
    job.downSamplingType = static_cast<uint8_t>(h.downSamplingType());
    job.start = h.startMs;
    job.end = h.endMs;
    job.span = static_cast<uint64_t>(fullSpan ? spanMs() : h.endMs - h.startMs);
    job.period = h.periodMs;
    job.points = getPointCount();
    job.seriesCount = getSeriesCount();
    job.runtime = getRuntime();
    if (job.period <= 0 || job.points <= 0 || job.seriesCount <= 0) return;
    // Browse mode owns the chart; leaving it reads the trend's window again.
    if (h.browseOperator) return;
    HmiAppBase* app = job.runtime ? job.runtime->getAppInstance(std::this_thread::get_id()) : nullptr;
    if (!app) {
        ZLOG(2, "history trend [%s]: refine without an application; not read", getId().c_str());
        return;
    }
    // Taken only after all the early returns, so a refused call does not make a read under way
    // look outdated.
    job.sequence = ++hist_->refineSequence;
    hist_->newestRefine->store(job.sequence);
    // Shared ownership keeps the counter valid for a read that outlives the trend.
    job.newest = hist_->newestRefine;
    // A hook is always given (it does nothing in use): without one the
    // worker is never deleted.
    (new AsynWorker(app))
        ->invoke([job] {
            widgets::internal::HistoryReadReport report;
            HistoryTrendResult result;
            try {
                result = widgets::internal::readHistoryWindow(job, &report);
                if (widgets::internal::historyRefineBeforePost) widgets::internal::historyRefineBeforePost(job, report);
            } catch (const std::exception& e) {
                // The read ends as failed: the window shows gaps.
                ZLOG(3, "history read of [%s] failed: %s", job.sampleId.c_str(), e.what());
                // The result carries this read's sequence, so it is drawn like any other and
                // replaces the old curve instead of leaving it under a moved window.
                report = widgets::internal::HistoryReadReport();
                result = HistoryTrendResult();
                result.sequence = job.sequence;
                for (int s = 0; s < job.seriesCount && s < 256; ++s)
                    result.values[static_cast<uint8_t>(s)].assign(static_cast<size_t>(std::max(0, job.points)),
                                                                  widgets::internal::kHistoryGap);
            }
            // A newer read is on its way, so this one posts nothing.
            if (report.superseded) return;
            postHistoryTrendDataIfAlive(job.runtime, job.aliveName, result);
        })
        ->onFinished([] {
            if (widgets::internal::historyRefineFinished) widgets::internal::historyRefineFinished();
        })
        ->start();
}

void ZELHistoryTrend::onRefreshNotify(std::shared_ptr<AnyMessage> message) {
    // Read now but cleared only at the end, so a message dropped on the way leaves the flag for
    // the result it belongs to.
    const bool nav = is_nav_with_range;
    HistoryTrendRecord& h = *hist_;
    const int points = getPointCount();
    // The empty function only asks whether the name is still registered.
    if (!runHistoryTrendIfAlive(h.aliveName, [] {}) || h.periodMs == 0 || points <= 0) return;
    // The payload first: neither a wrong one nor a stale one moves the window.
    if (!message) throw std::runtime_error("Bad any cast");
    const HistoryTrendResult& result = message->cast<HistoryTrendResult>();
    // Reads may finish out of order: once number 8 is drawn, a late 7 is dropped.
    if (result.sequence <= h.drawnSequence) return;
    // A read that was under way when browse mode began: the chart shows the
    // browse window, whose labels and point count this result must not
    // overwrite. Leaving browse mode reads the trend's window anew.
    if (h.browseOperator) return;

    const int64_t configured = spanMs();
    // The window's own length counts after a ranged navTo, the configured span otherwise.
    const int64_t span = nav ? h.endMs - h.startMs : configured;
    // A window of years has a step beyond 32 bits.
    h.stepMs = static_cast<int32_t>(std::min<int64_t>(span / points, INT32_MAX));
    h.endMs = h.startMs + span;
    static const int64_t kFixUnit[4] = {0, 86400000LL, 3600000LL, 60000LL};
    const int fix = h.fixTime();
    // Moves the end down to a whole unit and lets the start follow. With fix 2 an end of 7500000
    // becomes 2 * 3600000 = 7200000, and a span of one hour then starts at 3600000.
    if (fix >= 1 && fix <= 3) {
        const int64_t unit = kFixUnit[fix];
        int64_t q = h.endMs / unit;
        // Integer division rounds toward zero; for an end before 1970 one more step down is needed
        // to round the same way as later times.
        if (h.endMs % unit < 0) --q;
        h.endMs = q * unit;
        h.startMs = h.endMs - span;
    }

    const int lines = getDivLineCountV();
    const int64_t labelSpan = span == 0 ? configured : span;
    const unsigned parts = trendRecord()->labelParts;
    std::vector<std::string> labels;
    for (int j = 0; j < lines; ++j) {
        // One label per vertical line, evenly spaced: 7 lines over 60000 ms are 10000 ms apart. A
        // single line gets the start time and avoids a division by zero.
        const int64_t at = h.startMs + (lines > 1 ? j * (labelSpan / (lines - 1)) : 0);
        std::string label =
            StringUtil::formatDate(static_cast<unsigned long long>(std::max<int64_t>(0, at) / 1000), "-", ":",
                                   parts & 32, parts & 16, parts & 8, parts & 4, parts & 2, parts & 1, false, true);
        if ((parts & 32) && label.size() >= 2) label.erase(0, 2);
        label = widgets::internal::twoLineLabel(label, false);
        if (label == ":") label.clear();
        labels.push_back(label);
    }
    // The tick settings are read back and passed unchanged, so only the label texts differ.
    setXAxis(getTickParam(1, 0), getTickParam(1, 1), getTickParam(1, 2), getTickParam(1, 3), getTickParam(1, 4) != 0,
             StringUtil::join(labels, "\n"));

    // Only the entries both sides have are written; points the result lacks
    // are points without value.
    for (int s = 0; s < getSeriesCount() && s < 256; ++s) {
        auto arr = h.seriesArrays.find(static_cast<uint8_t>(s));
        if (arr == h.seriesArrays.end()) continue;
        auto src = result.values.find(static_cast<uint8_t>(s));
        LvChartSeries* series = getSeries(s);
        const size_t n = std::min(arr->second.size(), static_cast<size_t>(points));
        for (size_t i = 0; i < n; ++i) {
            const bool have = src != result.values.end() && i < src->second.size();
            const float v = have ? src->second[i] : widgets::internal::kHistoryGap;
            arr->second[i] = v != widgets::internal::kHistoryGap && series ? chartPoint(series, v) : INT32_MAX;
        }
    }
    if (getObj()) lv_chart_refresh(getObj());
    // Set only after drawing, so a result that was turned away does not block later ones.
    h.drawnSequence = result.sequence;
    is_nav_with_range = false;
}

int32_t ZELHistoryTrend::chartPoint(LvChartSeries* series, float value) {
    // double holds both limits below exactly, which float cannot.
    const double shown = static_cast<double>(calShowValue(series, value));
    // Only a value that is not a number differs from itself.
    if (shown != shown) return INT32_MAX;
    // The upper limit is one below 2147483647, which means no point: a value of 3000000000 is
    // drawn at 2147483646 and does not vanish.
    return static_cast<int32_t>(std::max(-2147483647.0, std::min(2147483646.0, shown)));
}

// ------------------------------------------------------------ browse mode

void ZELHistoryTrend::browseModeEnter(int points, int periodsPerStep) {
    if (periodsPerStep == 0 || points <= 1) return;
    if (!data::internal::isPlainSqlName(hist_->sampleId)) return;
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) return;
    data::TTable t =
        db->query("SELECT PERIOD FROM S_SAMPLES WHERE SID='" + StringUtil::sqlEsc(hist_->sampleId) + "'");
    if (t.size() == 0) return;
    const std::vector<std::string> row = t.getRow(0);
    // A row without columns counts as period 0 and is refused below.
    const long long period = row.empty() ? 0 : StringUtil::safeStoll(row[0]);
    if (period < 100) return;
    // Gives the chart the trend's own point count back before the next controller starts. No read
    // is asked for, because onRefreshNotify would drop its result while browsing.
    leaveBrowseMode(true, false);
    hist_->browseOperator = new BrowseModeOperate();
    // The step is a product in milliseconds that has to fit 16 bits: 10 periods of 1000 ms give
    // 10000, and at that period 65 is the most that fits.
    hist_->browseOperator->enterBrowseMode(this, static_cast<uint16_t>(points), 512,
                                           static_cast<uint16_t>(static_cast<long long>(periodsPerStep) * period));
}

void ZELHistoryTrend::browseModeZoomIn() {
    if (hist_->browseOperator) hist_->browseOperator->zoomIn();
}

void ZELHistoryTrend::browseModeZoomOut() {
    if (hist_->browseOperator) hist_->browseOperator->zoomOut();
}

void ZELHistoryTrend::browseModeToPrev() {
    if (hist_->browseOperator) hist_->browseOperator->toPrevious();
}

void ZELHistoryTrend::browseModeToNext() {
    if (hist_->browseOperator) hist_->browseOperator->toNext();
}

void ZELHistoryTrend::browseModeExit() { leaveBrowseMode(true, true); }

void ZELHistoryTrend::leaveBrowseMode(bool restore, bool redraw) {
    BrowseModeOperate* op = hist_->browseOperator;
    if (!op) return;
    // The controller lets go of the chart before it is deleted, and its saved point count is read
    // before that too.
    op->release();
    // Has to be null before the refine() below, which returns at once while a controller is set.
    hist_->browseOperator = nullptr;
    const int saved = op->savedPointCount();
    delete op;
    // The destructor stops here, as its chart needs no new arrays.
    if (!restore) return;
    // The chart showed the windows' arrays, which are gone now.
    resizeSeries(saved);
    if (redraw) refine(true);
}

}  // namespace zel
