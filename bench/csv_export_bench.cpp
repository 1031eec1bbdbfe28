// Database-to-CSV export of a sample file through its export view, against a
// bare SQLite step loop that writes the same file from the same view, both in
// each iteration of one run, at 100,000 rows and at 864,000 rows (one day at
// 100 ms). The counter "ratio" is the export's time over the loop's: it stays
// about the same at both sizes when the export's work grows linearly with the
// rows, as the loop's does. "rss_growth_kib" is how much the process's peak
// resident size grew during the run: the export holds one row at a time. The
// two files are compared once before timing.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "db/internal/DBSqlite.h"
#include "type/internal/TableCsv.h"
#include "util/FileUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

// 2024-05-06 00:00:00 UTC.
constexpr long long kStart = 1714953600000LL;

// A sample file of `rows` rows every 100 ms with four value columns and the
// export view the sampling task makes, in a scratch folder.
struct SampleFile {
    std::string dir, db, csv, plainCsv;
    explicit SampleFile(int rows) {
        char tmpl[] = "/tmp/zelbench.XXXXXX";
        dir = mkdtemp(tmpl);
        db = dir + "/SAMPLE_1.db";
        csv = dir + "/SAMPLE_1.csv";
        plainCsv = dir + "/plain.csv";
        zel::db::DBSqlite conn;
        conn.connect(db, "", "", "", 0);
        std::list<std::string> sql{
            "CREATE TABLE SAMPLE_1 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, TVAL NULL, "
            "D1 REAL, D2 REAL, D3 INTEGER, D4 TEXT)",
            "WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows - 1) +
                ") INSERT INTO SAMPLE_1 (STIME, TVAR, TVAL, D1, D2, D3, D4) SELECT " + std::to_string(kStart) +
                " + x * 100, '', '', 20.5 + (x % 97) * 0.25, 1000.125 - (x % 13), x % 2, "
                "CASE WHEN x % 50 = 0 THEN 'state, \"ok\"' ELSE 'run' END FROM c",
            "CREATE VIEW tmpExportView AS SELECT SID, datetime(STIME / 1000, 'unixepoch', 'localtime') AS STIME, "
            "TVAR, TVAL,D1 AS 'Temp', D2 AS 'Level', D3 AS 'Pump', D4 AS 'State' FROM SAMPLE_1; "};
        conn.execute(sql);
    }
    ~SampleFile() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

SampleFile& sampleFile(int rows) {
    static std::map<int, std::unique_ptr<SampleFile>> files;
    std::unique_ptr<SampleFile>& f = files[rows];
    if (!f) f = std::make_unique<SampleFile>(rows);
    return *f;
}

long peakKib() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// The baseline: one statement over the view, stepped to its end, each row
// written as it is read with the same cell rule.
bool plainStepLoop(const std::string& db, const std::string& csv) {
    using namespace zel::db;
    DBSqlite conn;
    if (!conn.connect(db, "", "", "", 0)) return false;
    sqlite3* handle = static_cast<sqlite3*>(conn.getDb());
    sqlite3_stmt* s = nullptr;
    if (dl_sqlite3_prepare_v2(handle, "SELECT * FROM tmpExportView", -1, &s, nullptr) != SQLITE_OK) return false;
    FILE* out = std::fopen(csv.c_str(), "wb");
    if (!out) {
        dl_sqlite3_finalize(s);
        return false;
    }
    const int cols = dl_sqlite3_column_count(s);
    std::vector<std::string> fields(static_cast<size_t>(cols));
    for (int i = 0; i < cols; ++i) fields[static_cast<size_t>(i)] = dl_sqlite3_column_name(s, i);
    std::string line;
    zel::data::internal::appendCsvLine(line, fields);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    while (dl_sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            const unsigned char* t = dl_sqlite3_column_text(s, i);
            fields[static_cast<size_t>(i)] = t ? reinterpret_cast<const char*>(t) : "";
        }
        line.clear();
        zel::data::internal::appendCsvLine(line, fields);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), out);
    }
    dl_sqlite3_finalize(s);
    return std::fclose(out) == 0;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void BM_ExportAgainstStepLoop(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    SampleFile& f = sampleFile(rows);
    std::string error;
    if (!zel::util::FileUtil::exportDB2CSV(f.db, "tmpExportView", f.csv, error) || !plainStepLoop(f.db, f.plainCsv)) {
        state.SkipWithError(("export failed: " + error).c_str());
        return;
    }
    if (contents(f.csv) != contents(f.plainCsv)) {
        state.SkipWithError("the export and the step loop wrote different files");
        return;
    }
    const long before = peakKib();
    double exportS = 0, loopS = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!zel::util::FileUtil::exportDB2CSV(f.db, "tmpExportView", f.csv, error)) state.SkipWithError(error.c_str());
        const auto t1 = Clock::now();
        if (!plainStepLoop(f.db, f.plainCsv)) state.SkipWithError("step loop failed");
        const auto t2 = Clock::now();
        exportS += std::chrono::duration<double>(t1 - t0).count();
        loopS += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["export_ms"] = exportS * 1000 / n;
    state.counters["step_loop_ms"] = loopS * 1000 / n;
    state.counters["ratio"] = loopS > 0 ? exportS / loopS : 0;
    state.counters["rss_growth_kib"] = static_cast<double>(peakKib() - before);
    state.SetItemsProcessed(state.iterations() * rows);
}

BENCHMARK(BM_ExportAgainstStepLoop)->Arg(100000)->Arg(864000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
