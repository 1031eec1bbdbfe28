#pragma once
// The baseline the database benchmarks measure against: a raw SQLite
// connection to ./data/raw.db (durable writes, write-ahead log), through the
// same run-time loaded library the project uses. `db` stays null when the
// library or the file cannot be opened.
#include <string>

#include "db/internal/DBSqlite.h"
#include "util/LibNames.h"

namespace zel_bench {

class RawSqlite {
public:
    RawSqlite() {
        if (!zel::db::DBSqlite::initLIB(zel::util::libnames::kSqlite[0])) return;
        if (zel::db::dl_sqlite3_open_v2("data/raw.db", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK) {
            if (db) zel::db::dl_sqlite3_close_v2(db);
            db = nullptr;
            return;
        }
        run("PRAGMA synchronous=FULL");
        run("PRAGMA journal_mode=WAL");
    }
    ~RawSqlite() {
        if (db) zel::db::dl_sqlite3_close_v2(db);
    }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // One statement, its result ignored.
    void run(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (zel::db::dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && s)
            zel::db::dl_sqlite3_step(s);
        if (s) zel::db::dl_sqlite3_finalize(s);
    }

    sqlite3* db = nullptr;
};

}  // namespace zel_bench
