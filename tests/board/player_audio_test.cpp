// test-labels: threads
// The media player's sound: conversion to the 48 kHz mono output, the
// decoding and playing threads on real clips into the fake audio-out sink,
// the audio-out back end (chunks, intercut WAV data, busy answers, pause,
// clearing) and the teardown while the threads wait.
#ifndef ZEL_NO_PLAYER
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "board/support/BoardTest.h"
#include "board/support/WavFile.h"
#include "mi_fake.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"

namespace {

using zel_board_test::BoardTest;
using zel_board_test::VirtualClock;

std::string mediaPlayerAudio(const char* name) { return std::string(ZEL_TEST_BIN_DIR) + "/test-media/" + name; }

std::atomic<int> g_resamplersMade{0};
int countingSwrAlloc(SwrContext** ps, AVChannelLayout* ol, AVSampleFormat of, int orate, AVChannelLayout* il,
                     AVSampleFormat inf, int irate, int off, void* ctx) {
    g_resamplersMade++;
    return swr_alloc_set_opts2(ps, ol, of, orate, il, inf, irate, off, ctx);
}

std::vector<MI_U32> sentFrames() {
    std::vector<MI_U32> lens(4096);
    lens.resize(mi_fake_ao_frames(lens.data(), lens.size()));
    return lens;
}

class Audio : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        zel_av_bind();
        saved_ = g_opts_arr[0];
        savedSwr_ = dl_swr_alloc_set_opts2;
        kernel().emulateSysfs();
    }
    void TearDown() override {
        if (r_) {
            // A test that stopped early may leave the threads in held sleeps.
            if (hasClock()) clock().setSleeps(VirtualClock::Sleeps::Advance);
            zel_test::StdoutCapture quiet;
            player_deinit(r_);
        }
        dl_swr_alloc_set_opts2 = savedSwr_;
        g_opts_arr[0] = saved_;
        mi_fake_ao_paced(0);
        BoardTest::TearDown();
    }
    MmPlayer* make(const std::string& path) {
        zel_test::StdoutCapture quiet;
        r_ = player_init(path.c_str());
        mm_player_callback(r_);
        return r_;
    }
    // The device's channel enabled, as the output's set-up leaves it.
    void enableDevice() {
        zel_test::StdoutCapture quiet;
        mm_audio_init(r_);
        mi_fake_log_clear();
    }
    // The output format open_audio_playing sets, without its thread.
    void outputFormat() {
        MmAudioParams& o = r_->audio_out_fmt;
        o.rate_hz = 48000;
        o.sample_format = AV_SAMPLE_FMT_S16;
        o.layout_mask = 4;
        o.chan_count = 1;
        o.bytes_per_sample = 2;
        o.bytes_per_second = 96000;
        r_->audio_in_fmt = o;
    }
    // Puts a decoded frame into the audio ring, as the decoder does.
    void pushFrame(int rate, int channels, int samples, double time) {
        MmFrameSlot* s = frame_queue_peek_writable(&r_->audio_ring);
        ASSERT_NE(s, nullptr);
        AVFrame* f = s->frame;
        av_frame_unref(f);
        f->format = AV_SAMPLE_FMT_S16;
        f->sample_rate = rate;
        f->nb_samples = samples;
        av_channel_layout_default(&f->ch_layout, channels);
        ASSERT_EQ(av_frame_get_buffer(f, 0), 0);
        int16_t* d = reinterpret_cast<int16_t*>(f->data[0]);
        for (int i = 0; i < samples * channels; i++) d[i] = int16_t(i * 7);
        s->time = time;
        s->length = double(samples) / rate;
        frame_queue_push(&r_->audio_ring);
    }
    // Opens the clip's demultiplexer and its sound into the paced sink.
    int openSound(const std::string& path, std::string* out = nullptr) {
        make(path);
        mi_fake_ao_paced(1);
        zel_test::StdoutCapture cap;
        int rc = open_demux(r_);
        if (rc == 0) rc = open_audio(r_);
        if (out) *out = cap.take();
        return rc;
    }
    MmPlayer* r_ = nullptr;
    MmPlayOptions saved_;
    decltype(dl_swr_alloc_set_opts2) savedSwr_;
};

TEST_F(Audio, ConversionToTheOutputFormat) {
    dl_swr_alloc_set_opts2 = countingSwrAlloc;
    g_resamplersMade = 0;
    make(mediaPlayerAudio("none.nut"));
    outputFormat();
    zel_test::StdoutCapture quiet;

    // 48 kHz mono 16-bit: sent as it stands, from the frame itself.
    pushFrame(48000, 1, 1024, 0.0);
    EXPECT_EQ(audio_resample(r_, 0), 2048);
    EXPECT_EQ(r_->resampler, nullptr);
    EXPECT_EQ(r_->pcm_next, r_->audio_held->data[0]) << "the frame the thread took over";
    EXPECT_EQ(g_resamplersMade.load(), 0);
    EXPECT_NEAR(r_->audio_end_time, 1024.0 / 48000, 1e-12);

    // 44.1 kHz stereo: about 1114 mono samples per 1024; the store fits
    // the out count of 1024 x 48000 / 44100 + 256 = 1370 samples.
    int total = 0;
    for (int i = 0; i < 8; i++) {
        pushFrame(44100, 2, 1024, i * 1024.0 / 44100);
        const int n = audio_resample(r_, 0);
        ASSERT_GT(n, 0);
        EXPECT_EQ(n % 2, 0);
        if (i > 0) {
            EXPECT_NEAR(n, 2228, 4) << "frame " << i;
        }
        total += n;
    }
    EXPECT_EQ(g_resamplersMade.load(), 1) << "made at the format change only";
    EXPECT_GE(r_->pcm_store_cap, 2740u);
    EXPECT_EQ(r_->pcm_next, r_->pcm_store);
    EXPECT_NEAR(total / 2, 8 * 1024 * 48000.0 / 44100, 40);
    EXPECT_EQ(r_->audio_in_fmt.rate_hz, 44100);
    EXPECT_EQ(r_->audio_in_fmt.chan_count, 2);

    // Another rate mid-stream: rebuilt once more.
    pushFrame(22050, 2, 512, 1.0);
    EXPECT_GT(audio_resample(r_, 0), 0);
    pushFrame(22050, 2, 512, 1.1);
    EXPECT_GT(audio_resample(r_, 0), 0);
    EXPECT_EQ(g_resamplersMade.load(), 2);
    // Released with the audio side, which this record never opened.
    dl_swr_free(&r_->resampler);
    dl_av_freep(&r_->pcm_store);
    dl_av_frame_free(&r_->audio_held);
}

TEST_F(Audio, PauseAnswerIsNotAByteCount) {
    make(mediaPlayerAudio("none.nut"));
    outputFormat();
    useVirtualClock();
    pushFrame(48000, 1, 2, 0.0);  // a 4-byte frame
    zel_test::StdoutCapture quiet;
    EXPECT_EQ(audio_resample(r_, 0), 4);
    atomic_store(&r_->pause_on, 1);
    EXPECT_EQ(audio_resample(r_, 0), MM_AUDIO_PAUSED);
    EXPECT_NE(MM_AUDIO_PAUSED, 4);
    dl_av_frame_free(&r_->audio_held);
}

TEST_F(Audio, NothingIsSentBeforeTheFirstPictureThenTheWholeSound) {
    // The decoder idles in 10 ms sleeps until the picture: sleeps that pass
    // at once would run the clock seconds ahead in no time and time out the
    // demultiplexer's read. Held, the clock stands still meanwhile.
    VirtualClock& vc = useVirtualClock(VirtualClock::Sleeps::Hold);
    std::string out;
    ASSERT_EQ(openSound(mediaPlayerAudio("av.nut"), &out), 0) << out;
    EXPECT_NE(out.find("open audio codec: pcm_s16le"), std::string::npos);
    // The demultiplexer fills the queues; the sound waits for a picture.
    ASSERT_TRUE(zel_test::waitFor([&] {
        pthread_mutex_lock(&r_->video_pkts.mutex);
        int n = r_->video_pkts.count;
        pthread_mutex_unlock(&r_->video_pkts.mutex);
        return n > 30;
    }));
    EXPECT_EQ(mi_fake_ao_sink_size(), 0u);
    EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), 0u);

    atomic_store(&r_->first_frame_shown, 1);
    vc.advanceMs(10);
    // The sound is done when the output has played it out, on the board's
    // clock: from here the sleeps move it.
    ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_ao_sink_size() + 2228 >= 192000; }));
    vc.setSleeps(VirtualClock::Sleeps::Advance);
    ASSERT_TRUE(zel_test::waitFor([&] { return (mm_status_get(r_) & MM_STATUS_AUDIO_DONE) != 0; }, std::chrono::seconds(20)));
    EXPECT_NEAR(double(mi_fake_ao_sink_size()), 2.0 * 96000, 2228);
    EXPECT_EQ(mm_status_get(r_) & MM_STATUS_VIDEO_DONE, 0u) << "the video side has not ended";
}

TEST_F(Audio, AnAudioOnlySourceSoundsWithoutAnyPicture) {
    useVirtualClock();
    ASSERT_EQ(openSound(mediaPlayerAudio("audio.nut")), 0);
    ASSERT_TRUE(zel_test::waitFor([&] { return (mm_status_get(r_) & MM_STATUS_AUDIO_DONE) != 0; }, std::chrono::seconds(20)));
    EXPECT_TRUE(zel_test::waitFor([&] { return mi_fake_ao_sink_size() + 2228 >= 192000; }));
    EXPECT_NEAR(double(mi_fake_ao_sink_size()), 2.0 * 96000, 2228);
    EXPECT_EQ(mm_status_get(r_) & 0x3, 0x3u) << "no video: both done";
}

TEST_F(Audio, PauseAndResumeTheOutputOnce) {
    // The whole clip fits the device's queue: with sleeps that pass on their
    // own the sender may hand over every frame before the pause is asked
    // for. One busy answer and held sleeps stop it inside the clip.
    VirtualClock& vc = useVirtualClock(VirtualClock::Sleeps::Hold);
    mi_fake_fail("MI_AO_SendFrame", 1, MI_AO_ERR_BUSY);
    ASSERT_EQ(openSound(mediaPlayerAudio("audio.nut")), 0);
    // The retry waits for the clock, so the pause is asked for before it.
    ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_calls("MI_AO_SendFrame") == 1; }));
    EXPECT_EQ(mi_fake_ao_sink_size(), 0u);
    atomic_store(&r_->pause_on, 1);
    // Moves the clock on, each time until one more sleep is asked for.
    auto advanceUntil = [&](const std::function<bool()>& done) {
        for (int round = 0; round < 1000 && !done(); round++) {
            const size_t asked = vc.sleeps().size();
            vc.advanceMs(10);
            if (!zel_test::waitFor([&] { return done() || vc.sleeps().size() > asked; })) return false;
        }
        return done();
    };
    ASSERT_TRUE(advanceUntil([&] { return (mm_status_get(r_) & MM_STATUS_AUDIO_OUT_PAUSED) != 0; }));
    const size_t paused = mi_fake_ao_sink_size();
    EXPECT_GT(paused, 0u) << "the retried frame went through";
    // A good number of the paused thread's 10 ms rounds.
    const uint64_t slept = vc.sleptUs();
    ASSERT_TRUE(advanceUntil([&] { return vc.sleptUs() > slept + 300000; }));
    EXPECT_EQ(mi_fake_ao_sink_size(), paused) << "nothing sent while paused";
    EXPECT_EQ(mi_fake_calls("MI_AO_PauseChn"), 1u);
    atomic_store(&r_->pause_on, 0);
    vc.setSleeps(VirtualClock::Sleeps::Advance);
    ASSERT_TRUE(zel_test::waitFor([&] { return (mm_status_get(r_) & MM_STATUS_AUDIO_OUT_PAUSED) == 0; }));
    EXPECT_EQ(mi_fake_calls("MI_AO_ResumeChn"), 1u);
    ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_ao_sink_size() > paused; }));
    EXPECT_EQ(mi_fake_calls("MI_AO_PauseChn"), 1u);
}

TEST_F(Audio, AFailedSendLeavesTheClockAtTheFrameEnd) {
    useVirtualClock();
    mi_fake_fail("MI_AO_SendFrame", -1, MI_AO_ERR_ILLEGAL_PARAM);
    ASSERT_EQ(openSound(mediaPlayerAudio("audio.nut")), 0);
    ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_calls("MI_AO_SendFrame") >= 5; }));
    pthread_mutex_lock(&r_->clock_audio.lock);
    const double stamp = r_->clock_audio.stamp;
    pthread_mutex_unlock(&r_->clock_audio.lock);
    // An end time of a frame: a whole number of 1024-sample frames (the
    // last one shorter), never moved by the error code.
    EXPECT_GT(stamp, 0.0);
    EXPECT_LE(stamp, 2.0 + 1e-9);
    const double frames = stamp * 44100 / 1024;
    EXPECT_TRUE(std::fabs(frames - std::round(frames)) < 1e-6 || std::fabs(stamp - 2.0) < 1e-6) << stamp;
}

TEST_F(Audio, PlayInChunks) {
    make(mediaPlayerAudio("none.nut"));
    enableDevice();
    std::vector<uint8_t> pcm(60000);
    for (size_t i = 0; i < pcm.size(); i++) pcm[i] = uint8_t(i);
    zel_test::StdoutCapture quiet;
    EXPECT_EQ(mm_audio_play(r_, pcm.data(), 60000), 0);
    EXPECT_EQ(sentFrames(), (std::vector<MI_U32>{25000, 25000, 10000}));
    size_t len = 0;
    unsigned char* got = mi_fake_ao_sink_take(&len);
    ASSERT_EQ(len, 60000u);
    EXPECT_EQ(memcmp(got, pcm.data(), len), 0);
    free(got);

    atomic_store(&r_->ignore_audio, 1);
    mi_fake_ao_sink_clear();
    EXPECT_EQ(mm_audio_play(r_, pcm.data(), 60000), 0);
    EXPECT_EQ(mi_fake_ao_sink_size(), 0u) << "ignoring audio sends nothing";
}

TEST_F(Audio, IntercutWavDataReplacesTheChunks) {
    make(mediaPlayerAudio("none.nut"));
    enableDevice();
    // 30000 data bytes after the 44-byte header.
    zel_board_test::WavSpec spec;
    spec.rate = 48000;
    spec.frames = 15000;
    const std::string wav = full("/intercut.wav");
    zel_board_test::writeWav(wav, spec);
    const std::string samples = zel_board_test::wavData(spec);
    ASSERT_EQ(samples.size(), 30000u);
    int fd = ::open(wav.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 44, SEEK_SET), 44);
    r_->intercut_fd = fd;
    snprintf(r_->intercut_path, sizeof r_->intercut_path, "%s", wav.c_str());

    std::vector<uint8_t> decoded(4096, 0x5A);
    zel_test::StdoutCapture quiet;
    for (int i = 0; i < 9; i++) mm_audio_play(r_, decoded.data(), 4096);
    EXPECT_EQ(sentFrames(), (std::vector<MI_U32>{4096, 4096, 4096, 4096, 4096, 4096, 4096, 1328, 4096}));
    size_t len = 0;
    unsigned char* got = mi_fake_ao_sink_take(&len);
    ASSERT_EQ(len, 30000u + 4096u);
    EXPECT_EQ(memcmp(got, samples.data(), 30000), 0) << "the file's data bytes";
    EXPECT_EQ(memcmp(got + 30000, decoded.data(), 4096), 0) << "then the decoded sound";
    free(got);
    EXPECT_EQ(r_->intercut_fd, -1);
    EXPECT_EQ(r_->intercut_path[0], 0);
}

TEST_F(Audio, BusyAnswersAreRetriedUntilTakenOrStopping) {
    VirtualClock& vc = useVirtualClock();
    make(mediaPlayerAudio("none.nut"));
    enableDevice();
    std::vector<uint8_t> pcm(1000, 1);
    {
        mi_fake_fail("MI_AO_SendFrame", 3, MI_AO_ERR_BUSY);
        zel_test::StdoutCapture cap;
        EXPECT_EQ(mm_audio_play(r_, pcm.data(), 1000), 0);
        EXPECT_EQ(mi_fake_calls("MI_AO_SendFrame"), 4u);
        EXPECT_EQ(sentFrames(), std::vector<MI_U32>{1000});
        EXPECT_EQ(zel_test::occurrences(cap.take(), "[radoruzo]: MI_AO_SendFrame fail.Error code is 0xA005200D"), 1);
        EXPECT_EQ(vc.sleeps(), (std::vector<uint64_t>{5000, 5000, 5000})) << "a short pause before each retry";
    }
    mi_fake_fail("MI_AO_SendFrame", -1, MI_AO_ERR_BUSY);
    std::atomic<bool> returned{false};
    std::thread player([&] {
        zel_test::StdoutCapture quiet;
        mm_audio_play(r_, pcm.data(), 1000);
        returned = true;
    });
    ASSERT_TRUE(zel_test::waitFor([&] { return mi_fake_calls("MI_AO_SendFrame") > 10; }));
    atomic_store(&r_->stopping, 1);
    ASSERT_TRUE(zel_test::waitFor([&] { return returned.load(); }));
    player.join();
}

TEST_F(Audio, PauseResumeAndClearOnTheDevice) {
    make(mediaPlayerAudio("none.nut"));
    enableDevice();
    mm_audio_pause(r_);
    EXPECT_NE(mm_status_get(r_) & MM_STATUS_AUDIO_OUT_PAUSED, 0u);
    mm_audio_resume(r_);
    EXPECT_EQ(mm_status_get(r_) & MM_STATUS_AUDIO_OUT_PAUSED, 0u);
    mi_fake_fail("MI_AO_PauseChn", 1, MI_AO_ERR_NOT_ENABLED);
    mm_audio_pause(r_);
    EXPECT_EQ(mm_status_get(r_) & MM_STATUS_AUDIO_OUT_PAUSED, 0u) << "refused: not paused";

    struct Case {
        int paused;
        const char* log;
    } cases[] = {
        {1, "MI_AO_ResumeChn(0, 0)\nMI_AO_ClearChnBuf(0, 0)\nMI_AO_PauseChn(0, 0)\n"},
        {0, "MI_AO_ClearChnBuf(0, 0)\n"},
    };
    for (const Case& c : cases) {
        mi_fake_log_clear();
        atomic_store(&r_->pause_on, c.paused);
        mm_audio_clear_buf(r_);
        char* log = mi_fake_log_text();
        EXPECT_EQ(std::string(log), c.log);
        free(log);
    }
}

TEST_F(Audio, OutputSetUpOnTheDeviceAndTheAmplifier) {
    make(mediaPlayerAudio("none.nut"));
    std::string out;
    {
        zel_test::StdoutCapture cap;
        EXPECT_EQ(mm_audio_init(r_), 4);
        out = cap.take();
    }
    EXPECT_EQ(g_opts_arr[0].audio_layout, 4);
    char* log = mi_fake_log_text();
    std::string text(log);
    free(log);
    std::vector<std::string> order = {"MI_AO_DisableChn(0, 0)", "MI_AO_Disable(0)", "MI_AO_SetPubAttr(0",
                                      "MI_AO_GetPubAttr(0", "MI_AO_Enable(0)", "MI_AO_EnableChn(0, 0)",
                                      "MI_AO_SetVolume(0, -10)", "MI_AO_GetVolume(0"};
    size_t at = 0;
    for (const std::string& call : order) {
        const size_t next = text.find(call, at);
        EXPECT_NE(next, std::string::npos) << call << " in order in\n" << text;
        if (next != std::string::npos) at = next;
    }
    EXPECT_NE(out.find("MI_AO_Enable(0)\n"), std::string::npos);
    EXPECT_NE(out.find("[zel]:mm_audio_init dev[0] done!"), std::string::npos);
    EXPECT_EQ(get("/sys/class/gpio/gpio12/direction"), "out");
    EXPECT_EQ(get("/sys/class/gpio/gpio12/value"), "1");
    auto exports = kernel().writesTo("/sys/class/gpio/export");
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].data, "12");
}

TEST_F(Audio, TeardownWhileTheThreadsWait) {
    // The decoder with a full ring and no player.
    make(mediaPlayerAudio("audio.nut"));
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(open_demux(r_), 0);
        ASSERT_EQ(open_audio_stream(r_), 0);
    }
    ASSERT_TRUE(zel_test::waitFor([&] {
        pthread_mutex_lock(&r_->audio_ring.mutex);
        bool full = r_->audio_ring.count == r_->audio_ring.capacity;
        pthread_mutex_unlock(&r_->audio_ring.mutex);
        return full;
    }));
    {
        zel_test::StdoutCapture quiet;
        player_deinit(r_);
    }
    // The player with no decoder.
    make(mediaPlayerAudio("audio.nut"));
    {
        zel_test::StdoutCapture cap;
        ASSERT_EQ(open_demux(r_), 0);
        ASSERT_EQ(open_audio_playing(r_), 0);
        player_deinit(r_);
        r_ = nullptr;
        EXPECT_NE(cap.take().find("audio play thread exit"), std::string::npos);
    }
}

}  // namespace
#endif
