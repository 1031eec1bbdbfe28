#pragma once
// The parts of a sample file that the task's save creates, and the day names
// of daily files.
#include <cstdint>
#include <string>
#include <vector>

namespace zel {
namespace db {
class IDatabase;
}
namespace op {
class DSTaskBaseHandler;

namespace internal {

// The folder of the sample and event-log files.
constexpr const char* kDataDir = "./data";

// The CREATE TABLE IF NOT EXISTS statement of the task's table; each value
// column is REAL, TEXT or INTEGER after its variable's type code now. ""
// when the table name is not plain.
std::string sqlOfCreateSampleTable(DSTaskBaseHandler* task);
// Makes sure the task's table, its two views and (single file with a positive
// limit) its row cap exist in `db`; each is created only when missing. When
// the table cannot be created the rest is skipped.
void createSampleTableAndViews(DSTaskBaseHandler* task, db::IDatabase* db);
// For each column the save stores (STIME, TVAR, TVAL, then the value
// columns in the task's order): true when the file's table gives it integer
// affinity, so that an integer bound as a number is stored exactly as its
// decimal text would be. All false when the table cannot be read.
std::vector<bool> integerColumns(DSTaskBaseHandler* task, db::IDatabase* db);
// "./data/SAMPLE_<sid>.db" for storeRule 0, else
// "./data/<day>_SAMPLE_<sid>.db".
std::string sampleFilePath(const std::string& sid, const std::string& day, uint8_t storeRule);
bool fileExists(const std::string& path);
// True for the value columns of a variable type code that holds text (2, 13).
bool isTextType(uint8_t type);
// yyyymmdd (month and day zero-padded) of a day given as an integer, and of
// the local day that `ms` milliseconds since 1970 fall on.
std::string dayText(int yyyymmdd);
std::string dayTextOf(uint64_t ms);

}  // namespace internal
}  // namespace op
}  // namespace zel
