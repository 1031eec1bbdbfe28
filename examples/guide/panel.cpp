// One page with the widgets a panel shows most: a button writing a
// variable, a real-time trend with axis labels and a caption naming its
// curves, the current alarms in a table, in the alarm label's own format
// and as a banner. Headless it clicks the button, raises an alarm and lets
// the trend draw for a few seconds, then checks each; --pages DIR writes the
// page as DIR/01-panel.png. Exits 0 when every check held.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "GuideCheck.h"
#include "base/IPageManager.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ZELTimer.h"
#include "zel_board_input.h"
#include "zel_lvgl_ext.h"

// guide: begin headers
#include "base/AppRuntime.h"     // zel::getRuntime()
#include "base/HmiAppBase.h"     // zel::HmiAppBase
#include "base/IVarManager.h"    // mVarMgr: add, get
#include "base/IVariable.h"      // zel::IVariable
#include "op/EventMgr.h"         // zel::op::EventMgr, the alarms
#include "widgets/ZELButton.h"   // each widget class has a header of its name
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELRealTrend.h"
#include "widgets/ZELTable.h"
// guide: end headers

namespace {
std::string g_pagesDir;
}  // namespace

// guide: begin banner
// The newest active alarm as one sentence, "2026-12-16 10:00:05  level at
// 950": an alarm label shows every alarm bracketed, a form for a list. The
// view's columns: 0 EID, 1 ENAME, 2 ACCE (times raised), 3 ACCT (time
// active), 4 LTIME (raised at), 5 UNME (user), 6 MEMO (the message), 7 EXT1
// (how long it stood; empty while it stands), 8 EXT2 (ended at), 9 CLSS,
// 10 WLVL.
class AlarmBanner : public zel::ZELLabel {
public:
    AlarmBanner(zel::ZELWidget* parent, const std::string& id) : zel::ZELLabel(zel::getRuntime(), parent, id) {}
    void onDataChanged(zel::ZelObject* sender, zel::IVariable* variable) override {
        auto* view = dynamic_cast<zel::data::TTable*>(variable);
        if (sender == this || !view || variable->type() != 6) {  // 6: an alarm view
            zel::ZELLabel::onDataChanged(sender, variable);
            return;
        }
        std::string text;
        for (int r = 0; r < view->size() && text.empty(); ++r)
            if (view->getValue(r, 7).empty()) text = view->getValue(r, 4) + "  " + view->getValue(r, 6);
        setText(text);
    }
};
// guide: end banner

class PanelPage : public zel::ZELPage {
public:
    explicit PanelPage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}

    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        // guide: begin button
        // A button is drawn only as its styles say: without them nothing of
        // it shows on the default white page. Released: blue with a white
        // title; pressed: darker.
        auto* plus = new zel::ZELButton(mRuntime, this, "setpointUp", 0);
        plus->setMainArg(20, 20, 200, 48, false);
        plus->setReleasedStyle(6, 255, 0x2F6FB0, 0x2F6FB0, 0, 0, 0, 0, 0, "");
        plus->setPressedStyle(6, 255, 0x14406E, 0x14406E, 0, 0, 0, 0, 0, "");
        plus->setReleasedArg("Set-point +5", 0xFFFFFF, "", 18, 0);
        plus->setPressedArg("Set-point +5", 0xFFFFFF, "", 18, 0);
        // Each click adds 5 to Setpoint, up to 100 (operation 7, step up).
        plus->opDataObj(LV_EVENT_CLICKED, mVarMgr->get("Setpoint"), R"({"op":"7","step":"5","uplimit":"100"})");
        auto* shown = new zel::ZELLabel(mRuntime, this, "setpoint");
        shown->setMainArg(240, 30, 200, 30, "", 0, 0, 0);
        shown->setFonts(0x1E3A5F, 20, "", 0);
        shown->setFormatNumerical(0, false, 1, 1, 0, 0, false, "Set-point ", " %");
        shown->bindData(mVarMgr->get("Setpoint"));
        // guide: end button
        button = plus;

        // guide: begin trend
        // The last 20 s of Level and Flow, a point every 500 ms (40 points).
        // The margins of setMainStyle (left, right, top, bottom) leave room
        // for the axes' labels: 0 to 100 on the left, the samples' times
        // (hours, minutes, seconds: "xu" 7) below, one centred under each
        // of the five vertical lines: half of the last one stands in the
        // right margin.
        trend = new zel::ZELRealTrend(mRuntime, this, "trend");
        trend->setMainArg(20, 84, 460, 300, LV_CHART_TYPE_LINE, 40, 5, 3, 14, "", 0x333333, 0);
        trend->setMainStyle(0, 0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 0, 0, 44, 36, 12, 44);
        const int colours[] = {0x2F8FD8, 0xE08A1E};
        for (int colour : colours)
            trend->setSeriesMinMax(trend->addSeries(colour, LV_CHART_AXIS_PRIMARY_Y), 0, 100);
        trend->setYAxis(6, 3, 6, 2, true, "", 0, 100);
        trend->setXAxis(6, 3, 5, 1, true, "");
        trend->setDataSource("Level;Flow", R"({"xs":"20","xu":"7"})");
        trend->setFactorAndOffset("Level", 0.1, 0);  // Level is in tenths of a per cent
        trend->startCollect();
        // The caption: each curve's colour and what it shows.
        const char* names[] = {"Level (%)", "Flow (l/min)"};
        for (int i = 0; i < 2; ++i) {
            auto* mark = new zel::ZELPanel(mRuntime, this, std::string("mark") + std::to_string(i));
            mark->setMainArg(40 + 200 * i, 398, 24, 6, 0);
            mark->setMainStyle(0, colours[i], colours[i], 0, 255, 0, 0, "");
            auto* name = new zel::ZELLabel(mRuntime, this, std::string("name") + std::to_string(i));
            name->setMainArg(72 + 200 * i, 388, 150, 24, names[i], 0, 0, 0);
            name->setFonts(colours[i], 16, "", 0);
        }
        // guide: end trend

        // guide: begin alarm-table
        // The alarms standing now (`current` true), newest first, of classes
        // 0 to 99 and the levels of mask 15 (bit n for level n: 0 to 3);
        // columns "field,header,width", the fields named as in the alarm
        // views (below).
        table = new zel::ZELTable(mRuntime, this, "alarms");
        table->setMainArg(500, 20, 280, 160, "LTIME,Raised,150;MEMO,Message,130", 4, true, 3);
        table->setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x1E3A5F, 14, "", 0);
        table->setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
        table->setDataSourceOfEvent("", "", true, 0, 99, 15, true);
        // guide: end alarm-table

        // guide: begin alarm-label
        // An alarm label shows up to setWarningArg(n) standing alarms, each
        // as "<" its non-empty cells of the columns that setEventFlags
        // selects (bit c for column c; all by default), joined by ", " ">":
        // here the time raised (4) and the message (6), as
        // "<2026-12-16 10:00:05, level at 950>".
        list = new zel::ZELLabel(mRuntime, this, "alarmList");
        list->setMainArg(500, 200, 280, 80, "", 0, 0, 0);
        list->setFonts(0xA01010, 14, "", 0);
        list->setEventFlags((1 << 4) | (1 << 6))->setWarningArg(2);
        list->setDataSourceOfEvent(0, 99, 15);  // classes 0 to 99, levels of mask 15 as above
        // A banner shows the newest one as a sentence instead (the class above).
        banner = new AlarmBanner(this, "banner");
        banner->setMainArg(10, 428, 780, 44, "", 0, 0, 0);
        banner->setMainStyle(6, 0xFBE3E3, 0xFBE3E3, 0, 2, 0xC03030, 255);
        banner->setFonts(0xA01010, 18, "", 0);
        banner->setDataSourceOfEvent(0, 99, 15);
        // guide: end alarm-label
        // guide: begin page-timer
        // Periodic work on the user-interface thread: a page timer, a child
        // of the page, so it stops and goes with it. Every 500 ms (no limit
        // to the count, no cron expression) it calls the page's handler,
        // event code 31, on the thread that made the timer.
        clock = new zel::ZELLabel(mRuntime, this, "clock");
        clock->setMainArg(500, 320, 280, 30, "", 0, 0, 0);
        clock->setFonts(0x1E3A5F, 16, "", 0);
        auto* timer = new zel::ZELTimer(mRuntime, this, "clockTimer", false);
        timer->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&PanelPage::onClock));
        timer->set(500, 0, "")->start();
        // guide: end page-timer
    }

    // guide: begin page-timer-slot
    // Runs on the user-interface thread: widgets may be touched here. Keep
    // it short; slow work (a file, a query) belongs on a thread of its own.
    void onClock(uint16_t, zel::LvEvent) {
        ++clockTicks;
        clock->setText("page timer: " + std::to_string(clockTicks) + " ticks");
    }
    // guide: end page-timer-slot

    zel::ZELButton* button = nullptr;
    zel::ZELRealTrend* trend = nullptr;
    zel::ZELTable* table = nullptr;
    zel::ZELLabel* list = nullptr;
    AlarmBanner* banner = nullptr;
    zel::ZELLabel* clock = nullptr;
    int clockTicks = 0;
};

class PanelApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new PanelPage(parent) : nullptr;
    }

    void construct() override {
        mVarMgr->add("Setpoint", 0, R"({"i":"50"})");
        mVarMgr->add("Level", 0, R"({"i":"400"})");
        mVarMgr->add("Flow", 1, R"({"i":"20"})");
        // Alarm 1, "level at <Level>", while Level > 900.
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        if (db)
            db->execute("INSERT OR REPLACE INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, ASKV, "
                        "SAVE, DELY) VALUES (1, 'level high', 0, 2, 'Level', 5, '900', 'level at <Level>', 'Level', "
                        "'', 1, 0)");
    }

    void onReady() override {
        zel::op::EventMgr::getInstance(getRuntime())->load();
        watch_ = new zel::ZELTimer(getRuntime(), nullptr, "watch", false);
        watch_->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&PanelApp::onWatch));
        watch_->set(20, 0, "")->start();
    }

    void onQuit() override {
        delete watch_;
        watch_ = nullptr;
    }

private:
    PanelPage* page() { return dynamic_cast<PanelPage*>(mPageMgr->getCurrentPage()); }

    // Every 20 ms: the level rises (the trend draws it), the checks follow
    // one another, each waiting at most 15 s.
    void onWatch(uint16_t, zel::LvEvent) {
        PanelPage* p = page();
        if (!p) return;
        ++ticks_;
        const int level = static_cast<int>(*mVarMgr->get("Level"));
        if (ticks_ % 10 == 0 && level < 1000) *mVarMgr->get("Level") = level + 10;
        *mVarMgr->get("Flow") = 20.0f + static_cast<float>(ticks_ % 50) / 5.0f;
        if (phase_ == 0) {
            lv_event_send(p->button->getObj(), LV_EVENT_CLICKED, nullptr);
            phase_ = 1;
        } else if (phase_ == 1 && static_cast<int>(*mVarMgr->get("Setpoint")) == 55) {
            guide::expect(true, "a click on the button wrote Setpoint 55");
            *mVarMgr->get("Level") = 950;  // raises alarm 1
            phase_ = 2;
        } else if (phase_ == 2 && p->table->getData() && p->table->getData()->size() == 1 &&
                   p->banner->getText().find("level at 950") != std::string::npos) {
            guide::expect(true, "the alarm in the table and on the banner");
            const std::string list = p->list->getText();
            guide::expect(list.front() == '<' && list.find(", level at 950>") != std::string::npos,
                          "the alarm label's <time, message> form");
            std::printf("guide: alarm label \"%s\", banner \"%s\"\n", list.c_str(), p->banner->getText().c_str());
            phase_ = 3;
            from_ = ticks_;
        } else if (phase_ == 3 && ticks_ - from_ > 100 && !timeLabels().empty() && p->clockTicks >= 3) {
            guide::expect(true, "the trend drew its points and time labels");
            guide::expect(p->clock->getText() == "page timer: " + std::to_string(p->clockTicks) + " ticks",
                          ("the page timer's handler ran on the page: \"" + p->clock->getText() + "\"").c_str());
            std::printf("guide: trend time labels %s\n", timeLabels().c_str());
            writePicture();
            quit();
        } else if (ticks_ > 750 + (phase_ == 3 ? from_ : 0)) {
            std::printf("guide: phase %d: %d alarm rows, label \"%s\", banner \"%s\", time labels %s\n", phase_,
                        p->table->getData() ? p->table->getData()->size() : -1, p->list->getText().c_str(),
                        p->banner->getText().c_str(), timeLabels().c_str());
            guide::expect(false, "the page as the guide says");
            quit();
        }
    }

    std::string timeLabels() {
        std::string out;
        for (const std::string& t : page()->trend->record().xLabels)
            if (!t.empty()) out += "[" + t + "]";
        return out;
    }

    void writePicture() {
        if (g_pagesDir.empty()) return;
        ::mkdir(g_pagesDir.c_str(), 0755);
        lv_refr_now(nullptr);
        lv_coord_t w = 0, h = 0;
        const lv_color_t* px = zel_lv_headless_display_frame(lv_disp_get_default(), &w, &h);
        const std::string path = g_pagesDir + "/01-panel.png";
        guide::expect(px && save_png(path.c_str(), px, uint32_t(w), uint32_t(h), false), "the page written");
    }

    zel::ZELTimer* watch_ = nullptr;
    int phase_ = 0;
    int ticks_ = 0;
    int from_ = 0;
};

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--pages") g_pagesDir = argv[++i];
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new PanelApp())->init();
    return guide::result("panel");
}
