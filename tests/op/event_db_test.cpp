// The event-log files: paths, opening and caching, the prepared schema, the
// copy of the alarm definitions with its counters, the storage-mode change
// and the change of day, checked from outside with the sqlite3 tool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/IEventLogManager.h"
#include "op/kit/OpKit.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

using namespace zel;
using op::EventHelper;
using zel_test::sqlite3;
using zel_test::StdoutCapture;

namespace {

// Records what the event log hands to the alarm manager.
class FakeEventMgr : public op::internal::IEventLogManager {
public:
    int dateMode() const override { return mode; }
    int durationUnit() const override { return unit; }
    // Reading the flag clears it: after one change of the mode the first caller gets true and
    // later ones false, until the mode changes again.
    bool takeViewsStale() override {
        const bool was = stale;
        stale = false;
        return was;
    }
    void setACCE(const std::string& eid, int count) override { calls.emplace_back("ACCE", eid, count); }
    void setACCT(const std::string& eid, int64_t ms) override { calls.emplace_back("ACCT", eid, ms); }
    void setDateMode(int m) {
        if (m != mode) stale = true;
        mode = m;
    }

    int mode = 2;
    int unit = 1;
    bool stale = false;
    std::vector<std::tuple<std::string, std::string, int64_t>> calls;
};

const char* const kSingle = "./data/eventlog.db";

class EventDb : public zel_test::OpTest {
protected:
    void SetUp() override {
        OpTest::SetUp();
        util::DEBUG::set(2, false);
        def_ = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        ASSERT_NE(def_, nullptr);
        db::DBMgr::restore(false);
        // The definitions that cloneEventTable copies into the log files. Their counters, 5/500
        // and 7/700, are what a log file starts from when no earlier file has any.
        ASSERT_TRUE(def_->execute("CREATE TABLE S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL "
                                  "INTEGER, ACCE INTEGER, ACCT BIGINT, STAT INTEGER)"));
        ASSERT_TRUE(def_->execute("INSERT INTO S_EVENTS VALUES (1, 'high', 0, 2, 5, 500, 0), (2, 'low', 1, 1, 7, 700, 0)"));
    }
    void byDay(bool on) { util::KVUtil::setVal(EventHelper::K_Event_IsByDay, on ? "1" : "0"); }
    static bool exists(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    // A prepared connection of the date ("" for today), created when missing.
    db::IDatabase* prepared(const std::string& date = "") {
        db::IDatabase* db = EventHelper::getEventDB(date, true);
        // EXPECT, as the fatal ASSERT returns without a value and does not compile in a function
        // that returns a pointer; hence the null test after it.
        EXPECT_NE(db, nullptr);
        if (db) EventHelper::createEventTablesAndViews(db, &mgr_);
        return db;
    }
    // A log row of an alarm; EXT1 NULL keeps the occurrence open.
    static void logRow(db::IDatabase* db, int eid, int64_t ltime, const char* ext1 = "NULL") {
        // ext1 goes into the statement as written, so a caller quotes text itself: "'1500'" is a
        // text, NULL without quotes a null. A failed insert ends this helper but not the calling
        // test.
        ASSERT_TRUE(db->execute("INSERT INTO S_EVENTLOG (EID, LTIME, ENME, ACTN, EXT1, EXT2) VALUES (" +
                                std::to_string(eid) + ", " + std::to_string(ltime) + ", 'a', '触发', " + ext1 +
                                ", '')"))
            << db->errMsg;
    }

    db::IDatabase* def_ = nullptr;
    FakeEventMgr mgr_;
};

// ---- statements ------------------------------------------------------------------

TEST_F(EventDb, ViewTexts) {
    const char* const functions[] = {"time", "date", "datetime"};  // date mode 0, 1, 2
    // The ELSE part of a duration by unit, for the column X of alias P.
    const char* const durations[] = {"PX", "ROUND(PX/1000.0,1)", "ROUND(PX/60000.0,1)", "ROUND(PX/3600000.0,1)"};
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return util::StringUtil::replace(text, from, to);
    };
    // PX is a placeholder: with unit 2 and T1.ACCT, ROUND(PX/60000.0,1) becomes
    // ROUND(T1.ACCT/60000.0,1). A null or empty duration passes through unchanged.
    auto duration = [&](int unit, const std::string& p, const std::string& c) {
        return "CASE WHEN " + p + c + " IS NULL OR " + p + c + "='' THEN " + p + c + " ELSE " +
               replace(durations[unit], "PX", p + c) + " END AS " + c;
    };
    // Times are kept in milliseconds while 'unixepoch' takes seconds, hence the division by 1000.
    auto time = [&](int mode, const std::string& c) {
        return "CASE WHEN " + c + " IS NULL OR " + c + "='' THEN " + c + " ELSE " + functions[mode] + "(" + c +
               " / 1000, 'unixepoch', 'localtime') END AS " + c;
    };
    // These texts are written out in full, so that the check does not rest on the lambdas above
    // alone. Unit 7 is out of range and must leave the value as it is.
    EXPECT_EQ(op::internal::AS_LTIME(1, "LTIME"),
              "CASE WHEN LTIME IS NULL OR LTIME='' THEN LTIME ELSE date(LTIME / 1000, 'unixepoch', 'localtime') END AS "
              "LTIME");
    EXPECT_EQ(op::internal::AS_EXT1(2, "T1.", "ACCT"),
              "CASE WHEN T1.ACCT IS NULL OR T1.ACCT='' THEN T1.ACCT ELSE ROUND(T1.ACCT/60000.0,1) END AS ACCT");
    EXPECT_EQ(op::internal::AS_EXT1(7, "", "EXT1"), "CASE WHEN EXT1 IS NULL OR EXT1='' THEN EXT1 ELSE EXT1 END AS EXT1");
    for (int mode : {1, 2, 0}) {
        for (int unit : {0, 1, 2, 3}) {
            EXPECT_EQ(op::internal::sqlCreateEventLogView(mode, unit),
                      "CREATE VIEW S_EVENTLOG_V AS SELECT LID,EID, " + time(mode, "LTIME") +
                          ", CLSS, WLVL,ENME,UNME,ACTN,MEMO," + duration(unit, "", "EXT1") + " ," + time(mode, "EXT2") +
                          " FROM S_EVENTLOG; ")
                << mode << unit;
            // The view joins a definition to its newest log row, the one with the alarm's highest
            // LID; a definition without a log row does not appear.
            EXPECT_EQ(op::internal::sqlCreateWarningView(mode, unit),
                      "CREATE VIEW S_WARNING_V AS SELECT T1.EID, T1.ENAME, T1.ACCE, " + duration(unit, "T1.", "ACCT") +
                          ", " + time(mode, "LTIME") + ", T2.UNME, T2.MEMO, " + duration(unit, "T2.", "EXT1") + ", " +
                          time(mode, "EXT2") +
                          ", T1.CLSS, T1.WLVL FROM S_EVENTS T1 INNER JOIN S_EVENTLOG T2 ON T1.EID=T2.EID  WHERE LID IN "
                          "(SELECT MAX(LID) FROM S_EVENTLOG GROUP BY EID)")
                << mode << unit;
        }
    }
    // The unit 0 and date mode 3 fall back to milliseconds and time of day.
    EXPECT_EQ(op::internal::sqlCreateEventLogView(3, 9), op::internal::sqlCreateEventLogView(0, 0));
}

TEST_F(EventDb, PreparedFileHoldsTheStatements) {
    EventHelper::cloneEventTable(&mgr_);
    db::IDatabase* db = prepared();
    ASSERT_NE(db, nullptr);
    db->close();
    // As sqlite_master keeps a statement: "CREATE TABLE <name>" without IF
    // NOT EXISTS, and without the final semicolon and blanks.
    auto stored = [](std::string sql) {
        sql = util::StringUtil::replace(sql, "TABLE  IF NOT EXISTS ", "TABLE ");
        sql = util::StringUtil::replace(sql, "TABLE IF NOT EXISTS ", "TABLE ");
        while (!sql.empty() && (sql.back() == ' ' || sql.back() == ';' || sql.back() == '\n')) sql.pop_back();
        return sql + "\n";
    };
    // Rows come in the order they were made, so the joined text checks that order too: log table,
    // index, two views, warning table, delete trigger. S_EVENTS is left out as it comes from the
    // clone, sqlite_sequence as SQLite makes it itself. The views use mode 2 and unit 1, the fake
    // manager's defaults; with no row limit set here the trigger gets 10000.
    EXPECT_EQ(sqlite3(kSingle, "SELECT sql FROM sqlite_master WHERE name NOT IN ('sqlite_sequence', 'S_EVENTS') "
                               "ORDER BY rowid"),
              stored(op::internal::kSqlCreateEventLog) + stored(op::internal::kSqlCreateEventIndex) +
                  stored(op::internal::sqlCreateEventLogView(2, 1)) + stored(op::internal::sqlCreateWarningView(2, 1)) +
                  stored(op::internal::kSqlCreateWarningTmp) +
                  stored(op::SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "S_EVENTLOG", 10000)));
    EXPECT_EQ(sqlite3(kSingle, "PRAGMA integrity_check"), "ok\n");
}

// ---- paths and opening -------------------------------------------------------------

TEST_F(EventDb, Paths) {
    // With the setting untouched the log is one file, and the date plays no part in its path.
    EXPECT_FALSE(EventHelper::isByDay());
    for (const char* date : {"", "20240101", "20240305"}) EXPECT_EQ(EventHelper::getPathOfEventDB(date), kSingle);
    byDay(false);
    EXPECT_EQ(EventHelper::getPathOfEventDB(2023, 12, 31), kSingle);
    byDay(true);
    EXPECT_TRUE(EventHelper::isByDay());
    // An empty date means today by the test clock, 5 March 2024. Numeric parts are padded, so
    // month 1 and day 5 give 0105, and a second argument of false gives the single file even in
    // daily mode.
    EXPECT_EQ(EventHelper::getPathOfEventDB(""), "./data/20240305_EVENTLOG.db");
    EXPECT_EQ(EventHelper::getPathOfEventDB("20231231"), "./data/20231231_EVENTLOG.db");
    EXPECT_EQ(EventHelper::getPathOfEventDB(2024, 1, 5), "./data/20240105_EVENTLOG.db");
    EXPECT_EQ(EventHelper::getPathOfEventDB("", false), kSingle);
    EXPECT_EQ(EventHelper::calPath("x", "y"), "./data");
}

TEST_F(EventDb, Opening) {
    byDay(true);
    {
        StdoutCapture out;
        // A lookup that may not create must leave nothing on disk: null comes back and the file is
        // still absent afterwards.
        EXPECT_EQ(EventHelper::getEventDB("20240301", false), nullptr);
        // Which file, and that it comes with the first alarm.
        EXPECT_NE(out.take().find("no file and no auto create. (event log ./data/20240301_EVENTLOG.db: not there "
                                  "yet, made when the first alarm is logged)"),
                  std::string::npos);
    }
    EXPECT_FALSE(exists("./data/20240301_EVENTLOG.db"));
    db::IDatabase* made = prepared("20240301");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(exists("./data/20240301_EVENTLOG.db"));
    EXPECT_EQ(made->host, "./data/20240301_EVENTLOG.db");
    EXPECT_EQ(made->name, "./data/20240301_EVENTLOG.db");
    EXPECT_EQ(EventHelper::getEventDB("20240301", false), made);  // cached
    EXPECT_EQ(sqlite3("./data/20240301_EVENTLOG.db", "SELECT COUNT(*) FROM sqlite_master WHERE name='S_EVENTLOG'"),
              "1\n");

    // A path that cannot be opened is not remembered.
    ASSERT_EQ(::mkdir("./data/20240302_EVENTLOG.db", 0755), 0);
    // A directory of that name makes the open fail. Once it is gone the same call has to succeed,
    // which it could not if the failure had been cached.
    EXPECT_EQ(EventHelper::getEventDB("20240302", true), nullptr);
    ASSERT_EQ(::rmdir("./data/20240302_EVENTLOG.db"), 0);
    EXPECT_NE(EventHelper::getEventDB("20240302", true), nullptr);

    // Text with path parts in place of a date gives null, even with creation allowed.
    EXPECT_EQ(EventHelper::getEventDB("../../x", true), nullptr);
    // In single-file mode every date leads to the one connection.
    byDay(false);
    EXPECT_EQ(EventHelper::getEventDB("20240301", true), EventHelper::getEventDB("", true));
    EXPECT_EQ(EventHelper::getEventDB("", false)->host, kSingle);
}

// ---- preparation ---------------------------------------------------------------------

TEST_F(EventDb, StaleViewsAreMadeAgain) {
    EventHelper::cloneEventTable(&mgr_);
    db::IDatabase* db = prepared();
    // The first row stays open, so its duration shows empty; the second, a second later, holds
    // 1500 ms and shows 1.5 in unit 1.
    logRow(db, 1, nowMs());
    logRow(db, 1, nowMs() + 1000, "'1500'");
    EXPECT_EQ(sqlite3(kSingle, "SELECT LTIME, EXT1 FROM S_EVENTLOG_V ORDER BY LID"),
              "2024-03-05 09:00:00|\n2024-03-05 09:00:01|1.5\n");
    // Going from mode 2 to 1 sets the stale flag. The next preparation of the same connection
    // takes it and makes the log view again with date(), which drops the time of day.
    mgr_.setDateMode(1);
    EventHelper::createEventTablesAndViews(db, &mgr_);
    EXPECT_EQ(sqlite3(kSingle, "SELECT LTIME FROM S_EVENTLOG_V ORDER BY LID"), "2024-03-05\n2024-03-05\n");
    EXPECT_EQ(sqlite3(kSingle, "SELECT COUNT(*) FROM sqlite_master WHERE name='S_WARNING_V'"), "0\n");
    EventHelper::createEventTablesAndViews(db, &mgr_);
    EXPECT_EQ(sqlite3(kSingle, "SELECT COUNT(*) FROM sqlite_master WHERE name='S_WARNING_V'"), "0\n");

    // A new connection to the file makes it again and seeds the current alarms.
    db->close();
    db::DBMgr::remove(db);
    // Emptied first, so that the row read below comes from the seeding. It is alarm 1's newest log
    // row joined with its definition; alarm 2 has no log row and gets none.
    ASSERT_EQ(sqlite3(kSingle, "DELETE FROM S_WARNING_V_TMP"), "");
    db = prepared();
    EXPECT_EQ(sqlite3(kSingle, "SELECT EID, ENAME, ACCE, LTIME, EXT1 FROM S_WARNING_V_TMP"), "1|high|5|2024-03-05|1.5\n");
}

TEST_F(EventDb, FailedTableCreationStopsThePreparation) {
    byDay(true);
    // SQLite does not read the file's header on opening, so a connection to these bytes is still
    // handed out; the error shows at the first statement.
    zel_test::writeFile("./data/20240301_EVENTLOG.db", std::string(4096, 'x'));
    db::IDatabase* db = EventHelper::getEventDB("20240301", false);
    ASSERT_NE(db, nullptr);
    {
        StdoutCapture out;
        EventHelper::createEventTablesAndViews(db, &mgr_);
        EXPECT_NE(out.take().find("[zel error] file is not a database"), std::string::npos);
    }
    db->close();
    ASSERT_EQ(::unlink("./data/20240301_EVENTLOG.db"), 0);
    {
        StdoutCapture out;
        // A second call on the same connection must print nothing and make nothing. The count
        // below is 0 for a missing file as well, since the tool opens one as an empty database.
        EventHelper::createEventTablesAndViews(db, &mgr_);
        EXPECT_EQ(out.take(), "");
    }
    EXPECT_EQ(sqlite3("./data/20240301_EVENTLOG.db", "SELECT COUNT(*) FROM sqlite_master"), "0\n");
}

// With a limit of 100 the hundredth insert makes the trigger drop the 25 oldest rows: 75 stay, and
// the lowest LID is 26. A zero or negative limit means no cap.
TEST_F(EventDb, RowCap) {
    struct Case {
        const char* limit;
        const char* rows;  // after 100 inserts
    } const cases[] = {{"100", "75\n"}, {"0", "100\n"}, {"-4", "100\n"}};
    byDay(true);
    int day = 1;
    for (const Case& c : cases) {
        util::KVUtil::setVal(EventHelper::K_Event_RowLimit, c.limit);
        // A new day per case gives a new file, as the limit goes into the trigger when the file is
        // prepared.
        const std::string date = "2024020" + std::to_string(day++);
        db::IDatabase* db = prepared(date);
        for (int i = 0; i < 100; ++i) logRow(db, 1, nowMs() + i);
        EXPECT_EQ(sqlite3("./data/" + date + "_EVENTLOG.db", "SELECT COUNT(*) FROM S_EVENTLOG"), c.rows) << c.limit;
        EXPECT_EQ(sqlite3("./data/" + date + "_EVENTLOG.db", "SELECT MIN(LID) FROM S_EVENTLOG"),
                  std::string(c.rows) == "75\n" ? "26\n" : "1\n")
            << c.limit;
    }
}

// ---- counters and ids --------------------------------------------------------------

TEST_F(EventDb, EarlierFileAndLastId) {
    byDay(true);
    // Seen from 1 March 2024 the search for an earlier file reaches seven days back: 22 February
    // is eight days away in this leap year and is passed over, 23 February is found. After that
    // the file nearest to today wins, up to the 29th, which is yesterday.
    setLocal(2024, 3, 1, 10, 0, 0);
    EXPECT_EQ(EventHelper::getEventDBLast(), nullptr);
    EXPECT_EQ(EventHelper::getLastEventID(), 0);
    prepared("20240222");  // eight days back: too old
    EXPECT_EQ(EventHelper::getEventDBLast(), nullptr);
    db::IDatabase* older = prepared("20240223");
    EXPECT_EQ(EventHelper::getEventDBLast(), older);
    db::IDatabase* newer = prepared("20240226");
    EXPECT_EQ(EventHelper::getEventDBLast(), newer);
    db::IDatabase* leap = prepared("20240229");
    EXPECT_EQ(EventHelper::getEventDBLast(), leap);

    db::IDatabase* today = prepared();
    // The last id is 0 while today's log is empty, just as when there is no file, and 3 after
    // three rows numbered from 1.
    EXPECT_EQ(EventHelper::getLastEventID(), 0);
    for (int i = 0; i < 3; ++i) logRow(today, 1, nowMs());
    EXPECT_EQ(EventHelper::getLastEventID(), 3);
}

// An occurrence is open while EXT1 is null or empty. The reset ends it with the time since LTIME,
// here 5000 and 2000 ms; the row that already holds 40 stays as it is. The exact numbers need a
// clock that stands still between the inserts and the reset.
TEST_F(EventDb, ResetZeroesCountersAndEndsOpenOccurrences) {
    EventHelper::resetEventAcctAcce();  // no file: nothing happens
    EXPECT_FALSE(exists(kSingle));
    EventHelper::cloneEventTable(&mgr_);
    db::IDatabase* db = prepared();
    ASSERT_TRUE(db->execute("UPDATE S_EVENTS SET STAT=1"));
    logRow(db, 1, nowMs() - 5000);
    logRow(db, 2, nowMs() - 2000, "''");
    logRow(db, 2, nowMs() - 9000, "'40'");
    EventHelper::resetEventAcctAcce();
    EXPECT_EQ(sqlite3(kSingle, "SELECT EID, ACCE, ACCT, STAT FROM S_EVENTS ORDER BY EID"), "1|0|0|0\n2|0|0|0\n");
    EXPECT_EQ(sqlite3(kSingle, "SELECT EXT1 FROM S_EVENTLOG ORDER BY LID"), "5000\n2000\n40\n");
}

// The counters of the previous file are laid over the definitions, then those today's file already
// had. Alarm 2 goes from 20/2000 to 3/33. Alarm 1's count in today's file is not an integer, so
// that row is skipped whole, its valid ACCT too, and yesterday's 10/1000 stand.
TEST_F(EventDb, CloneCarriesCountersPreviousFileFirstOwnCopyLast) {
    byDay(true);
    // Yesterday's file: counters of both alarms.
    setLocal(2024, 3, 4, 12, 0, 0);
    EventHelper::cloneEventTable(&mgr_);
    ASSERT_EQ(sqlite3("./data/20240304_EVENTLOG.db", "UPDATE S_EVENTS SET ACCE=EID*10, ACCT=EID*1000"), "");
    // Today's file holds its own count of alarm 2, and a broken one of 1.
    setLocal(2024, 3, 5, 9, 0, 0);
    EventHelper::cloneEventTable(&mgr_);
    ASSERT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "UPDATE S_EVENTS SET ACCE=3, ACCT=33 WHERE EID=2"), "");
    // SQLite keeps text that is no number as text even in an INTEGER column, so this update
    // succeeds.
    ASSERT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "UPDATE S_EVENTS SET ACCE='x1' WHERE EID=1"), "");
    // A definition added to the project meanwhile.
    ASSERT_TRUE(def_->execute("INSERT INTO S_EVENTS VALUES (3, 'new', 0, 0, NULL, NULL, 0)"));
    // The clones above have reported counters too; from here the list holds the last clone's calls
    // alone.
    mgr_.calls.clear();
    {
        StdoutCapture out;
        EventHelper::cloneEventTable(&mgr_);
        EXPECT_NE(out.take().find("counters of alarm [1] are not integers"), std::string::npos);
    }
    EXPECT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "SELECT EID, ENAME, ACCE, ACCT FROM S_EVENTS ORDER BY EID"),
              "1|high|10|1000\n2|low|3|33\n3|new||\n");
    using Call = std::tuple<std::string, std::string, int64_t>;
    // The order matters: the manager is told both pairs for alarm 2, and the later one has to be
    // today's. Alarm 3 has null counters and is not reported.
    EXPECT_EQ(mgr_.calls, (std::vector<Call>{{"ACCE", "1", 10}, {"ACCT", "1", 1000}, {"ACCE", "2", 20},
                                             {"ACCT", "2", 2000}, {"ACCE", "2", 3}, {"ACCT", "2", 33}}));
}

// ---- storage modes ------------------------------------------------------------------

TEST_F(EventDb, SingleFileToDailyCarriesEveryRow) {
    EventHelper::cloneEventTable(&mgr_);
    db::IDatabase* single = prepared();
    for (int i = 0; i < 5; ++i) logRow(single, 1, nowMs() + i);
    // Rows may still sit in the write-ahead log and not in the main file; copying the main file by
    // itself could lose them.
    ASSERT_TRUE(exists(std::string(kSingle) + "-wal"));
    byDay(true);
    {
        StdoutCapture out;
        EventHelper::cloneEventTable(&mgr_);
        EXPECT_NE(out.take().find("remove file ok.\n"), std::string::npos);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) EXPECT_FALSE(exists(std::string(kSingle) + suffix)) << suffix;
    db::IDatabase* daily = prepared();
    EXPECT_EQ(daily->host, "./data/20240305_EVENTLOG.db");
    EXPECT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "SELECT COUNT(*) FROM S_EVENTLOG"), "5\n");
    EXPECT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "PRAGMA integrity_check"), "ok\n");
}

// The single file, removed when the log went daily, is made again once the
// log is back in one file: the new file gets its tables, and alarms are
// logged into it (the connection object reopened on it is the old one).
TEST_F(EventDb, ASingleFileMadeAgainAfterTheDailyModeGetsItsTables) {
    EventHelper::cloneEventTable(&mgr_);
    logRow(prepared(), 1, nowMs());
    byDay(true);
    {
        StdoutCapture out;
        EventHelper::cloneEventTable(&mgr_);
        ASSERT_NE(out.take().find("remove file ok.\n"), std::string::npos);
    }
    byDay(false);
    // No clone runs on the way back, so the preparation has to make the tables itself. If the
    // earlier one still counted for the reopened connection, the insert below would find no
    // S_EVENTLOG.
    db::IDatabase* single = prepared();
    ASSERT_NE(single, nullptr);
    logRow(single, 2, nowMs());
    EXPECT_EQ(sqlite3(kSingle, "SELECT EID FROM S_EVENTLOG"), "2\n");
}

// The files are made out of date order, and ENME tells which one a row came from. The copy must go
// by the date in the name: 20240228 wins although 20240227 was made last.
TEST_F(EventDb, DailyToSingleFileCopiesTheNewestDailyFile) {
    byDay(true);
    for (const char* date : {"20240226", "20240228", "20240227"}) {
        db::IDatabase* db = prepared(date);
        logRow(db, 1, nowMs());
        ASSERT_TRUE(db->execute(std::string("UPDATE S_EVENTLOG SET ENME='") + date + "'"));
    }
    byDay(false);
    EventHelper::cloneEventTable(&mgr_);
    EXPECT_EQ(sqlite3(kSingle, "SELECT ENME FROM S_EVENTLOG"), "20240228\n");
}

// Moving the single file onto today's would cost the rows of one of them, so the clone leaves both
// in place and prints a note.
TEST_F(EventDb, DailyModeLeavesTheSingleFileWhenTodaysFileExists) {
    EventHelper::cloneEventTable(&mgr_);
    logRow(prepared(), 1, nowMs());
    byDay(true);
    prepared();  // today's file is there already
    {
        StdoutCapture out;
        EventHelper::cloneEventTable(&mgr_);
        const std::string text = out.take();
        EXPECT_NE(text.find("stays beside today's file"), std::string::npos);
        EXPECT_EQ(text.find("remove file"), std::string::npos);
    }
    EXPECT_EQ(sqlite3(kSingle, "SELECT COUNT(*) FROM S_EVENTLOG"), "1\n");
}

// ---- the change of day -------------------------------------------------------------------

TEST_F(EventDb, MidnightClosesYesterdayAndGivesTodayTheDefinitions) {
    byDay(true);
    EventHelper::cloneEventTable(&mgr_);
    db::IDatabase* yesterday = prepared();
    ASSERT_TRUE(yesterday->execute("UPDATE S_EVENTS SET ACCE=8, ACCT=800, STAT=1 WHERE EID=1"));
    // The transaction is still open at midnight: the two rows reach the file only if the change of
    // day commits before it closes the connection.
    yesterday->begin_transaction();
    logRow(yesterday, 1, nowMs());
    logRow(yesterday, 2, nowMs());
    setLocal(2024, 3, 6, 0, 0, 5);
    // Asking for today's file is what carries out the change of day. It closes yesterday's
    // connection and fills the new S_EVENTS from yesterday's, counters and STAT included, with no
    // call to cloneEventTable here.
    db::IDatabase* today = EventHelper::getEventDB("", true);
    ASSERT_NE(today, nullptr);
    EXPECT_NE(today, yesterday);
    EXPECT_FALSE(yesterday->inTransaction);
    EXPECT_EQ(yesterday->getDb(), nullptr);
    EXPECT_EQ(sqlite3("./data/20240305_EVENTLOG.db", "SELECT COUNT(*) FROM S_EVENTLOG"), "2\n");
    EXPECT_EQ(sqlite3("./data/20240306_EVENTLOG.db", "SELECT EID, ACCE, ACCT, STAT FROM S_EVENTS ORDER BY EID"),
              "1|8|800|1\n2|7|700|0\n");
    // Yesterday's connection left the cache: asking again opens it again.
    db::IDatabase* again = EventHelper::getEventDB("20240305", false);
    // The path gets its old object back, reopened, so a pointer kept from yesterday refers to the
    // open connection again.
    EXPECT_EQ(again, yesterday);
    EXPECT_EQ(db::DBMgr::isDbConnected("./data/20240305_EVENTLOG.db"), yesterday);
}

}  // namespace
