#pragma once
// Where the sampling manager's parts (the manager itself, the deletion and
// expiry, the export) find stored samples: the definitions in the project
// database, the daily files in ./data, and the condition that picks the rows
// of a range of days out of a single file.
#include <map>
#include <string>

#include "type/TTable.h"

namespace zel {
namespace db {
class IDatabase;
}
namespace op {
namespace internal {

// "SELECT SID, SNAME, STBL FROM S_SAMPLES" on the project database (empty,
// with a WARN, when it is not open).
data::TTable querySampleDefinitions();
// Exactly eight decimal digits (a yyyymmdd day).
bool isEightDigits(const std::string& s);
// The rows of the local days fromDate..toDate (yyyymmdd), as the condition
// after WHERE (with a leading space).
std::string sampleRange(int fromDate, int toDate);
// Names in ./data: the daily files of sample `sid` ("yyyymmdd_SAMPLE_<sid>.db")
// and, with `companions`, their "-journal", "-wal" and "-shm" files. The day
// of each, by name.
std::map<std::string, int> dailySampleFiles(const std::string& sid, bool companions);
// A sample file's connection stays open between saves, on the file it
// opened. When its path names another file by now (removed, a copy put
// back, another file renamed over it), the connection is closed (true; see
// DBSqlite::closeIfReplaced), so the next statement opens the file at the
// path and rows go there.
bool closeIfFileReplaced(db::IDatabase* db);

}  // namespace internal
}  // namespace op
}  // namespace zel
