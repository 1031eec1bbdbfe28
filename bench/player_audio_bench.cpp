// The media player's audio conversion: one 1024-sample 44.1 kHz stereo
// frame to 48 kHz mono through swr_convert (as the playing thread does),
// against copying the same samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// Feeds the same generated stereo frame to a resampler and to a plain memcpy, and reports both as
// samples per second. The resampler is set up once and kept across iterations, so its calls behave
// like one continuous stream.
constexpr int kSamples = 1024;

std::vector<int16_t> stereoFrame() {
    std::vector<int16_t> v(2 * kSamples);
    for (size_t i = 0; i < v.size(); i++) v[i] = int16_t((i * 37) & 0x7fff);
    return v;
}

void BM_SwrConvert44kStereoTo48kMono(benchmark::State& state) {
    AVChannelLayout in = AV_CHANNEL_LAYOUT_STEREO, out = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, 48000, &in, AV_SAMPLE_FMT_S16, 44100, 0, nullptr);
    swr_init(swr);
    std::vector<int16_t> src = stereoFrame();
    // Multiplying first keeps the ratio: 1024 * 48000 / 44100 is 1114 in integers, and 256 spare
    // samples make 1370. The output per call varies a little because the resampler holds samples
    // back between calls.
    const int outCount = kSamples * 48000 / 44100 + 256;
    std::vector<int16_t> dst(outCount);
    for (auto _ : state) {
        const uint8_t* inp[1] = {reinterpret_cast<const uint8_t*>(src.data())};
        uint8_t* outp[1] = {reinterpret_cast<uint8_t*>(dst.data())};
        benchmark::DoNotOptimize(swr_convert(swr, outp, outCount, inp, kSamples));
        benchmark::ClobberMemory();
    }
    swr_free(&swr);
    // Counts 1024 samples per channel, not 2048 values, as the copy does.
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SwrConvert44kStereoTo48kMono);

void BM_CopySameSamples(benchmark::State& state) {
    std::vector<int16_t> src = stereoFrame(), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CopySameSamples);

}  // namespace
