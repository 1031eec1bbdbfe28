// Devices and the serial driver base: the cost of the driver's sorted
// variable list (sorted again on every call) against copying a list sorted
// once, and the latency from a register change seen by a driver's port
// thread to the subscriber's slot on the user-interface looper.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/DvcBase.h"
#include "base/IRuntime.h"
#include "support/VarRuntime.h"
#include "base/IVariable.h"
#include "base/internal/VarMgrBase.h"
#include "core/ZelLooper.h"
#include "dvc/UARTDriverBase.h"
#include "type/DInt.h"
#include "util/Debug.h"

using namespace zel;

namespace {

using Runtime = zel_test::VarRuntime;

// Owns a runtime, a variable manager, one device and `count` integer variables. The device gets
// plain pointers to the variables, while `vars` owns them. Variable i is always named "v" plus i,
// and RegisterDriver relies on that to find its register.
struct Fixture {
    explicit Fixture(int count) {
        util::DEBUG::set(0, false);
        vm = std::make_unique<VarMgrBase>(&rt);
        rt.vm = vm.get();
        dev = std::make_unique<DvcBase>(&rt, "bench", "{}");
        const char* comps[] = {"D", "M", "X", "Y"};
        for (int i = 0; i < count; ++i) {
            // Registered in a scrambled order, as a project's declarations come.
            const int addr = (i * 7919) % count;
            // Both counts used here, 2000 and 1000, share no factor with 7919, so each address
            // from 0 to count - 1 comes up exactly once. With count 2000, i = 1 gives component M
            // and address 1919, and i = 2 gives X and 1838.
            vars.push_back(std::make_unique<data::DInt>(
                10, "v" + std::to_string(i),
                R"({"c":")" + std::string(comps[i % 4]) + R"(","a":")" + std::to_string(addr) + "\"}"));
            dev->regVar(vars.back().get());
        }
    }
    // The device goes first, while the variables it points to still exist. The runtime's manager
    // pointer is cleared before the members are destroyed, so nothing reaches a dead manager
    // through it while `vars` is torn down.
    ~Fixture() {
        dev.reset();
        rt.vm = nullptr;
    }
    Runtime rt;
    std::unique_ptr<VarMgrBase> vm;
    std::unique_ptr<DvcBase> dev;
    std::vector<std::unique_ptr<data::DInt>> vars;
};

void BM_GetVarListSorted(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(f.dev->getVarList());
}
BENCHMARK(BM_GetVarListSorted)->Arg(2000);

// Baseline: what a list sorted once costs to hand out.
void BM_CopyPresortedList(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    // Sorted outside the timed loop, so the loop pays only for copying the list's nodes.
    const std::list<IDvcVariable*> sorted = f.dev->getVarList();
    for (auto _ : state) benchmark::DoNotOptimize(std::list<IDvcVariable*>(sorted));
}
BENCHMARK(BM_CopyPresortedList)->Arg(2000);

// Polls its device's variables from fake registers every pass.
class RegisterDriver : public UARTDriverBase {
public:
    RegisterDriver(DvcBase* dev, int count) : UARTDriverBase(nullptr, R"({"portName":"bench-port","period":"1"})"),
                                              regs(static_cast<size_t>(count)) {
        // threadRun() takes devices.front(), so the device has to be added before the port thread
        // starts.
        add(dev);
    }
    // Has to be called here and not left to the base class: threadRun() is an override that reads
    // `regs`, and both are gone once the base destructor runs.
    ~RegisterDriver() override { leavePortThread(); }
    int64_t openPort() override { return 1; }
    // One pass writes every register to its variable, changed or not, and fetches the sorted list
    // anew, so that cost is part of the measured latency.
    int threadRun() override {
        for (IDvcVariable* v : devices.front()->getVarList()) {
            // The list is in sorted order, so a position in it says nothing about the register.
            // The name does: "v37" reads regs[37].
            const int i = std::stoi(v->getName().substr(1));
            int value = regs[static_cast<size_t>(i)].load(std::memory_order_acquire);
            v->write(&value, false);
        }
        return 1;
    }
    std::vector<std::atomic<int>> regs;
};

struct Subscriber : ZelObject {
    std::atomic<int> hits{0};
    void onDataChanged(ZelObject*, IVariable*) { hits.fetch_add(1, std::memory_order_release); }
};

void BM_FieldToSubscriberLatency(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Fixture f(count);
    Subscriber sub;
    // Queued delivery makes the slot run from this thread's looper, which the wait loop below
    // turns by hand.
    for (auto& v : f.vars) v->changed.connect(&sub, &Subscriber::onDataChanged, CONNECT_QUEUED);
    RegisterDriver drv(f.dev.get(), count);
    IDvcDriver* bound = &drv;
    f.dev->setInstantiation(bound);
    drv.start();

    ZelLooper* ui = ZelLooper::currentLooper();
    std::vector<double> us;
    int round = 0;
    for (auto _ : state) {
        const int target = sub.hits.load() + 1;
        // 37 shares no factor with 1000, so the 300 rounds touch 300 different registers: 0, 37,
        // 74 and so on, with round 28 wrapping to 36.
        const size_t idx = static_cast<size_t>((round * 37) % count);
        const auto t0 = std::chrono::steady_clock::now();
        // The stored value is the round number counted from 1, so it always differs from the
        // register's initial 0. The release store pairs with the acquire load in threadRun().
        drv.regs[idx].store(++round, std::memory_order_release);
        while (sub.hits.load(std::memory_order_acquire) < target) ui->exec_once(1);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        us.push_back(elapsed * 1e6);
    }
    // The port thread stops before the slots are disconnected, so no pass is writing variables
    // meanwhile.
    drv.leavePortThread();
    for (auto& v : f.vars) v->changed.disconnect(&sub, &Subscriber::onDataChanged);
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["p50_us"] = us[us.size() / 2];
        // With 300 samples the median is us[150] and the 99th percentile us[297], the third
        // largest.
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}
// Manual time makes the report use the value given to SetIterationTime(), which leaves out the
// bookkeeping around each round.
BENCHMARK(BM_FieldToSubscriberLatency)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
