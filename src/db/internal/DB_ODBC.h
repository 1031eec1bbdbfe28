#pragma once
// The ODBC connection (kind 3), for the exported programming interface;
// nothing in the core opens one. It reaches a SQL Server through the driver
// manager's "SQL Server" driver. The driver manager (unixODBC) is loaded at
// run time and reached only through the dl_ pointers below; nothing links
// against it.
//
// Outcomes: errCode is the ODBC result of the last call (0 success,
// 1 success with information, 100 no data, negative an error; -1 also when
// there is no connection, -2 for an empty list). After an error errMsg holds
// the five-character SQLSTATE and one diagnostic block went to standard
// error. After an execute errMsg is the affected-row count. A query that
// read its rows ends with errCode 100 (no more rows).
//
// Results 0 and 1 both count as success. A statement that touches no row
// (100) makes a single execute return false, but not a statement inside a
// list: deleting the rows of an empty table must not undo the list.
//
// The connection string (and the password in it) is never logged or
// printed.
#include <list>
#include <string>

#include "db/internal/DBServerBase.h"

// After the core's headers: the driver manager's headers define BOOL as a
// macro, which would rename the table cells' type tag of the same name.
#include <sql.h>
#include <sqlext.h>
#undef BOOL

// Every entry point the back end binds, in binding order.
#define ZEL_ODBC_SYMBOLS(X) \
    X(SQLAllocHandle)       \
    X(SQLSetEnvAttr)        \
    X(SQLDriverConnect)     \
    X(SQLAllocStmt)         \
    X(SQLExecDirect)        \
    X(SQLGetDiagRec)        \
    X(SQLFetch)             \
    X(SQLNumResultCols)     \
    X(SQLColAttribute)      \
    X(SQLGetData)           \
    X(SQLFreeStmt)          \
    X(SQLDisconnect)        \
    X(SQLFreeHandle)        \
    X(SQLRowCount)

namespace zel {
namespace db {

// The loaded library, null while not loaded.
extern void* dl_odbc_plib;
#define ZEL_ODBC_DECLARE(sym) extern decltype(&::sym) dl_##sym;
ZEL_ODBC_SYMBOLS(ZEL_ODBC_DECLARE)
#undef ZEL_ODBC_DECLARE

class DB_ODBC : public DBServerBase {
public:
    // Not connected; no time-outs (the driver's own apply).
    DB_ODBC();
    ~DB_ODBC() override;

    using DBServerBase::query;
    // Connects through the "SQL Server" driver; the host and the port make
    // its server. On failure every handle is released.
    bool connect(std::string host, std::string user, std::string password, std::string database,
                 int port) override;
    // One statement; errMsg is its affected-row count.
    bool execute(std::string sql) override;
    // The statements in one transaction; a statement that touches no row
    // does not end it.
    bool execute(std::list<std::string>& sqls) override;
    // Fills `out` with every row, values read whole, SQL NULL as "". A
    // result without rows still gives its columns. A failure leaves `out`
    // as it was.
    void query(std::string sql, zel::data::TTable* out) override;
    void* getDb() override;
    // The statement in progress; null between statements.
    void* getStatement(std::string) override;
    uint8_t getDBType() override { return 3; }

    // Reads the first diagnostic record of `handle`, leaves its SQLSTATE in
    // errMsg and writes one block with the state, the native error and the
    // message to standard error.
    void printODBCinfo(short handleType, void* handle);

    // The driver connection string. A value with ';', '{', '}' or a leading
    // or trailing blank is wrapped in braces with '}' doubled, so that it
    // cannot end early or add keys; other values stay as they are.
    static std::string connectionString(const std::string& host, int port, const std::string& database,
                                        const std::string& user, const std::string& password);

    // Loads the driver manager from `file` and binds every symbol; null when
    // the file or a symbol is missing (one WARN line). A file that failed is
    // not tried again until deinitLIB.
    static void* initLIB(std::string file);
    // Unloads the driver manager. Connections must be closed first; their
    // next statement loads it again.
    static void deinitLIB();
    // The file that connections load the library from.
    static std::string libraryFile();

protected:
    void releaseHandle() override;

    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;

private:
    // Closes and frees `stmt` and clears it.
    void releaseStatement();
    // Reports a failed statement call: its diagnostic when the result is an
    // error, then the statement is released.
    void failStatement();
    // Reads column `col` of the current row whole into `out` (empty for SQL
    // NULL, which sets `isNull`); false (with errCode) on a driver error.
    bool readCell(SQLUSMALLINT col, std::string& out, bool& isNull);

    // Set while a statement list runs.
    bool inList_ = false;
    // The password of the connect in progress, kept out of the diagnostics.
    std::string connectSecret_;
};

}  // namespace db
}  // namespace zel
