#pragma once
// The SQLite connection (kind 0): the default database and every other
// database file of the system. The SQLite library is loaded at run time and
// reached only through the dl_ pointers below; nothing links against it.
//
// Every file is opened read-write-create in write-ahead-log mode with full
// synchronisation (one fsync per commit), on every (re)open. A statement that
// finds the connection closed reopens it under its own hold of the lock.
//
// Transactions: begin_transaction holds the connection's lock for the
// calling thread until commit_transaction, rollback_transaction or close(),
// so statements of other threads wait for the transaction's end and a
// rollback never undoes their work; writers that batch keep a transaction
// to one batch. A statement list holds the lock from its BEGIN to its
// COMMIT; inside a transaction its own thread opened it runs in a savepoint,
// so a failing list undoes only its own statements, and then ends the open
// transaction with a commit.
#include <sqlite3.h>
#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "db/IDatabase.h"

// Every entry point of the library that the back end binds, in binding order.
#define ZEL_SQLITE_SYMBOLS(X)     \
    X(sqlite3_libversion)         \
    X(sqlite3_open_v2)            \
    X(sqlite3_db_handle)          \
    X(sqlite3_last_insert_rowid)  \
    X(sqlite3_step)               \
    X(sqlite3_close)              \
    X(sqlite3_close_v2)           \
    X(sqlite3_finalize)           \
    X(sqlite3_prepare_v2)         \
    X(sqlite3_get_table)          \
    X(sqlite3_free_table)         \
    X(sqlite3_errmsg)             \
    X(sqlite3_busy_timeout)       \
    X(sqlite3_threadsafe)         \
    X(sqlite3_config)             \
    X(sqlite3_column_count)       \
    X(sqlite3_column_name)        \
    X(sqlite3_column_text)        \
    X(sqlite3_set_authorizer)     \
    X(sqlite3_bind_text)          \
    X(sqlite3_bind_int64)         \
    X(sqlite3_bind_double)        \
    X(sqlite3_bind_null)          \
    X(sqlite3_bind_parameter_count) \
    X(sqlite3_clear_bindings)     \
    X(sqlite3_reset)              \
    X(sqlite3_limit)              \
    X(sqlite3_progress_handler)   \
    X(sqlite3_create_function)    \
    X(sqlite3_user_data)          \
    X(sqlite3_context_db_handle)  \
    X(sqlite3_value_text)         \
    X(sqlite3_value_int64)        \
    X(sqlite3_bind_value)         \
    X(sqlite3_column_value)       \
    X(sqlite3_result_value)       \
    X(sqlite3_result_error)       \
    X(sqlite3_result_error_toobig) \
    X(sqlite3_value_type)         \
    X(sqlite3_value_double)       \
    X(sqlite3_value_bytes)        \
    X(sqlite3_result_error_code)

namespace zel {
namespace db {

// The loaded library, null while not loaded.
extern void* dl_sqlite3_plib;
// One pointer per bound symbol, all null while the library is not loaded
// (taking the declared type of the library's own function links nothing).
#define ZEL_SQLITE_DECLARE(sym) extern decltype(&::sym) dl_##sym;
ZEL_SQLITE_SYMBOLS(ZEL_SQLITE_DECLARE)
#undef ZEL_SQLITE_DECLARE

class CalcEngine;

class DBSqlite : public IDatabase {
public:
    // Not connected; connectTimeout 0 ms, rwTimeout (the busy time-out) 5000 ms.
    DBSqlite();
    // Commits an open transaction and closes.
    ~DBSqlite() override;

    // Opens the file `host`; the other arguments are not used.
    bool connect(std::string host, std::string user, std::string password, std::string database,
                 int port) override;
    // As execute; on success errMsg holds the new row id.
    bool insert(std::string sql) override;
    // Only the first statement of the text runs. A statement that returns
    // rows counts as failed (use query).
    bool execute(std::string sql) override;
    bool execute(std::list<std::string>& sqls) override;
    zel::data::TTable query(std::string sql) override;
    // SQL NULL arrives as an empty text. A text that does not compile leaves
    // the table as it was (errMsg "Invalid SQL").
    void query(std::string sql, zel::data::TTable* out) override;
    bool close() override;
    void* getDb() override;
    // The one pending statement; null while another is pending or on failure.
    void* getStatement(std::string sql) override;
    void closeStatment() override;
    void begin_transaction() override;
    void commit_transaction() override;
    void rollback_transaction() override;
    uint8_t getDBType() override { return 0; }
    bool isConnectionAlive() override;
    bool executeRows(const std::string& sql, const std::vector<BoundRow>& rows) override;
    // The statement of the last call stays prepared for the next call with
    // the same text, until the connection closes.
    bool executeRows(const std::string& sql, const BoundRows& rows) override;

    // The cells of the row at hand in eachRow, read as numbers the way a
    // table's typed reads take their text: an integer or real cell as
    // stored, a text cell parsed (0 when it is no number), SQL NULL 0. One
    // call into the library a cell: each takes the library's own lock, and
    // the connection's lock is held meanwhile.
    class RowCells {
    public:
        explicit RowCells(sqlite3_stmt* statement) : s_(statement) {}
        long long integer(int column) const;
        double real(int column) const;

    private:
        sqlite3_stmt* s_;
    };
    // Runs the query `sql` and hands its rows to `row` one at a time as they
    // are read, keeping none, under the connection's lock. `row` returns
    // false to stop early (the result is true then). False when the text
    // does not compile or reading fails part way, with errCode/errMsg.
    bool eachRow(const std::string& sql, const std::function<bool(const RowCells&)>& row);

    // Closes the connection when its path no longer names the file it
    // opened (device and inode): the file was removed, or another one (a
    // copy put back, a file renamed over it) is there now, and statements
    // would go on reaching the file the connection opened. The next
    // statement opens the file at the path. The -wal and -shm the connection
    // used are removed with it: they hold the old file's pages, which a
    // connection to the file now there would take for its own; a -wal or
    // -shm that is not the connection's (one that came with the new file)
    // stays. True when it closed; false when the file is the one it opened,
    // when closed, and for a path that named no file (":memory:").
    bool closeIfReplaced();

    // Text of the first column of the first row ("" for none or SQL NULL).
    virtual std::string calc(std::string const& sql);
    // The same for outside text: a single SELECT of expressions, without
    // FROM, that may call only the functions named in `allowedFunctions`
    // (case-insensitive) that the evaluator can bound (CalcEngine). It runs
    // on an in-memory connection of the evaluator's own, never on this
    // connection, which it holds only to open the file: it reads no table,
    // and other threads' statements never wait for it. Anything else is
    // refused before it runs: "" with errCode SQLITE_AUTH (a second SELECT:
    // a subquery, a compound, VALUES, a WITH; a pragma, an attachment),
    // SQLITE_ERROR (a function not allowed, a name of a table), or
    // SQLITE_MISUSE when the text holds more than one statement. Its size,
    // nesting, work and time are bounded (every bound is in CalcEngine.cpp):
    // past one it answers "" too, with one WARN line naming it
    // (SQLITE_TOOBIG for a text or value too long and for the work of its
    // function calls and of reading `params`, SQLITE_INTERRUPT for its time,
    // SQLITE_ERROR for its nesting). Calls on one connection object are
    // serialised.
    std::string calc(std::string const& sql, const std::vector<std::string>& allowedFunctions);
    // The same with `params` bound to ?1, ?2, ... before the step; a Null
    // entry is left unbound (it reads as NULL).
    struct CalcParam {
        enum Kind { Null, Int, Real, Text } kind = Null;
        long long i = 0;
        double d = 0;
        std::string text;
    };
    std::string calc(std::string const& sql, const std::vector<std::string>& allowedFunctions,
                     const std::vector<CalcParam>& params);

    // Loads the library from `file` and binds every symbol; null when the
    // file or one of the symbols is missing (one WARN line naming it, library
    // unloaded). Once loaded, further calls return the handle at once; a file
    // that failed is not tried again until deinitLIB.
    static void* initLIB(std::string file);
    // Unloads the library and clears every dl_ pointer. Connections must be
    // closed first; their next statement loads the library again.
    static void deinitLIB();

protected:
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // The evaluator of the restricted calc, made by its first call; it and
    // its connections are used and closed only under calcMutex_, which is
    // taken after the connection's lock, never before it.
    CalcEngine* calc_ = nullptr;
    std::mutex calcMutex_;

private:
    // All of these expect the lock held and (except closeLocked) an open handle.
    bool stepOne(const std::string& sql, bool reportRowId = false);
    bool runOne(const std::string& sql, bool reportRowId);
    void runPragma(const char* sql);
    void commitLocked();
    void closeLocked();
    void fail(int code, const std::string& text);
    bool executeInSavepoint(std::list<std::string>& sqls);
    // widthOf(r) is the number of values of row r, valueAt(r, c) one of them.
    template <class WidthOf, class ValueAt>
    bool executeRowsLocked(const std::string& sql, size_t count, WidthOf widthOf, ValueAt valueAt);
    template <class WidthOf, class ValueAt>
    bool stepRows(const std::string& sql, size_t count, WidthOf widthOf, ValueAt valueAt);
    void dropRowsStatement();
    // A file's identity, to tell it from another at the same path.
    struct FileId {
        bool known = false;
        dev_t dev = 0;
        ino_t ino = 0;
        static FileId of(const std::string& path);
        bool same(const FileId& other) const {
            return known && other.known && dev == other.dev && ino == other.ino;
        }
    };
    // The files the open connection opened: the database, its -wal and
    // its -shm (under the lock).
    FileId file_, wal_, shm_;
    // The statement executeRows prepared last, kept for its next call.
    sqlite3_stmt* rowsStmt_ = nullptr;
    std::string rowsSql_;
    int rowsParams_ = 0;
};

}  // namespace db
}  // namespace zel
