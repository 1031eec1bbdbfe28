/*
 * Runs statements on one MySQL connection through function pointers bound at run time. connect()
 * loads the library, sets the options and stores the handle in db once the server has accepted it.
 * execute() and query() take the recursive mutex, check for a connection, and pass an attempt of
 * the statement to withSessionRetry as a callable. An attempt sends the text, reads the first
 * result, drains the rest and leaves its outcome in errCode, which sessionLost() then judges.
 */
#include "db/internal/DBMySQL.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/LibNames.h"
#include "util/Util.h"

namespace zel {
namespace db {

void* dl_mysql_plib = nullptr;
// decltype takes the function's type without evaluating it, so no link-time reference to the
// library arises; the pointer is null until its symbol is bound.
#define ZEL_MYSQL_DEFINE(name) decltype(&::name) dl_##name = nullptr;
ZEL_MYSQL_SYMBOLS(ZEL_MYSQL_DEFINE)
#undef ZEL_MYSQL_DEFINE

namespace {

const DBServerBase::Texts kTexts = {"database do not connect.", "sql list is empty.", "START TRANSACTION;",
                                    "COMMIT;", "ROLLBACK;"};
const char* const kNullCell = "<NULL>";

// Never destroyed: connections still open at process exit may reach it.
ClientLibrary& library() {
    static ClientLibrary* lib =
        new ClientLibrary("mysql", util::libnames::kMysql, &dl_mysql_plib, {ZEL_MYSQL_SYMBOLS(ZEL_CLIENT_SYMBOL)});
    return *lib;
}

// The first mysql_init of a process also sets the client library up, which
// not every client library does safely from two threads at once.
std::mutex& initMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Rounds down to whole seconds: 3000 gives 3, 1999 gives 1 and 999 gives 0. Zero and negative
// values give 0 as well.
unsigned int seconds(int ms) { return ms > 0 ? static_cast<unsigned int>(ms / 1000) : 0u; }

}  // namespace

void* DBMySQL::initLIB(std::string file) { return library().init(file); }

void DBMySQL::deinitLIB() {
    // The client library sets up global state at its first mysql_init and
    // frees it only when told to; unloading without that would lose it at
    // every release.
    library().deinit([](void* handle) {
        using EndFn = void (*)();
        // Looked up by name at unload instead of being in the symbol list, so a library without
        // this entry still loads.
        if (void* end = util::Util::dllsym(handle, "mysql_server_end")) reinterpret_cast<EndFn>(end)();
    });
}

std::string DBMySQL::libraryFile() { return library().file(); }

DBMySQL::DBMySQL() : DBServerBase(kTexts) { setTimeout(3000, 5000); }

// Done here because, once a base destructor runs, virtual calls no longer reach this class's
// releaseHandle().
DBMySQL::~DBMySQL() { close(); }

void DBMySQL::releaseHandle() {
    if (!db) return;
    if (dl_mysql_close) dl_mysql_close(db);
    db = nullptr;
}

void* DBMySQL::getDb() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db;
}

bool DBMySQL::connect(std::string host, std::string user, std::string password, std::string database,
                      int port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An open connection is dropped first, even when the new attempt then fails.
    if (db) close();
    if (!initLIB(libraryFile())) {
        setResult(-1, "connect fail");
        return false;
    }
    MYSQL* handle = nullptr;
    {
        std::lock_guard<std::mutex> initLock(initMutex());
        handle = dl_mysql_init(nullptr);
    }
    if (!handle) {
        setResult(static_cast<int>(dl_mysql_errno(nullptr)), dl_mysql_error(nullptr));
        ZLOG(1, "connect error:%s", errMsg.c_str());
        return false;
    }
    // The options must be set before mysql_real_connect to apply to it. The constructor's 3000 and
    // 5000 ms become 3 and 5 seconds.
    const unsigned int connectSec = seconds(connectTimeout);
    const unsigned int rwSec = seconds(rwTimeout);
    dl_mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectSec);
    dl_mysql_options(handle, MYSQL_SET_CHARSET_NAME, "utf8");
    dl_mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &rwSec);
    dl_mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &rwSec);

    // A port of zero or below goes in as 0, which leaves the choice to the client library's
    // default.
    MYSQL* ok = dl_mysql_real_connect(handle, host.c_str(), user.c_str(), password.c_str(), database.c_str(),
                                      port > 0 ? static_cast<unsigned int>(port) : 0u, nullptr, 0);
    // The outcome is read from the handle before the failure path closes it.
    setResult(static_cast<int>(dl_mysql_errno(handle)), dl_mysql_error(handle));
    if (!ok) {
        ZLOG(1, "connect error:%s", errMsg.c_str());
        dl_mysql_close(handle);
        return false;
    }
    ZLOG(1, "mysql_real_connect ok.");
    db = handle;
    return true;
}

void DBMySQL::drainResults() {
    // Zero means a further result is ready; -1 (none left) and a positive error code both end the
    // loop. A stored procedure call, for one, leaves a status result after its rows.
    while (dl_mysql_next_result(db) == 0) {
        MYSQL_RES* more = dl_mysql_store_result(db);
        if (more) dl_mysql_free_result(more);
    }
}

bool DBMySQL::sessionLost() {
    // Server gone away, connection lost (a killed session, a read time-out).
    return errCode == CR_SERVER_GONE_ERROR || errCode == CR_SERVER_LOST || errCode == CR_SERVER_LOST_EXTENDED;
}

bool DBMySQL::execute(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    // runExecute reads db afresh on each run, so a repeated attempt uses the handle a reconnect
    // has stored.
    return withSessionRetry([&] { return runExecute(sql); });
}

bool DBMySQL::runExecute(const std::string& sql) {
    if (dl_mysql_query(db, sql.c_str()) != 0) {
        setResult(static_cast<int>(dl_mysql_errno(db)), dl_mysql_error(db));
        ZLOG(1, "DBMySQL::execute error: %s", errMsg.c_str());
        return false;
    }
    MYSQL_RES* res = dl_mysql_store_result(db);
    if (!res) {
        // No result set: either the statement has none, or reading it failed.
        const unsigned int code = dl_mysql_errno(db);
        if (code != 0) {
            setResult(static_cast<int>(code), dl_mysql_error(db));
            ZLOG(1, "DBMySQL::execute error: %s", errMsg.c_str());
            return false;
        }
        drainResults();
        setResult(0, "1");
        return true;
    }
    char count[32];
    // After mysql_store_result the affected-row count of a SELECT is its number of rows, so three
    // rows give "3". It is taken before drainResults() moves on to other results.
    std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(dl_mysql_affected_rows(db)));
    dl_mysql_free_result(res);
    drainResults();
    setResult(0, count);
    return true;
}

void DBMySQL::query(std::string sql, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!readyForQuery(out, "DBMySQL::query")) return;
    withSessionRetry([&] { return runQuery(sql, out); });
}

bool DBMySQL::runQuery(const std::string& sql, zel::data::TTable* out) {
    if (dl_mysql_query(db, sql.c_str()) != 0) {
        setResult(static_cast<int>(dl_mysql_errno(db)), dl_mysql_error(db));
        ZLOG(1, "DBMySQL::query error: %s", errMsg.c_str());
        return false;
    }
    // Success is noted before the result is read; a failed read below overwrites it.
    setResult(0, dl_mysql_error(db));
    MYSQL_RES* res = dl_mysql_store_result(db);
    if (!res) {
        const unsigned int code = dl_mysql_errno(db);
        if (code != 0) {
            setResult(static_cast<int>(code), dl_mysql_error(db));
            ZLOG(1, "DBMySQL::query error: %s", errMsg.c_str());
            return false;
        }
        drainResults();
        ZLOG(1, "DBMySQL::query warn: run ok. but you should use 'execute' function to run 'insert' or 'update'");
        return true;
    }
    std::vector<std::string> names;
    while (MYSQL_FIELD* field = dl_mysql_fetch_field(res)) {
        const char* name = zelMysqlFieldName(field);
        names.push_back(name ? name : "");
    }
    {
        zel::data::internal::TableFill fill(*out, names);
        std::vector<std::string> cells(names.size());
        std::vector<bool> nulls(names.size());
        // mysql_store_result has already brought the rows into client memory, so a null row means
        // the end and not a read error.
        while (MYSQL_ROW row = dl_mysql_fetch_row(res)) {
            for (size_t i = 0; i < names.size(); ++i) {
                // The flag tells SQL NULL from a text that happens to read "<NULL>". A row of 7
                // and NULL gives cells "7", "<NULL>" and flags false, true. Both vectors are
                // reused, so each column is assigned again for every row.
                nulls[i] = row[i] == nullptr;
                cells[i] = row[i] ? row[i] : kNullCell;
            }
            fill.addRow(cells, nulls);
        }
    }
    dl_mysql_free_result(res);
    drainResults();
    return true;
}

}  // namespace db
}  // namespace zel
