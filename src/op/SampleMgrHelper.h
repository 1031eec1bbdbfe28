#pragma once
// Where sampled rows are stored: the paths of the sample files under "./data"
// and the statements of their table, views and row cap. A sample file holds
// one table named after the definition (STBL, "SAMPLE_" + SID), its view
// STBL + "_V" with local date-time text, the export view "tmpExportView"
// titled with the variable names, and, for a single file, the row cap
// trigger "delete25". The event log and the operation log cap their tables
// with the same trigger.
//
// Sample ids, table names and dates become file and table names, so each
// must be a plain name ([A-Za-z0-9_]+); anything else is refused with one
// WARN line.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace db {
class IDatabase;
}

namespace op {

class DSTaskBaseHandler;

class SampleMgrHelper {
public:
    // The connection of the sample file, or null. storeRule 0: the single
    // file "./data/SAMPLE_<sid>.db", created when missing. Otherwise the daily
    // file "./data/<date>_SAMPLE_<sid>.db" of `date` (yyyymmdd), or of today
    // when `date` is empty; with mustExist a missing daily file prints
    // "file not Exists:" and the path and gives null. storePlace and
    // storeFolder do not change where the files lie.
    static db::IDatabase* getSampleDB(std::string sid, std::string date, uint8_t storePlace,
                                      std::string storeFolder, bool mustExist, uint8_t storeRule);
    // "./data", created (one level) when missing; the arguments are not used.
    static std::string calExportPath(const std::string& storePlace, const std::string& storeFolder);
    // The CREATE TRIGGER statement that, after an insert leaving `table` with
    // `limit` rows or more, deletes the quarter of the limit with the lowest
    // row ids. "" for a name or table that is not plain.
    static std::string sql_create_trigger_for_delete25(std::string name, std::string table, int limit);
    // The CREATE VIEW statement of the task's "_V" view, or with `forExport`
    // of "tmpExportView". `columns` is replaced by the value-column texts
    // the view selects, in column order. "" when the task's table name is
    // not plain.
    static std::string getSqlOfCreateView(DSTaskBaseHandler* task, std::vector<std::string>& columns,
                                          bool forExport);
};

}  // namespace op
}  // namespace zel
