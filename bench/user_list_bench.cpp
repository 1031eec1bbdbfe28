// One page of the user list over 10,000 users: the page's view pointed at
// S_USER_V again and its first page read and shown (what onLoad and every
// change on a sub-page cost), against the same windowed query as a prepared
// statement with LIMIT/OFFSET on the same file, in the same run. Both number
// all users (ROW_NUMBER over the ids) before the window is cut.
#include <benchmark/benchmark.h>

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

void BM_UserListPageThroughThePage(benchmark::State& state) {
    project();
    zel::base::internal::Wiring::setScreenSize(800, 480);
    auto* page = new PageUserInfo(zel::getRuntime(), nullptr, "$PageUserInfo");
    page->show();
    zel::data::TTableView* view = page->tv_wMSqliteTable2;
    for (auto _ : state) {
        view->refine(PageUserInfo::kUserView, "NULL");
        view->drawData(true);
        // The table refills from its queued change.
        zel::ZelLooper::currentLooper()->exec(0);
    }
    state.counters["rows"] = view->size();
    state.counters["users"] = view->getRecordCnt();
    delete page;
}

void BM_WindowedQueryPrepared(benchmark::State& state) {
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
        int rows = 0;
        for (auto _ : state) {
            rows = 0;
            while (dl_sqlite3_step(s) == SQLITE_ROW) {
                for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(dl_sqlite3_column_text(s, c));
                ++rows;
            }
            dl_sqlite3_reset(s);
        }
        state.counters["rows"] = rows;
    }
    if (s) dl_sqlite3_finalize(s);
    if (db) dl_sqlite3_close_v2(db);
}

}  // namespace

BENCHMARK(BM_WindowedQueryPrepared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserListPageThroughThePage)->Unit(benchmark::kMillisecond);
