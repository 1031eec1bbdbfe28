// test-labels: threads
// test-process: own
// Binding alarm views to widgets: which widgets take them and with what page
// size, refused dates, the retry of a binding whose daily file is missing,
// the acknowledgement through a bound view, redrawing and releasing the
// cached views, and the label's own binding through the installed binder.
// The manager's refresher thread exists in this process; its waits never
// end here, so only the tests redraw.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelSignal.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/internal/EventTxn.h"
#include "op/internal/StopWaiter.h"
#include "support/TestSupport.h"
#include "type/TTableView.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"
#include "util/Util.h"
#include "util/internal/ClockSource.h"
#include "base/MsgBox.h"
#include "widgets/ZELButton.h"
#include "widgets/LVTable.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELTable.h"
#include "widgets/ZELWidgetTypes.h"

using zel::base::internal::Wiring;
using zel::op::EventHelper;
using zel::op::EventMgr;
using zel::util::internal::ClockSource;

namespace {

// Every wait of the operations' threads lasts until they are stopped.
class Frozen : public zel::op::internal::StopWaiter::Hook {
public:
    zel::op::internal::StopWaiter::Result wait(zel::op::internal::StopWaiter& waiter,
                                               std::chrono::milliseconds) override {
        return waiter.hold([] { return false; });
    }
};
// The layer's own fonts: the kit's graphics harness, made again for every
// test, would free FreeType fonts the runtime keeps.
[[maybe_unused]] const bool kBuiltInFonts = (zel_test::installBuiltInFonts(), true);

const bool g_frozen = [] {
    static Frozen* f = new Frozen();
    zel::op::internal::StopWaiter::installHook(f);
    return true;
}();

class Typed : public zel_test::TestWidget {
public:
    Typed(const std::string& id, uint8_t type) : TestWidget(nullptr, id) { setType(type); }
};

class Listener : public zel::ZelObject {
public:
    void onChanged(zel::ZelObject*, zel::IVariable*) { ++count; }
    int count = 0;
};

int pageSizeOfSeven(zel::ZELWidget*) { return 7; }

std::string sqlite3(const std::string& file, const std::string& sql) {
    std::string out;
    zel::util::Util::run({"sqlite3", "-batch", "-init", "/dev/null", file, sql}, out);
    return out;
}

class EventBind : public zel_test::WidgetTest {
protected:
    void SetUp() override {
        (void)g_frozen;
        WidgetTest::SetUp();
        db_ = zel::db::internal::defaultDb();
        ASSERT_NE(db_, nullptr);
        zel::db::DBMgr::restore(false);
        mgr_ = EventMgr::getInstance(zel_test::kitRuntime());
        zel::op::internal::setEventRuntime(zel_test::kitRuntime());
        zel::op::internal::resetEventMgr();
        ASSERT_TRUE(db_->execute("DELETE FROM S_EVENTS"));
        // 2024-05-06 10:00 local time.
        struct tm fields {};
        fields.tm_year = 124;
        fields.tm_mon = 4;
        fields.tm_mday = 6;
        fields.tm_hour = 10;
        fields.tm_isdst = -1;
        ClockSource::pin(static_cast<int64_t>(ClockSource::makeTime(&fields)) * 1000000000LL, 5000000000000LL);
        previous_ = Wiring::installTablePageSize(&pageSizeOfSeven);
        // Daily files an earlier test left (the log kept a file a day
        // there) go: the single file missing, the log would start from a
        // copy of the newest.
        byDay(true);
        EventHelper::deleteDB(19700101, 99991231);
        byDay(false);
        // An alarm an earlier test of this program raised (it may still
        // stand, in the log and among the current alarms) is no part of this
        // one. A log without its tables yet has nothing to forget.
        if (zel::db::IDatabase* log = zel::op::internal::alarmConnection("", false))
            for (const char* table : {"S_EVENTLOG", "S_WARNING_V_TMP"}) log->execute(std::string("DELETE FROM ") + table);
    }
    void TearDown() override {
        Wiring::installTablePageSize(previous_);
        zel::op::internal::resetEventMgr();
        zel_test::pump();
        byDay(false);
        ClockSource::unpin();
        zel::util::DEBUG::set(0, false, false);
        WidgetTest::TearDown();
    }
    void byDay(bool on) { zel::util::KVUtil::setVal(EventHelper::K_Event_IsByDay, on ? "1" : "0"); }
    zel::IVariable* alarmOn(const std::string& eid, const std::string& var) {
        zel::IVariable* v = vars()->get(var);
        if (!v || v->type() == zel::IVariable::kUntyped) v = vars()->add(var, 0, "{}");
        v->set("0");
        db_->execute("INSERT INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, SAVE, DELY) VALUES (" + eid +
                     ", 'alarm', 1, 2, '" + var + "', 5, '0', 1, 0)");
        return v;
    }
    zel::data::TTableView* viewOf(zel::ZELWidget& w) { return dynamic_cast<zel::data::TTableView*>(w.getVariable()); }
    size_t cached() {
        std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
        return mgr_->mapTableView.size();
    }

    // Taps the middle of a body row of `table` `afterMs` after the previous
    // tap (the pinned monotonic clock decides what counts as a double tap).
    void tap(zel::ZELTable& table, int row, int64_t afterMs) {
        mono_ += afterMs * 1000000;
        ClockSource::pin(ClockSource::wallNowNs(), mono_);
        lv_obj_t* body = table.bodyGrid()->getObj();
        lv_area_t area;
        lv_obj_get_coords(body, &area);
        lv_coord_t y = area.y1;
        for (int r = 0; r < row; ++r) y += lv_table_get_row_height(body, static_cast<uint16_t>(r));
        pointer().click(static_cast<lv_coord_t>(area.x1 + 30),
                        static_cast<lv_coord_t>(y + lv_table_get_row_height(body, static_cast<uint16_t>(row)) / 2));
        zel_test::pump();
    }

    int64_t mono_ = 6000000000000LL;
    zel::db::IDatabase* db_ = nullptr;
    EventMgr* mgr_ = nullptr;
    zel_test::ScopedTz tz_{"Asia/Shanghai"};
    Wiring::TablePageSize previous_ = nullptr;
};

TEST_F(EventBind, WhichWidgetsTakeAViewAndItsPageSize) {
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
    Typed label("lbl", zel::WidgetType::Label);
    Typed chart("cht", zel::WidgetType::Chart);
    ASSERT_TRUE(mgr_->bind(&table, true, 1, 2, "", 50, true, true));
    ASSERT_NE(viewOf(table), nullptr);
    EXPECT_EQ(viewOf(table)->getName(), "1_20240506_20240506_1_1_2_50_p7");
    EXPECT_EQ(viewOf(table)->getPageSize(), 7);
    ASSERT_TRUE(mgr_->bind2(&label, true, 0, 99, 15, "", "", 255, true, true));
    EXPECT_EQ(viewOf(label)->getPageSize(), 255);
    EXPECT_EQ(viewOf(label)->getName(), "1_20240506_20240506_0_99_15_255_m_p255");

    zel::util::DEBUG::set(3, false);
    const size_t before = cached();
    {
        zel_test::StdoutCapture out;
        EXPECT_FALSE(mgr_->bind(&chart, true, 1, 2, "", 50, true, true));
        EXPECT_FALSE(mgr_->bind(nullptr, true, 1, 2, "", 50, true, true));
        EXPECT_EQ(out.take(), "");
    }
    for (const char* date : {"2024-05-06", "20240506' OR '1'='1", "202405061"}) {
        zel_test::StdoutCapture out;
        EXPECT_FALSE(mgr_->bind(&table, true, 1, 2, date, 50, true, true)) << date;
        EXPECT_FALSE(mgr_->bind2(&table, true, 1, 2, 3, date, "", 50, true, true)) << date;
        EXPECT_NE(out.take().find("alarm view refused"), std::string::npos) << date;
    }
    EXPECT_EQ(mgr_->retryCount(), 0u);
    EXPECT_EQ(cached(), before);
    table.disBindData();
    label.disBindData();
}

// A banner (a label: one page of 255 rows) and a table bound to one alarm
// filter each show their view with their own page size: binding one does not
// change the other's.
TEST_F(EventBind, ABannerAndATableOfOneFilterKeepTheirOwnPageSizes) {
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
    zel::ZELLabel banner(zel_test::kitRuntime(), nullptr, "banner");
    for (bool rangeForm : {false, true}) {
        SCOPED_TRACE(rangeForm ? "bind2" : "bind");
        auto bind = [&](zel::ZELWidget* w) {
            return rangeForm ? mgr_->bind2(w, true, 1, 1, 4, "", "", 50, true, true)
                             : mgr_->bind(w, true, 1, 2, "", 50, true, true);
        };
        ASSERT_TRUE(bind(&table));
        ASSERT_TRUE(bind(&banner));
        EXPECT_EQ(viewOf(table)->getPageSize(), 7);
        EXPECT_EQ(viewOf(banner)->getPageSize(), 255);
        ASSERT_TRUE(bind(&table));
        EXPECT_EQ(viewOf(banner)->getPageSize(), 255);
    }
    table.disBindData();
    banner.disBindData();
}

TEST_F(EventBind, AMissingDailyFileIsRetriedAtTheNextAlarmChange) {
    byDay(true);
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "tbl");
    EXPECT_FALSE(mgr_->bind(&table, false, 1, 2, "20240501", 50, false, true));
    EXPECT_EQ(mgr_->retryCount(), 1u);
    EXPECT_FALSE(mgr_->bind2(&table, false, 1, 1, 4, "20240501", "20240501", 50, false, true));
    EXPECT_EQ(mgr_->retryCount(), 1u);
    EXPECT_EQ(viewOf(table), nullptr) << "no view: the table shows its inner table";
    {
        // A widget gone before the retry: its retry is dropped.
        zel::ZELTable gone(zel_test::kitRuntime(), nullptr, "gone");
        EXPECT_FALSE(mgr_->bind(&gone, false, 1, 2, "20240502", 50, false, true));
    }
    EXPECT_EQ(mgr_->retryCount(), 2u);

    ASSERT_NE(EventHelper::getEventDB("20240501", true), nullptr);
    zel::IVariable* v = alarmOn("1", "EVB_A");
    mgr_->load();
    v->set("1");
    zel_test::pump();
    EXPECT_EQ(mgr_->retryCount(), 0u);
    ASSERT_NE(viewOf(table), nullptr);
    EXPECT_EQ(viewOf(table)->getName(), "0_20240501_20240501_1_1_2_50_p7");
    table.disBindData();
}

TEST_F(EventBind, AcknowledgeThroughTheBoundViewAndRedraw) {
    zel::IVariable* v = alarmOn("1", "EVB_B");
    mgr_->load();
    v->set("1");
    zel_test::pump();  // raised, and the round's commit ran
    zel::ZELTable current(zel_test::kitRuntime(), nullptr, "cur");
    zel::ZELTable history(zel_test::kitRuntime(), nullptr, "his");
    ASSERT_TRUE(mgr_->bind(&current, true, 1, 2, "", 50, true, true));
    ASSERT_TRUE(mgr_->bind(&history, false, 1, 2, "", 50, true, true));
    Listener lc, lh;
    viewOf(current)->changed.connect(&lc, &Listener::onChanged, zel::CONNECT_DIRECT);
    viewOf(history)->changed.connect(&lh, &Listener::onChanged, zel::CONNECT_DIRECT);

    mgr_->drawData(true);
    EXPECT_EQ(lc.count, 1);
    EXPECT_EQ(lh.count, 0);
    EXPECT_EQ(viewOf(current)->size(), 1);
    mgr_->drawData(false);
    EXPECT_EQ(lh.count, 1);
    ASSERT_GE(viewOf(history)->size(), 1);

    const std::string lid = viewOf(history)->getValue(0, "LID");
    EventMgr::confirmEvent(viewOf(history), lid, "1", "");
    const std::string stamped = sqlite3("./data/eventlog.db", "SELECT EXT2 FROM S_EVENTLOG WHERE LID=" + lid);
    EXPECT_EQ(stamped, std::to_string(ClockSource::wallNowNs() / 1000000) + "\n");
    viewOf(current)->changed.disconnect(&lc, &Listener::onChanged);
    viewOf(history)->changed.disconnect(&lh, &Listener::onChanged);
    current.disBindData();
    history.disBindData();
}

// Taps on the full table acknowledge through its bound view: a single tap
// on a current-alarm row stamps EXT2; with acknowledgement by double tap a
// single tap stamps nothing and a double tap does; a stamped row is not
// stamped again.
// A view bound to a widget shows what its table holds when it is bound, not
// only after the next alarm change or refresher pass: a page opened while an
// alarm stands shows it (current alarms and the history alike), also when its
// view was cached from an earlier visit of the page and nobody listened to it
// while the alarm was raised; and a page opened again after the alarm ended
// shows it ended, not as it was when the page was last shown.
TEST_F(EventBind, AViewBoundAgainShowsItsTableAsItIsNow) {
    zel::IVariable* v = alarmOn("1", "EVB_N");
    mgr_->load();
    auto earlier = std::make_unique<zel::ZELTable>(zel_test::kitRuntime(), nullptr, "cur0");
    ASSERT_TRUE(mgr_->bind(earlier.get(), true, 1, 2, "", 50, true, true));
    EXPECT_EQ(viewOf(*earlier)->size(), 0);
    earlier.reset();  // the page goes; its view stays cached

    v->set("1");
    zel_test::pump();
    zel::op::internal::refresherPass(mgr_);  // the change is drawn; nothing is pending
    ASSERT_FALSE(mgr_->dataChanged.load());
    auto current = std::make_unique<zel::ZELTable>(zel_test::kitRuntime(), nullptr, "cur");
    zel::ZELTable history(zel_test::kitRuntime(), nullptr, "his");
    ASSERT_TRUE(mgr_->bind(current.get(), true, 1, 2, "", 50, true, true));
    ASSERT_TRUE(mgr_->bind(&history, false, 1, 2, "", 50, true, true));
    ASSERT_EQ(viewOf(*current)->size(), 1);
    EXPECT_EQ(viewOf(*current)->getValue(0, "EXT1"), "") << "standing";
    EXPECT_GE(viewOf(history)->size(), 1);

    // A label on another page shows it too (a label's view keeps its page
    // size, and no new size reloads it); that page goes, and the alarm ends
    // while nobody shows the current alarms.
    auto banner = std::make_unique<zel::ZELLabel>(zel_test::kitRuntime(), nullptr, "banner");
    ASSERT_TRUE(mgr_->bind(banner.get(), true, 1, 2, "", 50, true, true));
    ASSERT_EQ(viewOf(*banner)->size(), 1);
    current.reset();
    banner.reset();
    v->set("0");
    zel_test::pump();
    zel::op::internal::refresherPass(mgr_);
    zel::ZELLabel again(zel_test::kitRuntime(), nullptr, "banner");
    ASSERT_TRUE(mgr_->bind(&again, true, 1, 2, "", 50, true, true));
    zel::data::TTableView* view = viewOf(again);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->size(), 1);
    EXPECT_NE(view->getValue(0, "EXT1"), "") << "ended";
    again.disBindData();
    history.disBindData();
}

TEST_F(EventBind, TapsOnTheTableAcknowledge) {
    zel_test::BuiltinDefaultFont font;
    zel::IVariable* a = alarmOn("1", "EVB_T1");
    zel::IVariable* b = alarmOn("2", "EVB_T2");
    mgr_->load();
    a->set("1");
    b->set("1");
    zel_test::pump();
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "cur");
    table.setMainArg(20, 20, 300, 200, "EID,E,60;EXT2,A,160", 5, true, 3);
    table.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0, 0, 0, 0, 0, 0, 14, "", 0);
    table.setDataSourceOfEvent("", "", true, 1, 1, 15, false);
    ASSERT_NE(viewOf(table), nullptr);
    EXPECT_TRUE(table.isWarningTable());
    viewOf(table)->drawData(true);
    zel_test::pump();
    ASSERT_EQ(viewOf(table)->size(), 2);
    lv_obj_update_layout(lv_scr_act());
    auto tapRow = [&](int row, int64_t afterMs) { tap(table, row, afterMs); };
    auto stamp = [&](const std::string& eid) {
        return sqlite3("./data/eventlog.db", "SELECT EXT2 FROM S_EVENTLOG WHERE EID=" + eid + " ORDER BY LID DESC LIMIT 1");
    };
    const std::string firstEid = viewOf(table)->getValue(0, "EID");
    const std::string secondEid = viewOf(table)->getValue(1, "EID");
    EXPECT_EQ(stamp(firstEid), "\n");

    tapRow(0, 1000);
    const std::string stamped = stamp(firstEid);
    EXPECT_NE(stamped, "\n") << "a single tap acknowledges a current alarm";

    EventMgr::isConfirmWithDoubleClick = true;
    tapRow(1, 1000);
    EXPECT_EQ(stamp(secondEid), "\n") << "single taps acknowledge nothing now";
    tapRow(1, 100);
    EXPECT_NE(stamp(secondEid), "\n") << "a double tap on current alarms does";
    tapRow(0, 1000);
    tapRow(0, 100);
    EXPECT_EQ(stamp(firstEid), stamped) << "a stamped row is not stamped again";
    EventMgr::isConfirmWithDoubleClick = false;
    table.disBindData();
}

// On the event log (kind 2) with acknowledgement by double tap, a single tap
// stamps nothing and a double tap acknowledges the tapped occurrence by its
// LID; the other occurrence stays unstamped.
TEST_F(EventBind, DoubleTapOnTheEventLogAcknowledgesTheOccurrence) {
    zel_test::BuiltinDefaultFont font;
    zel::IVariable* a = alarmOn("1", "EVB_L1");
    zel::IVariable* b = alarmOn("2", "EVB_L2");
    mgr_->load();
    a->set("1");
    b->set("1");
    zel_test::pump();
    zel::ZELTable table(zel_test::kitRuntime(), nullptr, "log");
    table.setMainArg(20, 20, 300, 200, "LID,L,60;EXT2,A,160", 5, true, 2);
    table.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0, 0, 0, 0, 0, 0, 14, "", 0);
    table.setDataSourceOfEvent("", "", false, 1, 1, 15, false);
    ASSERT_NE(viewOf(table), nullptr);
    EXPECT_FALSE(table.isWarningTable());
    mgr_->drawData(false);
    zel_test::pump();
    lv_obj_update_layout(lv_scr_act());
    auto stampOf = [&](const std::string& lid) {
        return sqlite3("./data/eventlog.db", "SELECT EXT2 FROM S_EVENTLOG WHERE LID=" + lid);
    };
    // Two unstamped occurrences on the shown page (earlier tests of this
    // process may have left stamped ones in the log).
    std::vector<int> open;
    for (int r = 0; r < viewOf(table)->size() && r < 5; ++r)
        if (viewOf(table)->getValue(r, "EXT2").empty()) open.push_back(r);
    ASSERT_GE(open.size(), 2u);
    const int row = open[1];
    const std::string tapped = viewOf(table)->getValue(row, "LID");
    const std::string other = viewOf(table)->getValue(open[0], "LID");
    ASSERT_NE(tapped, other);
    ASSERT_EQ(stampOf(tapped), "\n");

    EventMgr::isConfirmWithDoubleClick = true;
    tap(table, row, 1000);
    EXPECT_EQ(stampOf(tapped), "\n") << "a single tap acknowledges nothing";
    tap(table, row, 100);
    EXPECT_EQ(stampOf(tapped), std::to_string(ClockSource::wallNowNs() / 1000000) + "\n")
        << "the double tap acknowledges through the bound view";
    EXPECT_EQ(stampOf(other), "\n") << "only the tapped occurrence";
    EXPECT_EQ(viewOf(table)->getValue(row, "EXT2"), std::to_string(ClockSource::wallNowNs() / 1000000))
        << "the view was redrawn";
    EventMgr::isConfirmWithDoubleClick = false;
    table.disBindData();
}

TEST_F(EventBind, ReleaseKeepsTheViewsWidgetsStillShow) {
    std::shared_ptr<zel::data::TTableView> kept;
    {
        auto shown = std::make_unique<zel::ZELTable>(zel_test::kitRuntime(), nullptr, "shown");
        zel::ZELTable gone(zel_test::kitRuntime(), nullptr, "gone");
        ASSERT_TRUE(mgr_->bind(shown.get(), true, 3, 1, "", 10, true, true));
        ASSERT_TRUE(mgr_->bind(&gone, true, 3, 2, "", 10, true, true));
        gone.disBindData();
        mgr_->release();
        {
            std::lock_guard<std::mutex> lk(mgr_->viewsMutex());
            ASSERT_EQ(mgr_->mapTableView.size(), 1u);
            kept = mgr_->mapTableView.begin()->second;
        }
        EXPECT_EQ(kept.get(), viewOf(*shown));
        // The widget goes; its view stays cached and alive.
        shown.reset();
        zel_test::pump();
    }
    EXPECT_EQ(cached(), 1u);
    kept->drawData(true);
    EXPECT_EQ(kept->getName(), "1_20240506_20240506_3_3_1_10_p7");
    mgr_->release();
    EXPECT_EQ(cached(), 0u);
}

TEST_F(EventBind, TheLabelBindsThroughTheInstalledBinder) {
    zel::ZELLabel label(zel_test::kitRuntime(), nullptr, "alarms");
    label.setDataSourceOfEvent(4, 2);
    auto* view = viewOf(label);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getName(), "1_20240506_20240506_4_4_2_255_p255");
    EXPECT_EQ(view->getPageSize(), 255);
    label.setDataSourceOfEvent(0, 99, 3);
    ASSERT_NE(viewOf(label), nullptr);
    EXPECT_EQ(viewOf(label)->getName(), "1_20240506_20240506_0_99_3_255_m_p255");
    label.disBindData();
}

TEST_F(EventBind, TheExportsProgressBoxHasNoCloseButton) {
    // The page manager's real message box: its Close button is hidden.
    auto* box = new zel::MsgBox(zel_test::kitRuntime(), nullptr, "exporting", 0);
    box->show();
    ASSERT_NE(box->getCloseButton(), nullptr);
    EXPECT_FALSE(box->getCloseButton()->hasFlag(LV_OBJ_FLAG_HIDDEN));
    zel::op::internal::hideCloseButton(box);
    EXPECT_TRUE(box->getCloseButton()->hasFlag(LV_OBJ_FLAG_HIDDEN));
    box->dismiss();
    zel_test::pump();
    // Other boxes, and none, are left alone.
    zel::op::internal::hideCloseButton(nullptr);
    zel::IDialog* recorded = pages().getMessageBox("x", 0);
    zel::op::internal::hideCloseButton(recorded);

    // Without an application to run the job: the progress box goes, the
    // failure text shows.
    pages().reset();
    mgr_->exportCSV("", "exporting", "failed", "done");
    ASSERT_EQ(pages().boxes.size(), 2u);
    EXPECT_EQ(pages().boxes[0]->text, "exporting");
    EXPECT_EQ(pages().boxes[0]->dismissed, 1);
    EXPECT_EQ(pages().boxes[1]->text, "failed");
    EXPECT_EQ(pages().boxes[1]->shown, 1);
}

}  // namespace
