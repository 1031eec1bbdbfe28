// Saving sampled rows: one saveToDB of 600 unsaved rows with 8 value columns
// into a sample file in write-ahead-log mode (the first save opens the file
// and checks its schema; the file stays open for the saves after it, each one
// bound batch in one transaction), against the same 600 rows inserted through
// one prepared statement with bound texts on a raw connection that stays
// open, in one transaction.
//
// Both sides take the same 600 rows into a live table between their timed
// saves, and the raw side binds the texts that table holds: the rows on disk
// are the same, and so is the idle time before each commit. The last matters:
// on a virtual disk a sync after 3 ms of other work was seen to take twice as
// long as one right after the last, which alone moved the ratio by a tenth.
#include <benchmark/benchmark.h>

#include "RawSqlite.h"
#include "ScratchProject.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "db/DBMgr.h"
#include "db/internal/DBSqlite.h"
#include "op/DSTaskBaseHandler.h"
#include "op/internal/SampleTaskAccess.h"
#include "op/internal/SampleTaskBuilder.h"
#include "support/VarRuntime.h"
#include "type/TTable.h"
#include "util/KVUtil.h"

using namespace zel;

namespace {

constexpr int kRows = 600;
constexpr int kValues = 8;

// A scratch working folder with ./data, removed afterwards.
struct ScratchCwd : zel_bench::ScratchProject {
    ScratchCwd() : ScratchProject("sample", 0) {}
};

// The texts of one row as the save binds them: STIME, TVAR, TVAL, D1..D8.
std::vector<std::string> rowTexts(int i) {
    std::vector<std::string> row{std::to_string(1709600000000LL + i * 1000LL), "", ""};
    for (int v = 0; v < kValues; ++v)
        row.push_back(v % 2 ? std::to_string(i * 10 + v) : std::to_string(i) + "." + std::to_string(v) + "5");
    return row;
}

// A sampling task of 8 variables (floats and integers alternating) and the
// untimed work before each save: 600 rows taken into its live table.
struct SampleRig {
    zel_test::VarRuntime rt;
    VarMgrBase vm{&rt};
    std::unique_ptr<op::DSTaskBaseHandler> task;
    int row = 0;

    SampleRig() {
        rt.vm = &vm;
        std::string vars;
        for (int v = 0; v < kValues; ++v) {
            const std::string name = "V" + std::to_string(v);
            vm.add(name, v % 2 ? 0 : 1, "{}");
            vars += (v ? "," : "") + name;
        }
        std::vector<KV_Str_Str> def;
        util::KVUtil::build(def, "SID,STBL,MODE,PERIOD,VARS,STORERULE,STORELIMIT", "");
        util::KVUtil::setVal(def, "SID", "5");
        util::KVUtil::setVal(def, "STBL", "SAMPLE_5");
        util::KVUtil::setVal(def, "MODE", "2");
        util::KVUtil::setVal(def, "VARS", vars);
        task.reset(op::internal::buildSampleTask(def, &rt));
        task->createTVtable();
    }
    ~SampleRig() {
        task.reset();
        db::DBMgr::closeAll();
    }

    // The live table holds 600 new unsaved rows, newest first.
    void takeRows() {
        task->liveTable()->delAllRow();
        for (int i = 0; i < kRows; ++i) {
            const std::vector<std::string> texts = rowTexts(++row);
            for (int v = 0; v < kValues; ++v) vm.get("V" + std::to_string(v))->set(texts[3 + v]);
            op::internal::SampleTaskAccess::takeRow(*task, std::stoull(texts[0]));
        }
    }

    // The texts the save stores of the live table's rows, oldest first:
    // STIME, TVAR, TVAL, D1..D8.
    std::vector<std::vector<std::string>> rowsToStore() {
        data::TTable* table = task->liveTable();
        std::vector<std::vector<std::string>> rows;
        for (int r = table->size() - 1; r >= 0; --r) {
            std::vector<std::string> texts;
            for (int c = 1; c < 4 + kValues; ++c) texts.push_back(table->getValue(r, c));
            rows.push_back(std::move(texts));
        }
        return rows;
    }
};


// The baseline: a table of the sample table's columns on a raw connection,
// filled through one prepared statement with bound texts in one transaction.
struct RawInsert {
    zel_bench::RawSqlite conn;
    std::string insert = "INSERT INTO SAMPLE_5 (STIME , TVAR , TVAL";

    RawInsert() {
        if (!conn.db) return;
        std::string create =
            "CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, TVAL NULL";
        std::string marks = "?,?,?";
        for (int v = 1; v <= kValues; ++v) {
            create += ", D" + std::to_string(v) + (v % 2 ? " REAL" : " INTEGER");
            insert += " , D" + std::to_string(v);
            marks += ",?";
        }
        conn.run(create + ")");
        insert += ") values(" + marks + ")";
    }

    void write(const std::vector<std::vector<std::string>>& rows) {
        conn.run("BEGIN");
        sqlite3_stmt* s = nullptr;
        db::dl_sqlite3_prepare_v2(conn.db, insert.c_str(), -1, &s, nullptr);
        for (const auto& texts : rows) {
            db::dl_sqlite3_reset(s);
            for (size_t c = 0; c < texts.size(); ++c)
                db::dl_sqlite3_bind_text(s, static_cast<int>(c + 1), texts[c].data(), static_cast<int>(texts[c].size()),
                                         SQLITE_STATIC);
            db::dl_sqlite3_step(s);
        }
        db::dl_sqlite3_finalize(s);
        conn.run("COMMIT");
    }
};

// Both sides over one scratch folder, the save's task and the baseline's
// connection side by side.
struct Scene {
    ScratchCwd cwd;
    RawInsert raw;
    SampleRig rig;
    // Why the scene cannot run, or null.
    const char* fault() const { return cwd.dir.empty() ? "no folder" : !raw.conn.db ? "no database" : nullptr; }
};

void BM_SaveToDB600(benchmark::State& state) {
    Scene scene;
    if (const char* fault = scene.fault()) return state.SkipWithError(fault);
    SampleRig& rig = scene.rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.takeRows();
        state.ResumeTiming();
        if (!rig.task->saveToDB()) return state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SaveToDB600)->Unit(benchmark::kMillisecond);

void BM_RawBoundInsert600(benchmark::State& state) {
    Scene scene;
    if (const char* fault = scene.fault()) return state.SkipWithError(fault);
    RawInsert& raw = scene.raw;
    SampleRig& rig = scene.rig;
    for (auto _ : state) {
        state.PauseTiming();
        rig.takeRows();
        const std::vector<std::vector<std::string>> rows = rig.rowsToStore();
        state.ResumeTiming();
        raw.write(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawBoundInsert600)->Unit(benchmark::kMillisecond);

// Both in turns, each after the same untimed work, the order swapped every
// iteration: a machine whose speed drifts over seconds (a virtual one, a
// disk flushing) weighs on both alike. raw/save below 1 is the save's cost
// beyond the baseline; wall and thread CPU time are reported apart.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_SaveAgainstRaw600(benchmark::State& state) {
    Scene scene;
    if (const char* fault = scene.fault()) return state.SkipWithError(fault);
    RawInsert& raw = scene.raw;
    SampleRig& rig = scene.rig;
    double wall[2] = {0, 0}, cpu[2] = {0, 0};
    int64_t turn = 0;
    for (auto _ : state) {
        for (int side : {static_cast<int>(turn & 1), static_cast<int>(~turn & 1)}) {
            rig.takeRows();
            std::vector<std::vector<std::string>> rows;
            if (side == 1) rows = rig.rowsToStore();
            const auto wall0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuMs();
            if (side == 0) {
                if (!rig.task->saveToDB()) return state.SkipWithError("save failed");
            } else {
                raw.write(rows);
            }
            cpu[side] += threadCpuMs() - cpu0;
            wall[side] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        }
        ++turn;
    }
    state.counters["save_ms"] = wall[0] / static_cast<double>(turn);
    state.counters["raw_ms"] = wall[1] / static_cast<double>(turn);
    state.counters["raw/save"] = wall[0] > 0 ? wall[1] / wall[0] : 0;
    state.counters["raw/save_cpu"] = cpu[0] > 0 ? cpu[1] / cpu[0] : 0;
}
BENCHMARK(BM_SaveAgainstRaw600)->Unit(benchmark::kMillisecond);

}  // namespace
