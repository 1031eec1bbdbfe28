#pragma once
// The statements of an event-log file. The texts, blanks and line feeds
// included, are what existing files, the table widget and the exports
// compare against: keep them as they are.
#include <string>

namespace zel {
namespace op {
namespace internal {

extern const char* const kSqlCreateEventLog;    // S_EVENTLOG
extern const char* const kSqlCreateEventIndex;  // IDX_EVENTLOG
extern const char* const kSqlCreateWarningTmp;  // S_WARNING_V_TMP
extern const char* const kSqlClearWarningTmp;
extern const char* const kSqlSeedWarningTmp;    // from S_WARNING_V

// "CASE WHEN c IS NULL OR c='' THEN c ELSE <date|datetime|time>(c / 1000,
// 'unixepoch', 'localtime') END AS c" for date mode 1, 2, other.
std::string AS_LTIME(int dateMode, const std::string& column);
// The same shape for a duration in ms shown as seconds (unit 1), minutes
// (2) or hours (3) with one decimal, or as it is (other units); `prefix` is
// a table alias ("T1.") that the AS name does not carry.
std::string AS_EXT1(int unit, const std::string& prefix, const std::string& column);
std::string sqlCreateEventLogView(int dateMode, int unit);  // S_EVENTLOG_V
std::string sqlCreateWarningView(int dateMode, int unit);   // S_WARNING_V

// Forgets every cached event-log connection and what was prepared on it,
// for a process that removes registry connections itself (tests).
void forgetEventConnections();
// Forgets the cached connections of the file `path` and what was prepared on
// them (the file is being removed).
void forgetEventConnection(const std::string& path);

}  // namespace internal
}  // namespace op
}  // namespace zel
