#pragma once
// The PostgreSQL connection (kind 2), for the exported programming
// interface; nothing in the core opens one. libpq is loaded at run time and
// reached only through the dl_ pointers below; nothing links against it.
//
// `host` is either the whole libpq connection text (a text with "=", or a
// postgresql:// address: host, port, user, password, dbname, time-outs),
// and then the other connection parameters are not used, or a server name,
// which goes with the port, user, password and database given, as for the
// other server kinds. The back end sets no time-out of its own. The
// connection text is never logged; libpq's notices go to the log (LOG
// level) instead of standard error.
//
// Outcomes: errCode is the connection status after connect and the result
// status after a statement (-1 no connection, -2 empty list). errMsg is
// "CONNECTION_OK" after connecting, the affected-row count text after an
// execute, "SUCCESS" after a query, libpq's error text after a failure.
// `query` of a statement that returns no rows raises zel::Error with the
// result status and leaves the table as it was; nothing else raises.
#include "db/internal/PqApi.h"

#include <string>

#include "db/internal/DBServerBase.h"

// Every entry point the back end binds, in binding order.
#define ZEL_PQ_SYMBOLS(X) \
    X(PQconnectdb)        \
    X(PQstatus)           \
    X(PQexec)             \
    X(PQcmdTuples)        \
    X(PQresultStatus)     \
    X(PQerrorMessage)     \
    X(PQntuples)          \
    X(PQnfields)          \
    X(PQfname)            \
    X(PQgetvalue)         \
    X(PQclear)            \
    X(PQfinish)           \
    X(PQgetisnull)        \
    X(PQsetNoticeProcessor)

namespace zel {
namespace db {

// The loaded library, null while not loaded.
extern void* dl_pgsql_plib;
#define ZEL_PQ_DECLARE(sym) extern decltype(&::sym) dl_##sym;
ZEL_PQ_SYMBOLS(ZEL_PQ_DECLARE)
#undef ZEL_PQ_DECLARE

class DBPostgreSQL : public DBServerBase {
public:
    // Not connected; no time-outs.
    DBPostgreSQL();
    ~DBPostgreSQL() override;

    using DBServerBase::execute;
    using DBServerBase::query;
    // Connects with `host` as the connection text, or with host, port, user,
    // password and database when `host` is a plain server name.
    bool connect(std::string host, std::string user, std::string password, std::string database,
                 int port) override;
    // A command that returns no rows; a SELECT fails (use query).
    bool execute(std::string sql) override;
    // Throws zel::Error(result status) when the statement returns no rows.
    void query(std::string sql, zel::data::TTable* out) override;
    void* getDb() override;
    uint8_t getDBType() override { return 2; }

    // Loads libpq from `file` and binds every symbol; null when the file or
    // a symbol is missing (one WARN line). A file that failed is not tried
    // again until deinitLIB.
    static void* initLIB(std::string file);
    // Unloads libpq. Connections must be closed first; their next statement
    // loads it again.
    static void deinitLIB();
    // The file that connections load the library from.
    static std::string libraryFile();

    // True when `host` is a whole connection text rather than a server name.
    static bool isConnectionText(const std::string& host);
    // The libpq connection text of these parameters: `host` itself when it
    // is one, else key='value' pairs of the non-empty parameters.
    static std::string connectionText(const std::string& host, const std::string& user,
                                      const std::string& password, const std::string& database, int port);

    // Masks in `text` every password that the connection text `host`
    // carries (a password= value, or the password of a postgresql://
    // address); libpq's messages may quote parts of the text they were given.
    static void maskConnectionSecrets(std::string& text, const std::string& host);

protected:
    void releaseHandle() override;
    bool sessionLost() override;

    PGconn* db = nullptr;
};

}  // namespace db
}  // namespace zel
