// One alarm refresher pass with 20 bound views (history of different class
// ranges, page size 50) over a 10,000-row event log, against the same 20
// counts and page queries run directly on the connection, in the same run.
#include <benchmark/benchmark.h>

#include "ScratchProject.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelSignal.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventHelper.h"
#include "op/EventMgr.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/EventTxn.h"
#include "support/VarRuntime.h"
#include "type/TTable.h"
#include "type/TTableView.h"
#include "util/KVUtil.h"

using namespace zel;

namespace {

// There are as many views as event classes, so view v can start its class range at v.
constexpr int kViews = 20;
constexpr int kRows = 10000;

struct ScratchCwd : zel_bench::ScratchProject {
    ScratchCwd() : ScratchProject("eventviews", zel_bench::ScratchProject::kDatabase) {}
};

// Gives each view's signal a receiver, so a pass also pays for delivering its changes.
class Listener : public ZelObject {
public:
    void onChanged(ZelObject*, IVariable*) { ++count; }
    int count = 0;
};

// The log of kRows rows over classes 0..19 and levels 0..3, and the views.
struct World {
    // Members are destroyed in reverse order, so the scratch folder declared first goes last,
    // after everything that uses files in it.
    ScratchCwd cwd;
    zel_test::VarRuntime rt;
    std::unique_ptr<VarMgrBase> vm;
    op::EventMgr* mgr = nullptr;
    db::IDatabase* db = nullptr;
    std::vector<std::shared_ptr<data::TTableView>> views;
    Listener listener;

    // Stops at the first failure and returns false. The destructor copes with a half-built world,
    // because it walks only the views that were added.
    bool make() {
        if (cwd.dir.empty()) return false;
        vm = std::make_unique<VarMgrBase>(&rt);
        rt.vm = vm.get();
        // Twice kRows, so the generated log stays below the value set here.
        util::KVUtil::setVal(op::EventHelper::K_Event_RowLimit, "20000");
        mgr = op::EventMgr::getInstance(&rt);
        op::internal::setEventRuntime(&rt);
        op::internal::resetEventMgr();
        db = op::internal::alarmConnection("", true);
        if (!db) {
            std::fprintf(stderr, "no connection\n");
            return false;
        }
        std::vector<db::IDatabase::BoundRow> rows;
        // Row 57 gets event 7, time 1709600057000, class 17, level 1 and "message 57". Each class
        // has 500 rows, all of one level, because 4 divides 20. In UTC the times run from 00:53:20
        // to 03:39:59 on 2024-03-05, the date passed to getTV2A() below.
        for (int i = 0; i < kRows; ++i)
            rows.push_back({std::to_string(i % 50), std::to_string(1709600000000LL + i * 1000LL), std::to_string(i % 20),
                            std::to_string(i % 4), std::string("message ") + std::to_string(i), std::string("1000")});
        // The six placeholders take the values of a BoundRow in order, so the first six column
        // names must stay in step with the rows built above. The other four columns are constants.
        if (!db->executeRows("INSERT INTO S_EVENTLOG(EID,LTIME,CLSS,WLVL,MEMO,EXT1,EXT2,ENME,UNME,ACTN) "
                             "VALUES(?,?,?,?,?,?,'','n','u','a')",
                             rows)) {
            std::fprintf(stderr, "insert: %s\n", db->errMsg.c_str());
            return false;
        }
        for (int v = 0; v < kViews; ++v) {
            // The class range narrows with v: by class alone, view 0 covers all 10,000 rows and
            // view 19 only 500.
            auto view = op::EventHelper::getTV2A(mgr, false, v, 19, 15, "99999999", "20240305", 50, false, true);
            if (!view) {
                std::fprintf(stderr, "no view %d\n", v);
                return false;
            }
            view->changed.connect(&listener, &Listener::onChanged, CONNECT_DIRECT);
            view->setPageSize(50);
            views.push_back(view);
        }
        return true;
    }
    // The views are let go before the event state is reset and the connections close.
    // Disconnecting comes first because clearing the vector drops only this owner's reference, and
    // `listener` is about to be destroyed.
    ~World() {
        for (auto& v : views) v->changed.disconnect(&listener, &Listener::onChanged);
        views.clear();
        op::internal::resetEventMgr();
        db::DBMgr::closeAll();
        // The next run's folder has files of the same relative names.
        op::internal::forgetEventConnections();
    }
};

void BM_RefresherPass20Views(benchmark::State& state) {
    World w;
    if (!w.make()) return state.SkipWithError("no event log");
    for (auto _ : state) {
        // Raised again before every pass, so each one starts with the change flag set.
        w.mgr->dataChanged.store(true);
        op::internal::refresherPass(w.mgr);
    }
    // An item is one view in both benchmarks, so their rates compare directly.
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_RefresherPass20Views)->Unit(benchmark::kMillisecond);

// Builds the same world and takes the SQL from the views themselves, so both benchmarks query the
// same rows. The strings are made before the loop and are not timed.
void BM_Direct20PageQueries(benchmark::State& state) {
    World w;
    if (!w.make()) return state.SkipWithError("no event log");
    std::vector<std::string> counts, pages;
    for (auto& v : w.views) {
        const std::string all = v->combineSql(false);
        // Cuts the part from " WHERE " up to "  ORDER BY", whose two leading spaces must match
        // what combineSql() writes. If WHERE is at 40 and ORDER BY at 90, substr(40, 50) is kept.
        // Without a WHERE the start is the end of the string, so nothing is appended and all rows
        // are counted. Without an ORDER BY the length runs past the end and substr() stops there.
        counts.push_back("SELECT count(*) AS C1 FROM S_EVENTLOG" + all.substr(all.find(" WHERE ") == std::string::npos
                                                                                  ? all.size()
                                                                                  : all.find(" WHERE "),
                                                                              all.find("  ORDER BY") -
                                                                                  std::min(all.find(" WHERE "),
                                                                                           all.find("  ORDER BY"))));
        pages.push_back(v->combineSql(true));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < counts.size(); ++i) {
            // New tables for every view, so their construction and release are part of the
            // baseline's time.
            data::TTable count("", "", ""), page("", "", "");
            w.db->query(counts[i], &count);
            w.db->query(pages[i], &page);
            benchmark::DoNotOptimize(page.size());
        }
    }
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_Direct20PageQueries)->Unit(benchmark::kMillisecond);

}  // namespace
