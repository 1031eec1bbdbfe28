#include "db/internal/DBSqlite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

#include "db/internal/CalcEngine.h"
#include "db/internal/ClientLibrary.h"
#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/LibBinding.h"
#include "util/LibNames.h"
#include "util/StringUtil.h"

namespace zel {
namespace db {

void* dl_sqlite3_plib = nullptr;
#define ZEL_SQLITE_DEFINE(name) decltype(&::name) dl_##name = nullptr;
ZEL_SQLITE_SYMBOLS(ZEL_SQLITE_DEFINE)
#undef ZEL_SQLITE_DEFINE

namespace {

const char* const kNotConnected = "database do not connect.";
const char* const kInvalidSql = "Invalid SQL";
const char* const kListSavepoint = "zel_list";
const char* const kRowsSavepoint = "zel_rows";

// Connections are shared between threads: the library must serialise them
// itself. The mode can only be chosen before the first connection.
void chooseThreadingMode() {
    if (dl_sqlite3_threadsafe() != 1) {
        int rc = dl_sqlite3_config(SQLITE_CONFIG_SERIALIZED);
        if (rc != SQLITE_OK) ZLOG(2, "sqlite: serialized threading mode refused (%d)", rc);
    }
}

// Never destroyed: connections still open at process exit may reach it. A
// file that was refused does not replace the one connections open from.
ClientLibrary& library() {
    static ClientLibrary* lib =
        new ClientLibrary("sqlite", util::libnames::kSqlite, &dl_sqlite3_plib,
                          {ZEL_SQLITE_SYMBOLS(ZEL_CLIENT_SYMBOL)}, &chooseThreadingMode, false);
    return *lib;
}

std::string libFile() { return library().file(); }

}  // namespace

void* DBSqlite::initLIB(std::string file) { return library().init(file); }

void DBSqlite::deinitLIB() { library().deinit(); }

DBSqlite::DBSqlite() { setTimeout(0, 5000); }

DBSqlite::~DBSqlite() { close(); }

void DBSqlite::fail(int code, const std::string& text) {
    errCode = code;
    errMsg = text;
}

namespace {

// The library may read a name starting with "file:" as a URI (with
// parameters such as mode=memory); a database name is a file name.
std::string fileOf(const std::string& host) { return host.compare(0, 5, "file:") == 0 ? "./" + host : host; }

}  // namespace

bool DBSqlite::connect(std::string host, std::string, std::string, std::string, int) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db) closeLocked();
    // Reopening goes through here too: keep the path for it.
    this->host = host;
    if (!initLIB(libFile())) {
        fail(-1, "connect fail");
        return false;
    }
    sqlite3* handle = nullptr;
    const std::string file = fileOf(host);
    int rc = dl_sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    errCode = rc;
    if (!handle) {
        fail(-1, "connect fail");
        ZLOG(2, "sqlite: cannot open %s: no handle (%d)", host.c_str(), rc);
        return false;
    }
    if (rc != SQLITE_OK) {
        // A handle that failed to open is useless: every statement on it
        // would fail. Close it so the next statement tries to open again.
        errMsg = dl_sqlite3_errmsg(handle);
        dl_sqlite3_close_v2(handle);
        ZLOG(2, "sqlite: cannot open %s: %s", host.c_str(), errMsg.c_str());
        return false;
    }
    db = handle;
    rc = dl_sqlite3_busy_timeout(db, rwTimeout);
    errCode = rc;
    if (rc != SQLITE_OK) errMsg = dl_sqlite3_errmsg(db);
    int keepCode = errCode;
    std::string keepMsg = errMsg;
    runPragma("PRAGMA synchronous=FULL;");
    runPragma("PRAGMA journal_mode=WAL;");
    // A read opens the write-ahead log (and its index) of a new file too, so
    // the connection knows which files at the path are its own.
    runPragma("PRAGMA schema_version;");
    file_ = FileId::of(file);
    wal_ = FileId::of(file + "-wal");
    shm_ = FileId::of(file + "-shm");
    errCode = keepCode;
    errMsg = keepMsg;
    return true;
}

DBSqlite::FileId DBSqlite::FileId::of(const std::string& path) {
    FileId id;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return id;
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    return id;
}

void DBSqlite::runPragma(const char* sql) {
    sqlite3_stmt* s = nullptr;
    int rc = dl_sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK && s) rc = dl_sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        ZLOG(2, "sqlite: %s failed on %s: %s", sql, host.c_str(), dl_sqlite3_errmsg(db));
    if (s) dl_sqlite3_finalize(s);
}

bool DBSqlite::stepOne(const std::string& sql, bool reportRowId) {
    sqlite3_stmt* s = nullptr;
    int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc, dl_sqlite3_errmsg(db));
        return false;
    }
    if (!s) {  // nothing but white space or a comment
        fail(SQLITE_MISUSE, kInvalidSql);
        return false;
    }
    rc = dl_sqlite3_step(s);
    errCode = rc;
    bool ok = rc == SQLITE_DONE || rc == SQLITE_OK;
    if (!ok)
        errMsg = dl_sqlite3_errmsg(db);
    else if (reportRowId)
        errMsg = std::to_string(static_cast<long long>(dl_sqlite3_last_insert_rowid(dl_sqlite3_db_handle(s))));
    else
        errMsg = "OK";
    dl_sqlite3_finalize(s);
    return ok;
}

bool DBSqlite::runOne(const std::string& sql, bool reportRowId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return false;
    }
    return stepOne(sql, reportRowId);
}

bool DBSqlite::execute(std::string sql) { return runOne(sql, false); }

bool DBSqlite::insert(std::string sql) { return runOne(sql, true); }

bool DBSqlite::execute(std::list<std::string>& sqls) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (sqls.empty()) {
        fail(-2, "");
        return false;
    }
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return false;
    }
    if (inTransaction) return executeInSavepoint(sqls);

    if (!stepOne("BEGIN TRANSACTION")) return false;
    inTransaction = true;
    bool ok = true;
    for (const std::string& sql : sqls)
        if (!stepOne(sql)) {
            ok = false;
            break;
        }
    if (ok) ok = stepOne("COMMIT TRANSACTION");
    if (!ok) {
        // Report the failing statement, not the rollback.
        int code = errCode;
        std::string msg = errMsg;
        stepOne("ROLLBACK TRANSACTION");
        fail(code, msg);
        ZLOG(2, "sqlite: statement list rolled back on %s: %s", host.c_str(), msg.c_str());
    }
    inTransaction = false;
    return ok;
}

bool DBSqlite::executeInSavepoint(std::list<std::string>& sqls) {
    const std::string sp = kListSavepoint;
    bool ok = stepOne("SAVEPOINT " + sp);
    if (ok)
        for (const std::string& sql : sqls)
            if (!stepOne(sql)) {
                ok = false;
                break;
            }
    if (ok) ok = stepOne("RELEASE " + sp);
    int code = errCode;
    std::string msg = errMsg;
    if (!ok) {
        // Undo the list's own statements only; the statements the open
        // transaction already holds (other callers' work) stay.
        stepOne("ROLLBACK TO " + sp);
        stepOne("RELEASE " + sp);
        ZLOG(2, "sqlite: statement list undone on %s: %s", host.c_str(), msg.c_str());
    }
    // The list ends the transaction it joined.
    if (!stepOne("COMMIT TRANSACTION") && ok) {
        ok = false;
        code = errCode;
        msg = errMsg;
        stepOne("ROLLBACK TRANSACTION");
        ZLOG(3, "sqlite: commit failed on %s: %s", host.c_str(), msg.c_str());
    }
    inTransaction = false;
    releaseTransactionHold();
    fail(code, msg);
    return ok;
}

void DBSqlite::begin_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (inTransaction) return;
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return;
    }
    if (stepOne("BEGIN TRANSACTION")) {
        inTransaction = true;
        holdForTransaction();
    }
}

void DBSqlite::commitLocked() {
    if (!inTransaction) return;
    inTransaction = false;
    releaseTransactionHold();
    if (!db) return;
    if (!stepOne("COMMIT TRANSACTION")) {
        // Do not leave a transaction open that nobody will end: later
        // statements would join it and be lost with it.
        int code = errCode;
        std::string msg = errMsg;
        stepOne("ROLLBACK TRANSACTION");
        fail(code, msg);
        ZLOG(3, "sqlite: commit failed on %s: %s", host.c_str(), msg.c_str());
    }
}

void DBSqlite::commit_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    commitLocked();
}

void DBSqlite::rollback_transaction() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!inTransaction) return;
    inTransaction = false;
    releaseTransactionHold();
    if (db) stepOne("ROLLBACK TRANSACTION");
}

void DBSqlite::query(std::string sql, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return;
    }
    if (!out) {
        fail(SQLITE_MISUSE, "no result table");
        ZLOG(2, "sqlite: query without a result table");
        return;
    }
    sqlite3_stmt* s = nullptr;
    int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    errCode = rc;
    if (rc != SQLITE_OK || !s) {
        if (rc == SQLITE_OK) errCode = SQLITE_MISUSE;  // nothing but white space or a comment
        errMsg = kInvalidSql;
        return;
    }
    errMsg = "OK";
    int columns = dl_sqlite3_column_count(s);
    std::vector<std::string> names;
    for (int i = 0; i < columns; ++i) {
        const char* n = dl_sqlite3_column_name(s, i);
        names.push_back(n ? n : "");
    }
    {
        zel::data::internal::TableFill fill(*out, names);
        std::vector<std::string> row(columns);
        std::vector<bool> nulls(columns);
        while ((rc = dl_sqlite3_step(s)) == SQLITE_ROW) {
            for (int k = 0; k < columns; ++k) {
                const unsigned char* text = dl_sqlite3_column_text(s, k);
                nulls[k] = text == nullptr;
                row[k] = text ? reinterpret_cast<const char*>(text) : "";
            }
            fill.addRow(row, nulls);
        }
    }
    if (rc != SQLITE_DONE) {
        // The rows read so far stay in the table, but the caller must learn
        // that the result is incomplete.
        fail(rc, dl_sqlite3_errmsg(db));
        ZLOG(2, "sqlite: query stopped on %s: %s", host.c_str(), errMsg.c_str());
    }
    dl_sqlite3_finalize(s);
}

long long DBSqlite::RowCells::integer(int column) const {
    sqlite3_value* v = dl_sqlite3_column_value(s_, column);
    switch (dl_sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return dl_sqlite3_value_int64(v);
    case SQLITE_NULL: return 0;
    default: break;
    }
    const unsigned char* text = dl_sqlite3_value_text(v);
    return text ? util::StringUtil::safeStoll(reinterpret_cast<const char*>(text)) : 0;
}

double DBSqlite::RowCells::real(int column) const {
    sqlite3_value* v = dl_sqlite3_column_value(s_, column);
    switch (dl_sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<double>(dl_sqlite3_value_int64(v));
    case SQLITE_FLOAT: return dl_sqlite3_value_double(v);
    case SQLITE_NULL: return 0.0;
    default: break;
    }
    const unsigned char* text = dl_sqlite3_value_text(v);
    return text ? util::StringUtil::safeStod(reinterpret_cast<const char*>(text)) : 0.0;
}

bool DBSqlite::eachRow(const std::string& sql, const std::function<bool(const RowCells&)>& row) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return false;
    }
    sqlite3_stmt* s = nullptr;
    int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK || !s) {
        fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc, kInvalidSql);
        if (s) dl_sqlite3_finalize(s);
        return false;
    }
    fail(SQLITE_OK, "OK");
    const RowCells cells(s);
    bool stopped = false;
    while ((rc = dl_sqlite3_step(s)) == SQLITE_ROW) {
        if (!row(cells)) {
            stopped = true;
            break;
        }
    }
    const bool ok = stopped || rc == SQLITE_DONE;
    if (!ok) {
        fail(rc, dl_sqlite3_errmsg(db));
        ZLOG(2, "sqlite: query stopped on %s: %s", host.c_str(), errMsg.c_str());
    }
    dl_sqlite3_finalize(s);
    return ok;
}

zel::data::TTable DBSqlite::query(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    zel::data::TTable local("", "", "");
    query(sql, &local);
    return local;
}

bool DBSqlite::close() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    closeLocked();
    return true;
}

void DBSqlite::closeLocked() {
    // An open transaction would be rolled back by closing: keep its work.
    commitLocked();
    dropRowsStatement();
    if (stmt) {
        dl_sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    if (db) {
        errCode = dl_sqlite3_close_v2(db);
        db = nullptr;
    }
    std::lock_guard<std::mutex> evaluator(calcMutex_);
    delete calc_;
    calc_ = nullptr;
}

bool DBSqlite::closeIfReplaced() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const std::string file = fileOf(host);
    if (!db || !file_.known || FileId::of(file).same(file_)) return false;
    ZLOG(1, "sqlite: %s is not the file this connection opened; reopening", host.c_str());
    const FileId wal = wal_, shm = shm_;
    closeLocked();
    // The library leaves them behind for a file that moved.
    if (FileId::of(file + "-wal").same(wal)) ::unlink((file + "-wal").c_str());
    if (FileId::of(file + "-shm").same(shm)) ::unlink((file + "-shm").c_str());
    return true;
}

void* DBSqlite::getDb() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db;
}

bool DBSqlite::isConnectionAlive() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db != nullptr;
}

void* DBSqlite::getStatement(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (stmt || !db) return nullptr;
    sqlite3_stmt* s = nullptr;
    if (dl_sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
        return nullptr;
    stmt = s;
    return stmt;
}

void DBSqlite::closeStatment() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!stmt) return;
    dl_sqlite3_finalize(stmt);
    stmt = nullptr;
}

std::string DBSqlite::calc(std::string const& sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return "";
    }
    sqlite3_stmt* s = nullptr;
    int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    errCode = rc;
    if (rc != SQLITE_OK) {
        errMsg = dl_sqlite3_errmsg(db);
        return "";
    }
    std::string result;
    if (s && dl_sqlite3_step(s) == SQLITE_ROW) {
        const unsigned char* text = dl_sqlite3_column_text(s, 0);
        if (text) result = reinterpret_cast<const char*>(text);
    }
    if (s) dl_sqlite3_finalize(s);
    return result;
}

std::string DBSqlite::calc(std::string const& sql, const std::vector<std::string>& allowedFunctions) {
    return calc(sql, allowedFunctions, {});
}

std::string DBSqlite::calc(std::string const& sql, const std::vector<std::string>& allowedFunctions,
                           const std::vector<CalcParam>& params) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return "";
    }
    // The connection's lock goes once the evaluator's is held: the
    // expression runs on a connection of the evaluator's own, and closing
    // this one (which closes the evaluator too) waits for it.
    std::unique_lock<std::mutex> evaluator(calcMutex_);
    lock.unlock();
    if (!calc_) calc_ = new CalcEngine();
    CalcEngine::Outcome out = calc_->evaluate(sql, allowedFunctions, params);
    evaluator.unlock();
    lock.lock();
    fail(out.code, out.message);
    if (out.code != SQLITE_OK && out.code != SQLITE_ROW && out.code != SQLITE_DONE)
        ZLOG(2, "sqlite: expression refused: %s", out.message.c_str());
    return out.result;
}

void DBSqlite::dropRowsStatement() {
    if (rowsStmt_) dl_sqlite3_finalize(rowsStmt_);
    rowsStmt_ = nullptr;
    rowsSql_.clear();
    rowsParams_ = 0;
}

template <class WidthOf, class ValueAt>
bool DBSqlite::stepRows(const std::string& sql, size_t count, WidthOf widthOf, ValueAt valueAt) {
    // A batch written every so often with the same text (a sampling task's
    // save) need not compile it again each time.
    if (!rowsStmt_ || rowsSql_ != sql) {
        dropRowsStatement();
        sqlite3_stmt* s = nullptr;
        const int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
        if (rc != SQLITE_OK || !s) {
            fail(rc != SQLITE_OK ? rc : SQLITE_MISUSE, rc != SQLITE_OK ? dl_sqlite3_errmsg(db) : kInvalidSql);
            if (s) dl_sqlite3_finalize(s);
            return false;
        }
        rowsStmt_ = s;
        rowsSql_ = sql;
        rowsParams_ = dl_sqlite3_bind_parameter_count(s);
    }
    sqlite3_stmt* s = rowsStmt_;
    int rc = SQLITE_OK;
    for (size_t r = 0; r < count; ++r) {
        dl_sqlite3_reset(s);
        const size_t width = widthOf(r);
        int index = 1;
        for (size_t c = 0; c < width && rc == SQLITE_OK; ++c, ++index) {
            const BoundView value = valueAt(r, c);
            // The row outlives the step, so the library need not copy it.
            rc = value.kind == BoundView::kInteger ? dl_sqlite3_bind_int64(s, index, value.integer)
                 : value.kind == BoundView::kNull  ? dl_sqlite3_bind_null(s, index)
                                                   : dl_sqlite3_bind_text(s, index, value.text.data(),
                                                                          static_cast<int>(value.text.size()), SQLITE_STATIC);
        }
        // Parameters this row has no value for must not keep the previous
        // row's.
        for (; rc == SQLITE_OK && index <= rowsParams_; ++index) rc = dl_sqlite3_bind_null(s, index);
        if (rc == SQLITE_OK) rc = dl_sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            fail(rc == SQLITE_OK ? SQLITE_MISUSE : rc, dl_sqlite3_errmsg(db));
            // Whatever failed, the next call starts from a new statement.
            dropRowsStatement();
            return false;
        }
        rc = SQLITE_OK;
    }
    dl_sqlite3_reset(s);
    // No text of the caller's rows stays bound once they are gone.
    dl_sqlite3_clear_bindings(s);
    fail(SQLITE_OK, "OK");
    return true;
}

template <class WidthOf, class ValueAt>
bool DBSqlite::executeRowsLocked(const std::string& sql, size_t count, WidthOf widthOf, ValueAt valueAt) {
    checkConnection();
    if (!db) {
        fail(-1, kNotConnected);
        return false;
    }
    if (count == 0) {
        fail(SQLITE_OK, "OK");
        return true;
    }
    // Inside a transaction already open the rows join it through a
    // savepoint, which undoes only them on failure and leaves it open.
    const bool nested = inTransaction;
    const std::string sp = kRowsSavepoint;
    if (!stepOne(nested ? "SAVEPOINT " + sp : std::string("BEGIN TRANSACTION"))) return false;
    if (!nested) inTransaction = true;
    bool ok = stepRows(sql, count, widthOf, valueAt);
    if (ok) ok = stepOne(nested ? "RELEASE " + sp : std::string("COMMIT TRANSACTION"));
    if (!ok) {
        // Report the failing row, not the rollback.
        int code = errCode;
        std::string msg = errMsg;
        if (nested) {
            stepOne("ROLLBACK TO " + sp);
            stepOne("RELEASE " + sp);
        } else {
            stepOne("ROLLBACK TRANSACTION");
        }
        fail(code, msg);
        ZLOG(2, "sqlite: bound rows undone on %s: %s", host.c_str(), msg.c_str());
    }
    if (!nested) inTransaction = false;
    return ok;
}

bool DBSqlite::executeRows(const std::string& sql, const std::vector<BoundRow>& rows) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return executeRowsLocked(
        sql, rows.size(), [&rows](size_t r) { return rows[r].size(); },
        [&rows](size_t r, size_t c) { return rows[r][c].view(); });
}

bool DBSqlite::executeRows(const std::string& sql, const BoundRows& rows) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const size_t width = rows.width();
    return executeRowsLocked(
        sql, rows.rows(), [width](size_t) { return width; },
        [&rows, width](size_t r, size_t c) { return rows.view(r * width + c); });
}

}  // namespace db
}  // namespace zel
