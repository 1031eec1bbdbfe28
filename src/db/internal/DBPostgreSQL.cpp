#include "db/internal/DBPostgreSQL.h"

#include <memory>
#include <vector>

#include "type/internal/TableFill.h"
#include "util/Debug.h"
#include "util/Error.h"
#include "util/LibNames.h"

namespace zel {
namespace db {

void* dl_pgsql_plib = nullptr;
#define ZEL_PQ_DEFINE(name) decltype(&::name) dl_##name = nullptr;
ZEL_PQ_SYMBOLS(ZEL_PQ_DEFINE)
#undef ZEL_PQ_DEFINE

namespace {

const DBServerBase::Texts kTexts = {"database do not connect.", "sql list is empty.", "BEGIN", "COMMIT",
                                    "ROLLBACK"};

// Never destroyed: connections still open at process exit may reach it.
ClientLibrary& library() {
    static ClientLibrary* lib =
        new ClientLibrary("pq", util::libnames::kPq, &dl_pgsql_plib, {ZEL_PQ_SYMBOLS(ZEL_CLIENT_SYMBOL)});
    return *lib;
}

// Clears a result on every way out, an exception included.
struct ResultDeleter {
    void operator()(PGresult* r) const { dl_PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

}  // namespace

void* DBPostgreSQL::initLIB(std::string file) { return library().init(file); }

void DBPostgreSQL::deinitLIB() { library().deinit(); }

std::string DBPostgreSQL::libraryFile() { return library().file(); }

DBPostgreSQL::DBPostgreSQL() : DBServerBase(kTexts) {}

DBPostgreSQL::~DBPostgreSQL() { close(); }

void DBPostgreSQL::releaseHandle() {
    if (!db) return;
    if (dl_PQfinish) dl_PQfinish(db);
    db = nullptr;
}

void* DBPostgreSQL::getDb() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return db;
}

bool DBPostgreSQL::isConnectionText(const std::string& host) {
    return host.find('=') != std::string::npos || host.rfind("postgresql://", 0) == 0 ||
           host.rfind("postgres://", 0) == 0;
}

std::string DBPostgreSQL::connectionText(const std::string& host, const std::string& user,
                                         const std::string& password, const std::string& database, int port) {
    if (isConnectionText(host)) return host;
    // Each value quoted as libpq reads it: in single quotes, with
    // backslashes and quotes escaped, so no value can add a keyword.
    auto quoted = [](const std::string& v) {
        std::string out = "'";
        for (char c : v) {
            if (c == '\\' || c == '\'') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string text;
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        if (!text.empty()) text += ' ';
        text += std::string(key) + "=" + quoted(value);
    };
    add("host", host);
    if (port > 0) add("port", std::to_string(port));
    add("user", user);
    add("password", password);
    add("dbname", database);
    return text;
}

void DBPostgreSQL::maskConnectionSecrets(std::string& text, const std::string& host) {
    if (!isConnectionText(host)) return;
    // password=value, password = 'quoted \' value'
    for (size_t at = host.find("password"); at != std::string::npos; at = host.find("password", at + 8)) {
        size_t p = host.find_first_not_of(" \t", at + 8);
        if (p == std::string::npos || host[p] != '=') continue;
        p = host.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos) continue;
        std::string value;
        if (host[p] == '\'') {
            for (++p; p < host.size() && host[p] != '\''; ++p) {
                if (host[p] == '\\' && p + 1 < host.size()) ++p;
                value += host[p];
            }
            maskSecret(text, host.substr(host.find('\'', at), p - host.find('\'', at) + 1));
        } else {
            const size_t end = host.find_first_of(" \t", p);
            value = host.substr(p, end == std::string::npos ? std::string::npos : end - p);
        }
        maskSecret(text, value);
    }
    // postgresql://user:password@host
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos) {
        const size_t at = host.find('@', scheme + 3);
        const size_t colon = host.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            maskSecret(text, host.substr(colon + 1, at - colon - 1));
    }
}

namespace {
// libpq's notices (warnings of the server, such as "there is no transaction
// in progress") go to the project's log instead of standard error.
void logNotice(void*, const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    ZLOG(1, "postgresql: %s", text.c_str());
}
}  // namespace

bool DBPostgreSQL::connect(std::string host, std::string user, std::string password, std::string database,
                           int port) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db) close();
    if (!initLIB(libraryFile())) {
        setResult(-1, "connect fail");
        return false;
    }
    const std::string text = connectionText(host, user, password, database, port);
    PGconn* handle = dl_PQconnectdb(text.c_str());
    if (!handle) {
        setResult(-1, "connect fail");
        ZLOG(1, "DBPostgreSQL::connect: no connection handle");
        return false;
    }
    db = handle;
    errCode = dl_PQstatus(db);
    if (errCode == CONNECTION_OK) {
        dl_PQsetNoticeProcessor(db, logNotice, nullptr);
        errMsg = "CONNECTION_OK";
        return true;
    }
    // libpq's text may quote parts of the connection text (a password among
    // them): it goes to errMsg only, never into the log.
    errMsg = dl_PQerrorMessage(db);
    ZLOG(1, "DBPostgreSQL::connect failed (status %d)", errCode);
    releaseHandle();
    return false;
}

bool DBPostgreSQL::sessionLost() { return dl_PQstatus(db) == CONNECTION_BAD; }

bool DBPostgreSQL::execute(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    auto attempt = [&] {
        Result res(dl_PQexec(db, sql.c_str()));
        errCode = dl_PQresultStatus(res.get());
        if (errCode == PGRES_COMMAND_OK) {
            errMsg = dl_PQcmdTuples(res.get());
            return true;
        }
        errMsg = dl_PQerrorMessage(db);
        return false;
    };
    return withSessionRetry(attempt);
}

void DBPostgreSQL::query(std::string sql, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!readyForQuery(out, "DBPostgreSQL::query")) return;
    Result res;
    const bool gotRows = withSessionRetry([&] {
        res.reset(dl_PQexec(db, sql.c_str()));
        errCode = dl_PQresultStatus(res.get());
        if (errCode == PGRES_TUPLES_OK) return true;
        errMsg = dl_PQerrorMessage(db);
        return false;
    });
    if (!gotRows) throw zel::Error(errCode);
    errMsg = "SUCCESS";
    const int fields = dl_PQnfields(res.get());
    const int rows = dl_PQntuples(res.get());
    std::vector<std::string> names;
    for (int f = 0; f < fields; ++f) {
        const char* n = dl_PQfname(res.get(), f);
        names.push_back(n ? n : "");
    }
    zel::data::internal::TableFill fill(*out, names);
    std::vector<std::string> cells(names.size());
    std::vector<bool> nulls(names.size());
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) {
            nulls[f] = dl_PQgetisnull(res.get(), r, f) != 0;
            cells[f] = dl_PQgetvalue(res.get(), r, f);
        }
        fill.addRow(cells, nulls);
    }
}

}  // namespace db
}  // namespace zel
