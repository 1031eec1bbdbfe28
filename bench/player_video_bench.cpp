// The media player's video output: conversion of decoded pictures to NV12
// against copying the same bytes; the square split of a full-screen
// rectangle (recursive against even); a clockwise turn of a 1080p NV12
// picture as square blits against one whole-plane blit on the stand-in
// blitter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "mi_fake.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

// Sets each video step of the player beside a simpler way to the same or a similar result. The
// conversion and the copy handle equal byte counts, so their rates compare directly. The two
// rotation benchmarks share the Pictures layout and differ in how the blits are cut up.
void BM_ScaleToNv12(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    AVFrame* src = av_frame_alloc();
    src->format = AV_PIX_FMT_YUV420P;
    src->width = w;
    src->height = h;
    av_frame_get_buffer(src, 0);
    // Fills by linesize rather than width, because rows may be padded. The two chroma planes have
    // half the rows.
    for (int p = 0; p < 3; p++) memset(src->data[p], 60 + p, static_cast<size_t>(src->linesize[p]) * (p ? h / 2 : h));
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3 / 2);
    // NV12 is a full luma plane followed by one half-height plane of interleaved U and V. At 1280
    // x 720 the second plane starts at byte 921600 and the whole picture takes 1382400.
    uint8_t* planes[4] = {out.data(), out.data() + static_cast<size_t>(w) * h, nullptr, nullptr};
    int lines[4] = {w, w, 0, 0};
    // Equal sizes on both sides mean nothing is scaled; the work is the change of chroma layout.
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr,
                                     nullptr);
    for (auto _ : state) {
        sws_scale(sws, src->data, src->linesize, 0, h, planes, lines);
        benchmark::ClobberMemory();
    }
    sws_freeContext(sws);
    av_frame_free(&src);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_ScaleToNv12)->Args({1280, 720})->Args({1920, 1080});

void BM_CopyNv12Bytes(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0)) * state.range(1) * 3 / 2;
    std::vector<uint8_t> a(n, 60), b(n);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_CopyNv12Bytes)->Args({1280, 720})->Args({1920, 1080});

void BM_SquareClipsMinArea(benchmark::State& state) {
    for (auto _ : state) {
        MmRect* out = nullptr;
        int n = 0;
        extractSquareClip_MinArea(0, 1080, 0, 1920, &out, &n);
        benchmark::DoNotOptimize(out);
        // The callee allocates the array and the caller frees it, so out starts at null on each
        // turn.
        free(out);
    }
}
BENCHMARK(BM_SquareClipsMinArea);

void BM_SquareClipsEven(benchmark::State& state) {
    for (auto _ : state) {
        MmRect* out = nullptr;
        int n = 0;
        extractSquareClip_Even(0, 1080, 0, 1920, &out, &n);
        benchmark::DoNotOptimize(out);
        free(out);
    }
}
BENCHMARK(BM_SquareClipsEven);

// Two NV12 pictures of 1920 x 1080 in the stand-in's contiguous memory.
struct Pictures {
    MI_PHY src = 0, dst = 0;
    Pictures() {
        mi_fake_reset();
        MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("bench"), 1920 * 1080 * 3 / 2, &src);
        // The turned picture is 1080 wide and 1920 high, with rows 1088 bytes apart, hence 8 bytes
        // of padding per row. The allocation must use the stride: 1088 * 1920 * 3 / 2 is 3133440
        // bytes.
        MI_SYS_MMA_Alloc(reinterpret_cast<const MI_U8*>("bench"), 1088 * 1920 * 3 / 2, &dst);
    }
    ~Pictures() { mi_fake_reset(); }
};

void BM_RotateClockwiseBySquares(benchmark::State& state) {
    Pictures p;
    MmRotateJob job{};
    job.width = 1920;
    job.height = 1080;
    job.stride = 1920;
    job.crop = {0, 1080, 0, 1920};
    job.phy_y = p.src;
    job.phy_uv = p.src + 1920 * 1080;
    job.rotate = 1;
    for (auto _ : state) {
        // The chroma plane starts after 1920 rows of 1088 bytes, at offset 2088960. This must
        // agree with the stride used for dst in Pictures.
        mm_video_rotate(&job, p.dst, p.dst + 1088 * 1920);
        mi_fake_log_clear();
    }
}
BENCHMARK(BM_RotateClockwiseBySquares)->Unit(benchmark::kMillisecond);

void BM_RotateClockwiseOneBlit(benchmark::State& state) {
    Pictures p;
    MI_GFX_Surface_t s = {p.src, E_MI_GFX_FMT_I8, 1920, 1080, 1920};
    MI_GFX_Surface_t d = {p.dst, E_MI_GFX_FMT_I8, 1080, 1920, 1088};
    MI_GFX_Rect_t sr = {0, 0, 1920, 1080}, dr = {0, 0, 1080, 1920};
    // Treats each U and V pair as one 16-bit pixel, so the turn moves pairs whole and keeps their
    // byte order. That makes the plane 960 x 540 pixels while its stride stays 1920 bytes.
    MI_GFX_Surface_t suv = {p.src + 1920 * 1080, E_MI_GFX_FMT_ARGB1555, 960, 540, 1920};
    MI_GFX_Surface_t duv = {p.dst + 1088 * 1920, E_MI_GFX_FMT_ARGB1555, 540, 960, 1088};
    MI_GFX_Rect_t sruv = {0, 0, 960, 540}, druv = {0, 0, 540, 960};
    MI_GFX_Opt_t opt{};
    opt.eRotate = 1;
    for (auto _ : state) {
        MI_U16 fence = 0;
        MI_GFX_BitBlit(&s, &sr, &d, &dr, &opt, &fence);
        // Overwrites the fence of the luma blit, so the wait below is given the value of the later
        // one.
        MI_GFX_BitBlit(&suv, &sruv, &duv, &druv, &opt, &fence);
        MI_GFX_WaitAllDone(1, fence);
        mi_fake_log_clear();
    }
}
BENCHMARK(BM_RotateClockwiseOneBlit)->Unit(benchmark::kMillisecond);

}  // namespace
