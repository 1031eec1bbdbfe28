// SQLite connection costs. Inserts: 1000 autocommit statements (one fsync of
// the write-ahead log each) against one statement list of 1000 (one commit).
// Queries: filling a table with a 50-row page and with 10k rows, against
// stepping the same statement through the raw entry points without a table.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <list>
#include <string>

#include "db/internal/DBSqlite.h"
#include "type/TTable.h"

using namespace zel::db;

namespace {

// A scratch folder for the benchmark's files, removed afterwards.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmpl[] = "/tmp/zeldbbench.XXXXXX";
        if (mkdtemp(tmpl)) dir = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

std::string insertOf(int i) { return "INSERT INTO t VALUES(" + std::to_string(i) + ", 'pump " + std::to_string(i) + "', 1.5, 'ok')"; }

bool openWithTable(DBSqlite& db, const Scratch& s, const char* file) {
    return !s.dir.empty() && db.connect(s.dir + "/" + file, "", "", "", 0) &&
           db.execute("CREATE TABLE t(id INTEGER, name TEXT, value REAL, state TEXT)");
}

void BM_InsertAutocommit1000(benchmark::State& state) {
    Scratch s;
    DBSqlite db;
    if (!openWithTable(db, s, "a.db")) return state.SkipWithError("no database");
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) db.execute(insertOf(i));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InsertAutocommit1000)->Unit(benchmark::kMillisecond);

void BM_InsertList1000(benchmark::State& state) {
    Scratch s;
    DBSqlite db;
    if (!openWithTable(db, s, "l.db")) return state.SkipWithError("no database");
    std::list<std::string> sqls;
    for (int i = 0; i < 1000; ++i) sqls.push_back(insertOf(i));
    for (auto _ : state)
        if (!db.execute(sqls)) state.SkipWithError("list failed");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_InsertList1000)->Unit(benchmark::kMillisecond);

// A file with 10k rows to read from.
struct QueryFile {
    Scratch s;
    DBSqlite db;
    bool ok = false;
    QueryFile() {
        if (!openWithTable(db, s, "q.db")) return;
        std::list<std::string> sqls;
        for (int i = 0; i < 10000; ++i) sqls.push_back(insertOf(i));
        ok = db.execute(sqls);
    }
};

std::string selectOf(int64_t rows) { return "SELECT id, name, value, state FROM t LIMIT " + std::to_string(rows); }

void BM_QueryIntoTable(benchmark::State& state) {
    QueryFile f;
    if (!f.ok) return state.SkipWithError("no database");
    zel::data::TTable table("", "", "");
    const std::string sql = selectOf(state.range(0));
    for (auto _ : state) {
        f.db.query(sql, &table);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryIntoTable)->Arg(50)->Arg(10000);

// The baseline: the same statement stepped and every cell read as text.
void BM_QueryRawStep(benchmark::State& state) {
    QueryFile f;
    if (!f.ok) return state.SkipWithError("no database");
    auto* handle = static_cast<sqlite3*>(f.db.getDb());
    const std::string sql = selectOf(state.range(0));
    for (auto _ : state) {
        sqlite3_stmt* s = nullptr;
        dl_sqlite3_prepare_v2(handle, sql.c_str(), -1, &s, nullptr);
        int n = dl_sqlite3_column_count(s);
        size_t bytes = 0;
        while (dl_sqlite3_step(s) == SQLITE_ROW)
            for (int k = 0; k < n; ++k) {
                const unsigned char* text = dl_sqlite3_column_text(s, k);
                if (text) bytes += reinterpret_cast<const char*>(text)[0] != 0;
            }
        dl_sqlite3_finalize(s);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QueryRawStep)->Arg(50)->Arg(10000);

}  // namespace
