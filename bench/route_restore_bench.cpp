// Putting back a thousand routes through one interface after a failed
// change took them away (its address replaced: the kernel drops every route
// through it), from the kernel's record over one socket, against ip(8)
// adding the same thousand routes in one batch process, in the same run.
// "per_route" is the time per route, in seconds. The run moves its thread into a
// network namespace of its own, with a veth pair "eth0"/"peer0": the host's
// network is never touched. Needs root; skipped otherwise.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "misc/internal/LinkRecord.h"
#include "util/internal/RunProgram.h"

namespace {

using zel::misc::internal::LinkRecord;

constexpr int kRoutes = 1000;

int run(const std::vector<std::string>& argv, const std::string& input = std::string()) {
    std::string out;
    return zel::util::internal::runProgram("bench", argv, std::vector<uint8_t>(input.begin(), input.end()), nullptr,
                                           20000, out);
}

std::string routeBatch() {
    std::string batch;
    for (int i = 0; i < kRoutes; ++i)
        batch += "route add 10." + std::to_string(i / 250) + "." + std::to_string(i % 250) +
                 ".0/24 via 192.168.50.1 dev eth0 metric " + std::to_string(i) + "\n";
    return batch;
}

// This thread in a namespace of its own with eth0 at 192.168.50.7/24 and
// the thousand routes; false (with the reason) when it cannot be made.
bool makeNamespace(std::string& why) {
    static int made = -1;
    if (made >= 0) return made == 1;
    made = 0;
    if (::geteuid() != 0) {
        why = "needs root to make a network namespace";
        return false;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        why = "no network namespace of its own";
        return false;
    }
    // No IPv6 duplicate check: it would finish while the record is compared.
    const bool ok = run({"sysctl", "-qw", "net.ipv6.conf.all.accept_dad=0", "net.ipv6.conf.default.accept_dad=0"}) == 0 &&
                    run({"ip", "link", "add", "eth0", "type", "veth", "peer", "name", "peer0"}) == 0 &&
                    run({"ip", "link", "set", "peer0", "up"}) == 0 && run({"ip", "link", "set", "eth0", "up"}) == 0 &&
                    run({"ip", "addr", "add", "192.168.50.7/24", "brd", "+", "dev", "eth0"}) == 0 &&
                    run({"ip", "-batch", "-"}, routeBatch()) == 0;
    if (!ok) why = "eth0 and its routes could not be made";
    made = ok ? 1 : 0;
    return ok;
}

// The change that failed: a new address, which takes every route through
// the interface with the old one.
bool dropRoutes() {
    return run({"ip", "addr", "del", "192.168.50.7/24", "dev", "eth0"}) == 0 &&
           run({"ip", "addr", "add", "192.168.50.9/24", "brd", "+", "dev", "eth0"}) == 0;
}

// Seconds per route, shown with its unit ("24.5u").
void perRoute(benchmark::State& state) {
    state.counters["per_route"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRoutes,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PutBackFromTheKernelsRecord(benchmark::State& state) {
    std::string why;
    if (!makeNamespace(why)) return state.SkipWithError(why.c_str());
    LinkRecord before;
    if (!LinkRecord::read("eth0", before) || before.routes().size() < kRoutes)
        return state.SkipWithError("the record was not read");
    for (auto _ : state) {
        state.PauseTiming();
        const bool dropped = dropRoutes();
        state.ResumeTiming();
        if (!dropped) return state.SkipWithError("the routes were not taken away");
        std::string refused;
        if (!LinkRecord::restore("eth0", before, refused)) return state.SkipWithError(refused.c_str());
    }
    perRoute(state);
}
BENCHMARK(BM_PutBackFromTheKernelsRecord)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same routes (and the old address) back through one ip
// process reading a batch.
void BM_PutBackWithOneIpBatch(benchmark::State& state) {
    std::string why;
    if (!makeNamespace(why)) return state.SkipWithError(why.c_str());
    const std::string batch = "address del 192.168.50.9/24 dev eth0\naddress add 192.168.50.7/24 brd + dev eth0\n" +
                              routeBatch();
    for (auto _ : state) {
        state.PauseTiming();
        const bool dropped = dropRoutes();
        state.ResumeTiming();
        if (!dropped) return state.SkipWithError("the routes were not taken away");
        if (run({"ip", "-batch", "-"}, batch) != 0) return state.SkipWithError("ip refused the batch");
    }
    perRoute(state);
}
BENCHMARK(BM_PutBackWithOneIpBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
