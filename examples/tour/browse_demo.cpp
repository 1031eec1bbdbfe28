/*
 * Tries out a history trend's browse mode without blocking the user-interface thread.
 * startBrowse() creates one BrowseWatch, whose timer polls until the windows are loaded or time
 * runs out. The last poll prints the result, deletes the trend, sets g_done and queues the
 * caller's callback. browseDone() then deletes the watch, so the timer is never destroyed from
 * inside its own handler.
 */
#include "browse_demo.h"

#include <cstdio>
#include <string>

#include "core/LvEvent.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELTimer.h"

namespace demo {

namespace {

bool g_done = false;

// Polls the browsing trend every 20 ms until its windows are in place.
class BrowseWatch : public zel::ZelObject {
public:
    BrowseWatch(zel::IRuntime* runtime, std::function<void()> done) : done_(std::move(done)) {
        trend_ = new zel::ZELHistoryTrend(runtime, nullptr, "demo_browse");
        trend_->setMainArg(320, 300, 300, 160, LV_CHART_TYPE_LINE, 60, 3, 5, 0, "", 0x000000, 0);
        // Three series, one for each of the three variables named in the data source below.
        for (int colour : {0x2080FF, 0xFF8020, 0x20A040}) trend_->addSeries(colour, LV_CHART_AXIS_PRIMARY_Y);
        trend_->setXAxis(10, 5, 3, 2, true, "");
        trend_->setDataSource("1", "", false, "plc1_counter;plc1_temperature;plc1_setpoint", R"({"xs":"60"})");
        trend_->browseModeEnter(20, 1);
        timer_ = new zel::ZELTimer(runtime, nullptr, "demo_browse_poll", false);
        timer_->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&BrowseWatch::poll));
        timer_->set(20, 0, "")->start();
    }
    // Only the timer is left to delete here: browseDone() waits for g_done, and by then poll() has
    // deleted the trend.
    ~BrowseWatch() override { delete timer_; }

    void poll(uint16_t, zel::LvEvent) {
        // A poll that arrives after the step has finished finds no trend and does nothing.
        if (!trend_) return;
        zel::BrowseModeOperate* op = trend_->history().browseOperator;
        // Keeps waiting while a window is missing or the status text is not empty. The count rises
        // only when browse mode was entered, and 250 polls of 20 ms make the 5 s limit. The 250th
        // poll counts as a timeout even if the windows are ready by then.
        if (op && ++polls_ < 250 && !(op->current() && op->previousReady() && op->nextReady() && op->status().empty()))
            return;
        timer_->stop();
        if (!op) {
            std::printf("tour: browse mode not entered\n");
        } else if (polls_ >= 250) {
            std::printf("tour: browse mode windows not loaded within 5 s\n");
        } else {
            // The window is printed before the zoom and the exit, while browse mode still holds
            // it.
            const zel::BrowseModeInfo* w = op->current();
            std::printf("tour: browse mode window of %zu points, %s to %s, %d series; chart shows %d points\n",
                        w->times.size(), w->times.empty() ? "-" : w->times.front().c_str(),
                        w->times.empty() ? "-" : w->times.back().c_str(), static_cast<int>(w->values.size()),
                        trend_->getPointCount());
            trend_->browseModeZoomOut();
            std::printf("tour: browse mode zoomed to %.0fx, %d X labels\n", trend_->getZoomX(),
                        trend_->getTickParam(1, 2));
            trend_->browseModeExit();
            std::printf("tour: browse mode left, chart back to %d points\n", trend_->getPointCount());
        }
        delete trend_;
        trend_ = nullptr;
        // Set before the callback is queued, so the callback can already call browseDone() and get
        // true.
        g_done = true;
        // After this handler: whoever is told may delete the timer.
        if (done_) zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(nullptr, done_));
    }

private:
    zel::ZELHistoryTrend* trend_ = nullptr;
    zel::ZELTimer* timer_ = nullptr;
    std::function<void()> done_;
    int polls_ = 0;
};

BrowseWatch* g_watch = nullptr;

}  // namespace

void startBrowse(zel::IRuntime* runtime, std::function<void()> done) {
    // While a watch exists a further call is ignored, and its callback is never called.
    if (g_watch) return;
    g_watch = new BrowseWatch(runtime, std::move(done));
}

// The first call after the finish frees the watch; later calls still return true because g_done is
// not reset.
bool browseDone() {
    if (g_done && g_watch) {
        delete g_watch;
        g_watch = nullptr;
    }
    return g_done;
}

}  // namespace demo
