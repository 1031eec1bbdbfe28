/*
 * Feeds a real-time trend by hand and checks that the samples leave its queue. The variable must
 * exist before the trend is pointed at it, and collecting must have started before the timer
 * callback is called directly. The trend is stopped and deleted here, so nothing stays behind.
 */
#include "trend_demo.h"

#include <cstdio>

#include "base/AppRuntime.h"
#include "base/IVarManager.h"
#include "core/LvEvent.h"
#include "type/TTable.h"
#include "widgets/ZELRealTrend.h"
#include "widgets/ZELTimer.h"

bool showRealTrend(zel::IVarManager* vars) {
    // Without a variable manager, or when the variable cannot be added, there is nothing to sample
    // and the step counts as failed.
    if (!vars || !vars->add("demo_trend_value", 2, "{}")) {
        std::printf("tour: real-time trend skipped: no variable\n");
        return false;
    }
    auto* trend = new zel::ZELRealTrend(zel::getRuntime(), nullptr, "demo_trend");
    trend->setMainArg(10, 300, 300, 160, LV_CHART_TYPE_LINE, 60, 3, 3, 0, "", 0x000000, 0);
    lv_chart_series_t* series = trend->addSeries(0x2080FF, LV_CHART_AXIS_PRIMARY_Y);
    trend->setSeriesMinMax(series, 0, 100);
    trend->setDataSource("demo_trend_value", R"({"xs":"30"})");
    const int started = trend->startCollect();
    std::printf("tour: real-time trend started %d, sampling every %d ms\n", started,
                trend->record().timer ? trend->record().timer->getPeriod() : 0);
    // Two sampling steps now rather than waiting for the timer: a pair is
    // drawn at once (the first drawing may come 300 ms after construction).
    for (int value : {25, 75}) {
        // The value is set before the callback, which takes the sample: one pass for 25, one for
        // 75.
        vars->setChar("demo_trend_value", std::to_string(value), false);
        trend->onTimerCb(31, zel::LvEvent());
    }
    // An empty table means that both samples were taken out for drawing. It is read before the
    // trend is deleted, since the record belongs to the trend.
    const bool drawn = trend->record().valueTable && trend->record().valueTable->size() == 0;
    std::printf("tour: real-time trend samples %s\n", drawn ? "drawn" : "queued until the next drawing");
    trend->stopCollect();
    delete trend;
    return drawn;
}
