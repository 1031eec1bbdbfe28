#pragma once
// One-second samples for the history benchmarks, a day (86,400 rows) unless
// told otherwise, of a few series (slow waves with a little noise), in
// memory and written as a sample file with the sample table's own columns
// through a raw SQLite connection (one prepared insert, one transaction),
// optionally with an index on STIME, which sample files do not have.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "db/internal/DBSqlite.h"
#include "util/LibNames.h"

namespace zel_bench {

struct SampleDay {
    // 2024-05-06 00:00:00 UTC.
    static constexpr int64_t kStart = 1714953600000LL;
    static constexpr int kRows = 86400;

    // `rowCount` rows, one a second from kStart (a day by default).
    explicit SampleDay(int seriesCount, int rowCount = kRows) : series(seriesCount) {
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 2.0f);
        times.reserve(static_cast<size_t>(rowCount));
        rows.reserve(static_cast<size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            times.push_back(kStart + int64_t(r) * 1000);
            std::vector<float> row(static_cast<size_t>(series));
            for (int s = 0; s < series; ++s)
                row[size_t(s)] = float(500.0 * std::sin(double(r) / (900.0 * (s + 1)) + s) + 1000.0 * s) + noise(rng);
            rows.push_back(std::move(row));
        }
    }

    // Writes the rows into table SAMPLE_<sid> of the file `path` (replaced).
    // False when the library or the file cannot be opened or a row fails.
    bool write(const std::string& path, const std::string& sid, bool indexOnTime) const {
        using namespace zel::db;
        if (!DBSqlite::initLIB(zel::util::libnames::kSqlite[0])) return false;
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::remove((path + suffix).c_str());
        sqlite3* db = nullptr;
        if (dl_sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            if (db) dl_sqlite3_close_v2(db);
            return false;
        }
        const std::string table = "SAMPLE_" + sid;
        std::string create = "CREATE TABLE " + table +
                             " (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, TVAL NULL";
        std::string insert = "INSERT INTO " + table + " (STIME";
        std::string marks = "?";
        for (int s = 1; s <= series; ++s) {
            create += ", D" + std::to_string(s) + " REAL";
            insert += ", D" + std::to_string(s);
            marks += ",?";
        }
        bool ok = run(db, "PRAGMA journal_mode=WAL") && run(db, create + ")") && run(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        ok = ok && dl_sqlite3_prepare_v2(db, (insert + ") VALUES (" + marks + ")").c_str(), -1, &st, nullptr) ==
                       SQLITE_OK;
        for (size_t r = 0; ok && r < times.size(); ++r) {
            dl_sqlite3_reset(st);
            dl_sqlite3_bind_int64(st, 1, times[r]);
            for (int s = 0; s < series; ++s) dl_sqlite3_bind_double(st, s + 2, rows[r][size_t(s)]);
            ok = dl_sqlite3_step(st) == SQLITE_DONE;
        }
        if (st) dl_sqlite3_finalize(st);
        ok = ok && run(db, "COMMIT");
        if (ok && indexOnTime) ok = run(db, "CREATE INDEX " + table + "_STIME ON " + table + " (STIME)");
        dl_sqlite3_close_v2(db);
        return ok;
    }

    int series;
    std::vector<int64_t> times;
    std::vector<std::vector<float>> rows;

private:
    static bool run(sqlite3* db, const std::string& sql) {
        using namespace zel::db;
        sqlite3_stmt* s = nullptr;
        int rc = dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
        if (rc == SQLITE_OK && s) rc = dl_sqlite3_step(s);
        if (s) dl_sqlite3_finalize(s);
        return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
};

}  // namespace zel_bench
