// The graphics layer's media player: 300 pictures of a 640 x 360 clip
// decoded and converted to the player object's image (0xAARRGGBB at the
// same size, and at half size), against the same decode without the
// conversion, in the same run. Counter: pictures per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/lv_ffmpeg_engine.h"
#include "zel_mediagen.h"

namespace {

using zel::lv::ffmpeg::MediaInput;
using zel::lv::ffmpeg::PictureConverter;

constexpr int kW = 640, kH = 360, kPictures = 300;

// The clip, written once per run into a temporary folder.
const std::string& clip() {
    static std::string path = [] {
        char dir[] = "/tmp/zel-media-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        std::string p = std::string(dir) + "/clip.nut";
        if (zel_media_write_sized(p.c_str(), ZEL_MEDIA_VIDEO, kPictures / double(ZEL_MEDIA_FPS), kW, kH) != 0)
            std::abort();
        return p;
    }();
    return path;
}

// Decodes every picture of the clip; converts each to `outW` x `outH` when
// that is not 0. The number of pictures.
int64_t decodeClip(int outW, int outH) {
    MediaInput::Options o;
    std::string why;
    std::unique_ptr<MediaInput> in = MediaInput::open(clip(), o, &why);
    if (!in) std::abort();
    PictureConverter conv;
    zel::lv::ffmpeg::Pixels px;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    int64_t pictures = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(in->video(), f) == 0) {
            ++pictures;
            int w, h;
            if (outW > 0 && !conv.convert(f, outW, outH, false, &px, &w, &h)) std::abort();
            benchmark::DoNotOptimize(px.data());
            av_frame_unref(f);
        }
    };
    while (in->read(pkt) == 0) {
        if (pkt->stream_index == in->videoIndex() && avcodec_send_packet(in->video(), pkt) == 0) drain();
        av_packet_unref(pkt);
    }
    avcodec_send_packet(in->video(), nullptr);
    drain();
    av_frame_free(&f);
    av_packet_free(&pkt);
    return pictures;
}

void run(benchmark::State& state, int outW, int outH) {
    clip();
    int64_t pictures = 0;
    for (auto _ : state) pictures += decodeClip(outW, outH);
    if (pictures != int64_t(state.iterations()) * kPictures) state.SkipWithError("not every picture decoded");
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}

void BM_DecodeOnly(benchmark::State& state) { run(state, 0, 0); }
void BM_DecodeAndConvert(benchmark::State& state) { run(state, kW, kH); }
void BM_DecodeAndConvertHalf(benchmark::State& state) { run(state, kW / 2, kH / 2); }

BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndConvert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndConvertHalf)->Unit(benchmark::kMillisecond);

}  // namespace
