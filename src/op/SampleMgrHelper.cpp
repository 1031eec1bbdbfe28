/*
 * Finds and opens the database files that hold sampled rows, and builds the SQL for the table,
 * views and row cap inside them. createSampleTableAndViews ties the SQL builders together on an
 * open database: the table comes first, because the views and the trigger are defined on it. Names
 * that go into SQL here must pass isPlainSqlName; a builder that refuses one logs it and returns
 * an empty string, and getSampleDB refuses with null. Nothing is kept between calls.
 */
#include "op/SampleMgrHelper.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/DSTaskBaseHandler.h"
#include "op/internal/Console.h"
#include "op/internal/SampleSchema.h"
#include "type/TTable.h"
#include "type/internal/SqlName.h"
#include "util/DateUtil.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "util/StringUtil.h"
#include "util/internal/ClockSource.h"

namespace zel {
namespace op {

using data::internal::isPlainSqlName;
using util::StringUtil;

namespace {

// Text of the first cell of a query's first row, "" when there is none.
std::string firstValue(db::IDatabase* db, const std::string& sql) {
    data::TTable result("", "", "");
    db->query(sql, &result);
    return result.size() > 0 ? result.getValue(0, 0) : std::string();
}

}  // namespace

namespace internal {

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Rule 0 means one file for all days and ignores `day`; any other value gives a file per day. For
// sid "7" and day "20240305" the names are "SAMPLE_7.db" and "20240305_SAMPLE_7.db". The parts are
// not checked here, so callers pass names already known to be plain.
std::string sampleFilePath(const std::string& sid, const std::string& day, uint8_t storeRule) {
    return storeRule == 0 ? std::string(kDataDir) + "/SAMPLE_" + sid + ".db"
                          : std::string(kDataDir) + "/" + day + "_SAMPLE_" + sid + ".db";
}

bool isTextType(uint8_t type) { return type == 2 || type == 13; }

std::string dayText(int yyyymmdd) {
    return StringUtil::snprintf("%d%02d%02d", yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100);
}

// Gives the local calendar day of an epoch time in milliseconds, or "" when the conversion fails.
// tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
std::string dayTextOf(uint64_t ms) {
    struct tm local {};
    if (!util::internal::ClockSource::localTime(static_cast<int64_t>(ms / 1000), &local)) return std::string();
    return dayText((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}

// Each sampled variable gets a column "D" plus its key in task->vars. A null variable counts as
// type 0 and so becomes INTEGER. With IF NOT EXISTS, a table already in the file keeps the columns
// it has.
std::string sqlOfCreateSampleTable(DSTaskBaseHandler* task) {
    if (!isPlainSqlName(task->STBL)) {
        ZLOG(2, "sample [%s]: table name [%s] refused", task->SID.c_str(), task->STBL.c_str());
        return std::string();
    }
    std::string sql = "CREATE TABLE IF NOT EXISTS " + task->STBL +
                      " (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, TVAL NULL";
    std::string sep = ", ";
    for (const auto& column : task->vars) {
        const uint8_t type = column.second ? column.second->type() : 0;
        const char* declared = (type == 1 || type == 12) ? "REAL" : isTextType(type) ? "TEXT" : "INTEGER";
        sql += sep + "D" + std::to_string(column.first) + " " + declared;
    }
    return sql + ");";
}

// Flags the columns the stored table really declares as integer, which may differ from the task's
// present types when the table is older. Positions are STIME, TVAR, TVAL, then the variables in
// task->vars order, so two variables give five flags. A refused table name or an absent column
// leaves false.
std::vector<bool> integerColumns(DSTaskBaseHandler* task, db::IDatabase* db) {
    std::vector<std::string> names{"STIME", "TVAR", "TVAL"};
    for (const auto& column : task->vars) names.push_back("D" + std::to_string(column.first));
    std::vector<bool> integer(names.size(), false);
    if (!isPlainSqlName(task->STBL)) return integer;
    data::TTable info("", "", "");
    db->query("PRAGMA table_info(" + task->STBL + ")", &info);
    for (int r = 0; r < info.size(); ++r) {
        std::string declared = info.getValue(r, "type");
        std::transform(declared.begin(), declared.end(), declared.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The library's first rule of column affinity.
        if (declared.find("INT") == std::string::npos) continue;
        const auto it = std::find(names.begin(), names.end(), info.getValue(r, "name"));
        if (it != names.end()) integer[static_cast<size_t>(it - names.begin())] = true;
    }
    return integer;
}

void createSampleTableAndViews(DSTaskBaseHandler* task, db::IDatabase* db) {
    const std::string create = sqlOfCreateSampleTable(task);
    if (create.empty() || !db->execute(create)) {
        ZLOG(2, "sample [%s]: table not created: %s", task->SID.c_str(), db->errMsg.c_str());
        return;
    }
    std::vector<std::string> columns;
    // CREATE VIEW would fail on an existing name, so the catalogue is asked first. A query that
    // yields no row gives "", which is not "0", and the view is then left alone.
    if (firstValue(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE name='" + task->STBL + "_V" + "'") == "0")
        db->execute(SampleMgrHelper::getSqlOfCreateView(task, columns, false));
    if (firstValue(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE name='tmpExportView'") == "0")
        db->execute(SampleMgrHelper::getSqlOfCreateView(task, columns, true));
    // A limit of 0 or less means no cap: "LIMIT -n" would delete every row.
    if (task->STORERULE != 0 || task->STORELIMIT <= 0) return;
    if (firstValue(db, "SELECT COUNT(name) AS C1 FROM sqlite_master WHERE type = 'trigger' AND name = '" +
                           std::string("delete25") + "';") != "0")
        return;
    if (!db->execute(SampleMgrHelper::sql_create_trigger_for_delete25("delete25", task->STBL, task->STORELIMIT)))
        consoleLine(std::to_string(db->errCode) + db->errMsg);
}

}  // namespace internal

// Opens the file of one sample, with an empty `date` meaning today. `mustExist` matters only for
// daily files: opening can create a file, so a look at a past day must stop here rather than leave
// an empty database behind. Null means a refused name or a missing daily file.
db::IDatabase* SampleMgrHelper::getSampleDB(std::string sid, std::string date, uint8_t, std::string, bool mustExist,
                                            uint8_t storeRule) {
    // Both become part of a file name under ./data.
    if (!isPlainSqlName(sid) || (!date.empty() && !isPlainSqlName(date))) {
        ZLOG(2, "sample file of [%s] on [%s] refused: not a plain name", sid.c_str(), date.c_str());
        return nullptr;
    }
    const std::string path = internal::sampleFilePath(
        sid, date.empty() ? internal::dayText(util::DateUtil::today()) : date, storeRule);
    if (storeRule != 0 && mustExist && !internal::fileExists(path)) {
        internal::consoleLine("file not Exists:" + path);
        return nullptr;
    }
    return db::DBMgr::getdb(path, 0, path, 0, "", "", "");
}

std::string SampleMgrHelper::calExportPath(const std::string&, const std::string&) {
    // Fails harmlessly when the folder is there already.
    if (!internal::fileExists(internal::kDataDir)) util::FileUtil::createPath(internal::kDataDir);
    return internal::kDataDir;
}

// Caps a table by dropping its oldest quarter in one go, so that not every insert at the limit has
// to delete. With limit 1000, the insert that brings the count to 1000 removes the 250 lowest
// rowids and leaves 750. Rowid order is insertion order here because SID is an autoincrementing
// key.
std::string SampleMgrHelper::sql_create_trigger_for_delete25(std::string name, std::string table, int limit) {
    if (!isPlainSqlName(name) || !isPlainSqlName(table)) {
        ZLOG(2, "row cap [%s] on [%s] refused: not a plain name", name.c_str(), table.c_str());
        return std::string();
    }
    return "CREATE TRIGGER " + name + "\n" + "AFTER INSERT ON " + table + "\n" + "FOR EACH ROW\n" +
           "WHEN (SELECT COUNT(*) FROM " + table + ") >= " + std::to_string(limit) + "\n" + "BEGIN\n" +
           "DELETE FROM " + table + "\n" + "WHERE rowid IN (\n" + "    SELECT rowid FROM " + table + "\n" +
           "    ORDER BY rowid ASC\n" + "    LIMIT " + std::to_string(limit / 4) + "\n" + ");\n" + "END;";
}

std::string SampleMgrHelper::getSqlOfCreateView(DSTaskBaseHandler* task, std::vector<std::string>& columns,
                                                bool forExport) {
    // `columns` is an output, emptied even when the view is refused, so a caller can reuse one
    // vector for several views.
    columns.clear();
    if (!task || !isPlainSqlName(task->STBL)) {
        ZLOG(2, "sample view refused: table name not plain");
        return std::string();
    }
    for (const auto& column : task->vars) {
        std::string text = "D" + std::to_string(column.first);
        // The export view shows variable names as column headings in place of D numbers. The name
        // stands inside quotes, so it must be escaped.
        if (forExport)
            text += " AS '" + StringUtil::sqlEsc(column.second ? column.second->getName() : std::string()) + "'";
        columns.push_back(text);
    }
    // The export view has the same name in every sample file, which lets the CSV export read any
    // of them without knowing its table.
    std::string sql = forExport ? "CREATE VIEW tmpExportView AS " : "CREATE VIEW " + task->STBL + "_V AS ";
    sql += "SELECT SID, ";
    // STIME holds milliseconds while datetime() expects seconds; the integer division drops the
    // fraction, so rows within the same second show the same time.
    sql += "datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, TVAR, TVAL";
    if (!columns.empty()) sql += "," + StringUtil::join(columns, ", ");
    sql += " ";
    sql += "FROM " + task->STBL + "; ";
    return sql;
}

}  // namespace op
}  // namespace zel
