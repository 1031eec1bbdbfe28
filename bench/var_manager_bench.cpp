// Lookup of a variable by name in a registry of 5,000 names, from 1 and from
// 8 threads, 1e6 lookups in all; next to the same lookup in a bare hash map
// under a plain mutex (what the registry costs beyond its one lock).
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"

namespace {

constexpr int kNames = 5000;
constexpr int kLookups = 1000000;

struct BenchRuntime : zel::IRuntime {
    std::string getLanguage() override { return std::string(); }
};

const std::vector<std::string>& names() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (int i = 0; i < kNames; ++i) v.push_back("var_" + std::to_string(i));
        return v;
    }();
    return all;
}

// Built once, never destroyed (threads of later runs still use it).
zel::VarMgrBase& registry() {
    static zel::VarMgrBase* vm = [] {
        static BenchRuntime rt;
        auto* m = new zel::VarMgrBase(&rt);
        for (const std::string& n : names()) m->add(n, 0, "{}");
        return m;
    }();
    return *vm;
}

struct Baseline {
    std::mutex mtx;
    std::unordered_map<std::string, int> map;
    Baseline() {
        for (int i = 0; i < kNames; ++i) map.emplace(names()[i], i);
    }
};

Baseline& baseline() {
    static Baseline* b = new Baseline();
    return *b;
}

void BM_RegistryGet(benchmark::State& state) {
    zel::VarMgrBase& vm = registry();
    const std::vector<std::string>& n = names();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vm.get(n[i % kNames]));
        i += 13;
    }
}

void BM_MapUnderMutex(benchmark::State& state) {
    Baseline& b = baseline();
    const std::vector<std::string>& n = names();
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state) {
        std::lock_guard<std::mutex> lock(b.mtx);
        auto it = b.map.find(n[i % kNames]);
        benchmark::DoNotOptimize(it);
        i += 13;
    }
}

}  // namespace

BENCHMARK(BM_MapUnderMutex)->Threads(1)->Iterations(kLookups)->UseRealTime();
BENCHMARK(BM_MapUnderMutex)->Threads(8)->Iterations(kLookups / 8)->UseRealTime();
BENCHMARK(BM_RegistryGet)->Threads(1)->Iterations(kLookups)->UseRealTime();
BENCHMARK(BM_RegistryGet)->Threads(8)->Iterations(kLookups / 8)->UseRealTime();
