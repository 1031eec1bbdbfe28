#include "db/internal/DB_ODBC.h"

#include <cstdio>
#include <vector>

#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/LibNames.h"

namespace zel {
namespace db {

void* dl_odbc_plib = nullptr;
#define ZEL_ODBC_DEFINE(name) decltype(&::name) dl_##name = nullptr;
ZEL_ODBC_SYMBOLS(ZEL_ODBC_DEFINE)
#undef ZEL_ODBC_DEFINE

namespace {

const DBServerBase::Texts kTexts = {"database do not connect.", "sql list is empty.", "BEGIN TRANSACTION;",
                                    "COMMIT TRANSACTION", "ROLLBACK TRANSACTION"};

// Column names and cell values are read through buffers of this size; longer
// values are read in several parts.
constexpr SQLLEN kBufferSize = 1024;

// Never destroyed: connections still open at process exit may reach it.
ClientLibrary& library() {
    static ClientLibrary* lib =
        new ClientLibrary("odbc", util::libnames::kOdbc, &dl_odbc_plib,
                          {ZEL_ODBC_SYMBOLS(ZEL_CLIENT_SYMBOL)});
    return *lib;
}

// Success with information (a warning, a truncated message) is still success.
bool succeeded(int result) { return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// One attribute value of a connection string, wrapped in braces when it
// would otherwise end the attribute early, open a braced value or lose its
// outer blanks.
std::string attributeValue(const std::string& v) {
    const bool wrap = v.find_first_of(";{}") != std::string::npos ||
                      (!v.empty() && (isBlank(v.front()) || isBlank(v.back())));
    if (!wrap) return v;
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

}  // namespace

void* DB_ODBC::initLIB(std::string file) { return library().init(file); }

void DB_ODBC::deinitLIB() { library().deinit(); }

std::string DB_ODBC::libraryFile() { return library().file(); }

std::string DB_ODBC::connectionString(const std::string& host, int port, const std::string& database,
                                      const std::string& user, const std::string& password) {
    return "DRIVER={SQL Server};SERVER=" + attributeValue(host + "," + std::to_string(port)) +
           ";DATABASE=" + attributeValue(database) + ";UID=" + attributeValue(user) +
           ";PWD=" + attributeValue(password);
}

DB_ODBC::DB_ODBC() : DBServerBase(kTexts) {}

DB_ODBC::~DB_ODBC() { close(); }

void* DB_ODBC::getDb() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return dbc;
}

void* DB_ODBC::getStatement(std::string) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return stmt;
}

void DB_ODBC::releaseStatement() {
    if (!stmt) return;
    if (dl_SQLFreeStmt) dl_SQLFreeStmt(stmt, SQL_CLOSE);
    if (dl_SQLFreeHandle) dl_SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt = nullptr;
}

void DB_ODBC::releaseHandle() {
    releaseStatement();
    if (dbc) {
        if (dl_SQLDisconnect) dl_SQLDisconnect(dbc);
        if (dl_SQLFreeHandle) dl_SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = nullptr;
    }
    if (env) {
        if (dl_SQLFreeHandle) dl_SQLFreeHandle(SQL_HANDLE_ENV, env);
        env = nullptr;
    }
}

void DB_ODBC::printODBCinfo(short handleType, void* handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {0};
    SQLINTEGER native = 0;
    SQLCHAR message[256] = {0};
    SQLSMALLINT length = 0;
    if (dl_SQLGetDiagRec)
        dl_SQLGetDiagRec(handleType, handle, 1, state, &native, message, 255, &length);
    errMsg = reinterpret_cast<const char*>(state);
    // A driver may quote what it was given; the password never leaves.
    std::string text = reinterpret_cast<const char*>(message);
    maskSecret(text, connectSecret_);
    maskSecret(text, password);
    const std::string block = "\n\nSQLState: " + errMsg + ", NativeError: " + std::to_string(native) +
                              ", Message: " + text + "\n\n";
    // One write, so that the block stays whole beside other threads' output.
    std::fputs(block.c_str(), stderr);
    std::fflush(stderr);
}

bool DB_ODBC::connect(std::string host, std::string user, std::string password, std::string database,
                      int port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close();
    if (!initLIB(libraryFile())) {
        setResult(-1, "connect fail");
        return false;
    }
    connectSecret_ = password;
    struct ForgetSecret {
        std::string& secret;
        ~ForgetSecret() { secret.clear(); }
    } forget{connectSecret_};

    // The handle and kind a failing step reads its diagnostic from.
    short failedType = SQL_HANDLE_ENV;
    const char* step = "environment";
    errCode = dl_SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (succeeded(errCode)) {
        step = "ODBC version";
        errCode = dl_SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    if (succeeded(errCode)) {
        failedType = SQL_HANDLE_DBC;
        step = "connection handle";
        errCode = dl_SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
    if (succeeded(errCode)) {
        step = "driver connection";
        const std::string text = connectionString(host, port, database, user, password);
        const SQLSMALLINT length = text.size() <= 32767 ? static_cast<SQLSMALLINT>(text.size()) : SQL_NTS;
        errCode = dl_SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                      length, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (succeeded(errCode)) return true;
    }
    if (errCode != SQL_SUCCESS)
        printODBCinfo(failedType, failedType == SQL_HANDLE_ENV ? static_cast<void*>(env) : static_cast<void*>(dbc));
    ZLOG(1, "DB_ODBC::connect: %s refused (result %d, SQLSTATE %s)", step, errCode, errMsg.c_str());
    // Nothing is connected: free the handles without a disconnect.
    if (dbc) {
        dl_SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc = nullptr;
    }
    releaseHandle();
    return false;
}

void DB_ODBC::failStatement() {
    if (errCode < 0) {
        // Without a statement handle the connection holds the diagnostic.
        if (stmt)
            printODBCinfo(SQL_HANDLE_STMT, stmt);
        else
            printODBCinfo(SQL_HANDLE_DBC, dbc);
        ZLOG(1, "DB_ODBC: statement failed (result %d, SQLSTATE %s)", errCode, errMsg.c_str());
    }
    releaseStatement();
}

bool DB_ODBC::execute(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    errCode = dl_SQLAllocStmt(dbc, &stmt);
    if (!succeeded(errCode)) stmt = nullptr;
    if (succeeded(errCode))
        errCode = dl_SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    if (succeeded(errCode)) {
        // Some drivers leave the count untouched for statements without one.
        SQLLEN count = 0;
        dl_SQLRowCount(stmt, &count);
        char text[32];
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(count));
        errMsg = text;
        releaseStatement();
        return true;
    }
    if (errCode == SQL_NO_DATA && inList_) {
        // Nothing to change is no failure inside a list: a save that first
        // deletes the old rows must work on an empty table.
        errMsg = "0";
        releaseStatement();
        return true;
    }
    failStatement();
    return false;
}

bool DB_ODBC::execute(std::list<std::string>& sqls) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const bool outer = inList_;
    inList_ = true;
    const bool ok = DBServerBase::execute(sqls);
    inList_ = outer;
    return ok;
}

bool DB_ODBC::readCell(SQLUSMALLINT col, std::string& out, bool& isNull) {
    out.clear();
    isNull = false;
    char buffer[kBufferSize];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = dl_SQLGetData(stmt, col, SQL_C_CHAR, buffer, kBufferSize, &indicator);
        if (r == SQL_NO_DATA) break;  // every part read
        if (!succeeded(r)) {
            errCode = r;
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            out.clear();
            isNull = true;
            break;
        }
        // A full buffer (less its terminating zero) means more may follow.
        const bool partial = indicator == SQL_NO_TOTAL || indicator >= kBufferSize;
        out.append(buffer, partial ? static_cast<size_t>(kBufferSize - 1) : static_cast<size_t>(indicator));
        if (r == SQL_SUCCESS || !partial) break;
    }
    const size_t zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    return true;
}

void DB_ODBC::query(std::string sql, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!readyForQuery(out, "DB_ODBC::query")) return;
    errCode = dl_SQLAllocStmt(dbc, &stmt);
    if (!succeeded(errCode)) stmt = nullptr;
    if (succeeded(errCode))
        errCode = dl_SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    SQLSMALLINT columns = 0;
    if (succeeded(errCode)) errCode = dl_SQLNumResultCols(stmt, &columns);
    if (!succeeded(errCode) || columns <= 0) {
        failStatement();
        return;
    }

    std::vector<std::string> names;
    for (SQLUSMALLINT j = 1; j <= static_cast<SQLUSMALLINT>(columns); ++j) {
        char name[kBufferSize] = {0};
        SQLSMALLINT length = 0;
        errCode = dl_SQLColAttribute(stmt, j, SQL_DESC_NAME, name, kBufferSize - 2, &length, nullptr);
        if (!succeeded(errCode)) {
            failStatement();
            return;
        }
        names.push_back(name);
    }
    // Every row is read before the table changes, so that a failure midway
    // leaves the table as it was.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> nulls;
    for (;;) {
        errCode = dl_SQLFetch(stmt);
        if (errCode == SQL_NO_DATA) break;
        if (!succeeded(errCode)) {
            failStatement();
            return;
        }
        std::vector<std::string> cells(names.size());
        std::vector<bool> cellNulls(names.size());
        for (SQLUSMALLINT j = 1; j <= static_cast<SQLUSMALLINT>(columns); ++j) {
            bool isNull = false;
            if (!readCell(j, cells[j - 1], isNull)) {
                failStatement();
                return;
            }
            cellNulls[j - 1] = isNull;
        }
        rows.push_back(std::move(cells));
        nulls.push_back(std::move(cellNulls));
    }
    releaseStatement();
    zel::data::internal::TableFill fill(*out, names);
    for (std::size_t r = 0; r < rows.size(); ++r) fill.addRow(rows[r], nulls[r]);
}

}  // namespace db
}  // namespace zel
