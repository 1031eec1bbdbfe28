#pragma once
// The history trend: the stored samples of one sampling definition over a
// time window. In history mode it reads one day's sample file (or the
// definition's single file) and moves its window with the navigation
// operations and the history-date variable; in real-time mode it follows
// the clock on a refresh timer. It keeps the real-time trend's settings,
// series and collection states.
//
// User-interface thread only; the delayed moves come back to it through
// their workers' completion hooks and skip a trend that is gone.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/AnyMessage.h"
#include "widgets/ZELRealTrend.h"

namespace zel {

class BrowseModeOperate;
namespace db {
class IDatabase;
}

// One per history trend, beside its RealTrendRecord.
struct HistoryTrendRecord {
    // Bit 0 real time; bits 1-3 down-sampling type; bits 4-7 fixed window
    // (1 day, 2 hour, 3 minute; anything else none).
    uint8_t flags = 0;
    int64_t startMs = 0;  // window, ms since 1970
    int64_t endMs = 0;
    int32_t stepMs = 0;    // grid step of the last drawn result
    int32_t periodMs = 0;  // the definition's sampling period
    // Per series index: its value array, the chart's point count long.
    std::map<uint8_t, std::vector<int32_t>> seriesArrays;
    int32_t historyDate = 0;  // yyyymmdd
    uint8_t storePlace = 0;
    std::string storeFolder;
    uint8_t storeRule = 0;
    IVariable* dateVariable = nullptr;
    std::string sampleId;
    int32_t refreshPeriodS = 1;
    BrowseModeOperate* browseOperator = nullptr;
    std::string aliveName;  // "rl_nm_<n>"
    uint64_t refineSequence = 0;  // taken by each refine
    uint64_t drawnSequence = 0;   // of the last result drawn
    // refineSequence as the reads see it: a read that has not begun when a
    // newer one starts reads nothing.
    std::shared_ptr<std::atomic<uint64_t>> newestRefine = std::make_shared<std::atomic<uint64_t>>(0);

    bool realTime() const { return flags & 1; }
    int fixTime() const { return flags >> 4; }
    int downSamplingType() const { return (flags >> 1) & 7; }
};

class ZELHistoryTrend : public ZELRealTrend {
public:
    ZELHistoryTrend(IRuntime* runtime, ZELWidget* parent, const std::string& name);
    ~ZELHistoryTrend() override;

    // ---- the real trend's slots ----
    int startCollect() override;
    int pauseCollect() override;
    int resumeCollect() override;
    int stopCollect() override;
    // Refresh timer: the window ends now.
    void onTimerCb(uint16_t event, LvEvent e) override;
    void onXSpanChanged(ZelObject* sender, IVariable* variable) override;

    // ---- new slots (order is part of the exported interface) ----
    virtual void navFirst();
    virtual void navNext();
    virtual void navBack();
    virtual void navLast();
    virtual void navTo(int year, int month, int day, int hour, int minute, int second, bool forward);
    // The same over `spanMs`; marks the move as one with its own range.
    virtual void navTo(int year, int month, int day, int hour, int minute, int second, bool forward,
                       uint64_t spanMs);
    // One vertical division forward / back (also in real-time mode, which
    // it pauses).
    virtual void moveNext();
    virtual void moveBack();
    virtual void bindHistoryDate(IVariable* variable);
    virtual void setHistoryDate(int yyyymmdd);
    virtual void onHistoryDateChanged(ZelObject* sender, IVariable* variable);
    using ZELRealTrend::setFactorAndOffset;
    // The sampling manager's scaling of one variable of the definition.
    virtual void setFactorAndOffset(const std::string& name, float factor, float offset);

    // ---- the rest ----
    using ZELRealTrend::setDataSource;
    // Binds the trend to the sampling definition `sid` (S_SAMPLES and
    // S_SAMPLEVARS of the project database); an SID without a row, or one
    // that is not a plain name, leaves the trend as it was.
    void setDataSource(const std::string& sid, const std::string& date, bool realTime, const std::string& varNames,
                       const std::string& settings);
    // History mode: the day's sample file (never created), or null.
    db::IDatabase* getSampleDB();
    int getHistoryDate() const { return hist_->historyDate; }
    void setFixTime(int fix);
    void setDownSamplingType(int type);
    // 1..600 s; 1 when set, 0 when refused (refusals of a trend that is not
    // configured or is collecting are told through the last-error text).
    int setRefreshPeriod(int seconds);
    // navFirst() / navLast() after ms / 2 and again after ms, each only
    // while the trend lives.
    void navFirst(int ms);
    void navLast(int ms);
    // A result of the background read, delivered on the trend's thread.
    void onRefreshNotify(std::shared_ptr<AnyMessage> message);

    // ---- browse mode ----
    // Pages through the stored samples `points` at a time, each
    // `periodsPerStep` sampling periods apart (the step cut to 16 bits);
    // needs periodsPerStep != 0, points > 1 and a period of 100 ms or more.
    // A controller already browsing is released first.
    void browseModeEnter(int points, int periodsPerStep);
    void browseModeZoomIn();
    void browseModeZoomOut();
    void browseModeToPrev();
    void browseModeToNext();
    // Releases the controller and gives the chart its own point count and
    // series arrays back.
    void browseModeExit();

    const HistoryTrendRecord& history() const { return *hist_; }
    // A stored sample as the chart draws it: in the series' display range,
    // truncated toward zero; 2147483647 (no point) when that is no number.
    int32_t chartPoint(LvChartSeries* series, float value);

    // Set by the ranged navTo; read and cleared when a result is drawn.
    static bool is_nav_with_range;

protected:
    HistoryTrendRecord* historyRecord() const { return hist_; }
    // The window length from the settings, ms; 0 or less: none.
    int64_t spanMs();
    // Reads the window back in the background and draws it (`fullSpan`: over
    // the configured span, else over endMs - startMs).
    virtual void refine(bool fullSpan);
    // min(STIME), max(STIME) of the sample table; false when the file cannot
    // be opened or gives no row.
    bool storedRange(int64_t& min, int64_t& max, bool maxOnly);
    // After navNext, navBack, moveNext and moveBack.
    void clamp();
    // Shifts the window by one vertical division, forward (1) or back (-1).
    void moveByDivision(int direction);
    // The chart's point count and a fresh zero array per series.
    void resizeSeries(int points);

private:
    friend class BrowseModeOperate;
    void delayedMove(int ms, bool first);
    // Releases and deletes the browse controller; `restore`: the chart gets
    // its saved point count and the trend's own arrays again, `redraw`: and
    // the trend's window is read back into them.
    void leaveBrowseMode(bool restore, bool redraw);

    HistoryTrendRecord* hist_;
};

}  // namespace zel
