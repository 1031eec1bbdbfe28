// Pinyin candidates of the input method: looking up a one-letter and a
// six-letter syllable (with the first page turned into UTF-8), against
// building the syllable index from the board's table, same run.
#include <benchmark/benchmark.h>

#include <string>

#include "ime/zel_ime_internal.h"
#include "zel_pinyin.h"

namespace {

using zel::lv::ime::gb2312ToUtf8;
using zel::lv::ime::pinyinCodes;

void lookUpFirstPage(const std::string& letters) {
    const auto& codes = pinyinCodes(ZelPinyinByCode, letters);
    for (size_t i = 0; i < codes.size() && i < 8; ++i) benchmark::DoNotOptimize(gb2312ToUtf8(codes[i]));
}

void BM_PinyinIndexBuild(benchmark::State& state) {
    for (auto _ : state) {
        zel::lv::ime::pinyinIndexReset();
        benchmark::DoNotOptimize(pinyinCodes(ZelPinyinByCode, "a").size());
    }
}
BENCHMARK(BM_PinyinIndexBuild);

void BM_PinyinLookupOneLetter(benchmark::State& state) {
    lookUpFirstPage("a");  // the index exists before timing starts
    for (auto _ : state) lookUpFirstPage("a");
}
BENCHMARK(BM_PinyinLookupOneLetter);

void BM_PinyinLookupSixLetters(benchmark::State& state) {
    lookUpFirstPage("zhuang");
    for (auto _ : state) lookUpFirstPage("zhuang");
}
BENCHMARK(BM_PinyinLookupSixLetters);

}  // namespace
