#include "browse_shot.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "base/AppRuntime.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "gallery_demo.h"
#include "lvgl.h"
#include "op/SampleMgrHelper.h"
#include "visible_demo.h"
#include "widgets/BrowseModeOperate.h"
#include "widgets/ZELHistoryTrend.h"
#include "widgets/ZELLabel.h"

namespace demo {

namespace {

// The fixture's sampling definition: one sample a second, one file.
const char* const kSid = "90";
// 2024-05-06 08:00:00 UTC, the first sample.
constexpr int64_t kFirstSample = 1714982400000LL;
constexpr int kSamples = 180;

zel::db::IDatabase* projectDb() { return zel::db::DBMgr::getdb("", 0, "", 3306, "", "", ""); }

// Three minutes of a level (a slow wave) and a flow (a ramp) whose sensor
// was away for twenty seconds near the end: those points show no value.
bool writeFixture() {
    zel::db::IDatabase* project = projectDb();
    zel::db::IDatabase* samples = zel::op::SampleMgrHelper::getSampleDB(kSid, "", 0, "", false, 0);
    if (!project || !samples) return false;
    const std::string sid = kSid;
    // A definition the sampling task does not run: the trend only reads
    // its period and where its file lies.
    project->execute("DELETE FROM S_SAMPLES WHERE SID='" + sid + "'");
    if (!project->execute("INSERT INTO S_SAMPLES (SID, PERIOD, STOREPLACE, STOREFOLDER, STORERULE) VALUES ('" + sid +
                          "', 1000, 0, '', 0)"))
        return false;
    const std::string table = "SAMPLE_" + sid;
    samples->execute("DROP TABLE IF EXISTS " + table);
    if (!samples->execute("CREATE TABLE " + table + " (STIME INTEGER, D1 TEXT, D2 TEXT)")) return false;
    std::list<std::string> rows;
    for (int i = 0; i < kSamples; ++i) {
        if (i >= 140 && i < 160) continue;
        const int level = 50 + static_cast<int>(std::lround(35 * std::sin(i / 9.0)));
        const int flow = 10 + (i * 80) / kSamples;
        rows.push_back("INSERT INTO " + table + " VALUES (" + std::to_string(kFirstSample + i * 1000LL) + ", " +
                       std::to_string(level) + ", " + std::to_string(flow) + ")");
    }
    return samples->execute(rows);
}

void removeFixture() {
    const std::string sid = kSid;
    if (zel::db::IDatabase* project = projectDb()) project->execute("DELETE FROM S_SAMPLES WHERE SID='" + sid + "'");
    if (zel::db::IDatabase* samples = zel::op::SampleMgrHelper::getSampleDB(kSid, "", 0, "", false, 0))
        samples->execute("DROP TABLE IF EXISTS SAMPLE_" + sid);
}

// Runs the user-interface looper's queued steps and the graphics layer's
// timers until `done` holds, 3 s at the most.
bool pumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    zel::ZelLooper* looper = zel::ZelLooper::currentLooper();
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        for (size_t n = looper->pending(); n > 0; --n) looper->exec_once(0);
        lv_timer_handler();
        usleep(2000);
    }
    return true;
}

}  // namespace

void writeBrowseShot(const std::string& name) {
    if (pagesDir().empty()) return;
    if (!writeFixture()) {
        std::printf("tour: browse mode picture: the sample fixture was not written\n");
        countProblem();
        removeFixture();
        return;
    }
    lv_obj_t* back = whiteSheet();
    auto trend = std::make_unique<zel::ZELHistoryTrend>(zel::getRuntime(), nullptr, "demo_browse_shot");
    trend->setMainArg(40, 40, 720, 400, LV_CHART_TYPE_LINE, 60, 4, 5, 0, "", 0x404040, 0);
    // Room below the plot for the X labels: a date over a time.
    trend->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 0, 0, 50, 30, 20, 50);
    trend->addSeries(0x2080FF, LV_CHART_AXIS_PRIMARY_Y);
    trend->addSeries(0x30A050, LV_CHART_AXIS_PRIMARY_Y);
    trend->setYAxis(5, 2, 6, 2, true, "", 0, 100);
    trend->setXAxis(10, 5, 5, 2, true, "");
    trend->setDataSource(kSid, "", false, "", "{}");
    // Windows of 60 points one sampling period apart.
    trend->browseModeEnter(60, 1);
    zel::BrowseModeOperate* op = trend->history().browseOperator;
    const bool loaded = op && pumpUntil([op] {
                            return op->current() && op->previousReady() && op->nextReady() && op->status().empty();
                        });
    bool waiting = false;
    if (loaded) {
        // The window before is held as if it were being loaded again: paging
        // back has to wait, and the status label says so.
        zel::BrowseModeInfo* before = op->previous();
        std::unique_lock<std::mutex> held(before->lock);
        trend->browseModeToPrev();
        waiting = op->status() == "loading..." && pumpUntil([op] {
                      zel::ZELLabel* label = op->statusLabel();
                      return label && lv_label_get_text(label->getObj()) == std::string("loading...");
                  });
        if (waiting) writeShot(name);
    }
    if (!loaded || !waiting) {
        std::printf("tour: browse mode picture: %s\n", !op       ? "browse mode not entered"
                                                       : !loaded ? "the windows did not load within 3 s"
                                                                 : "the status label did not say loading...");
        countProblem();
    }
    trend->browseModeExit();
    trend.reset();
    lv_obj_del(back);
    removeFixture();
}

}  // namespace demo
