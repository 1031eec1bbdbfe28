// Reload latency of a paged view: the first page against the last page of a
// 10k-row and a 1M-row SQLite table. Every reload counts the table first, so
// the count alone is measured in the same run as the baseline; the gap
// between first and last page is the cost of skipping rows with OFFSET.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "core/ZelObject.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "type/TTableView.h"

using zel::data::TTableView;

namespace {

// One database file per table size in a temporary folder, made on first use
// and removed at exit.
class Fixture {
public:
    ~Fixture() {
        for (auto& kv : files_) {
            zel::db::DBMgr::remove(zel::db::DBMgr::isDbConnected(kv.second));
            for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((kv.second + suffix).c_str());
        }
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }

    zel::db::IDatabase* db(int rows) {
        if (dir_.empty()) {
            char templ[] = "/tmp/zel_view_bench_XXXXXX";
            if (!::mkdtemp(templ)) return nullptr;
            dir_ = templ;
        }
        auto it = files_.find(rows);
        const bool fresh = it == files_.end();
        const std::string path = fresh ? dir_ + "/rows" + std::to_string(rows) + ".db" : it->second;
        if (fresh) files_[rows] = path;
        zel::db::IDatabase* d = zel::db::DBMgr::getdb(path, 0, path, 3306, "", "", "");
        if (d && fresh) {
            d->execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT, VAL REAL)");
            d->execute(
                "INSERT INTO T (ID, NAME, VAL) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                "WHERE x < " +
                std::to_string(rows) + ") SELECT x, 'name ' || x, x * 0.5 FROM c");
        }
        return d;
    }

private:
    std::string dir_;
    std::map<int, std::string> files_;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

struct Sink : zel::ZelObject {
    void on(zel::ZelObject*, zel::IVariable*) {}
};

// Args: rows, page (0 first, 1 last).
void BM_ViewReload(benchmark::State& state) {
    zel::db::IDatabase* db = fixture().db(static_cast<int>(state.range(0)));
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    Sink sink;
    TTableView view("v", "T", "ID", "NAME", db, "", false, "");
    // Direct: nothing piles up in a queue that this thread never runs.
    view.changed.connect(&sink, &Sink::on, zel::CONNECT_DIRECT);
    if (state.range(1) != 0)
        view.navLast();
    else
        view.navFirst();
    for (auto _ : state) view.drawData(true);
    state.counters["page"] = view.getPageIndex();
    state.counters["rows"] = view.size();
}

// The count that precedes every page.
void BM_CountOnly(benchmark::State& state) {
    zel::db::IDatabase* db = fixture().db(static_cast<int>(state.range(0)));
    if (!db) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(db->query("SELECT count(*) AS C1 FROM T"));
}

}  // namespace

BENCHMARK(BM_CountOnly)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewReload)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);
