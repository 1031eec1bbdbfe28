// Where stored samples are found: the definitions, the daily files and the
// row range of days. Shared by the sampling manager's files, so each of them
// reads a sample's storage the same way.
#include "op/internal/SampleStore.h"

#include <dirent.h>

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "db/internal/DefaultDb.h"
#include "op/internal/SampleSchema.h"
#include "util/DateUtil.h"
#include "util/Debug.h"

namespace zel {
namespace op {

data::TTable internal::querySampleDefinitions() {
    data::TTable out("", "", "");
    db::IDatabase* db = db::internal::defaultDb();
    if (!db) {
        ZLOG(2, "%s", "sampling: project database not open, no sample definitions");
        return out;
    }
    db->query("SELECT SID, SNAME, STBL FROM S_SAMPLES", &out);
    return out;
}

bool internal::isEightDigits(const std::string& s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Signed: a day at or before the epoch starts before 0 ms, where every row
// lies after it, so the range then runs from the first row.
std::string internal::sampleRange(int fromDate, int toDate) {
    const int64_t from = util::DateUtil::getMsTimeStamp2(fromDate, 0, 0, 0, 0);
    const int64_t to = util::DateUtil::getMsTimeStamp2(toDate, 23, 59, 59, 999);
    char buf[96];
    if (from <= 0)
        std::snprintf(buf, sizeof buf, " STIME <= %lld", static_cast<long long>(to));
    else
        std::snprintf(buf, sizeof buf, " STIME >= %lld AND STIME <= %lld", static_cast<long long>(from),
                      static_cast<long long>(to));
    return buf;
}

std::map<std::string, int> internal::dailySampleFiles(const std::string& sid, bool companions) {
    std::map<std::string, int> out;
    DIR* dir = ::opendir(kDataDir);
    if (!dir) return out;
    const std::string middle = "_SAMPLE_" + sid + ".db";
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 8 + middle.size() || !isEightDigits(name.substr(0, 8))) continue;
        if (name.compare(8, middle.size(), middle) != 0) continue;
        const std::string rest = name.substr(8 + middle.size());
        if (!(rest.empty() || (companions && (rest == "-journal" || rest == "-wal" || rest == "-shm")))) continue;
        out[name] = std::stoi(name.substr(0, 8));
    }
    ::closedir(dir);
    return out;
}

bool internal::closeIfFileReplaced(db::IDatabase* db) {
    auto* sqlite = dynamic_cast<db::DBSqlite*>(db);
    return sqlite && sqlite->closeIfReplaced();
}

}  // namespace op
}  // namespace zel
