// Database-to-CSV export of 100,000 rows, against a bare SQLite step loop that
// writes the same file in one statement. The counter "rss_growth_kib" is how
// much the process's peak resident size grew during the run: the export keeps
// one page of rows in memory, so it should stay small.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "db/internal/DBSqlite.h"
#include "type/internal/TableCsv.h"
#include "util/FileUtil.h"

namespace {

constexpr int kRows = 100000;

struct Fixture {
    std::string dir, db, csv;
    Fixture() {
        char tmpl[] = "/tmp/zelbench.XXXXXX";
        dir = mkdtemp(tmpl);
        db = dir + "/big.db";
        csv = dir + "/out.csv";
        zel::db::DBSqlite conn;
        conn.connect(db, "", "", "", 0);
        std::list<std::string> sql{
            "CREATE TABLE t(id INTEGER PRIMARY KEY, stamp TEXT, value REAL, note TEXT)",
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
                std::to_string(kRows) +
                ") INSERT INTO t SELECT x, datetime(1700000000 + x, 'unixepoch'), x * 0.5, "
                "'note, ' || x FROM c"};
        conn.execute(sql);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

long peakKib() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

void BM_ExportDB2CSV(benchmark::State& state) {
    Fixture& f = fixture();
    const long before = peakKib();
    for (auto _ : state) {
        std::string error;
        if (!zel::util::FileUtil::exportDB2CSV(f.db, "t", f.csv, error)) state.SkipWithError(error.c_str());
    }
    state.counters["rss_growth_kib"] = static_cast<double>(peakKib() - before);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PlainStepLoop(benchmark::State& state) {
    using namespace zel::db;
    Fixture& f = fixture();
    const long before = peakKib();
    for (auto _ : state) {
        DBSqlite conn;
        conn.connect(f.db, "", "", "", 0);
        sqlite3* handle = static_cast<sqlite3*>(conn.getDb());
        sqlite3_stmt* s = nullptr;
        dl_sqlite3_prepare_v2(handle, "SELECT * FROM t", -1, &s, nullptr);
        FILE* out = std::fopen(f.csv.c_str(), "wb");
        const int cols = dl_sqlite3_column_count(s);
        std::vector<std::string> fields(cols);
        for (int i = 0; i < cols; ++i) fields[i] = dl_sqlite3_column_name(s, i);
        std::string line;
        zel::data::internal::appendCsvLine(line, fields);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
        while (dl_sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < cols; ++i) {
                const unsigned char* t = dl_sqlite3_column_text(s, i);
                fields[i] = t ? reinterpret_cast<const char*>(t) : "";
            }
            line.clear();
            zel::data::internal::appendCsvLine(line, fields);
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
        }
        dl_sqlite3_finalize(s);
        std::fclose(out);
    }
    state.counters["rss_growth_kib"] = static_cast<double>(peakKib() - before);
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_PlainStepLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportDB2CSV)->Unit(benchmark::kMillisecond);

}  // namespace
