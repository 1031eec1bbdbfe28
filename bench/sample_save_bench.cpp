// Saving sampled rows: one saveToDB of 600 unsaved rows with 8 value columns
// into a sample file in write-ahead-log mode (the first save opens the file
// and checks its schema; the file stays open for the saves after it, each one
// bound batch in one transaction), against the same
// 600 rows inserted through one prepared statement with bound values on a raw
// connection that stays open, in one transaction.
#include <benchmark/benchmark.h>

#include "RawSqlite.h"
#include "ScratchProject.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

void BM_SaveToDB600(benchmark::State& state) {
    ScratchCwd cwd;
    if (cwd.dir.empty()) return state.SkipWithError("no folder");
    zel_test::VarRuntime rt;
    VarMgrBase vm(&rt);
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
    std::unique_ptr<op::DSTaskBaseHandler> task(op::internal::buildSampleTask(def, &rt));
    task->createTVtable();
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        task->liveTable()->delAllRow();
        for (int i = 0; i < kRows; ++i) {
            const std::vector<std::string> texts = rowTexts(++row);
            for (int v = 0; v < kValues; ++v) vm.get("V" + std::to_string(v))->set(texts[3 + v]);
            op::internal::SampleTaskAccess::takeRow(*task, std::stoull(texts[0]));
        }
        state.ResumeTiming();
        if (!task->saveToDB()) return state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    task.reset();
    db::DBMgr::closeAll();
}
BENCHMARK(BM_SaveToDB600)->Unit(benchmark::kMillisecond);

void BM_RawBoundInsert600(benchmark::State& state) {
    ScratchCwd cwd;
    if (cwd.dir.empty()) return state.SkipWithError("no folder");
    zel_bench::RawSqlite conn;
    if (!conn.db) return state.SkipWithError("no database");
    sqlite3* raw = conn.db;
    auto run = [&conn](const std::string& sql) { conn.run(sql); };
    std::string create = "CREATE TABLE SAMPLE_5 (SID INTEGER PRIMARY KEY AUTOINCREMENT, STIME INTEGER , TVAR NULL, TVAL NULL";
    std::string insert = "INSERT INTO SAMPLE_5 (STIME , TVAR , TVAL";
    std::string marks = "?,?,?";
    for (int v = 1; v <= kValues; ++v) {
        create += ", D" + std::to_string(v) + (v % 2 ? " REAL" : " INTEGER");
        insert += " , D" + std::to_string(v);
        marks += ",?";
    }
    run(create + ")");
    insert += ") values(" + marks + ")";
    int row = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < kRows; ++i) rows.push_back(rowTexts(++row));
        state.ResumeTiming();
        run("BEGIN");
        sqlite3_stmt* s = nullptr;
        db::dl_sqlite3_prepare_v2(raw, insert.c_str(), -1, &s, nullptr);
        for (const auto& texts : rows) {
            db::dl_sqlite3_reset(s);
            for (size_t c = 0; c < texts.size(); ++c)
                db::dl_sqlite3_bind_text(s, static_cast<int>(c + 1), texts[c].data(), static_cast<int>(texts[c].size()),
                                         SQLITE_STATIC);
            db::dl_sqlite3_step(s);
        }
        db::dl_sqlite3_finalize(s);
        run("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawBoundInsert600)->Unit(benchmark::kMillisecond);

}  // namespace
