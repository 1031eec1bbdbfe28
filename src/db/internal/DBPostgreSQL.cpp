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
    static ClientLibrary* lib = [] {
        std::vector<util::LibBinding::Symbol> symbols;
#define ZEL_PQ_BIND(name) symbols.push_back(util::LibBinding::sym(#name, dl_##name));
        ZEL_PQ_SYMBOLS(ZEL_PQ_BIND)
#undef ZEL_PQ_BIND
        const auto& files = util::libnames::kPq;
        return new ClientLibrary("pq", std::vector<std::string>(std::begin(files), std::end(files)),
                                 &dl_pgsql_plib, symbols);
    }();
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

bool DBPostgreSQL::connect(std::string host, std::string, std::string, std::string, int) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (db) close();
    if (!initLIB(libraryFile())) {
        setResult(-1, "connect fail");
        return false;
    }
    PGconn* handle = dl_PQconnectdb(host.c_str());
    if (!handle) {
        setResult(-1, "connect fail");
        ZLOG(1, "DBPostgreSQL::connect: no connection handle");
        return false;
    }
    db = handle;
    errCode = dl_PQstatus(db);
    if (errCode == CONNECTION_OK) {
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

bool DBPostgreSQL::execute(std::string sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return false;
    Result res(dl_PQexec(db, sql.c_str()));
    errCode = dl_PQresultStatus(res.get());
    if (errCode == PGRES_COMMAND_OK) {
        errMsg = dl_PQcmdTuples(res.get());
        return true;
    }
    errMsg = dl_PQerrorMessage(db);
    return false;
}

void DBPostgreSQL::query(std::string sql, zel::data::TTable* out) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!ensureConnected()) return;
    if (!out) {
        rejectMissingTable("DBPostgreSQL::query");
        return;
    }
    Result res(dl_PQexec(db, sql.c_str()));
    errCode = dl_PQresultStatus(res.get());
    if (errCode != PGRES_TUPLES_OK) {
        errMsg = dl_PQerrorMessage(db);
        throw zel::Error(errCode);
    }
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
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) cells[f] = dl_PQgetvalue(res.get(), r, f);
        fill.addRow(cells);
    }
}

}  // namespace db
}  // namespace zel
