/*
 * Builds the SQL of an event-log file: constant statements for the tables, and views whose text
 * depends on a date mode and a duration unit. Both views format their columns through the same two
 * CASE builders. The warning table is seeded from the warning view, so that view must exist first.
 */
#include "op/internal/EventLogSql.h"

namespace zel {
namespace op {
namespace internal {

const char* const kSqlCreateEventLog =
    "CREATE TABLE  IF NOT EXISTS S_EVENTLOG (LID INTEGER PRIMARY KEY AUTOINCREMENT, EID INTEGER , LTIME INTEGER, "
    "CLSS INTEGER, WLVL INTEGER, ENME TEXT, UNME TEXT, ACTN TEXT, MEMO TEXT, EXT1 TEXT, EXT2 TEXT);";
// Has no IF NOT EXISTS, so a second run on the same file fails.
const char* const kSqlCreateEventIndex = "CREATE INDEX IDX_EVENTLOG\n ON S_EVENTLOG (LTIME)";
const char* const kSqlCreateWarningTmp =
    "CREATE TABLE IF NOT EXISTS S_WARNING_V_TMP (EID INTEGER PRIMARY KEY, ENAME TEXT, ACCE INTEGER, ACCT DECIMAL, "
    "LTIME TEXT, UNME TEXT, MEMO TEXT, EXT1 INTEGER, EXT2 TEXT, CLSS INTEGER, WLVL INTEGER, MS INTEGER); \n";
const char* const kSqlClearWarningTmp = "DELETE FROM S_WARNING_V_TMP; \n";
// Needs the clear first: EID is the primary key, so a leftover row with the same EID fails the
// insert. MS stays NULL.
const char* const kSqlSeedWarningTmp =
    "INSERT INTO S_WARNING_V_TMP(EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,EXT1,EXT2,CLSS,WLVL) \n SELECT "
    "EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,EXT1,EXT2,CLSS,WLVL FROM S_WARNING_V;";

std::string AS_LTIME(int dateMode, const std::string& c) {
    const char* fn = dateMode == 1 ? "date" : dateMode == 2 ? "datetime" : "time";
    return "CASE WHEN " + c + " IS NULL OR " + c + "='' THEN " + c + " ELSE " + fn + "(" + c +
           " / 1000, 'unixepoch', 'localtime') END AS " + c;
}

// The decimal divisors force real division: 90000 in unit 2 gives 1.5, not 1.
std::string AS_EXT1(int unit, const std::string& p, const std::string& c) {
    std::string sql = "CASE WHEN " + p + c + " IS NULL OR " + p + c + "='' THEN " + p + c + " ELSE ";
    const char* divisor = unit == 1 ? "1000.0" : unit == 2 ? "60000.0" : unit == 3 ? "3600000.0" : nullptr;
    if (divisor) return sql + "ROUND(" + p + c + "/" + divisor + ",1) END AS " + c;
    return sql + p + c + " END AS " + c;
}

std::string sqlCreateEventLogView(int dateMode, int unit) {
    return std::string("CREATE VIEW S_EVENTLOG_V AS ") + "SELECT LID,EID, " + AS_LTIME(dateMode, "LTIME") +
           ", CLSS, WLVL,ENME,UNME,ACTN,MEMO," + AS_EXT1(unit, "", "EXT1") + " ," + AS_LTIME(dateMode, "EXT2") +
           " FROM S_EVENTLOG; ";
}

// MAX(LID) picks the newest log row per event. LTIME, EXT2 and LID carry no alias, so S_EVENTS
// must not have columns of those names.
std::string sqlCreateWarningView(int dateMode, int unit) {
    return std::string("CREATE VIEW ") + "S_WARNING_V" + " AS " + "SELECT T1.EID, T1.ENAME, T1.ACCE" + ", " +
           AS_EXT1(unit, "T1.", "ACCT") + ", " + AS_LTIME(dateMode, "LTIME") + ", T2.UNME, T2.MEMO" + ", " +
           AS_EXT1(unit, "T2.", "EXT1") + ", " + AS_LTIME(dateMode, "EXT2") +
           ", T1.CLSS, T1.WLVL FROM S_EVENTS T1 INNER JOIN S_EVENTLOG T2 ON T1.EID=T2.EID  WHERE LID IN (SELECT "
           "MAX(LID) FROM S_EVENTLOG GROUP BY EID)";
}

}  // namespace internal
}  // namespace op
}  // namespace zel
