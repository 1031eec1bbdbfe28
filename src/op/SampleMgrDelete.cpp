// The sampling manager's deletion of stored rows: the rows of a range of
// days (whole daily files, or rows out of a single file), and the expiry that
// removes daily files older than their definition keeps them. Apart from the
// manager's tasks and views: it works on the files alone, on the thread that
// asks (the sweep's, for the expiry).
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DefaultDb.h"
#include "op/SampleMgr.h"
#include "op/SampleMgrHelper.h"
#include "op/internal/ManagerViews.h"
#include "op/internal/SampleIds.h"
#include "op/internal/SampleSchema.h"
#include "op/internal/SampleStore.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/StringUtil.h"

namespace zel {
namespace op {

namespace {

// Removes a sample file with its companions. The manager's views of it are
// pointed at the project database first (they show no rows instead of
// creating the file again) and its connection is committed and closed, so
// nothing holds the removed file open. True when the database file itself
// was removed.
bool removeSampleFile(const std::string& path) {
    internal::detachSampleViews(path, db::internal::defaultDb());
    if (db::IDatabase* conn = db::DBMgr::isDbConnected(db::DBMgr::registryKey(path, 0, path, 0, "", ""))) {
        conn->commit_transaction();
        conn->close();
    }
    const bool removed = ::unlink(path.c_str()) == 0;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
    if (removed) ZLOG(0, "sample file removed: %s", path.c_str());
    return removed;
}

}  // namespace

int SampleMgr::deleteDB(const std::string& ids, int fromDate, int toDate) {
    std::string list;
    if (!internal::parseSampleIds(ids, list)) {
        ZLOG(2, "sampling: delete refused, [%s] is not a list of sample ids", ids.c_str());
        return 0;
    }
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, nothing deleted");
        return 0;
    }
    std::string sql = "SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES";
    if (!list.empty()) sql += " WHERE SID IN (" + list + ")";
    data::TTable rows("", "", "");
    db->query(sql, &rows);
    int count = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const std::string sid = rows.getValue(r, "SID");
        if (!data::internal::isPlainSqlName(sid)) continue;
        const int rule = std::atoi(rows.getValue(r, "STORERULE").c_str());
        if (rule < 1) {
            db::IDatabase* file = SampleMgrHelper::getSampleDB(sid, "", 0, "", false, 0);
            if (!file) continue;
            // Counted when rows went, as a daily file counts when it went.
            std::lock_guard<std::recursive_mutex> unit(file->connectionLock());
            if (!file->execute("DELETE FROM SAMPLE_" + sid + " WHERE" + internal::sampleRange(fromDate, toDate))) {
                ZLOG(2, "sampling: rows of [%s] not deleted: %s", sid.c_str(), file->errMsg.c_str());
                continue;
            }
            data::TTable changes("", "", "");
            file->query("SELECT changes()", &changes);
            if (changes.size() > 0 && util::StringUtil::safeStoi(changes.getValue(0, 0)) > 0) ++count;
            continue;
        }
        for (const auto& f : internal::dailySampleFiles(sid, false)) {
            if (f.second < fromDate || f.second > toDate) continue;
            if (removeSampleFile(std::string(internal::kDataDir) + "/" + f.first)) ++count;
        }
    }
    return count;
}

bool SampleMgr::deleteExpiredDB(const std::string& id) {
    if (!data::internal::isPlainSqlName(id)) {
        ZLOG(2, "sampling: expiry of [%s] refused, not a sample id", id.c_str());
        return false;
    }
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, no expiry");
        return false;
    }
    data::TTable rows("", "", "");
    db->query("SELECT SID, STBL, STORERULE, STORELIMIT, STOREFOLDER, STOREPLACE FROM S_SAMPLES WHERE SID='" +
                  util::StringUtil::sqlEsc(id) + "'",
              &rows);
    if (rows.size() == 0) return false;
    const int n = std::atoi(rows.getValue(0, "STORERULE").c_str());
    if (n <= 0) return true;
    const int today = util::DateUtil::today();
    std::set<int> expired;
    for (const auto& f : internal::dailySampleFiles(id, true)) {
        int y = f.second / 10000, m = f.second / 100 % 100, d = f.second % 100;
        util::DateUtil::addDays(y, m, d, n);
        if (y * 10000 + m * 100 + d < today) expired.insert(f.second);
    }
    for (int day : expired) removeSampleFile(internal::sampleFilePath(id, internal::dayText(day), 1));
    return true;
}

void SampleMgr::deleteExpiredDB() {
    data::TTable rows = internal::querySampleDefinitions();
    for (int r = 0; r < rows.size(); ++r) deleteExpiredDB(rows.getValue(r, "SID"));
}

}  // namespace op
}  // namespace zel
