// The media player's software video decoding of the 2-second test clip
// (demultiplexer, decoder thread and picture ring, pictures taken as the
// playing thread would), against demultiplexing alone (packets read and
// dropped). Counters: pictures (or packets) per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "player/player_internal.h"
#include "zel_av_binder.h"
#include "zel_mediagen.h"

namespace {

// The clip, written once per run into a temporary folder.
const std::string& clip() {
    static std::string path = [] {
        char dir[] = "/tmp/zel-decode-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        std::string p = std::string(dir) + "/video.nut";
        if (zel_media_write(p.c_str(), ZEL_MEDIA_VIDEO, 2.0) != 0) std::abort();
        return p;
    }();
    return path;
}

// Silences the player's lines for the benchmark's duration.
struct Quiet {
    Quiet() {
        std::fflush(stdout);
        saved = dup(1);
        FILE* null = std::freopen("/dev/null", "w", stdout);
        (void)null;
    }
    ~Quiet() {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    int saved;
};

MmPlayer* openClip() {
    MmPlayer* r = player_init(clip().c_str());
    mm_player_callback(r);
    r->out_width = 800;
    r->out_height = 480;
    if (open_demux(r) != 0) std::abort();
    return r;
}

void BM_DemuxOnly(benchmark::State& state) {
    zel_av_bind();
    Quiet quiet;
    AVPacket* pkt = av_packet_alloc();
    int64_t packets = 0;
    for (auto _ : state) {
        MmPlayer* r = openClip();
        for (;;) {
            if (packet_queue_get(&r->video_pkts, pkt, 1) != 1) break;
            const bool end = !pkt->data && pkt->size == 0;
            if (!mm_is_marker(pkt, v_flush_pkt)) av_packet_unref(pkt);
            if (end) break;
            packets++;
        }
        player_deinit(r);
    }
    av_packet_free(&pkt);
    state.counters["packets_per_s"] = benchmark::Counter(double(packets), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemuxOnly)->Unit(benchmark::kMillisecond);

void BM_SoftwareDecode(benchmark::State& state) {
    zel_av_bind();
    Quiet quiet;
    int64_t pictures = 0;
    for (auto _ : state) {
        MmPlayer* r = openClip();
        // The decoder without the playing thread: the loop takes the pictures.
        if (open_video_stream(r) != 0 || open_video_playing(r) != 0) std::abort();
        for (int i = 0; i < 50; i++) {
            if (!frame_queue_peek_readable(&r->video_ring)) break;
            frame_queue_next(&r->video_ring, r);
            pictures++;
        }
        player_deinit(r);
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareDecode)->Unit(benchmark::kMillisecond);

}  // namespace
