#include "op/EventHelper.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

#include "db/DBMgr.h"
#include "db/internal/DefaultDb.h"
#include "db/IDatabase.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/Console.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/IEventLogManager.h"
#include "op/internal/SampleSchema.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

using util::DateUtil;
using util::KVUtil;
using util::StringUtil;

const char* const EventHelper::K_Event_IsByDay = "Event_IsByDay";
const char* const EventHelper::K_Event_DayLimit = "Event_DayLimit";
const char* const EventHelper::K_Event_RowLimit = "Event_RowLimit";
const char* const EventHelper::K_Event_FileLimit = "Event_FileLimit";
const char* const EventHelper::K_Event_ExportDir = "Event_ExportDir";
const char* const EventHelper::K_Event_SavePlace = "Event_SavePlace";

namespace {

const char* const kSingleFile = "./data/eventlog.db";
// Days before today that hold the most recent earlier file.
constexpr int kLookBackDays = 7;

// What has been done to a connection; each is set before its step runs, so a
// failed step is not tried again on that connection.
struct Prepared {
    bool failed = false;  // the table could not be made: nothing more is tried
    bool table = false;
    bool index = false;
    bool logView = false;
    bool warningView = false;
    bool trigger = false;
};

struct Cached {
    db::IDatabase* db;
    std::string path;  // the file the key named when it was opened
};

// Never destroyed: the alarm refresher may look up connections while the
// process exits.
struct State {
    std::recursive_mutex m;
    std::map<std::string, Cached> cache;
    std::map<db::IDatabase*, Prepared> prepared;
    std::string day;  // today as of the last getEventDB
};

State& state() {
    static State* s = new State();
    return *s;
}

std::string today() { return internal::dayText(DateUtil::today()); }

// The day `days` before the yyyymmdd day.
std::string dayBefore(int date, int days) {
    int y = date / 10000, m = date / 100 % 100, d = date % 100;
    DateUtil::addDays(y, m, d, -days);
    return internal::dayText(y * 10000 + m * 100 + d);
}

// Optional minus, then digits only: what may be written back as a counter.
bool isInteger(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

std::string firstCell(db::IDatabase* db, const std::string& sql) {
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : std::string();
}

// Before a file is copied as a file: its recent rows must be in it, not in
// its write-ahead log.
void flushToFile(const std::string& path) {
    db::IDatabase* db = db::DBMgr::isDbConnected(path);
    if (!db) return;
    db->commit_transaction();
    db->query("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Removes a database file with its -wal and -shm, its connection closed first.
// What was prepared on that connection belongs to the removed file: a file
// made again at the path (the same connection object reopened) is prepared
// afresh.
bool removeDbFile(const std::string& path) {
    internal::forgetEventConnection(path);
    if (db::IDatabase* db = db::DBMgr::isDbConnected(path)) db->close();
    const bool ok = util::FileUtil::removeFile(path);
    for (const char* suffix : {"-wal", "-shm"})
        if (internal::fileExists(path + suffix)) util::FileUtil::removeFile(path + suffix);
    return ok;
}

// One alarm's counters as a file's copy of the definitions holds them.
struct Counters {
    std::string eid, acce, acct, stat;
};

std::vector<Counters> readCounters(db::IDatabase* db, bool withStat) {
    data::TTable t("", "", "");
    db->query(withStat ? "SELECT EID,ACCE,ACCT,STAT FROM S_EVENTS" : "SELECT EID,ACCE,ACCT FROM S_EVENTS", &t);
    std::vector<Counters> out;
    for (int r = 0; r < t.size(); ++r)
        out.push_back(Counters{t.getValue(r, 0), t.getValue(r, 1), t.getValue(r, 2), withStat ? t.getValue(r, 3) : ""});
    return out;
}

// Copies the project's S_EVENTS into the file at `path` (which has none) and
// writes `counters` into the copy in order (a later row of an alarm wins),
// STAT too when `withStat`; each restored ACCE and ACCT also goes to
// `manager`. Counters that are not integers are skipped. The default
// connection attaches the file, so it must not be inside a transaction.
void copyDefinitions(const std::string& path, const std::vector<Counters>& counters, bool withStat,
                     internal::IEventLogManager* manager) {
    db::IDatabase* def = db::internal::defaultDb();
    if (!def) {
        ZLOG(2, "event log: no project database, alarm definitions not copied");
        return;
    }
    // One unit on the shared connection: nobody else's statement may run
    // while db2 is attached.
    std::lock_guard<std::recursive_mutex> unit(def->connectionLock());
    // ATTACH cannot run inside a transaction.
    if (def->inTransaction) def->commit_transaction();
    if (!def->execute("ATTACH DATABASE '" + StringUtil::sqlEsc(path) + "' AS db2")) {
        ZLOG(2, "[zel warn]%s", def->errMsg.c_str());
        return;
    }
    def->begin_transaction();
    if (!def->execute("CREATE TABLE db2.S_EVENTS AS SELECT * FROM S_EVENTS"))
        ZLOG(2, "[zel warn]%s", def->errMsg.c_str());
    for (const Counters& c : counters) {
        if (!isInteger(c.eid) || !isInteger(c.acce) || !isInteger(c.acct) || (withStat && !isInteger(c.stat))) {
            ZLOG(2, "event log: counters of alarm [%s] are not integers, not restored", c.eid.c_str());
            continue;
        }
        std::string sql = "UPDATE db2.S_EVENTS SET ACCE=" + c.acce + ", ACCT=" + c.acct;
        if (withStat) sql += ", STAT=" + c.stat;
        if (!def->execute(sql + " WHERE EID=" + c.eid)) ZLOG(2, "[zel warn]%s", def->errMsg.c_str());
        if (manager) {
            manager->setACCE(c.eid, StringUtil::safeStoi(c.acce));
            manager->setACCT(c.eid, StringUtil::safeStoll(c.acct));
        }
    }
    def->commit_transaction();
    def->execute("DETACH DATABASE db2");
}

// The path of the most recent existing daily file of the seven days before
// today, "" when none.
std::string lastEarlierDailyFile() {
    const int date = DateUtil::today();
    for (int back = 1; back <= kLookBackDays; ++back) {
        const std::string path = EventHelper::getPathOfEventDB(dayBefore(date, back), true);
        if (internal::fileExists(path)) return path;
    }
    return std::string();
}

}  // namespace

namespace internal {

void forgetEventConnections() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lk(s.m);
    s.cache.clear();
    s.prepared.clear();
    s.day.clear();
}

void forgetEventConnection(const std::string& path) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> lk(s.m);
    for (auto it = s.cache.begin(); it != s.cache.end();) {
        if (it->second.path == path) {
            s.prepared.erase(it->second.db);
            it = s.cache.erase(it);
        } else {
            ++it;
        }
    }
    if (db::IDatabase* db = db::DBMgr::isDbConnected(path)) s.prepared.erase(db);
}

}  // namespace internal

bool EventHelper::isByDay() { return KVUtil::getVal(K_Event_IsByDay, "0") == "1"; }

std::string EventHelper::calPath(const std::string&, const std::string&) {
    if (!internal::fileExists(internal::kDataDir)) util::FileUtil::createPath(internal::kDataDir);
    return internal::kDataDir;
}

std::string EventHelper::getPathOfEventDB(const std::string& date, bool byDay) {
    if (!byDay) return kSingleFile;
    return std::string(internal::kDataDir) + "/" + (date.empty() ? today() : date) + "_EVENTLOG.db";
}

std::string EventHelper::getPathOfEventDB(const std::string& date) { return getPathOfEventDB(date, isByDay()); }

std::string EventHelper::getPathOfEventDB(int year, int month, int day) {
    return getPathOfEventDB(StringUtil::snprintf("%d%02d%02d", year, month, day));
}

// Lock order: a connection's lock before the cache's mutex. Writers call
// here with their connection's transaction open, so nothing below takes a
// connection's lock (opening one, a statement) while it holds the cache's.
db::IDatabase* EventHelper::getEventDB(const std::string& date, bool autoCreate) {
    // The date becomes part of a file name under ./data.
    if (!date.empty() && !data::internal::isPlainSqlName(date)) {
        ZLOG(2, "event log of [%s] refused: not a plain date", date.c_str());
        return nullptr;
    }
    const bool byDay = isByDay();
    const std::string now = today();
    const std::string key = date.empty() ? now : date;
    const std::string path = getPathOfEventDB(key, byDay);
    State& s = state();
    std::vector<db::IDatabase*> earlier;
    db::IDatabase* result = nullptr;
    bool existed = false;
    {
        std::lock_guard<std::recursive_mutex> lk(s.m);
        // A new day: the files of earlier days are done with; their
        // connections are closed (and reopen if someone asks again), so a
        // panel running for months does not run out of file handles.
        if (byDay && !s.day.empty() && s.day != now) {
            for (auto it = s.cache.begin(); it != s.cache.end();) {
                if (it->first < now) {
                    earlier.push_back(it->second.db);
                    it = s.cache.erase(it);
                } else {
                    ++it;
                }
            }
        }
        s.day = now;
        auto it = s.cache.find(key);
        if (it != s.cache.end()) {
            // Opened in the other storage mode, or removed from the registry.
            if (it->second.path == path && db::DBMgr::isDbConnected(path) == it->second.db)
                result = it->second.db;
            else
                s.cache.erase(it);
        }
        if (!result) existed = internal::fileExists(path);
    }
    for (db::IDatabase* db : earlier) {
        db->commit_transaction();
        db->close();
    }
    if (result) return result;
    if (!existed && !autoCreate) {
        // Normal until the first alarm is logged: the line says which file
        // and why, for a reader who meets it in a fresh application.
        ZLOG(2, "no file and no auto create. (event log %s: not there yet, made when the first alarm is logged)",
             path.c_str());
        return nullptr;
    }

    const bool fresh = db::DBMgr::isDbConnected(path) == nullptr;
    db::IDatabase* db = db::DBMgr::getdb(path + "(sqlite)", 0, path, 3306, "", "", "");
    // A failed open is not remembered: the next call tries again.
    if (!db) return nullptr;
    // Today's file made at midnight gets the alarm definitions at once, with
    // the counters of the most recent earlier file, so the running handlers
    // find them. Whoever puts the file into the cache copies them, once.
    const bool newToday = !existed && byDay && key == now;
    {
        std::lock_guard<std::recursive_mutex> lk(s.m);
        auto again = s.cache.find(key);
        if (again != s.cache.end() && again->second.path == path && db::DBMgr::isDbConnected(path) == again->second.db)
            return again->second.db;
        if (fresh) s.prepared.erase(db);  // a new connection object at a reused address
        s.cache[key] = Cached{db, path};
    }
    if (newToday) {
        // That earlier file is read without entering the cache.
        std::vector<Counters> counters;
        const std::string last = lastEarlierDailyFile();
        if (!last.empty()) {
            if (db::IDatabase* previous = db::DBMgr::getdb(last + "(sqlite)", 0, last, 3306, "", "", "")) {
                counters = readCounters(previous, true);
                previous->close();
            }
        }
        copyDefinitions(path, counters, true, nullptr);
    }
    return db;
}

void EventHelper::createEventTablesAndViews(db::IDatabase* db, internal::IEventLogManager* manager) {
    if (!db) {
        ZLOG(2, "event log: no connection to prepare");
        return;
    }
    const int dateMode = manager ? manager->dateMode() : 2;
    const int unit = manager ? manager->durationUnit() : 1;
    // Read from the project database before any lock is taken.
    const int limit = StringUtil::safeStoi(KVUtil::getVal(K_Event_RowLimit, "10000"));
    State& s = state();
    // The connection's lock first (see getEventDB): the preparation is one
    // unit on it, and its flags are the cache's.
    std::lock_guard<std::recursive_mutex> oneUnit(db->connectionLock());
    std::lock_guard<std::recursive_mutex> lk(s.m);
    Prepared& done = s.prepared[db];
    if (done.failed) return;
    if (!done.table) {
        done.table = true;
        if (!db->execute(internal::kSqlCreateEventLog)) {
            done.failed = true;
            internal::consoleLine("[zel error] " + db->errMsg);
            return;
        }
    }
    if (!done.index) {
        done.index = true;
        db->execute(internal::kSqlCreateEventIndex);  // fails harmlessly when it exists
    }
    if (manager && manager->takeViewsStale()) {
        db->execute("DROP VIEW S_EVENTLOG_V");
        db->execute("DROP VIEW S_WARNING_V");
        done.logView = false;
    }
    if (!done.logView) {
        done.logView = true;
        if (firstCell(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE type='view' AND name='S_EVENTLOG_V'") ==
                "0" &&
            !db->execute(internal::sqlCreateEventLogView(dateMode, unit)))
            internal::consoleLine(db->errMsg);
    }
    if (!done.warningView) {
        done.warningView = true;
        if (firstCell(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE type='view' AND name='S_WARNING_V'") == "0")
            db->execute(internal::sqlCreateWarningView(dateMode, unit));
        db->execute(internal::kSqlCreateWarningTmp);
        db->execute(internal::kSqlClearWarningTmp);
        db->execute(internal::kSqlSeedWarningTmp);
    }
    if (!done.trigger) {
        done.trigger = true;
        // A limit of 0 or less means no cap: "LIMIT -n" would delete every row.
        if (limit > 0 &&
            firstCell(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE type = 'trigger' AND name = '" +
                              std::string("delete25") + "';") == "0" &&
            !db->execute(SampleMgrHelper::sql_create_trigger_for_delete25("delete25", "S_EVENTLOG", limit)))
            internal::consoleLine(std::to_string(db->errCode) + db->errMsg);
    }
}

void EventHelper::cloneEventTable(internal::IEventLogManager* manager) {
    const bool byDay = isByDay();
    const std::string todayPath = getPathOfEventDB("", true);
    // 1. Carry the log over a change of storage mode.
    if (byDay) {
        bool copied = false;
        const bool single = internal::fileExists(kSingleFile);
        if (!internal::fileExists(todayPath) && single) {
            flushToFile(kSingleFile);
            copied = util::FileUtil::copyFile2(kSingleFile, todayPath);
        } else if (single) {
            ZLOG(2, "event log: %s stays beside today's file %s, its rows are not merged", kSingleFile,
                 todayPath.c_str());
        }
        if (copied || !single) internal::consoleLine(removeDbFile(kSingleFile) ? "remove file ok." : "remove file fail.");
    } else if (!internal::fileExists(kSingleFile)) {
        const int date = DateUtil::today();
        for (int back = 0; back <= kLookBackDays; ++back) {
            const std::string daily = getPathOfEventDB(dayBefore(date, back), true);
            if (!internal::fileExists(daily)) continue;
            flushToFile(daily);
            if (util::FileUtil::copyFile2(daily, kSingleFile)) break;
        }
    }

    // 2. The project database and today's file.
    db::IDatabase* def = db::internal::defaultDb();
    db::IDatabase* db = getEventDB("", true);
    if (!def || !db) {
        ZLOG(2, "event log: %s, alarm definitions not copied", def ? "no event file" : "no project database");
        return;
    }
    // 3. The counters of the previous daily file.
    std::vector<Counters> counters;
    if (byDay) {
        if (db::IDatabase* last = getEventDBLast()) {
            counters = readCounters(last, false);
            last->close();
        }
    }
    // 4. The counters this file holds already, which win; then its copy goes.
    db->begin_transaction();
    for (Counters& c : readCounters(db, false)) counters.push_back(std::move(c));
    db->execute("DROP TABLE IF EXISTS S_EVENTS");
    db->commit_transaction();
    // 5.-7. A fresh copy with the counters.
    copyDefinitions(getPathOfEventDB("", byDay), counters, false, manager);
}

void EventHelper::resetEventAcctAcce() {
    db::IDatabase* db = getEventDB("", false);
    if (!db) return;
    db->execute("UPDATE S_EVENTS SET ACCE=0, ACCT=0, STAT=0");
    db->execute("UPDATE S_EVENTLOG SET EXT1=" + std::to_string(DateUtil::getMsTimeStamp2()) +
                "-LTIME WHERE EXT1 IS NULL OR EXT1=''");
}

db::IDatabase* EventHelper::getEventDBLast() {
    const int date = DateUtil::today();
    for (int back = 1; back <= kLookBackDays; ++back)
        if (db::IDatabase* db = getEventDB(dayBefore(date, back), false)) return db;
    return nullptr;
}

int64_t EventHelper::getLastEventID() {
    db::IDatabase* db = getEventDB("", false);
    if (!db) return 0;
    return StringUtil::safeStoll(firstCell(db, "SELECT MAX(LID) FROM S_EVENTLOG"));
}

}  // namespace op
}  // namespace zel
