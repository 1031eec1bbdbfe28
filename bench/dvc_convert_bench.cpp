// Register byte conversions of device variables, as a driver runs them for
// every register of every poll, next to a plain memcpy + byte swap of the
// same bytes. Deliveries alternate between two register images so every one
// stores a new value (no receivers are connected).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/IDevice.h"
#include "base/IDvcVariable.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DVchar.h"
#include "support/FakeDevice.h"
#include "util/StringUtil.h"

namespace {

using zel::IDvcVariable;

// The tests' device with byte orders CDAB for 32-bit values and floats.
struct BenchDevice : zel_test::FakeDevice {
    BenchDevice() {
        seqInt32 = 2;
        seqFloat = 2;
    }
};

std::unique_ptr<IDvcVariable> makeVar(int code) {
    switch (code) {
    case 12:
        return std::make_unique<zel::data::DFloat>("v", R"({"c":"D","a":"1"})");
    case 13:
        return std::make_unique<zel::data::DVchar>("v", R"({"c":"D","a":"1","l":16})");
    default:
        return std::make_unique<zel::data::DInt>(static_cast<uint8_t>(code), "v",
                                                 code == 14 ? R"({"c":"M","a":"1.0"})" : R"({"c":"D","a":"1"})");
    }
}

int registerBytes(int code) { return code == 13 ? 16 : code == 14 ? 2 : 4; }

// Bit variables share their word with seven neighbours, as coils usually do.
void addBitNeighbours(BenchDevice& dev, std::vector<std::unique_ptr<IDvcVariable>>& keep) {
    for (int b = 1; b < 8; ++b) {
        keep.push_back(std::make_unique<zel::data::DInt>(
            14, "b", zel::util::StringUtil::snprintf(R"({"c":"M","a":"1.%d"})", b)));
        dev.regVar(keep.back().get());
    }
}

void BM_WriteFromByteArray2(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    BenchDevice dev;
    auto v = makeVar(code);
    dev.regVar(v.get());
    std::vector<std::unique_ptr<IDvcVariable>> keep;
    if (code == 14) addBitNeighbours(dev, keep);
    const int n = registerBytes(code);
    std::vector<uint8_t> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        a[i] = static_cast<uint8_t>('a' + i);
        b[i] = static_cast<uint8_t>('A' + i);
    }
    bool flip = false;
    for (auto _ : state) {
        v->writeFromByteArray2(flip ? a.data() : b.data(), code == 14 ? 1 : n);
        flip = !flip;
    }
    state.SetBytesProcessed(state.iterations() * n);
}

void BM_ToByteArray2(benchmark::State& state) {
    const int code = static_cast<int>(state.range(0));
    BenchDevice dev;
    auto v = makeVar(code);
    dev.regVar(v.get());
    std::vector<std::unique_ptr<IDvcVariable>> keep;
    if (code == 14) addBitNeighbours(dev, keep);
    const int n = registerBytes(code);
    std::vector<uint8_t> in(n, 0x35);
    v->writeFromByteArray2(in.data(), code == 14 ? 1 : n);
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        benchmark::DoNotOptimize(v->toByteArray2(out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}

// Baseline: copy the register bytes and exchange each pair, the least any
// conversion has to do.
void BM_MemcpySwapBaseline(benchmark::State& state) {
    const int n = registerBytes(static_cast<int>(state.range(0)));
    std::vector<uint8_t> a(n, 0x12), b(n, 0x34), out(n);
    bool flip = false;
    for (auto _ : state) {
        std::memcpy(out.data(), flip ? a.data() : b.data(), static_cast<size_t>(n));
        for (int i = 0; i + 1 < n; i += 2) std::swap(out[i], out[i + 1]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        flip = !flip;
    }
    state.SetBytesProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_MemcpySwapBaseline)->Arg(10)->Arg(12)->Arg(13)->Arg(14);
BENCHMARK(BM_WriteFromByteArray2)->Arg(10)->Arg(12)->Arg(13)->Arg(14);
BENCHMARK(BM_ToByteArray2)->Arg(10)->Arg(12)->Arg(13)->Arg(14);
