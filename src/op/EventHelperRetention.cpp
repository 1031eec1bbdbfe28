// Retention and export of the event log: the expiry sweep of daily files,
// deleting a day or a range of days, and the CSV export of one file.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <vector>
#include <mutex>
#include <set>
#include <string>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "db/internal/DefaultDb.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/EventLogExport.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/EventTxn.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/KVUtil.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

namespace {

// Serialises the CSV exports of the event log.
std::mutex mtxExport;

const char* const kDailySuffix = "_EVENTLOG.db";

// The day of a daily event file's name ("yyyymmdd_EVENTLOG.db", with
// `companions` also its -journal, -wal and -shm files); 0 for other names.
int dailyEventDay(const std::string& name, bool companions) {
    const std::string suffix = kDailySuffix;
    if (name.size() < 8 + suffix.size()) return 0;
    for (size_t i = 0; i < 8; ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    if (name.compare(8, suffix.size(), suffix) != 0) return 0;
    const std::string rest = name.substr(8 + suffix.size());
    if (!(rest.empty() || (companions && (rest == "-journal" || rest == "-wal" || rest == "-shm")))) return 0;
    return std::stoi(name.substr(0, 8));
}

// The days of the daily event files in ./data, by name.
std::map<std::string, int> listDailyEventFiles(bool companions) {
    std::map<std::string, int> out;
    const std::string dir = EventHelper::calPath("", "");
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        const int day = dailyEventDay(e->d_name, companions);
        if (day) out[e->d_name] = day;
    }
    ::closedir(d);
    return out;
}

// Removes an event file with its -journal, -wal and -shm files. The
// manager's views of it are pointed at the project database first (they show
// no rows instead of making the file again), its connection is committed,
// closed and forgotten, so the next getEventDB prepares a new file from
// scratch. True when the database file itself was removed.
bool removeEventFile(const std::string& path) {
    db::IDatabase* conn = db::DBMgr::isDbConnected(path);
    if (conn) {
        if (EventMgr* mgr = EventMgr::existing()) {
            db::IDatabase* fallback = db::internal::defaultDb();
            std::lock_guard<std::mutex> lk(mgr->viewsMutex());
            for (auto& entry : mgr->mapTableView)
                if (fallback && entry.second && entry.second->getDB() == conn) entry.second->resetDB(fallback);
        }
        if (internal::isAlarmThread()) internal::commitAlarmTransaction();
        conn->commit_transaction();
        conn->close();
    }
    internal::forgetEventConnection(path);
    const bool removed = ::unlink(path.c_str()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    return removed;
}

std::string firstCellText(db::IDatabase* db, const std::string& sql) {
    data::TTable t("", "", "");
    db->query(sql, &t);
    return t.size() > 0 ? t.getValue(0, 0) : std::string();
}

std::string dayOf(int yyyymmdd) {
    return util::StringUtil::snprintf("%d-%02d-%02d", yyyymmdd / 10000, yyyymmdd % 10000 / 100, yyyymmdd % 100);
}

}  // namespace

int EventHelper::deleteExpiredDB() {
    db::IDatabase* def = db::internal::defaultDb();
    if (!def) {
        ZLOG(2, "%s", "event log: project database not open, no expiry");
        return 1;
    }
    // A project without alarms sweeps nothing; a failed count still sweeps.
    if (firstCellText(def, "SELECT COUNT(EID) AS C1 FROM S_EVENTS") == "0") return 1;
    const int n = util::StringUtil::safeStoi(util::KVUtil::getVal(K_Event_DayLimit, "7"));
    if (n <= 0) return 1;
    const int today = util::DateUtil::today();
    std::set<int> expired;
    for (const auto& f : listDailyEventFiles(true)) {
        int y = f.second / 10000, m = f.second / 100 % 100, d = f.second % 100;
        util::DateUtil::addDays(y, m, d, n);
        if (y * 10000 + m * 100 + d < today) expired.insert(f.second);
    }
    for (int day : expired) {
        const std::string name = std::to_string(day) + kDailySuffix;
        if (!removeEventFile(calPath("", "") + "/" + name)) continue;
        int y = day / 10000, m = day / 100 % 100, d = day % 100;
        util::DateUtil::addDays(y, m, d, n);
        ZLOG(1, "deleted file: %s. %d-%d-%d < %d-%d-%d\n\n", name.c_str(), y, m, d, today / 10000,
             today / 100 % 100, today % 100);
    }
    return 1;
}

bool EventHelper::deleteDB(int year, int month, int day) {
    if (isByDay()) {
        const std::string path = getPathOfEventDB(year, month, day);
        if (!removeEventFile(path)) {
            std::cout << "[zel event: delete db file fail!]" << path << std::endl;
            return false;
        }
        std::cout << "[zel event: delete db file ok.]" << path << std::endl;
        return true;
    }
    db::IDatabase* db = internal::alarmConnection("", false);
    if (!db) return false;
    std::lock_guard<std::recursive_mutex> unit(db->connectionLock());
    db->begin_transaction();
    db->execute("DELETE FROM S_EVENTLOG WHERE date(LTIME / 1000, 'unixepoch', 'localtime')='" +
                dayOf(year * 10000 + month * 100 + day) + "'");
    db->commit_transaction();
    return true;
}

int EventHelper::deleteDB(int fromDate, int toDate) {
    if (isByDay()) {
        std::vector<std::string> names;
        for (const auto& f : listDailyEventFiles(false))
            if (f.second >= fromDate && f.second <= toDate) names.push_back(f.first);
        int removed = 0;
        for (const std::string& name : names)
            if (removeEventFile(calPath("", "") + "/" + name)) ++removed;
        return removed;
    }
    db::IDatabase* db = internal::alarmConnection("", false);
    if (!db) return 0;
    const std::string range = " WHERE date(LTIME / 1000, 'unixepoch', 'localtime')>='" + dayOf(fromDate) +
                              "' AND date(LTIME / 1000, 'unixepoch', 'localtime')<='" + dayOf(toDate) + "'";
    std::lock_guard<std::recursive_mutex> unit(db->connectionLock());
    const int count = util::StringUtil::safeStoi(firstCellText(db, "SELECT COUNT(LID) AS C1 FROM S_EVENTLOG" + range));
    if (count > 0) {
        db->begin_transaction();
        db->execute("DELETE FROM S_EVENTLOG" + range);
        db->commit_transaction();
    }
    return count;
}

namespace internal {

LogExport exportEventLog(int year, int month, int day, const std::string& csvPath) {
    const std::string path = EventHelper::getPathOfEventDB(year, month, day);
    // What this thread's open alarm transaction holds belongs in the file.
    if (isAlarmThread()) commitAlarmTransaction();
    std::lock_guard<std::mutex> lk(mtxExport);
    // No file of that day: no alarm came that day (a daily file is made
    // with its first record).
    if (!util::FileUtil::fileExists(path)) return LogExport::Nothing;
    std::string error;
    if (util::FileUtil::exportDB2CSV(path, "S_EVENTLOG_V", "", csvPath, error)) return LogExport::Written;
    // Told apart after the fact, on a connection of its own as the export
    // had: a file whose log was never begun (its table is made with the
    // first record) or whose log holds no row had nothing to write; a file
    // that cannot be read, or a log that cannot be, is a fault.
    db::DBSqlite db;
    if (!db.connect(path, "", "", "", 3306)) return LogExport::Failed;
    if (firstCellText(&db, "SELECT COUNT(*) AS C1 FROM sqlite_master WHERE type='table' AND name='S_EVENTLOG'") ==
        "0")
        return LogExport::Nothing;
    return firstCellText(&db, "SELECT COUNT(*) AS C1 FROM S_EVENTLOG_V") == "0" ? LogExport::Nothing
                                                                              : LogExport::Failed;
}

LogExport exportEventLog() {
    if (!EventHelper::isByDay()) return exportEventLog(9999, 99, 99, "./data/eventlog.csv");
    const int today = util::DateUtil::today();
    return exportEventLog(today / 10000, today / 100 % 100, today % 100, "./data/eventlog.csv");
}

}  // namespace internal

int EventHelper::exportCSV(int year, int month, int day, const std::string& csvPath) {
    return internal::exportEventLog(year, month, day, csvPath) == internal::LogExport::Written ? 1 : 0;
}

int EventHelper::exportCSV(const std::string&) {
    return internal::exportEventLog() == internal::LogExport::Written ? 1 : 0;
}

}  // namespace op
}  // namespace zel
