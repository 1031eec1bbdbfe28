// Alarm views and the event log's retention and export: view identifiers and
// filters, date bounds, paging of the current alarms, the expiry sweep,
// deleting days (files or rows, also today's cached file), and the CSV bytes
// in every date mode and duration unit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "core/ZelSignal.h"
#include "op/internal/EventViewText.h"
#include "op/kit/AlarmKit.h"
#include "type/TTableView.h"
#include "util/KVUtil.h"

using namespace zel;
using op::EventHelper;
using op::EventMgr;
using zel_test::sqlite3;

namespace {

// Path of the single-file log, relative to the folder the test runs in. In daily mode the rows go
// to ./data/yyyymmdd_EVENTLOG.db instead.
const char* const kLogEventViews = "./data/eventlog.db";

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Leaves a one-byte file that is no database, which is enough for tests that delete by name and
// never open it.
void touch(const std::string& path) { std::ofstream(path) << "x"; }

// Binary mode keeps every byte, so the CSV is compared exactly. A file that can't be opened reads
// as an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A plain int will do for the counter because the tests connect directly and draw on their own
// thread. The object is local to a test while the view is shared, so it is disconnected before it
// goes out of scope.
class Listener : public ZelObject {
public:
    void onChanged(ZelObject*, IVariable*) { ++count; }
    int count = 0;
};

class EventViews : public zel_test::AlarmTest {
protected:
    // The flag is static and would carry over into later tests in the process. Resetting it here
    // also covers a test that stops early at a failed ASSERT.
    void TearDown() override {
        EventMgr::isShowUnwarn = true;
        AlarmTest::TearDown();
    }
    // The WHERE text of a view (what follows " WHERE " in its statement).
    static std::string whereOf(data::TTableView& view) {
        const std::string sql = view.combineSql(false);
        const size_t at = sql.find(" WHERE ");
        if (at == std::string::npos) return std::string();
        // The 7 is the length of " WHERE ". Spaces inside the cut are kept, which is why some
        // expected texts begin or end with one. With no "  ORDER BY" the subtraction gives a huge
        // count and substr stops at the end of the statement.
        return sql.substr(at + 7, sql.find("  ORDER BY") - at - 7);
    }
    // The 6 skips " FROM " and the name runs to the next space, so only the first table of the
    // statement is seen.
    static std::string tableOf(data::TTableView& view) {
        const std::string sql = view.combineSql(false);
        const size_t from = sql.find(" FROM ") + 6;
        return sql.substr(from, sql.find(' ', from) - from);
    }
};

TEST_F(EventViews, IdentifiersAndFilters) {
    setLocal(2024, 5, 6, 10, 0, 0);
    // Single file, a label's binding of class 3, level 2.
    auto v = EventHelper::getTV2(mgr_, true, 3, 2, "20240506", "20240506", 255, true, true);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->getName(), "1_20240506_20240506_3_3_2_255");
    EXPECT_EQ(tableOf(*v), "S_WARNING_V");
    EXPECT_EQ(whereOf(*v),
              "CLSS = 3 AND WLVL = 2 AND LTIME >= '2024-05-06 00:00:00' AND LTIME <= '2024-05-06 23:59:59'");
    // Equal arguments must give back the same object, not an equal copy; v is still held, so the
    // pointers can be compared.
    EXPECT_EQ(EventHelper::getTV2(mgr_, true, 3, 2, "20240506", "20240506", 255, true, true), v);

    // The day's last millisecond is the next local midnight minus one. Adding 24 hours to the
    // start would be wrong on a day when the clocks change.
    const int64_t start = zel_test::localMs(2024, 5, 6, 0, 0, 0), end = zel_test::localMs(2024, 5, 7, 0, 0, 0) - 1;
    // In getTV2A the number after the class range is a bit mask of levels: 6 is binary 0110 and
    // selects levels 1 and 2, 1 selects level 0, while 15 and 0 add no level condition. Classes 0
    // to 99 add no class condition, but 2 to 5 do. A start date of 99999999 drops both time
    // bounds. The name holds the flag, both dates, the class range, the level or mask and the last
    // number, with "_m" for the mask form.
    struct Case {
        std::shared_ptr<data::TTableView> view;
        const char* name;
        const char* table;
        std::string where;
    } cases[] = {
        {EventHelper::getTV2A(mgr_, true, 0, 99, 15, "20240506", "20240506", 50, false, true),
         "1_20240506_20240506_0_99_15_50_m", "S_WARNING_V_TMP", ""},
        {EventHelper::getTV2A(mgr_, true, 0, 99, 6, "20240506", "20240506", 50, false, true),
         "1_20240506_20240506_0_99_6_50_m", "S_WARNING_V_TMP", " ( WLVL IN (1,2)) "},
        {EventHelper::getTV2A(mgr_, false, 2, 5, 1, "20240506", "20240506", 50, false, true),
         "0_20240506_20240506_2_5_1_50_m", "S_EVENTLOG",
         " ( CLSS >= 2 AND CLSS <= 5)  AND  ( WLVL IN (0))  AND  ( LTIME >= " + std::to_string(start) +
             " AND LTIME <= " + std::to_string(end) + ") "},
        {EventHelper::getTV2A(mgr_, false, 0, 99, 0, "99999999", "20240506", 50, false, true),
         "0_99999999_20240506_0_99_0_50_m", "S_EVENTLOG", ""},
        {EventHelper::getTV2(mgr_, false, 1, 0, "99999999", "20240506", 20, false, false),
         "0_99999999_20240506_1_1_0_20", "S_EVENTLOG_V", "CLSS = 1 AND WLVL = 0"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.view, nullptr) << c.name;
        EXPECT_EQ(c.view->getName(), c.name);
        EXPECT_EQ(tableOf(*c.view), c.table) << c.name;
        EXPECT_EQ(whereOf(*c.view), c.where) << c.name;
    }

    // Daily mode, classes 0-99 and levels 0 and 2.
    byDay(true);
    // The mask 5 is binary 0101. Unlike the single-file views, this text keeps the class bounds
    // even for 0 to 99 and has no LTIME condition, and the one date appears twice in the name.
    auto daily = EventHelper::getTV1A(mgr_, true, 0, 99, 5, "20240506", 255, true, true);
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->getName(), "1_20240506_20240506_0_99_5_255_m");
    EXPECT_EQ(whereOf(*daily), " CLSS >= 0 AND CLSS <= 99 AND (WLVL=0 OR WLVL=2)");
    // A bind view of class 5 and "level" 5 is another view.
    auto single = EventHelper::getTV1(mgr_, true, 0, 5, "20240506", 255, true, true);
    ASSERT_NE(single, nullptr);
    EXPECT_NE(single, daily);
    // The same 5 is compared as a plain level here, so the two views must not share a cache entry;
    // the "_m" in the other name keeps them apart.
    EXPECT_EQ(whereOf(*single), " CLSS = 0 AND WLVL = 5");

    // Active alarms only.
    EventMgr::isShowUnwarn = false;
    // EXT1 receives the duration when an alarm ends, so a null or empty EXT1 marks one that is
    // still active.
    auto active = EventHelper::getTV1(mgr_, true, 1, 1, "20240506", 7, true, true);
    EXPECT_EQ(whereOf(*active), " CLSS = 1 AND WLVL = 1 AND (EXT1 IS NULL OR EXT1='')");
    // Dates that are not digits make no view.
    EXPECT_EQ(EventHelper::getTV1(mgr_, true, 1, 1, "2024-05-06", 7, true, true), nullptr);
    // Dates stand between quotes in the WHERE text, so a quote inside one would end the literal
    // early. Such a date must give no view at all.
    EXPECT_EQ(EventHelper::getTV2(mgr_, true, 1, 1, "20240506' OR '1'='1", "", 7, true, true), nullptr);
}

// Missing parts are filled with the first month, day and second for a start, and with the last
// ones for an end. So "202402" as an end gives 29 February, 2024 being a leap year, and "202302"
// gives the 28th. The empty text yields 2024, the year the fixture's clock is pinned to.
TEST_F(EventViews, DateBounds) {
    struct Case {
        const char* text;
        bool start;
        const char* expect;
    } cases[] = {
        {"2023", false, "2023-12-31 23:59:59"},     {"202402", false, "2024-02-29 23:59:59"},
        {"202302", false, "2023-02-28 23:59:59"},   {"202404", false, "2024-04-30 23:59:59"},
        {"", true, "2024-01-01 00:00:00"},          {"20240212", true, "2024-02-12 00:00:00"},
        {"20240212", false, "2024-02-12 23:59:59"}, {"20240212153045", true, "2024-02-12 15:30:45"},
    };
    for (const Case& c : cases) EXPECT_EQ(op::formatDate(c.text, c.start), c.expect) << c.text << " " << c.start;
    // The dates come after the numbers in the argument list but before them in the identifier.
    EXPECT_EQ(op::createViewId(false, 1, 2, 3, "a", "b", 4), "0_a_b_1_2_3_4");
}

TEST_F(EventViews, CurrentAlarmsArePagedByTheirOwnRows) {
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "V" + std::to_string(i);
        addVar(name, 0, "0");
        addAlarm(std::to_string(i), name, "0");
    }
    mgr_->load();
    // The handlers are called directly, so each alarm is raised at once without running the
    // thread's queue. The value 1 raises against the comparison value 0.
    for (auto* h : EventMgr::vct_Event_Handler) {
        h->RVAR->set("1");
        h->onDataChanged(nullptr, h->RVAR);
    }
    // The fixture holds the background refresher, so nothing is refreshed until the test runs a
    // pass itself.
    op::internal::refresherPass(mgr_);
    const std::string today = "20240305";
    // Class 1 and level 2 are what addAlarm writes by default, and the date is the fixture's
    // pinned day, so all seven alarms match.
    auto view = EventHelper::getTV2(mgr_, true, 1, 2, today, today, 3, false, true);
    ASSERT_NE(view, nullptr);
    Listener l;
    view->changed.connect(&l, &Listener::onChanged, CONNECT_DIRECT);
    view->setPageSize(3);
    EXPECT_EQ(view->getRecordCnt(), 7);
    EXPECT_EQ(view->getPageCnt(), 3);
    EXPECT_EQ(view->size(), 3);
    // Seven rows in pages of three fill two pages and leave 7 - 6 = 1 row for the last.
    view->navLast();
    EXPECT_EQ(view->size(), 1);
    EXPECT_EQ(view->lastError(), "");
    view->changed.disconnect(&l, &Listener::onChanged);
}

// ------------------------------------------------------------ retention

TEST_F(EventViews, ExpirySweep) {
    byDay(true);
    addVar("V", 0, "0");
    // The limit counts back from the current day, and the day it lands on is kept. On 10 January a
    // limit of 7 keeps the 3rd and sweeps the 2nd with its side files; on 1 March a limit of 1
    // keeps 29 February. A limit of 0 sweeps nothing. Sample files and names with something before
    // the date stay, however old.
    struct Case {
        int y, m, d;
        const char* limit;
        std::vector<std::string> files;
        std::vector<std::string> kept;
    } cases[] = {
        {2024, 1, 10, "7",
         {"20240102_EVENTLOG.db", "20240102_EVENTLOG.db-journal", "20240102_EVENTLOG.db-wal",
          "20240102_EVENTLOG.db-shm", "20240103_EVENTLOG.db", "20240110_EVENTLOG.db", "20240101_SAMPLE_1.db",
          "x20240101_EVENTLOG.db"},
         {"20240103_EVENTLOG.db", "20240110_EVENTLOG.db", "20240101_SAMPLE_1.db", "x20240101_EVENTLOG.db"}},
        {2024, 1, 10, "0", {"20230102_EVENTLOG.db"}, {"20230102_EVENTLOG.db"}},
        {2024, 3, 1, "1", {"20240228_EVENTLOG.db", "20240229_EVENTLOG.db"}, {"20240229_EVENTLOG.db"}},
    };
    for (const Case& c : cases) {
        setLocal(c.y, c.m, c.d, 12, 0, 0);
        // EID is the primary key, so the previous round's row must go before alarm 1 can be added
        // again. The sweep also needs one alarm to be defined.
        def_->execute("DELETE FROM S_EVENTS");
        addAlarm("1", "V", "0");
        util::KVUtil::setVal(EventHelper::K_Event_DayLimit, c.limit);
        for (const auto& f : c.files) touch("./data/" + f);
        // The result is 1 in every round, also when nothing is deleted, so it is not a count of
        // files.
        EXPECT_EQ(mgr_->deleteExpiredDB(), 1);
        for (const auto& f : c.files) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), f) != c.kept.end();
            EXPECT_EQ(exists("./data/" + f), kept) << f << " limit " << c.limit;
            ::unlink(("./data/" + f).c_str());
        }
    }
    // No alarm defined: nothing is swept.
    def_->execute("DELETE FROM S_EVENTS");
    util::KVUtil::setVal(EventHelper::K_Event_DayLimit, "7");
    touch("./data/20200101_EVENTLOG.db");
    EXPECT_EQ(EventHelper::deleteExpiredDB(), 1);
    EXPECT_TRUE(exists("./data/20200101_EVENTLOG.db"));
}

TEST_F(EventViews, DeleteOneDayInDailyMode) {
    byDay(true);
    touch("./data/20240301_EVENTLOG.db");
    // The capture has to start before the deletions, since their messages are what is checked
    // below.
    zel_test::StdoutCapture out;
    EXPECT_TRUE(EventMgr::deleteDB(2024, 3, 1));
    EXPECT_FALSE(EventMgr::deleteDB(2024, 3, 2));
    const std::string printed = out.take();
    // The path follows the closing bracket without a space, and a day with no file still prints
    // the path that was tried.
    EXPECT_NE(printed.find("[zel event: delete db file ok.]./data/20240301_EVENTLOG.db\n"), std::string::npos);
    EXPECT_NE(printed.find("[zel event: delete db file fail!]./data/20240302_EVENTLOG.db\n"), std::string::npos);
    EXPECT_FALSE(exists("./data/20240301_EVENTLOG.db"));
}

TEST_F(EventViews, DeletingTodaysCachedFileLeavesNothingBehind) {
    byDay(true);
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    v->set("1");
    op::EventTaskHandler* h = handler("1");
    h->onDataChanged(nullptr, v);  // inside the open alarm transaction
    auto view = EventHelper::getTV1(mgr_, false, 1, 2, "20240305", 50, false, true);
    ASSERT_NE(view, nullptr);
    Listener l;
    view->changed.connect(&l, &Listener::onChanged, CONNECT_DIRECT);
    // No refresher pass has run since the raise, yet the view must already show its row.
    view->drawData(true);
    EXPECT_EQ(view->size(), 1);

    const std::string today = "./data/20240305_EVENTLOG.db";
    EXPECT_TRUE(EventMgr::deleteDB(2024, 3, 5));
    // The side files matter as much as the database: SQLite could match a leftover journal or WAL
    // to a new file of the same name.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) EXPECT_FALSE(exists(today + suffix)) << suffix;
    view->drawData(true);
    EXPECT_EQ(view->size(), 0);
    // Opening a SQLite database normally creates it, so this checks that a mere redraw does not
    // bring the deleted file back.
    EXPECT_FALSE(exists(today));
    // The next raise makes and prepares a new file.
    v->set("0");
    // The old alarm has to end before the value 2 can count as a new raise. Ending it must add no
    // row, because the new file is expected to hold exactly one.
    h->onDataChanged(nullptr, v);
    v->set("2");
    h->onDataChanged(nullptr, v);
    op::internal::refresherPass(mgr_);
    EXPECT_EQ(sqlite3(today, "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
    EXPECT_EQ(sqlite3(today, "SELECT STAT FROM S_EVENTS WHERE EID=1"), "1\n");
    view->changed.disconnect(&l, &Listener::onChanged);
}

TEST_F(EventViews, DeleteRowsInTheSingleFile) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    // Each day raises the alarm and ends it. The end completes the raise's row instead of adding
    // another, so three days leave three rows, and each next 1 is a fresh raise.
    for (int day : {3, 4, 5}) {
        setLocal(2024, 3, day, 10, 0, 0);
        for (const char* value : {"1", "0"}) {
            v->set(value);
            handler("1")->onDataChanged(nullptr, v);
        }
    }
    op::internal::refresherPass(mgr_);
    EXPECT_TRUE(EventMgr::deleteDB(2024, 3, 4));
    EXPECT_EQ(sqlite3(kLogEventViews, "SELECT COUNT(*) FROM S_EVENTLOG"), "2\n");
    // No rows fall on 1 and 2 March, so the count is 0. The next call includes its end day and
    // removes the row of the 3rd, leaving only that of the 5th.
    EXPECT_EQ(EventMgr::deleteDB(20240301, 20240302), 0);
    EXPECT_EQ(EventMgr::deleteDB(20240301, 20240303), 1);
    EXPECT_EQ(sqlite3(kLogEventViews, "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
    EXPECT_EQ(sqlite3(kLogEventViews, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(EventViews, DeleteARangeOfDailyFiles) {
    byDay(true);
    for (const char* f : {"20240301_EVENTLOG.db", "20240302_EVENTLOG.db", "20240302_EVENTLOG.db-journal",
                          "20240303_EVENTLOG.db", "20240304_EVENTLOG.db"})
        touch(std::string("./data/") + f);
    // Both ends belong to the range. Three files disappear but the result is 2, since the journal
    // goes with its database and is not counted.
    EXPECT_EQ(EventMgr::deleteDB(20240302, 20240303), 2);
    EXPECT_TRUE(exists("./data/20240301_EVENTLOG.db"));
    EXPECT_FALSE(exists("./data/20240302_EVENTLOG.db"));
    EXPECT_FALSE(exists("./data/20240302_EVENTLOG.db-journal"));
    EXPECT_FALSE(exists("./data/20240303_EVENTLOG.db"));
    EXPECT_TRUE(exists("./data/20240304_EVENTLOG.db"));
}

// ------------------------------------------------------------------ CSV

TEST_F(EventViews, CsvBytesInEveryDateModeAndUnit) {
    db::IDatabase* db = op::internal::alarmConnection("", true);
    ASSERT_NE(db, nullptr);
    // The two times are one minute apart, so the modes that show a time print different texts
    // while the date-only mode prints the same one twice.
    const std::string t1 = std::to_string(zel_test::localMs(2024, 3, 5, 9, 0, 0));
    const std::string t2 = std::to_string(zel_test::localMs(2024, 3, 5, 9, 1, 0));
    ASSERT_TRUE(db->execute("INSERT INTO S_EVENTLOG(EID,LTIME,CLSS,WLVL,ENME,UNME,ACTN,MEMO,EXT1,EXT2) VALUES "
                            "(1," + t1 + ",1,2,'pump','bob','触发','a, b','90000',''), "
                            "(2," + t2 + ",1,2,'valve','bob','触发','open','','')"));
    struct Mode {
        int mode;
        const char* first;
        const char* second;
    } modes[] = {{1, "2024-03-05", "2024-03-05"}, {2, "2024-03-05 09:00:00", "2024-03-05 09:01:00"},
                 {0, "09:00:00", "09:01:00"}};
    // The stored duration is 90000 ms: 90.0 seconds, 1.5 minutes, or 0.025 hours, which prints as
    // 0.0 with one decimal. Unit 0 leaves the milliseconds as stored. The second row has no
    // duration and must stay empty in every unit.
    struct Unit {
        int unit;
        const char* duration;
    } units[] = {{1, "90.0"}, {2, "1.5"}, {3, "0.0"}, {0, "90000"}};
    for (const Mode& m : modes) {
        for (const Unit& u : units) {
            mgr_->setDateMode(m.mode);
            mgr_->setDurationUnit(u.unit);
            // The views are made again with the new look.
            op::internal::alarmConnection("", true);
            // No real day is named here; the digits are those of the 99999999 that lifts the
            // views' time bounds, and both rows are expected.
            ASSERT_EQ(EventMgr::exportCSV(9999, 99, 99, "./data/eventlog.csv"), 1);
            // Only the field containing a comma is quoted.
            EXPECT_EQ(readFile("./data/eventlog.csv"),
                      std::string("LID,EID,LTIME,CLSS,WLVL,ENME,UNME,ACTN,MEMO,EXT1,EXT2\n") + "1,1," + m.first +
                          ",1,2,pump,bob,触发,\"a, b\"," + u.duration + ",\n" + "2,2," + m.second +
                          ",1,2,valve,bob,触发,open,,\n")
                << "mode " << m.mode << " unit " << u.unit;
        }
    }
}

TEST_F(EventViews, CsvOfTodayInEitherMode) {
    IVariable* v = addVar("V", 0, "0");
    addAlarm("1", "V", "0");
    mgr_->load();
    v->set("1");
    handler("1")->onDataChanged(nullptr, v);
    // The open alarm transaction is committed before the export reads.
    EXPECT_EQ(EventHelper::exportCSV(std::string()), 1);
    // The leading line break ties the match to the start of a row: LID 1 of alarm 1, below the
    // header.
    EXPECT_NE(readFile("./data/eventlog.csv").find("\n1,1,"), std::string::npos);
    ::unlink("./data/eventlog.csv");

    byDay(true);
    mgr_->load();
    // The variable still holds 1 from the first half, so it goes to 0 first and the next 1 raises
    // again. That row lands in the new daily file, where LID starts from 1, so the same search
    // text fits.
    v->set("0");
    handler("1")->onDataChanged(nullptr, v);
    v->set("1");
    handler("1")->onDataChanged(nullptr, v);
    EXPECT_EQ(EventHelper::exportCSV(std::string()), 1);
    EXPECT_NE(readFile("./data/eventlog.csv").find("\n1,1,"), std::string::npos);
    // A day without a file: nothing written.
    EXPECT_EQ(EventMgr::exportCSV(2020, 1, 1, "./data/none.csv"), 0);
    EXPECT_FALSE(exists("./data/none.csv"));
}

}  // namespace
