#pragma once
// What an export of the event log found. A log without a record (no file of
// that day yet, or a file whose log holds no row) has nothing to export,
// which is no fault; a CSV file that cannot be written, a file without the
// log's view or a read that fails is one.
#include <string>

namespace zel {
namespace op {
namespace internal {

enum class LogExport { Written, Nothing, Failed };

// S_EVENTLOG_V of that day's file as CSV at `csvPath` (EventHelper::exportCSV).
LogExport exportEventLog(int year, int month, int day, const std::string& csvPath);
// The single file, or in daily mode today's file, to ./data/eventlog.csv.
LogExport exportEventLog();

}  // namespace internal
}  // namespace op
}  // namespace zel
