// One alarm raise plus one end (the log row, the current-alarm row, the
// counters in the copy of the definitions, the standing count) with 500
// definitions loaded and 50 of them toggling, on this (the handlers') thread
// with one commit per round, against the same statements run through
// prepared statements with bound values on a raw connection, in the same run.
#include <benchmark/benchmark.h>

#include "RawSqlite.h"
#include "ScratchProject.h"

#include <string>
#include <vector>

#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelLooper.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "db/internal/DBSqlite.h"
#include "op/EventMgr.h"
#include "op/EventTaskHandler.h"
#include "op/internal/EventLogSql.h"
#include "op/internal/EventTxn.h"
#include "support/VarRuntime.h"

using namespace zel;

namespace {

// Both benchmarks load kDefinitions rows but cycle through the first kToggling only, so the count
// of standing alarms scans a table much larger than the set that changes.
constexpr int kDefinitions = 500;
constexpr int kToggling = 50;

struct ScratchCwd : zel_bench::ScratchProject {
    ScratchCwd() : ScratchProject("alarm", zel_bench::ScratchProject::kDatabase) {}
};

// Drives the real handlers. The library may call this function several times while it settles the
// iteration count, so each call builds its own folder and tables and ends by dropping the state
// that would outlive it.
void BM_AlarmRaiseAndEnd(benchmark::State& state) {
    ScratchCwd cwd;
    if (cwd.dir.empty()) return state.SkipWithError("no folder");
    zel_test::VarRuntime rt;
    VarMgrBase vm(&rt);
    rt.vm = &vm;
    db::IDatabase* def = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!def) return state.SkipWithError("no project database");
    op::EventMgr* mgr = op::EventMgr::getInstance(&rt);
    op::internal::setEventRuntime(&rt);
    op::internal::resetEventMgr();
    // The manager made S_EVENTS only in the folder of its first run.
    def->execute("CREATE TABLE IF NOT EXISTS S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL INTEGER, "
                 "RVAR TEXT, TRIC INTEGER, DYNC INTEGER, CMPR TEXT, ENTF INTEGER, ENTS INTEGER, ENTV TEXT, "
                 "ENTR INTEGER, EVOI INTEGER, EVWV TEXT, INFO TEXT, WTHS TEXT, FONT TEXT, COLR TEXT, ECNT INTEGER, "
                 "ECNV TEXT, ACCE INTEGER, ECTT INTEGER, ECTV TEXT, ACCT BIGINT, DELY INTEGER, ASKV TEXT, "
                 "SAVE INTEGER, STAT INTEGER)");
    // One transaction around the 500 inserts, since SQLite would otherwise commit each of them
    // separately.
    def->begin_transaction();
    for (int i = 1; i <= kDefinitions; ++i) {
        const std::string n = std::to_string(i);
        // The variable exists and holds "0" before load() runs. Definition 7, for example, names
        // V7 in RVAR and WTHS and has the message text 'value <V7>'.
        vm.add("V" + n, 0, "{}")->set("0");
        def->execute("INSERT INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, SAVE, DELY) VALUES (" +
                     n + ", 'alarm " + n + "', 1, 2, 'V" + n + "', 5, '0', 'value <V" + n + ">', 'V" + n + "', 1, 0)");
    }
    def->commit_transaction();
    mgr->load();
    // The loop indexes handlers 0 to 49 without a check of its own, so fewer than that must end
    // the run here.
    if (op::EventMgr::vct_Event_Handler.size() < static_cast<size_t>(kToggling))
        return state.SkipWithError("alarms not loaded");
    ZelLooper* looper = ZelLooper::currentLooper();
    int i = 0;
    for (auto _ : state) {
        op::EventTaskHandler* h = op::EventMgr::vct_Event_Handler[static_cast<size_t>(i++ % kToggling)];
        h->RVAR->set("1");
        // The handler is called directly, with no sender, so its work is timed on this thread
        // instead of waiting for a delivery.
        h->onDataChanged(nullptr, h->RVAR);
        // Back to "0", so the handler starts from the same value when its turn comes again 50
        // rounds later.
        h->RVAR->set("0");
        h->onDataChanged(nullptr, h->RVAR);
        // The end of the round: its commit.
        looper->exec(0);
    }
    op::internal::resetEventMgr();
    // One more turn of the looper, which is where a round's commit happens, while the connections
    // are still open.
    looper->exec(0);
    db::DBMgr::closeAll();
    // The next run's folder has files of the same relative names.
    op::internal::forgetEventConnections();
}
BENCHMARK(BM_AlarmRaiseAndEnd)->Unit(benchmark::kMicrosecond);

// The baseline sends a fixed list of SQL through statements prepared once. It evaluates no
// conditions and builds no message texts, so the difference to the other benchmark is everything
// around the SQL.
void BM_RawRaiseAndEnd(benchmark::State& state) {
    ScratchCwd cwd;
    if (cwd.dir.empty()) return state.SkipWithError("no folder");
    zel_bench::RawSqlite conn;
    if (!conn.db) return state.SkipWithError("no database");
    sqlite3* raw = conn.db;
    auto run = [&conn](const std::string& sql) { conn.run(sql); };
    // Holds just the columns that the statements below touch.
    run("CREATE TABLE S_EVENTS (EID INTEGER PRIMARY KEY, ACCE INTEGER, ACCT BIGINT, STAT INTEGER)");
    run("CREATE TABLE S_EVENTLOG (LID INTEGER PRIMARY KEY AUTOINCREMENT, EID INTEGER , LTIME INTEGER, CLSS INTEGER, "
        "WLVL INTEGER, ENME TEXT, UNME TEXT, ACTN TEXT, MEMO TEXT, EXT1 TEXT, EXT2 TEXT)");
    run("CREATE TABLE S_WARNING_V_TMP (EID INTEGER PRIMARY KEY, ENAME TEXT, ACCE INTEGER, ACCT DECIMAL, LTIME TEXT, "
        "UNME TEXT, MEMO TEXT, EXT1 INTEGER, EXT2 TEXT, CLSS INTEGER, WLVL INTEGER, MS INTEGER)");
    run("BEGIN");
    for (int i = 1; i <= kDefinitions; ++i) run("INSERT INTO S_EVENTS VALUES (" + std::to_string(i) + ",0,0,0)");
    run("COMMIT");
    // step() picks a statement by its position here, so the order matters. 0 to 3 raise the alarm,
    // 5 to 7 end it, and 4 counts the standing alarms after each half.
    const char* const sqls[] = {
        "UPDATE S_EVENTS SET ACCE=?, STAT='1' WHERE EID=?",
        "INSERT INTO S_EVENTLOG(EID,ENME,LTIME,CLSS,WLVL,ACTN,MEMO,UNME,EXT1,EXT2) VALUES(?,?,?,1,2,'触发',?,?,'','')",
        "SELECT MAX(LID) FROM S_EVENTLOG WHERE EID=?",
        "REPLACE INTO S_WARNING_V_TMP (EID,ENAME,ACCE,ACCT,LTIME,UNME,MEMO,CLSS,WLVL,EXT1,EXT2,MS) VALUES "
        "(?,?,?,?,datetime(? / 1000, 'unixepoch', 'localtime'),?,?,1,2,'','',?)",
        "SELECT COUNT(EID) AS C1 FROM S_EVENTS WHERE STAT='1'",
        "UPDATE S_EVENTS SET ACCT=?, STAT='0' WHERE EID=?",
        "UPDATE S_EVENTLOG SET EXT1=?-LTIME WHERE LID=?",
        "UPDATE S_WARNING_V_TMP SET ACCT=?, EXT1=(SELECT EXT1/1000.0 FROM S_EVENTLOG WHERE LID=?) WHERE EID=?",
    };
    std::vector<sqlite3_stmt*> st;
    for (const char* sql : sqls) {
        sqlite3_stmt* s = nullptr;
        db::dl_sqlite3_prepare_v2(raw, sql, -1, &s, nullptr);
        st.push_back(s);
    }
    // Runs statement k with text values and returns the first column of its first row, or an empty
    // string if there is no row or the column is null. The reset comes first because SQLite
    // refuses to bind to a statement that has been stepped and not reset.
    auto step = [&](int k, std::vector<std::string> values) -> std::string {
        sqlite3_stmt* s = st[static_cast<size_t>(k)];
        db::dl_sqlite3_reset(s);
        for (size_t c = 0; c < values.size(); ++c)
            db::dl_sqlite3_bind_text(s, static_cast<int>(c + 1), values[c].data(), static_cast<int>(values[c].size()),
                                     SQLITE_TRANSIENT);
        std::string first;
        if (db::dl_sqlite3_step(s) == SQLITE_ROW) {
            const unsigned char* t = db::dl_sqlite3_column_text(s, 0);
            if (t) first = reinterpret_cast<const char*>(t);
        }
        return first;
    };
    int i = 0;
    long long now = 1709600000000LL, acce = 0;
    for (auto _ : state) {
        // The remainder is taken before 1 is added, so the ids run from 1 to 50 and start over:
        // round 49 gives 50, round 50 gives 1.
        const std::string eid = std::to_string(1 + i++ % kToggling);
        const std::string t = std::to_string(++now), a = std::to_string(++acce);
        run("BEGIN");
        step(0, {a, eid});
        step(1, {eid, "alarm " + eid, t, "value 1", ""});
        // Log ids only grow, so the largest one for this alarm is the row inserted just above.
        // Steps 6 and 7 need it to find that row again.
        const std::string lid = step(2, {eid});
        // REPLACE on the key EID keeps one row per alarm, so this table stops at 50 rows while the
        // log gains one each round.
        step(3, {eid, "alarm " + eid, a, "0.000000", t, "", "value 1", t});
        benchmark::DoNotOptimize(step(4, {}));
        step(5, {"0", eid});
        step(6, {t, lid});
        // Must come before step 7, which reads the EXT1 set here. Start and end share the time t,
        // so the duration is 0 in both tables.
        step(7, {"0.000000", lid, eid});
        // Only one alarm stands at a time, so the count is 1 after the raise and 0 here.
        benchmark::DoNotOptimize(step(4, {}));
        run("COMMIT");
    }
    // The vector holds bare handles, so they are finalized by hand, while `conn` is still open.
    for (sqlite3_stmt* s : st) db::dl_sqlite3_finalize(s);
}
BENCHMARK(BM_RawRaiseAndEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
