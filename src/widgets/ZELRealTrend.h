#pragma once
// The real-time trend: a chart that samples a list of variables on a page
// timer and draws their recent values as a moving curve, one series per
// variable. Samples wait as text rows and are drawn in batches (at most one
// drawing per 300 ms); the X axis carries the samples' time texts and the
// Y axis may follow two variables.
//
// User-interface thread only: the timer's event and the variables' change
// notifications are delivered there.
#include <cstdint>
#include <string>

#include "core/LvEvent.h"
#include "widgets/RealTrendRecord.h"
#include "widgets/ZELChart.h"

namespace zel {

class IRuntime;
class IVarManager;
class IVariable;

class ZELRealTrend : public ZELChart {
public:
    ZELRealTrend(IRuntime* runtime, ZELWidget* parent, const std::string& name);
    ~ZELRealTrend() override;

    // ---- virtual operations (order is part of the exported interface) ----
    // Binds the variables named in `names` (joined by ";") and reads the
    // settings JSON ("m", "mv", "xu", "xs", "xsu", "xsv", "y1n", "y1m",
    // "y2n", "y2m"); stopped afterwards, or not configured on any error.
    virtual void setDataSource(const std::string& names, const std::string& settings);
    // 1 when the sampling timer was made and started; 0 when not configured
    // or a timer exists.
    virtual int startCollect();
    // 1 when a running trend was paused.
    virtual int pauseCollect();
    // 1 when a paused trend resumed.
    virtual int resumeCollect();
    // Always 1: stopped, the timer gone; the queued samples stay.
    virtual int stopCollect();
    // Scaling of one variable's samples: value x factor + offset.
    virtual void setFactorAndOffset(const std::string& variableName, double factor, double offset);
    // One sampling step, then a drawing when due.
    virtual void onTimerCb(uint16_t event, LvEvent e);
    // The span variable changed: stop, then start again.
    virtual void onXSpanChanged(ZelObject* sender, IVariable* variable);

    // ---- the rest ----
    // decimals := b in the high 4 bits, a in the low 4; c kept.
    void setFractionLen(int a, int b, int c);
    // 0: X labels travel with their samples; 1: they stay at fixed
    // positions. One setting for all trends.
    static void setXLabelMode(int mode);
    static int getXLabelMode();
    // Draws the queued samples when at least 300 ms have passed since the
    // last drawing and an even number of rows waits.
    void refreshDraw();
    void onY1MinChanged(ZelObject* sender, IVariable* variable);
    void onY1MaxChanged(ZelObject* sender, IVariable* variable);
    void onY2MinChanged(ZelObject* sender, IVariable* variable);
    void onY2MaxChanged(ZelObject* sender, IVariable* variable);

    const RealTrendRecord& record() const { return *rec_; }

protected:
    RealTrendRecord* trendRecord() const { return rec_; }
    // The runtime's variable manager, else the wired one.
    IVarManager* varMgr() const;
    IRuntime* runtime() const { return runtime_; }
    // Disconnects the slots from the settings variables and forgets them,
    // the variables and the queued samples.
    void releaseSource();

private:
    void applyY1(IVariable* variable, bool isMin);
    // One row of samples into the value table.
    void addSampleData();
    // The queued rows onto the series and the X labels; the table emptied.
    void showSampleData();

    IRuntime* runtime_;
    RealTrendRecord* rec_;
    // The span variable's last value that read as a number.
    int lastVarSpan_ = 0;
};

}  // namespace zel
