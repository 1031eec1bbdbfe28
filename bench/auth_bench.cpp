// What the password hash adds to a login on the user-interface thread: one
// userAuth against a stored yescrypt hash, against one against a plain value
// an earlier version stored (which this login replaces with a hash, so the
// value is put back between iterations), and against a refused plain value
// (the comparison alone, what a login cost before hashes).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/internal/VarMgrBase.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "misc/EnvVar.h"
#include "misc/internal/EnvVarStore.h"
#include "op/AuthMgr.h"
#include "util/Util.h"
#include "support/VarRuntime.h"

using namespace zel;

namespace {

struct AuthScratch {
    std::string dir, old;
    zel_test::VarRuntime rt;
    VarMgrBase* vm = nullptr;
    db::IDatabase* db = nullptr;
    AuthScratch() {
        char tmpl[] = "/tmp/zelauthbench.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        old = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        ::mkdir("data", 0755);
        vm = new VarMgrBase(&rt);
        rt.vm = vm;
        db::DBMgr::restore(false);
        db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    }
    ~AuthScratch() {
        delete vm;
        if (dir.empty()) return;
        db::DBMgr::closeAll();
        std::error_code ec;
        std::filesystem::current_path(old, ec);
        std::filesystem::remove_all(dir, ec);
    }
    void plainUser() {
        db->execute("DELETE FROM S_USER WHERE UID = 'p'");
        db->execute("INSERT INTO S_USER(UID, UNAME, PWD) VALUES('p', 'plain', 'plain-pass')");
    }
};

void BM_LoginHashed(benchmark::State& state) {
    AuthScratch s;
    if (!s.db || op::AuthMgr::addUser("h", "hashed", "hashed-pass", "").empty()) return state.SkipWithError("no store");
    op::User u;
    for (auto _ : state)
        if (!op::AuthMgr::userAuth("h", "hashed-pass", u)) return state.SkipWithError("login refused");
}
BENCHMARK(BM_LoginHashed)->Unit(benchmark::kMillisecond);

void BM_LoginLegacyPlain(benchmark::State& state) {
    AuthScratch s;
    if (!s.db) return state.SkipWithError("no store");
    op::User u;
    for (auto _ : state) {
        state.PauseTiming();
        s.plainUser();
        state.ResumeTiming();
        if (!op::AuthMgr::userAuth("p", "plain-pass", u)) return state.SkipWithError("login refused");
    }
}
BENCHMARK(BM_LoginLegacyPlain)->Unit(benchmark::kMillisecond);

void BM_LoginRefusedPlain(benchmark::State& state) {
    AuthScratch s;
    if (!s.db) return state.SkipWithError("no store");
    s.plainUser();
    op::User u;
    for (auto _ : state) benchmark::DoNotOptimize(op::AuthMgr::userAuth("p", "wrong-pass", u));
}
BENCHMARK(BM_LoginRefusedPlain)->Unit(benchmark::kMillisecond);

// The settings gate's check on the user-interface thread: against the
// stored hash, and against the same check when a clear value is kept (the
// comparison alone: a refused entry rewrites nothing).
struct CfgCodeScratch {
    std::string dir, oldPath;
    CfgCodeScratch() {
        char tmpl[] = "/tmp/zelcfgbench.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir = tmpl;
        oldPath = misc::internal::setEnvVarPath(dir + "/envvar.json");
    }
    ~CfgCodeScratch() {
        if (dir.empty()) return;
        misc::internal::setEnvVarPath(oldPath);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_CfgCodeHashed(benchmark::State& state) {
    CfgCodeScratch s;
    if (s.dir.empty() || !util::Util::changeCfgPassword("", "2468")) return state.SkipWithError("no store");
    for (auto _ : state)
        if (!util::Util::checkPassword("2468")) return state.SkipWithError("code refused");
}
BENCHMARK(BM_CfgCodeHashed)->Unit(benchmark::kMillisecond);

void BM_CfgCodeClear(benchmark::State& state) {
    CfgCodeScratch s;
    if (s.dir.empty() || !misc::EnvVar::writeVar("cfgpwd", "2468")) return state.SkipWithError("no store");
    for (auto _ : state) benchmark::DoNotOptimize(util::Util::checkPassword("1357"));
}
BENCHMARK(BM_CfgCodeClear)->Unit(benchmark::kMillisecond);

}  // namespace
