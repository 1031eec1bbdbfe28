// Cost of the safe parsers, Variant::set(text) and per-call regex
// compilation, each next to its plain baseline in the same run.
#include <benchmark/benchmark.h>
#include <regex.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "type/Variant.h"
#include "util/StringUtil.h"

using zel::Variant;
using zel::util::StringUtil;

namespace {

// Built on the first call and shared afterwards. The texts include leading spaces, the largest
// 32-bit int and a trailing letter, where strtol stops and returns 17.
const std::vector<std::string>& intTexts() {
    static const std::vector<std::string> t = {"0", "42", "-12345", "  987654321", "2147483647", "17x"};
    return t;
}

const std::vector<std::string>& floatTexts() {
    // The last entry is a hexadecimal float, which strtod reads as 1 * 2^3 = 8.
    static const std::vector<std::string> t = {"0", "3.14159", "-2.5e10", "1e-5", "123456.789", "0x1p3"};
    return t;
}

void BM_strtol(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : intTexts()) benchmark::DoNotOptimize(std::strtol(s.c_str(), nullptr, 10));
}
void BM_safeStoi(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : intTexts()) benchmark::DoNotOptimize(StringUtil::safeStoi(s));
}
void BM_VariantSetText_Int32(benchmark::State& state) {
    Variant v;
    // The type is set once, outside the loop, so the timing covers only set() on a Variant that
    // already has it.
    v.setType(Variant::INT32);
    for (auto _ : state)
        for (const auto& s : intTexts()) {
            v.set(s);
            // The result stays inside v instead of being returned, so this makes the compiler
            // treat the write as observed.
            benchmark::ClobberMemory();
        }
}
void BM_strtod(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : floatTexts()) benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
}
void BM_safeStod(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : floatTexts()) benchmark::DoNotOptimize(StringUtil::safeStod(s));
}
void BM_VariantSetText_Double(benchmark::State& state) {
    Variant v;
    v.setType(Variant::DOUBLE);
    for (auto _ : state)
        for (const auto& s : floatTexts()) {
            v.set(s);
            benchmark::ClobberMemory();
        }
}

// One to three digits, then exactly three groups of a dot and one to three digits. The first two
// inputs match; "1.2.3" fails because it has only two such groups.
const char* const kPattern = "[0-9]{1,3}(\\.[0-9]{1,3}){3}";
const std::vector<std::string> kInputs = {"192.168.1.10", "10.0.0.1", "not an ip", "1.2.3"};

void BM_regexCompiledOnce(benchmark::State& state) {
    regex_t re;
    regcomp(&re, kPattern, REG_EXTENDED);
    for (auto _ : state)
        for (const auto& s : kInputs) {
            regmatch_t m;
            benchmark::DoNotOptimize(regexec(&re, s.c_str(), 1, &m, 0) == 0 && m.rm_so == 0 &&
                                     static_cast<std::size_t>(m.rm_eo) == s.size());
        }
    regfree(&re);
}
void BM_match(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& s : kInputs) benchmark::DoNotOptimize(StringUtil::match(kPattern, s));
}

}  // namespace

BENCHMARK(BM_strtol);
BENCHMARK(BM_safeStoi);
BENCHMARK(BM_VariantSetText_Int32);
BENCHMARK(BM_strtod);
BENCHMARK(BM_safeStod);
BENCHMARK(BM_VariantSetText_Double);
BENCHMARK(BM_regexCompiledOnce);
BENCHMARK(BM_match);
