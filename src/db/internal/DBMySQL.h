#pragma once
// The MySQL/MariaDB connection (kind 1), for the exported programming
// interface; nothing in the core opens one. The client library is loaded at
// run time and reached only through the dl_ pointers below; nothing links
// against it.
//
// Outcomes: errCode is 0 or the client's error number (-1 no connection, -2
// empty list); after a failure errMsg holds the client's error text. A
// successful execute leaves "1" for a statement without a result set and the
// affected-row count for one with. Query cells of SQL NULL read "<NULL>".
#include "db/internal/MysqlApi.h"

#include <string>

#include "db/internal/DBServerBase.h"

// Every entry point the back end binds, in binding order (the error text
// entry is bound once).
#define ZEL_MYSQL_SYMBOLS(X)    \
    X(mysql_init)               \
    X(mysql_error)              \
    X(mysql_options)            \
    X(mysql_real_connect)       \
    X(mysql_query)              \
    X(mysql_real_query)         \
    X(mysql_next_result)        \
    X(mysql_num_rows)           \
    X(mysql_num_fields)         \
    X(mysql_fetch_row)          \
    X(mysql_fetch_field)        \
    X(mysql_affected_rows)      \
    X(mysql_store_result)       \
    X(mysql_free_result)        \
    X(mysql_close)              \
    X(mysql_errno)              \
    X(mysql_ping)               \
    X(mysql_get_proto_info)

namespace zel {
namespace db {

// The loaded library, null while not loaded.
extern void* dl_mysql_plib;
#define ZEL_MYSQL_DECLARE(sym) extern decltype(&::sym) dl_##sym;
ZEL_MYSQL_SYMBOLS(ZEL_MYSQL_DECLARE)
#undef ZEL_MYSQL_DECLARE

class DBMySQL : public DBServerBase {
public:
    // Not connected; connect time-out 3000 ms, read/write time-out 5000 ms.
    DBMySQL();
    ~DBMySQL() override;

    using DBServerBase::execute;
    using DBServerBase::query;
    // Time-outs are passed in whole seconds; the character set is "utf8".
    bool connect(std::string host, std::string user, std::string password, std::string database,
                 int port) override;
    bool execute(std::string sql) override;
    // A statement without a result set leaves the table as it was.
    void query(std::string sql, zel::data::TTable* out) override;
    void* getDb() override;
    uint8_t getDBType() override { return 1; }

    // Loads the library from `file` ("libmariadb.so.3" also accepts
    // "libmysqlclient.so.21") and binds every symbol; null when the file or
    // a symbol is missing (one WARN line). A file that failed is not tried
    // again until deinitLIB.
    static void* initLIB(std::string file);
    // Unloads the library. Connections must be closed first; their next
    // statement loads it again.
    static void deinitLIB();
    // The file that connections load the library from.
    static std::string libraryFile();

protected:
    void releaseHandle() override;
    bool sessionLost() override;

    MYSQL* db = nullptr;

private:
    // One attempt of the statement; false when it failed.
    bool runExecute(const std::string& sql);
    bool runQuery(const std::string& sql, zel::data::TTable* out);
    // Reads what is left of the statement's results, so the next statement
    // does not find the connection out of step.
    void drainResults();
};

}  // namespace db
}  // namespace zel
