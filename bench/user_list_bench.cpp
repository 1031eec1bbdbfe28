// One page of the user list over 10,000 users: the page's view pointed at
// S_USER_V again and its first page read and shown (what onLoad and every
// change on a sub-page cost), against the same windowed query as a prepared
// statement with LIMIT/OFFSET on the same file, both timed in each
// iteration; "ratio" is the page's time over the statement's. Both number
// all users (ROW_NUMBER over the ids) before the window is cut.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ScratchProject.h"
#include "base/AppRuntime.h"
#include "base/internal/Wiring.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "pages/PageUserInfo.h"
#include "type/TTableView.h"
#include "util/LibNames.h"

namespace {

constexpr int kUsers = 10000;
constexpr int kPageRows = 15;  // an 800 x 480 screen

// The project folder with 10,000 users and the view, made once.
zel_bench::ScratchProject& project() {
    static zel_bench::ScratchProject p("userlist",
                                       zel_bench::ScratchProject::kDatabase | zel_bench::ScratchProject::kDisplay);
    static const bool filled = [] {
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        return db &&
               db->execute("INSERT INTO S_USER(UID, UNAME, PWD, EXT1) WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                           "SELECT x + 1 FROM c WHERE x < " +
                           std::to_string(kUsers) + ") SELECT x, 'user' || x, '', 'ops' FROM c") &&
               db->execute(PageUserInfo::kCreateUserView);
    }();
    (void)filled;
    return p;
}

// The page: its view pointed at S_USER_V again and the first page read and
// shown, as onLoad does.
double pageOnce(zel::data::TTableView* view) {
    const auto t0 = std::chrono::steady_clock::now();
    view->refine(PageUserInfo::kUserView, "NULL");
    view->drawData(true);
    // The table refills from its queued change.
    zel::ZelLooper::currentLooper()->exec(0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The baseline: the same window read through a prepared statement.
double statementOnce(sqlite3_stmt* s, int& rows) {
    using namespace zel::db;
    const auto t0 = std::chrono::steady_clock::now();
    rows = 0;
    while (dl_sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(dl_sqlite3_column_text(s, c));
        ++rows;
    }
    dl_sqlite3_reset(s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_UserListPageAgainstPreparedStatement(benchmark::State& state) {
    project();
    using namespace zel::db;
    if (!DBSqlite::initLIB(zel::util::libnames::kSqlite[0])) {
        state.SkipWithError("no SQLite library");
        return;
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT * FROM S_USER_V ORDER BY UID LIMIT " + std::to_string(kPageRows) + " OFFSET 0";
    if (dl_sqlite3_open_v2(DBMgr::kDefaultDb, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        dl_sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        state.SkipWithError("no statement");
    } else {
        zel::base::internal::Wiring::setScreenSize(800, 480);
        auto* page = new PageUserInfo(zel::getRuntime(), nullptr, "$PageUserInfo");
        page->show();
        zel::data::TTableView* view = page->tv_wMSqliteTable2;
        double pageS = 0, statementS = 0;
        int rows = 0;
        for (auto _ : state) {
            pageS += pageOnce(view);
            statementS += statementOnce(s, rows);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["page_ms"] = pageS * 1000 / n;
        state.counters["statement_ms"] = statementS * 1000 / n;
        state.counters["ratio"] = statementS > 0 ? pageS / statementS : 0;
        state.counters["rows"] = view->size();
        state.counters["statement_rows"] = rows;
        state.counters["users"] = view->getRecordCnt();
        delete page;
    }
    if (s) dl_sqlite3_finalize(s);
    if (db) dl_sqlite3_close_v2(db);
}

}  // namespace

BENCHMARK(BM_UserListPageAgainstPreparedStatement)->Unit(benchmark::kMillisecond);
