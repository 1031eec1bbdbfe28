// test-labels: threads
// The table widget's sources and cell formatting: the cell rules by source
// kind and date mode, alarm class and level names, stored samples of a day
// that follow history dates (also through a date variable), the views
// staying the sampling manager's, an alarm source that cannot bind, and the
// alarm colouring of drawn cells.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WidgetKit.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/internal/Wiring.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskTimerHandler.h"
#include "op/EventMgr.h"
#include "op/SampleMgr.h"
#include "op/internal/TaskLock.h"
#include "support/TestSupport.h"
#include "type/TInt.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "widgets/LVTable.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTable.h"
#include "zel_lvgl_ext.h"

using namespace zel_test;
using zel::ZELTable;
using zel::base::internal::Wiring;
using zel::data::TTable;
using zel::op::SampleMgr;

namespace {

// Builds a fresh ZELTable for each case, gives it rows through bindData or one of its source
// calls, and compares the texts or colours of its body grid with fixed expectations. bindData
// fills the grid at once, while later changes of a variable arrive through a queue, so tests call
// pump() before they read the result. TableSamples adds a sample configuration and one stored
// sample file to the font that TableSource sets up, and works on the tasks and views of SampleMgr.
// The class names, alarm colours and language live outside the tables, so entries a test adds
// there are erased at its end.
std::vector<std::string> bodyColumn(ZELTable& t, int col, int n) {
    std::vector<std::string> out;
    for (int r = 0; r < n; ++r) out.push_back(t.bodyGrid()->getCellValue(r, col));
    return out;
}

// Keeps one BuiltinDefaultFont alive for the length of each test. It is made after the base set-up
// and released before the base tear-down, so its life lies inside that of everything the base
// prepares.
class TableSource : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        font_ = std::make_unique<BuiltinDefaultFont>();
    }
    void TearDown() override {
        font_.reset();
        WidgetTest::TearDown();
    }
    std::unique_ptr<BuiltinDefaultFont> font_;
};

}  // namespace

// ------------------------------------------------------------------ cell rules

TEST_F(TableSource, CellRulesByKindFieldAndDateMode) {
    // The expected texts are local times, so the zone is fixed: in UTC, 1700000000000 ms is
    // 2023-11-14 22:13:20.
    ScopedTz utc("UTC");
    // The catalog is static and keyed by the class number as text. The CLSS case needs this entry
    // to show "Pumps" for "4"; it is erased at the end so that later tests do not see it.
    zel::op::EventMgr::mapEventCatalog["4"] = "Pumps";
    struct Case {
        int kind;
        const char* field;
        int dateMode;
        int decimals;
        std::string text, want;
    };
    // Numeric stamps are converted only at 13 digits: the 12 and 14 digit texts stay as they are.
    // Mode 0 gives the time, 1 the date, 2 both; mode 3 gives the time for a stamp but leaves a
    // ready date text alone. EXT1 of kind 2 goes from thousandths to one decimal, 1234 to "1.2",
    // and ignores the column's decimals when empty. Level names apply to kinds 2 and 3, and a
    // level without a name, 7, stays a number. Text that is not a number passes unchanged, as
    // "soon" and "abc" show.
    const std::vector<Case> cases = {
        {1, "STIME", 0, 0, "1700000000000", "22:13:20"},
        {1, "STIME", 1, 0, "1700000000000", "2023-11-14"},
        {0, "STIME", 2, 0, "1700000000000", "2023-11-14 22:13:20"},
        {1, "STIME", 3, 0, "1700000000000", "22:13:20"},
        {1, "STIME", 2, 0, "170000000000", "170000000000"},
        {1, "STIME", 2, 0, "17000000000000", "17000000000000"},
        {5, "STIME", 2, 0, "1700000000000", "1700000000000"},
        {2, "LTIME", 2, 0, "1700000000000", "2023-11-14 22:13:20"},
        {2, "EXT2", 1, 0, "1700000000000", "2023-11-14"},
        {2, "EXT1", 0, 0, "1234", "1.2"},
        {2, "EXT1", 0, 0, "60000", "60.0"},
        {2, "EXT1", 0, 2, "", ""},
        {2, "EXT1", 0, 0, "soon", "soon"},
        {3, "LTIME", 1, 0, "2024-05-06 10:11:12", "2024-05-06"},
        {3, "LTIME", 0, 0, "2024-05-06 10:11:12", "10:11:12"},
        {3, "EXT2", 2, 0, "2024-05-06 10:11:12", "2024-05-06 10:11:12"},
        {3, "LTIME", 3, 0, "2024-05-06 10:11:12", "2024-05-06 10:11:12"},
        {5, "TDATE", 0, 0, "2024-05-06 10:11:12", "10:11:12"},
        {2, "TDATE", 0, 0, "2024-05-06 10:11:12", "2024-05-06 10:11:12"},
        {15, "V", 0, 2, "3", "3.00"},
        {15, "V", 0, 2, "abc", "abc"},
        {2, "WLVL", 0, 0, "2", "高级"},
        {3, "WLVL", 0, 0, "7", "7"},
        {15, "WLVL", 0, 0, "2", "2"},
        {3, "CLSS", 0, 0, "4", "Pumps"},
    };
    for (const Case& k : cases) {
        ZELTable t(kitRuntime(), nullptr, "t");
        // A column is written as field, header, width and decimals, so the case of V with two
        // decimals becomes "V,H,80,2".
        std::string columns = std::string(k.field) + ",H,80," + std::to_string(k.decimals);
        t.setMainArg(0, 0, 200, 100, columns, 2, true, k.kind);
        t.setDateMode(k.dateMode);
        TTable rows("r", "", "");
        rows.addColumn(k.field, "", 0);
        rows.addRow(std::vector<std::string>{k.text});
        t.bindData(&rows);
        // No pump() is needed before this read, because bindData fills the grid before it returns.
        EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), k.want)
            << "kind " << k.kind << " " << k.field << " mode " << k.dateMode << " [" << k.text << "]";
        // rows is declared after t and therefore destroyed first. Unbinding here keeps t from
        // holding a pointer to a table that is gone.
        t.disBindData();
    }
    zel::op::EventMgr::mapEventCatalog.erase("4");
}

// The offset must be worked out for each stamp, not once for the zone: both rows are 12:00 UTC,
// yet July shows 14:00 (two hours ahead) and January 13:00 (one hour ahead).
TEST_F(TableSource, TimestampsInADaylightSavingZone) {
    ScopedTz berlin("Europe/Berlin");
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 200, 100, "STIME,T,120", 2, true, 1);
    t.setDateMode(2);
    TTable rows("r", "", "");
    rows.addColumn("STIME", "", 0);
    rows.addRow(std::vector<std::string>{"1719835200000"});  // 2024-07-01 12:00 UTC
    rows.addRow(std::vector<std::string>{"1704110400000"});  // 2024-01-01 12:00 UTC
    t.bindData(&rows);
    EXPECT_EQ(bodyColumn(t, 0, 2), (std::vector<std::string>{"2024-07-01 14:00:00", "2024-01-01 13:00:00"}));
    t.disBindData();
}

// ------------------------------------------------------------------ stored samples of a day

class TableSamples : public TableSource {
protected:
    // The order matters: the sample definitions are written before load(0), because the tests look
    // up the tasks of samples 5 and 8 right after it. Rows for sample 5 go into a file of its own.
    void SetUp() override {
        TableSource::SetUp();
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(db, nullptr);
        // The CREATE below has no IF NOT EXISTS, so a table left by an earlier test would make it
        // fail. The result of the drop is not checked, since a missing table is fine too.
        db->execute("DROP TABLE IF EXISTS S_SAMPLES");
        ASSERT_TRUE(db->execute("CREATE TABLE S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                                "PERIOD INTEGER, VARS TEXT, STORERULE INTEGER, STORELIMIT INTEGER)"));
        // Each sample serves another test: 5 has stored rows and two tasks' worth of dates to
        // switch between, 7 has no file here and stands for a day without data, and 8 has the
        // short period of 10 for the live table.
        ASSERT_TRUE(db->execute("INSERT INTO S_SAMPLES VALUES (5, 'five', 'SAMPLE_5', 0, 1000, '', 0, 0), "
                                "(7, 'seven', 'SAMPLE_7', 0, 1000, '', 3, 0), (8, 'eight', 'SAMPLE_8', 0, 10, '', 0, 0)"));
        mgr_ = SampleMgr::getInstance(kitRuntime());
        ASSERT_TRUE(SampleMgr::load(0));
        zel::db::IDatabase* file = zel::db::DBMgr::getdb("./data/SAMPLE_5.db", 0, "./data/SAMPLE_5.db", 0, "", "", "");
        ASSERT_NE(file, nullptr);
        file->execute("DROP TABLE IF EXISTS SAMPLE_5");
        // SID counts up from 1 in the order of insertion, so today's rows are 1 to 3 and those of
        // 2024-03-05 are 4 and 5. The tests recognise the day shown by these numbers.
        ASSERT_TRUE(file->execute("CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER)"));
        today_ = zel::util::DateUtil::today();
        // Three rows today, two on 2024-03-05.
        for (int day : {today_, today_, today_, 20240305, 20240305}) {
            // All rows of one day get the same noon stamp, so SID alone tells them apart.
            const int64_t ms = zel::util::DateUtil::getMsTimeStamp2(day, 12, 0, 0, 0);
            ASSERT_TRUE(file->execute("INSERT INTO SAMPLE_5 (STIME) VALUES (" + std::to_string(ms) + ")"));
        }
    }
    void TearDown() override {
        // The manager was made for kitRuntime(), so it is destroyed before the base fixture takes
        // its own things down.
        SampleMgr::destroy(kitRuntime());
        TableSource::TearDown();
    }
    // Returns the named variable and adds it when the registry has none or only an untyped one
    // under that name. A name that already has a typed variable is reused, with whatever value it
    // holds.
    static zel::IVariable* dateVar(const std::string& name) {
        zel::IVariable* v = kitVars()->get(name);
        if (!v || v->type() == zel::IVariable::kUntyped) v = kitVars()->add(name, 0, "{}");
        return v;
    }
    // Walks the static task list and compares ids as text. The result is null when no task has the
    // id, so callers assert on it before use.
    static zel::op::DSTaskTimerHandler* periodicTask(const std::string& id) {
        for (zel::op::DSTaskTimerHandler* t : SampleMgr::vct_DSTaskTimerHandler)
            if (t->SID == id) return t;
        return nullptr;
    }
    SampleMgr* mgr_ = nullptr;
    int today_ = 0;
};

// Follows one table from today to a past day, back again, and then through a date variable. The
// view pointers are kept along the way, because the test checks that the same view objects come
// back and not only that the same rows do.
TEST_F(TableSamples, HistoryDatesBindTheDaysViews) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 200, "SID,S,60", 5, true, 1);
    t.setDataSource("5", "", true);
    // The empty date in the call above means today. The cast gives null if something other than a
    // view was bound, which the assertion below catches.
    auto* todays = dynamic_cast<zel::data::TTableView*>(t.getVariable());
    ASSERT_NE(todays, nullptr);
    pump();
    // The page has five rows and today has three samples, so the fourth row read here must be
    // empty.
    EXPECT_EQ(bodyColumn(t, 0, 4), (std::vector<std::string>{"3", "2", "1", ""})) << "newest first";
    EXPECT_EQ(t.record()->sourceName, "5");

    zel::data::TInt pageCnt("table_source_page_cnt");
    // Bound while today's view is shown. The check after the last switch reads this variable to
    // see that it moved on to the view of 2024-03-05.
    t.bindPageCnt(&pageCnt);

    t.setHistoryDate(20240305, 0);
    auto* march = dynamic_cast<zel::data::TTableView*>(t.getVariable());
    ASSERT_NE(march, nullptr);
    EXPECT_NE(march, todays);
    pump();
    // Only SIDs 5 and 4 belong to this day; the empty third row shows that the "1" of today's
    // longer list was cleared.
    EXPECT_EQ(bodyColumn(t, 0, 3), (std::vector<std::string>{"5", "4", ""}));

    t.setHistoryDate(20231231, 0);
    EXPECT_EQ(t.getVariable(), todays) << "a day before 2024 means today; the cached view again";
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), "3");
    // The count itself hardly matters. The call reaches into the view the table has left, which a
    // deleted view would not survive under ASan.
    EXPECT_GE(march->getRecordCnt(), 0) << "no view was deleted on the way";

    // The date variable: 0 gets today written, and the change rebinds.
    zel::IVariable* first = dateVar("table_source_first");
    first->set("0");
    // Delivers the change to "0" before the table listens, so that what follows comes from binding
    // the variable and not from a change still in the queue.
    pump();
    t.bindHistoryDate(first);
    pump();
    EXPECT_EQ(first->toStr(0), std::to_string(today_));
    first->set("20240305");
    pump();
    // The same pointer as before: the view of a day is found again and not built a second time.
    EXPECT_EQ(t.getVariable(), march);
    // The first pump delivered the date change that rebinds the table; this one lets the newly
    // bound view's rows arrive.
    pump();
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 0), "5");
    march->drawData(true);  // the view's next count
    EXPECT_EQ(pageCnt.toStr(0), "1") << "the remembered page variable follows the new view";

    // Other kinds ignore history dates.
    for (int kind : {0, 3, 4, 5, 6, 15}) {
        ZELTable other(kitRuntime(), nullptr, "o");
        other.setMainArg(0, 0, 300, 200, "SID,S,60", 5, true, kind);
        // Nothing has been bound yet, so this is the table's inner table, and it must still be
        // bound after the date call.
        zel::IVariable* before = other.getVariable();
        other.setHistoryDate(20240305, 20240305);
        EXPECT_EQ(other.getVariable(), before) << kind;
    }
    t.disBindData();
}

TEST_F(TableSamples, AMissingDayShowsTheBlankView) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 200, "SID,S,60", 3, true, 1);
    // Old texts are put in first, so that empty cells at the end prove they were cleared and not
    // just never filled.
    for (int r = 0; r < 3; ++r) t.setCellValue(r, 0, "old");
    t.setDataSource("7", "20240301", false);
    // blankTable is a static view, so a comparison of pointers is enough to tell that the day was
    // not found.
    EXPECT_EQ(t.getVariable(), zel::data::TTableView::blankTable);
    pump();
    EXPECT_EQ(bodyColumn(t, 0, 3), (std::vector<std::string>{"", "", ""}));
    t.disBindData();
}

// ------------------------------------------------------------------ the sampling task's locks

TEST_F(TableSamples, NavigationWaitsForTheTasksNavigationLock) {
    zel::op::DSTaskTimerHandler* task = periodicTask("5");
    ASSERT_NE(task, nullptr);
    ZELTable t(kitRuntime(), nullptr, "t");
    // Two rows a page over today's three samples make two pages, so there is a page 1 to move to.
    t.setMainArg(0, 0, 300, 200, "SID,S,60", 2, true, 1);
    t.setDataSource("5", "", true);
    auto* view = dynamic_cast<zel::data::TTableView*>(t.getVariable());
    ASSERT_NE(view, nullptr);
    pump();
    ASSERT_EQ(view->getPageCnt(), 2);
    ASSERT_EQ(view->getPageIndex(), 0);

    // The holder reads the page under the lock after the table was asked to
    // move: the move cannot have happened yet, and the read and the move are
    // ordered by the lock (a move without it is a race the sanitizer sees).
    std::atomic<bool> held{false}, asked{false};
    // A plain int is enough: the holder writes it before it ends, and it is read after join(). It
    // starts at -1 so that a holder that never got to read the page fails the check.
    int pageWhileHeld = -1;
    bool askedInTime = false;
    std::thread holder([&] {
        // The guard lives until the lambda ends, so both the wait and the read of the page happen
        // under the lock.
        std::lock_guard<zel::op::internal::TaskLock> nav(task->navMutex());
        held = true;
        askedInTime = zel_test::waitFor([&] { return asked.load(); });
        pageWhileHeld = view->getPageIndex();
    });
    // Without this wait navNext() could take the lock before the holder does, and the test would
    // show nothing.
    ASSERT_TRUE(zel_test::waitFor([&] { return held.load(); }));
    // Set before navNext() and not after it: the call blocks until the holder lets go, and the
    // holder waits for this flag.
    asked = true;
    EXPECT_EQ(t.navNext(), 0);
    holder.join();
    EXPECT_TRUE(askedInTime);
    EXPECT_EQ(pageWhileHeld, 0) << "the page moved while another thread held the navigation lock";
    EXPECT_EQ(view->getPageIndex(), 1);
    pump();
    // The first page showed 3 and 2, which leaves sample 1 alone on the second.
    EXPECT_EQ(bodyColumn(t, 0, 2), (std::vector<std::string>{"1", ""}));

    // A table on an id no task has takes no lock: it moves while the lock
    // of sample 5 stays held.
    ZELTable other(kitRuntime(), nullptr, "o");
    other.setMainArg(0, 0, 300, 200, "SID,S,60", 2, true, 1);
    // No row of S_SAMPLES has id 9, so there is no task whose lock the table could take.
    other.setDataSource("9", "", true);
    std::atomic<bool> moved{false};
    bool movedInTime = false;
    // Still true from the first round; without the reset the wait below would pass before the
    // keeper has the lock.
    held = false;
    std::thread keeper([&] {
        std::lock_guard<zel::op::internal::TaskLock> nav(task->navMutex());
        held = true;
        movedInTime = zel_test::waitFor([&] { return moved.load(); });
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return held.load(); }));
    // If this call did wait for the lock, moved would not be set while the keeper waits, and
    // movedInTime would end up false.
    EXPECT_EQ(other.navNext(), 0);
    moved = true;
    keeper.join();
    EXPECT_TRUE(movedInTime);
    other.disBindData();
    t.disBindData();
}

// Checks that a refill never mixes two moments of a table that another thread is changing. Sample
// 8 is used for its short period, so that many rows arrive during the loop.
TEST_F(TableSamples, LiveTableRefillsWhileTheTaskSamples) {
    zel::op::DSTaskTimerHandler* task = periodicTask("8");
    ASSERT_NE(task, nullptr);
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 200, "SID,S,60;STIME,T,160", 5, true, 0);
    task->start(0);  // makes the live table at once, samples once running
    ASSERT_NE(task->liveTable(), nullptr);
    t.setDataSource("8", "", true);
    // Kind 0 binds the task's own live table, the object the sampling thread writes to, and not a
    // view over stored rows.
    EXPECT_EQ(t.getVariable(), task->liveTable());

    // The newest row's number, read as the widget must: under the live lock.
    auto newest = [&] {
        std::lock_guard<zel::op::internal::TaskLock> live(task->liveMutex());
        zel::data::TTable* rows = task->liveTable();
        return std::make_pair(rows->size(), rows->size() > 0 ? rows->getValue(0, "SID") : std::string());
    };
    // Refills come on this thread while the "sample" thread keeps taking
    // rows; each shows one moment of the table: consecutive row numbers,
    // newest first.
    int refills = 0;
    // Only bounds the loop when sampling stalls; the normal way out is the break below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        pump();
        const std::vector<std::string> shown = bodyColumn(t, 0, 5);
        // Stops at the first empty row, so a table that is still filling passes. Each row must be
        // one less than the row above, as in 7, 6, 5, 4, 3.
        for (size_t r = 1; r < shown.size() && !shown[r].empty(); ++r)
            ASSERT_EQ(std::stoi(shown[r - 1]) - 1, std::stoi(shown[r])) << "row " << r;
        // Counts the passes that found a row on show, not distinct refills.
        if (!shown[0].empty()) ++refills;
        // Eight rows are more than the page's five, so the oldest have already moved off the page
        // by then.
        if (newest().first >= 8 && refills >= 3) break;
        std::this_thread::yield();
    }
    EXPECT_GE(newest().first, 8) << "the task took rows";
    // Sampling has to stop first; otherwise the newest row could change between the refill and the
    // comparison below.
    SampleMgr::pause("8");
    ASSERT_TRUE(zel_test::waitFor([&] {
        // Refills are delivered on this thread, so the wait has to pump by itself or the grid
        // would never catch up.
        pump();
        return t.bodyGrid()->getCellValue(0, 0) == newest().second;
    })) << "the last refill shows the newest row";
    // No date mode was set, and the default shows a time such as 22:13:20, which has 8 characters.
    EXPECT_EQ(t.bodyGrid()->getCellValue(0, 1).size(), 8u) << "a time of day";
    t.disBindData();
}

// ------------------------------------------------------------------ alarms

TEST_F(TableSource, AnAlarmSourceThatCannotBindShowsTheInnerTable) {
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 200, "EID,E,60", 3, true, 2);
    // The values are chosen to overflow their fields: 300 keeps its low 8 bits and becomes 44, and
    // 0x1F3 becomes 0xF3. The start date has dashes and is not stored, while the end date is plain
    // digits and is.
    t.setDataSourceOfEvent("2024-05-06", "20240506", false, 1, 300, 0x1F3, true);
    EXPECT_EQ(t.getVariable(), t.record()->inner);
    EXPECT_FALSE(t.isWarningTable());
    EXPECT_EQ(t.record()->classMax, 300 & 0xFF) << "8 bits";
    EXPECT_EQ(t.record()->levelMask, 0xF3);
    EXPECT_EQ(t.record()->endDate, 20240506);
    EXPECT_NE(t.record()->startDate, 2024) << "a date outside the range is not stored";
}

// The event log's stored action texts and the built-in level names show in
// the panel's language and follow it when it changes; the bound rows keep
// the stored texts (the alarm colours and the exports read them).
TEST_F(TableSource, AlarmActionsAndLevelsShowInThePanelsLanguage) {
    zel::op::EventMgr::mapEventCatalog["4"] = "Pumps";
    TTable rows("alarm_texts", "", "");
    for (const char* c : {"ACTN", "WLVL", "CLSS"}) rows.addColumn(c, "", 0);
    rows.addRow(std::vector<std::string>{"触发", "2", "4"});
    rows.addRow(std::vector<std::string>{"自动复位", "3", "4"});
    ZELTable t(kitRuntime(), nullptr, "t");
    t.setMainArg(0, 0, 300, 100, "ACTN,_L动作,100;WLVL,_L等级,100;CLSS,_L分类,100", 2, true, 2);
    // Bound once, before the loop. The texts of each step must come from following the language,
    // as nothing is bound again.
    t.bindData(&rows);
    struct Step {
        const char* language;
        std::vector<std::string> header, first, second;
    };
    // The stored action texts are Chinese, so the last step shows them as they are stored, and it
    // also leaves the panel in Chinese. "Pumps" comes from the catalog and is the same in each
    // step.
    const Step steps[] = {
        {"en_US", {"Action", "Level", "Category"}, {"Triggered", "High", "Pumps"}, {"Auto reset", "Urgent", "Pumps"}},
        {"es_ES", {"Acción", "Nivel", "Categoría"}, {"Activado", "Alto", "Pumps"},
         {"Restablecimiento automático", "Urgente", "Pumps"}},
        {"zh_CN", {"动作", "等级", "分类"}, {"触发", "高级", "Pumps"}, {"自动复位", "紧急", "Pumps"}},
    };
    for (const Step& s : steps) {
        kitRuntime()->setLanguage(s.language);
        // The language change reaches the table through the queue, so headers and cells are read
        // only after this.
        pump();
        std::vector<std::string> header, first, second;
        for (int c = 0; c < 3; ++c) {
            header.push_back(t.getHeaderText(c));
            first.push_back(t.bodyGrid()->getCellValue(0, static_cast<uint16_t>(c)));
            second.push_back(t.bodyGrid()->getCellValue(1, static_cast<uint16_t>(c)));
        }
        EXPECT_EQ(header, s.header) << s.language;
        EXPECT_EQ(first, s.first) << s.language;
        EXPECT_EQ(second, s.second) << s.language;
    }
    EXPECT_EQ(rows.getValue(0, "ACTN"), "触发");
    EXPECT_EQ(rows.getValue(1, "WLVL"), "3");
    t.disBindData();
    zel::op::EventMgr::mapEventCatalog.erase("4");
}

// An empty alarm grid alone reads as "not loaded yet": an alarm source with
// no record says so over its body, in the panel's language; a source of
// another kind, or one with records, shows the grid alone.
TEST_F(TableSource, AnAlarmTableWithoutRecordsSaysSo) {
    // Kept because the cases switch the language, and put back after the loop.
    const std::string language = kitRuntime()->getLanguage();
    struct Case {
        int kind;
        bool alarms;   // bound through setDataSourceOfEvent
        bool current;  // its active alarms, not its history
        int records;
        const char* language;
        std::string said;  // "" no line
    };
    const std::vector<Case> cases = {
        {3, true, true, 0, "en_US", "No active alarms"},
        {2, true, false, 0, "en_US", "No events recorded"},
        {2, true, false, 0, "es_ES", "No hay eventos registrados"},
        {3, true, true, 0, "zh_CN", "无报警"},
        {3, true, true, 1, "en_US", ""},
        {2, true, false, 2, "en_US", ""},
        {1, false, false, 0, "en_US", ""},
        {6, false, false, 0, "en_US", ""},
        // An alarm source on a table of a sample kind: the kind rules.
        {0, true, true, 0, "en_US", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + (k.current ? " current " : " ") + std::to_string(k.records) + " " +
                     k.language);
        kitRuntime()->setLanguage(k.language);
        pump();
        TTable rows("empty_alarms", "", "");
        rows.addColumn("LTIME", "", 0);
        for (int r = 0; r < k.records; ++r) rows.addRow(std::vector<std::string>{"10:00"});
        ZELTable t(kitRuntime(), nullptr, "t");
        t.setMainArg(10, 10, 300, 160, "LTIME,T,200", 4, true, k.kind);
        // Header and data cells get different text colours, 0x1E3A5F and 0x202020, so that the
        // pixels counted below can only match the data cells' colour.
        t.setHeadCellStyle(0xD8E0EA, 0xD8E0EA, 0, 1, 0xA0A8B0, 4, 4, 4, 4, 0x1E3A5F, 14, "", 0);
        t.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0xC8C8C8, 4, 4, 4, 4, 0x202020, 14, "", 0);
        if (k.alarms) t.setDataSourceOfEvent("", "", k.current, 0, 99, 15, true);
        // Replaces whatever the alarm source bound, so that the number of records is the case's
        // own and not what the event store holds.
        t.bindData(&rows);
        zel::ZELLabel* line = t.record()->emptyLine;
        // The line may not exist or may exist and be hidden; both count as nothing said.
        const bool shown = line && !line->hasFlag(LV_OBJ_FLAG_HIDDEN);
        EXPECT_EQ(shown ? line->getText() : std::string(), k.said);
        if (shown) {
            // Drawn over the grid's body, under the header, within the grid.
            const zel::lvkit::Frame f = zel::lvkit::refreshAndGrab();
            lv_area_t body, drawn;
            lv_obj_get_coords(t.bodyPanel()->getObj(), &body);
            lv_obj_get_coords(line->getObj(), &drawn);
            EXPECT_GE(drawn.y1, body.y1);
            EXPECT_LE(drawn.x2, body.x2);
            // The mask drops the alpha byte. One pixel of the exact colour is enough, since the
            // edges of smoothed letters blend with the background.
            EXPECT_GT(f.count(drawn, [](uint32_t c) { return (c & 0xFFFFFFu) == 0x202020u; }), 0)
                << "in the data cells' colour";
            // A record arriving takes the line away; its going brings it back.
            rows.addRow(std::vector<std::string>{"10:01"});
            pump();
            EXPECT_TRUE(line->hasFlag(LV_OBJ_FLAG_HIDDEN));
            // The line is shown only for cases with no records, so the row added above is the only
            // one and the table is empty again.
            rows.delRow(0);
            pump();
            EXPECT_FALSE(line->hasFlag(LV_OBJ_FLAG_HIDDEN));
        }
        t.disBindData();
    }
    kitRuntime()->setLanguage(language);
    pump();
}

// Sets colours for event 11 only, then asks the table how it would draw each row. Event 12 has
// none and must keep the normal look throughout.
TEST_F(TableSource, AlarmRowsAreColoured) {
    zel::op::EventMgr* m = zel::op::EventMgr::getInstance(kitRuntime());
    ASSERT_NE(m, nullptr);
    m->mapBgColor["11"] = 0xFFFF0000u;
    m->mapFgColor["11"] = 0xFFFFFF00u;
    // Given without an alpha byte, yet expected below as 0xFF0000FF, so the colour must come out
    // opaque.
    zel::op::EventMgr::mapBgColorConfirmed["11"] = 0x0000FF;

    TTable rows("alarm_rows", "", "");
    for (const char* c : {"EID", "EXT1", "EXT2", "ACTN"}) rows.addColumn(c, "", 0);
    // The columns are EID, EXT1, EXT2 and ACTN: a filled EXT1 marks an ended occurrence, and a
    // filled EXT2 an acknowledged one.
    const std::vector<std::vector<std::string>> data = {
        {"11", "", "", "触发"},         // active
        {"11", "", "10:00", "触发"},    // active, acknowledged
        {"11", "500", "", "触发"},      // ended
        {"11", "", "", "确认"},         // another action
        {"12", "", "", "触发"},         // no colours
    };
    for (const auto& r : data) rows.addRow(r);

    // Sends the event that LVGL raises before it draws a cell, with fresh descriptors, and returns
    // the background and text colours the table's handler left in them. Nothing is drawn. LVGL
    // numbers cells row by row, so with the single column used here the id equals the row.
    auto drawnBg = [](ZELTable& t, uint32_t row) {
        lv_draw_rect_dsc_t rect;
        lv_draw_label_dsc_t label;
        lv_draw_rect_dsc_init(&rect);
        lv_draw_label_dsc_init(&label);
        lv_obj_draw_part_dsc_t p;
        // Clears the fields that are not set below, so the handler finds null or 0 there and not
        // leftover stack content.
        std::memset(&p, 0, sizeof p);
        p.class_p = &lv_table_class;
        p.part = LV_PART_ITEMS;
        p.id = row;
        p.rect_dsc = &rect;
        p.label_dsc = &label;
        lv_event_send(t.bodyGrid()->getObj(), LV_EVENT_DRAW_PART_BEGIN, &p);
        return std::make_pair(rect.bg_color.full, label.color.full);
    };
    struct Case {
        int kind;
        bool current;
        std::vector<uint32_t> bg;
    };
    const uint32_t plain = 0xFFFFFFFFu;
    // The two modes differ in rows 2 and 3: the ended occurrence is plain among active alarms but
    // red in the history, and the row with another action is the other way round.
    const std::vector<Case> cases = {
        {3, true, {0xFFFF0000u, 0xFF0000FFu, plain, 0xFFFF0000u, plain}},
        {2, false, {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, plain, plain}},
    };
    for (const Case& k : cases) {
        ZELTable t(kitRuntime(), nullptr, "t");
        // Six rows for five records leave row 5 without data, which a later check needs.
        t.setMainArg(0, 0, 300, 200, "EID,E,60", 6, true, k.kind);
        t.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0, 0, 0, 0, 0, 0x000000, 14, "", 0);
        t.setDataSourceOfEvent("", "", k.current, 0, 99, 15, true);
        t.bindData(&rows);
        for (size_t r = 0; r < data.size(); ++r)
            EXPECT_EQ(drawnBg(t, static_cast<uint32_t>(r)).first, k.bg[r]) << "kind " << k.kind << " row " << r;
        EXPECT_EQ(drawnBg(t, 0).second, 0xFFFFFF00u);
        EXPECT_EQ(drawnBg(t, 5).first, plain) << "past the table's rows";
        // Custom colours still win.
        t.addCustomColor(false, false, 0, 0, 0x00FF00);
        // Row 0 was red from the event's colour a moment ago, so green shows that the custom
        // colour is applied over it.
        EXPECT_EQ(drawnBg(t, 0).first, 0xFF00FF00u);
        t.disBindData();
    }
    ZELTable::isUseTableColor = true;
    {
        ZELTable t(kitRuntime(), nullptr, "t");
        // The flag is static. It is set again once the table exists, so that it holds whatever the
        // constructor leaves in it.
        ZELTable::isUseTableColor = true;
        t.setMainArg(0, 0, 300, 200, "EID,E,60", 6, true, 2);
        t.setDataCellStyle(0xFFFFFF, 0xFFFFFF, 0, 1, 0, 0, 0, 0, 0, 0x000000, 14, "", 0);
        t.bindData(&rows);
        // With the flag off, the history case above drew this same row red.
        EXPECT_EQ(drawnBg(t, 2).first, plain) << "an ended occurrence keeps the normal look";
        t.disBindData();
    }
    // Static state again: the flag and the three colour entries would otherwise reach the tests
    // that follow.
    ZELTable::isUseTableColor = false;
    m->mapBgColor.erase("11");
    m->mapFgColor.erase("11");
    zel::op::EventMgr::mapBgColorConfirmed.erase("11");
}
