// test-labels: threads
// The media player's interface end to end on real clips, played at their
// own pace on the monotonic clock: the open checks, playback into the fake
// display and audio sink, pause, seek, loop play, the sound and picture
// calls, closes in every state, flushes and calls racing a close.
#ifndef ZEL_NO_PLAYER
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "board/support/BoardTest.h"
#include "board/support/WavFile.h"
#include "mi_fake.h"
#include "player/player_internal.h"
#include "zel_av_binder.h"
#include "zel_mediagen.h"

namespace {

using zel_board_test::BoardTest;

std::string media(const char* name) { return std::string(ZEL_TEST_BIN_DIR) + "/test-media/" + name; }

// The numbers of the pictures handed to the display, read from each one on
// its way through the scaler.
std::mutex g_shownMutex;
std::vector<int> g_shown;

int recordingScale(SwsContext* c, const uint8_t* const src[], const int stride[], int y, int h, uint8_t* const dst[],
                   const int dstStride[]) {
    {
        std::lock_guard<std::mutex> lock(g_shownMutex);
        g_shown.push_back(zel_media_picture_number(src[0], stride[0], 320, h));
    }
    return sws_scale(c, src, stride, y, h, dst, dstStride);
}

// The lines of `out` that hold `word` (the playing threads print too).
std::vector<std::string> linesWith(const std::string& out, const std::string& word) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < out.size();) {
        const size_t end = std::min(out.find('\n', at), out.size());
        const std::string line = out.substr(at, end - at);
        if (line.find(word) != std::string::npos) lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

std::vector<int> shown() {
    std::lock_guard<std::mutex> lock(g_shownMutex);
    return g_shown;
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Seconds of sound the paced stand-in has played: what it took less what it
// still holds (48 kHz mono, 16 bits). The two are read apart: a frame taken
// between the reads would count as heard at once, so they are read again
// until none came between (NAN when frames kept coming).
// *playing: the stand-in still holds sound.
double heardSeconds(bool* playing = nullptr) {
    for (int tries = 0; tries < 100; ++tries) {
        const size_t taken = mi_fake_ao_sink_size();
        MI_AO_ChnState_t st{};
        if (MI_AO_QueryChnStat(0, 0, &st) != 0) return NAN;
        if (mi_fake_ao_sink_size() != taken) continue;
        if (playing) *playing = st.u32ChnBusyNum > 0;
        return (double(taken) - st.u32ChnBusyNum) / 96000.0;
    }
    return NAN;
}

// Open to done on the steady clock, split at the first sound the output
// took: the start-up (opening, the first picture) varies with the machine's
// load; from the first sound the clip takes its own length.
struct PlayTime {
    Clock::time_point open = Clock::now(), firstSound{};
    bool sounding = false;
    void poll() {
        if (!sounding && mi_fake_ao_sink_size() > 0) {
            sounding = true;
            firstSound = Clock::now();
        }
    }
    double startUp() const { return std::chrono::duration<double>(firstSound - open).count(); }
    double sinceFirstSound() const { return secondsSince(firstSound); }
};

// Runs `call` on a thread of its own; when it has not returned within
// `bound`, `unblock` frees it (so the test can fail instead of hanging) and
// the answer is false.
bool returnsWithin(const std::function<void()>& call, std::chrono::milliseconds bound,
                   const std::function<void()>& unblock) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        call();
        done = true;
    });
    const bool ok = zel_test::waitFor([&] { return done.load(); }, bound);
    if (!ok) unblock();
    t.join();
    return ok;
}

class Api : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        kernel().emulateSysfs();
        zel_av_bind();
        for (int i = 0; i < MM_PLAYER_CHANNELS; i++) saved_[i] = g_opts_arr[i];
        savedScale_ = dl_sws_scale;
        dl_sws_scale = recordingScale;
        g_shown.clear();
        mi_fake_ao_paced(1);
    }
    void TearDown() override {
        {
            zel_test::StdoutCapture quiet;
            for (int ch = 0; ch < MM_PLAYER_CHANNELS; ch++) mm_player_close(ch);
        }
        dl_sws_scale = savedScale_;
        for (int i = 0; i < MM_PLAYER_CHANNELS; i++) g_opts_arr[i] = saved_[i];
        mi_fake_ao_paced(0);
        BoardTest::TearDown();
    }
    int open(const std::string& path, int ch = 0, uint16_t w = 800, uint16_t h = 480, std::string* out = nullptr) {
        zel_test::StdoutCapture cap;
        const int rc = mm_player_open(path.c_str(), 0, 0, w, h, ch);
        if (out) *out = cap.take();
        return rc;
    }
    int status(int ch = 0) {
        zel_test::StdoutCapture quiet;
        return mm_player_get_status(ch);
    }
    bool waitStatus(int bits, int ch = 0) {
        return zel_test::waitFor([&] { return (status(ch) & bits) == bits; }, std::chrono::seconds(30));
    }
    MmPlayOptions saved_[MM_PLAYER_CHANNELS];
    decltype(dl_sws_scale) savedScale_;
};

TEST_F(Api, OpenChecks) {
    struct Case {
        uint16_t w, h;
        int rc;
        const char* line;
        int outW, outH;
    } cases[] = {
        {100, 480, 0, "[zel error]set width must be in [128, 1920]", 128, 480},
        {2000, 480, 0, "[zel error]set width must be in [128, 1920]", 1920, 480},
        {800, 1200, 0, "[zel error]set height must be in [64, 1080]", 800, 1080},
        {0, 480, -1, "input parameter check error!", 0, 0},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(open(media("video.nut"), 0, c.w, c.h, &out), c.rc) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        if (c.rc == 0) {
            EXPECT_NE(out.find("[zel info]set out width/height = [" + std::to_string(c.outW) + " " +
                               std::to_string(c.outH) + "]"),
                      std::string::npos)
                << out;
            EXPECT_NE(out.find("RADORUZO_VERSION"), std::string::npos);
            // A second open of the channel leaves the first playing.
            std::string again;
            EXPECT_EQ(open(media("av.nut"), 0, 800, 480, &again), -1);
            EXPECT_NE(again.find("input parameter check error!"), std::string::npos);
            EXPECT_NE(g_mmplayerArr[0], nullptr);
            zel_test::StdoutCapture quiet;
            EXPECT_EQ(mm_player_close(0), 0);
        }
    }
    g_opts_arr[0].video_rotate = 1;
    std::string out;
    ASSERT_EQ(open(media("video.nut"), 0, 800, 480, &out), 0);
    EXPECT_NE(out.find("[zel info]set out width/height = [480 800]"), std::string::npos) << out;
    EXPECT_EQ(open(media("video.nut"), 4), -1) << "no channel 4";
    EXPECT_EQ(open(media("missing.nut"), 1), -1);
    EXPECT_EQ(g_mmplayerArr[1], nullptr) << "a failed open leaves nothing behind";
}

TEST_F(Api, PlaysTheClipToItsEnd) {
    PlayTime t;
    ASSERT_EQ(open(media("av.nut")), 0);
    ASSERT_TRUE(zel_test::waitFor(
        [&] {
            t.poll();
            return (status() & 0x3) == 0x3;
        },
        std::chrono::seconds(30)));
    // Done once the sound has been heard: the clip's own length.
    EXPECT_LT(t.startUp(), 5.0) << "the first sound comes (the start-up itself varies with the load)";
    EXPECT_NEAR(t.sinceFirstSound(), 2.0, 0.2);
    std::vector<int> got = shown();
    ASSERT_GE(got.size(), 50u);
    for (int i = 0; i < 50; i++) EXPECT_EQ(got[i], i) << "picture " << i;
    for (size_t i = 50; i < got.size(); i++) EXPECT_EQ(got[i], 49) << "only the last is handed over again";
    EXPECT_LE(got.size(), 51u);
    EXPECT_TRUE(zel_test::waitFor([] { return mi_fake_ao_sink_size() + 2228 >= 192000; }));
    EXPECT_NEAR(double(mi_fake_ao_sink_size()), 2.0 * 96000, 2228);
    double pos = 0, duration = 0;
    int posRc, durRc;
    {
        zel_test::StdoutCapture quiet;
        posRc = mm_player_getposition(&pos, 0);
        durRc = mm_player_getduration(&duration, 0);
    }
    EXPECT_EQ(posRc, 0);
    EXPECT_EQ(durRc, 0);
    EXPECT_NEAR(duration, 2.0, 0.05);
    EXPECT_NEAR(pos, duration, 0.1);
    int w = 0, h = 0, fps = 0, frames = -1;
    mm_player_get_video_size(&w, &h, &fps, &frames, 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(fps, 25);
    EXPECT_EQ(frames, int(g_mmplayerArr[0]->video_track->nb_frames));
}

// The audio clock is what has been heard (the device holds seconds of
// sound): pictures keep to it, positions follow it, and the clip is done
// when its sound has played out.
TEST_F(Api, TheAudioClockIsWhatHasBeenHeard) {
    struct Case {
        const char* what;
        ZelMediaKind kind;
    } cases[] = {{"pictures and sound", ZEL_MEDIA_AV}, {"sound alone", ZEL_MEDIA_AUDIO}};
    for (const Case& c : cases) {
        const std::string path = full("/clip4.nut");
        ASSERT_EQ(zel_media_write(path.c_str(), c.kind, 4.0), 0);
        g_shown.clear();
        mi_fake_ao_sink_clear();
        PlayTime t;
        ASSERT_EQ(open(path), 0) << c.what;
        MmPlayer* r = g_mmplayerArr[0];
        double worst = 0, posAt1 = NAN, elapsedAt1 = 0;
        Clock::time_point firstSound{};
        int samples = 0;
        ASSERT_TRUE(zel_test::waitFor(
            [&] {
                t.poll();
                // The clock is read between two readings of what was heard,
                // so a pause of this thread between the reads is not counted.
                const double heardBefore = heardSeconds();
                const double clock = get_clock(&r->clock_audio);
                bool playing = false;
                const double heard = heardSeconds(&playing);
                // While the output plays (it holds sound). A starved player
                // (the output ran dry, then took more sound) shows a clock
                // past the end of what it had handed over until it sets the
                // clock after that hand-over; such a reading says how late
                // the thread was, not how the clock keeps time.
                const double handedEnd = atomic_load(&r->audio_heard_end);
                const bool starved = !std::isnan(handedEnd) && clock > handedEnd;
                if (!std::isnan(clock) && !std::isnan(heardBefore) && heard > 0 && playing && !starved) {
                    if (samples++ == 0) firstSound = Clock::now();
                    const double off = clock < heardBefore ? heardBefore - clock : clock > heard ? clock - heard : 0;
                    worst = std::max(worst, off);
                    if (std::isnan(posAt1) && secondsSince(firstSound) >= 1.0) {
                        zel_test::StdoutCapture quiet;
                        elapsedAt1 = secondsSince(firstSound);
                        mm_player_getposition(&posAt1, 0);
                    }
                }
                return (status() & 0x3) == 0x3;
            },
            std::chrono::seconds(20)))
            << c.what;
        EXPECT_LT(t.startUp(), 5.0) << c.what << ": the first sound comes";
        EXPECT_NEAR(t.sinceFirstSound(), 4.0, 0.2) << c.what;
        EXPECT_GT(samples, 50) << c.what;
        EXPECT_LE(worst, 0.25) << c.what << ": the clock follows what was heard (a late test thread widens the reading)";
        EXPECT_NEAR(posAt1, elapsedAt1, 0.2) << c.what << ": the position is what was heard";
        EXPECT_NEAR(heardSeconds(), 4.0, 0.03) << c.what << ": played out";
        if (c.kind == ZEL_MEDIA_AV) {
            const std::vector<int> got = shown();
            ASSERT_GE(got.size(), 100u);
            EXPECT_EQ(got[99], 99);
        }
        zel_test::StdoutCapture quiet;
        mm_player_close(0);
    }
}

// Turning the sound off while playing hands the clock to the pictures (or,
// for sound alone, to the external clock) at the position heard.
TEST_F(Api, TurningTheSoundOffKeepsThePosition) {
    struct Case {
        const char* what;
        const char* clip;
    } cases[] = {{"pictures and sound", "av.nut"}, {"sound alone", "audio.nut"}};
    for (const Case& c : cases) {
        mi_fake_ao_sink_clear();
        PlayTime t;
        ASSERT_EQ(open(media(c.clip)), 0) << c.what;
        double before = NAN, after = NAN;
        ASSERT_TRUE(zel_test::waitFor([&] {
            t.poll();
            zel_test::StdoutCapture quiet;
            return mm_player_getposition(&before, 0) == 0 && before >= 0.5;
        }))
            << c.what;
        const auto off = Clock::now();
        mm_player_ignore_audio(1, 0);
        ASSERT_TRUE(zel_test::waitFor([&] { return secondsSince(off) >= 0.3; }));
        {
            zel_test::StdoutCapture quiet;
            ASSERT_EQ(mm_player_getposition(&after, 0), 0);
        }
        EXPECT_NEAR(after - before, secondsSince(off), 0.15) << c.what << ": no jump";
        ASSERT_TRUE(waitStatus(0x3)) << c.what;
        EXPECT_NEAR(t.sinceFirstSound(), 2.0, 0.25) << c.what;
        zel_test::StdoutCapture quiet;
        mm_player_close(0);
    }
}

// A FIFO (with or without a writer) is neither an intercut file nor a
// source: refused at once, and the channel's calls still return.
TEST_F(Api, AFifoIsRefusedAtOnce) {
    ASSERT_EQ(open(media("av.nut")), 0);
    const std::string fifo = full("/cut.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Frees a call blocked opening the FIFO (it gets a writer that goes).
    auto looseOpen = [&] {
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    };
    zel_test::StdoutCapture cap;
    int rc = 0;
    auto t0 = Clock::now();
    ASSERT_TRUE(returnsWithin([&] { rc = mm_player_intercut_wav(fifo.c_str(), 0); }, std::chrono::seconds(2),
                              looseOpen));
    EXPECT_EQ(rc, -1) << "no writer";
    EXPECT_LT(secondsSince(t0), 0.5);

    // A writer that sent a header and then nothing.
    int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    std::string header(44, '\0');
    ASSERT_EQ(::write(writer, header.data(), header.size()), 44);
    auto loose = [&] {
        if (writer >= 0) ::close(writer);
        writer = -1;
    };
    t0 = Clock::now();
    ASSERT_TRUE(returnsWithin([&] { rc = mm_player_intercut_wav(fifo.c_str(), 0); }, std::chrono::seconds(2),
                              loose));
    EXPECT_EQ(rc, -1) << "a writer";
    EXPECT_LT(secondsSince(t0), 0.5);
    EXPECT_EQ(g_mmplayerArr[0]->intercut_fd, -1) << "nothing kept";
    ASSERT_TRUE(returnsWithin([&] { rc = mm_player_get_status(0); }, std::chrono::seconds(2), loose));
    EXPECT_GE(rc, 0);
    ASSERT_TRUE(returnsWithin([&] { rc = mm_player_close(0); }, std::chrono::seconds(2), loose));
    EXPECT_EQ(rc, 0);

    // Nor is it a source to open.
    ASSERT_TRUE(returnsWithin([&] { rc = mm_player_open(fifo.c_str(), 0, 0, 800, 480, 0); },
                              std::chrono::seconds(2), loose));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(g_mmplayerArr[0], nullptr);
    loose();
    const std::string out = cap.take();
    EXPECT_EQ(zel_test::occurrences(out, "is not a regular file"), 3) << out;
}

TEST_F(Api, VideoOnlyShowsEveryPictureAndAudioOnlySounds) {
    ASSERT_EQ(open(media("video.nut")), 0);
    ASSERT_TRUE(waitStatus(0x3));
    std::vector<int> got = shown();
    ASSERT_GE(got.size(), 50u);
    for (int i = 0; i < 50; i++) EXPECT_EQ(got[i], i);
    {
        zel_test::StdoutCapture quiet;
        mm_player_close(0);
    }
    ASSERT_EQ(open(media("audio.nut")), 0);
    ASSERT_TRUE(waitStatus(0x3));
    EXPECT_TRUE(zel_test::waitFor([] { return mi_fake_ao_sink_size() + 2228 >= 192000; }));
}

TEST_F(Api, PauseSeekWhilePausedAndResume) {
    ASSERT_EQ(open(media("av.nut")), 0);
    ASSERT_TRUE(zel_test::waitFor([] { return shown().size() >= 10; }));
    int first, second;
    {
        zel_test::StdoutCapture quiet;
        first = mm_player_pause(0);
        second = mm_player_pause(0);
    }
    ASSERT_EQ(first, 0);
    EXPECT_EQ(second, -1) << "already paused";
    ASSERT_TRUE(waitStatus(MM_STATUS_USER_PAUSED | MM_STATUS_AUDIO_OUT_PAUSED));
    const size_t before = shown().size();
    {
        zel_test::StdoutCapture quiet;
        first = mm_player_seek(0, -1000);
    }
    ASSERT_EQ(first, 0);
    // Exactly one new picture, then paused again.
    ASSERT_TRUE(zel_test::waitFor([&] { return shown().size() == before + 1 && atomic_load(&g_mmplayerArr[0]->pause_on); }));
    const size_t paused = shown().size();
    {
        zel_test::StdoutCapture quiet;
        first = mm_player_resume(0);
        second = mm_player_resume(0);
    }
    ASSERT_EQ(first, 0);
    EXPECT_EQ(second, -1) << "not paused";
    ASSERT_TRUE(waitStatus(0x3));
    // Playing goes on from the start the seek chose, to the end.
    std::vector<int> after = shown();
    after.erase(after.begin(), after.begin() + paused);
    EXPECT_NE(std::find(after.begin(), after.end(), 0), after.end());
    EXPECT_EQ(after.back(), 49);
    // The user's pause and resume, and around them the seek's clearing of
    // the paused output (the sound from before the seek is not played).
    EXPECT_EQ(mi_fake_calls("MI_AO_PauseChn"), 2u);
    EXPECT_EQ(mi_fake_calls("MI_AO_ResumeChn"), 2u);
    EXPECT_EQ(mi_fake_calls("MI_AO_ClearChnBuf"), 1u);
}

TEST_F(Api, LoopPlayStartsAgain) {
    g_opts_arr[0].play_mode = 1;
    ASSERT_EQ(open(media("video.nut")), 0);
    ASSERT_TRUE(zel_test::waitFor([] {
        std::vector<int> s = shown();
        for (size_t i = 1; i < s.size(); i++)
            if (s[i] == 0 && s[i - 1] >= 48) return true;
        return false;
    }, std::chrono::seconds(30)));
    EXPECT_NE(status() & MM_STATUS_LOOP_MODE, 0);
}

TEST_F(Api, CallsOnAnOpenChannel) {
    ASSERT_EQ(open(media("av.nut")), 0);
    zel_test::StdoutCapture quiet;
    // Volume and mute.
    MI_S32 db = 0;
    int muted = 0;
    EXPECT_EQ(mm_player_set_volumn(0, 0), 0);
    mi_fake_ao_volume(0, &db, &muted);
    EXPECT_EQ(db, -60);
    EXPECT_EQ(muted, 1);
    EXPECT_EQ(mm_player_getmute(), 1);
    EXPECT_EQ(mm_player_set_volumn(100, 0), 0);
    mi_fake_ao_volume(0, &db, &muted);
    EXPECT_EQ(db, 30);
    EXPECT_EQ(muted, 0);
    mi_fake_fail("MI_AO_SetVolume", 1, MI_AO_ERR_NOT_ENABLED);
    EXPECT_EQ(mm_player_set_volumn(0, 0), -1) << "the device refused";
    EXPECT_EQ(mm_player_getmute(), 0) << "unchanged";
    EXPECT_EQ(mm_player_set_mute(1, 0), 0);
    EXPECT_NE(status() & MM_STATUS_MUTED, 0);
    // Seeks within the source.
    EXPECT_EQ(mm_player_seek(0, -1000), 0);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[0]->seek_target), 0);
    ASSERT_TRUE(zel_test::waitFor([] { return atomic_load(&g_mmplayerArr[0]->seek_pending) == 0; }));
    EXPECT_EQ(mm_player_seek2time(0, 1e9), 0);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[0]->seek_target), g_mmplayerArr[0]->demuxer->duration);
    // Snapshots, intercut files, paths.
    EXPECT_EQ(mm_player_save_pic("", 0), 0);
    EXPECT_EQ(mm_player_save_pic(full("/shot.jpg").c_str(), 0), 1);
    const std::string longPath(300, 'a');
    EXPECT_EQ(mm_player_save_pic(longPath.c_str(), 0), -1);
    EXPECT_EQ(mm_player_intercut_wav(longPath.c_str(), 0), -1);
    zel_board_test::WavSpec spec;
    spec.rate = 48000;
    zel_board_test::writeWav(full("/cut.wav"), spec);
    EXPECT_EQ(mm_player_intercut_wav(full("/cut.wav").c_str(), 0), 44);
    // Windows.
    EXPECT_EQ(mm_player_set_window(0, 0, 4, 100, 0), -1);
    EXPECT_EQ(mm_player_set_window(0, 0, 100, 100, 0), -1) << "no scaler";
    EXPECT_EQ(mm_player_switch_file(0), 0);
    EXPECT_NE(status() & MM_STATUS_SWITCH_FILE, 0);
    EXPECT_EQ(mm_player_flush_buffer(0), 0);
}

// A seek past either end stops at that end; a value that is not a number
// asks nothing of the player.
TEST_F(Api, SeekValuesClampedAndNotANumberRefused) {
    ASSERT_EQ(open(media("av.nut")), 0);
    MmPlayer* r = g_mmplayerArr[0];
    const int64_t start = r->demuxer->start_time, end = r->demuxer->duration;
    const struct {
        double value;
        int rc;
        int64_t target;
        int direction;  // the sign of the distance handed on
    } cases[] = {
        {NAN, -1, 0, 0}, {INFINITY, 0, end, 1}, {-INFINITY, 0, start, -1}, {1e9, 0, end, 1}, {-1e9, 0, start, -1},
    };
    for (int absolute = 0; absolute < 2; absolute++) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(absolute) + " " + std::to_string(c.value));
            ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&r->seek_pending) == 0; }));
            const int64_t target = atomic_load(&r->seek_target), delta = atomic_load(&r->seek_delta);
            zel_test::StdoutCapture cap;
            EXPECT_EQ(absolute ? mm_player_seek2time(0, c.value) : mm_player_seek(0, c.value), c.rc);
            const std::string out = cap.take();
            if (c.rc != 0) {
                EXPECT_EQ(linesWith(out, "seek"), std::vector<std::string>{std::string("[zel error]") +
                                                                             (absolute ? "mm_player_seek2time"
                                                                                       : "mm_player_seek") +
                                                                             ": the value is not a number"});
                EXPECT_EQ(atomic_load(&r->seek_pending), 0);
                EXPECT_EQ(atomic_load(&r->seek_target), target);
                EXPECT_EQ(atomic_load(&r->seek_delta), delta);
                continue;
            }
            EXPECT_EQ(atomic_load(&r->seek_target), c.target) << out;
            const int64_t handed = atomic_load(&r->seek_delta);
            EXPECT_EQ((handed > 0) - (handed < 0), c.direction) << handed;
        }
    }
}

// A window the display port's 16-bit fields cannot hold changes nothing.
TEST_F(Api, SetWindowRefusesWhatThePortCannotHold) {
    g_opts_arr[0].enable_scaler = 1;
    ASSERT_EQ(open(media("av.nut")), 0);
    MmPlayer* r = g_mmplayerArr[0];
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(mm_player_set_window(10, 20, 320, 240, 0), 0);
    }
    MI_DISP_InputPortAttr_t port;
    ASSERT_EQ(MI_DISP_GetInputPortAttr(0, 0, &port), 0);
    MI_DIVP_OutputPortAttr_t scaler;
    ASSERT_EQ(MI_DIVP_GetOutputPortAttr(0, &scaler), 0);
    const struct {
        int32_t x, y, w, h;
    } refused[] = {
        {-5, 70000, 4000, 3000}, {-1, 0, 100, 100},  {0, -1, 100, 100},          {65536, 0, 100, 100},
        {0, 65536, 100, 100},    {0, 0, 65536, 100}, {0, 0, 100, 65536},         {0, 0, INT32_MAX, 8},
        {INT32_MIN, 0, 8, 8},    {4, 4, 4, 100},     {0, 0, INT32_MIN, INT32_MIN},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.w) + " " +
                     std::to_string(c.h));
        zel_test::StdoutCapture cap;
        EXPECT_EQ(mm_player_set_window(c.x, c.y, c.w, c.h, 0), -1);
        const std::string out = cap.take();
        EXPECT_EQ(linesWith(out, "window").size(), 1u) << out;
        MI_DISP_InputPortAttr_t nowPort;
        ASSERT_EQ(MI_DISP_GetInputPortAttr(0, 0, &nowPort), 0);
        EXPECT_EQ(std::memcmp(&nowPort, &port, sizeof port), 0);
        MI_DIVP_OutputPortAttr_t nowScaler;
        ASSERT_EQ(MI_DIVP_GetOutputPortAttr(0, &nowScaler), 0);
        EXPECT_EQ(std::memcmp(&nowScaler, &scaler, sizeof scaler), 0);
        EXPECT_EQ(r->pos_x, 10);
        EXPECT_EQ(r->pos_y, 20);
        EXPECT_EQ(r->scaler_width, 320);
        EXPECT_EQ(r->disp_height, 240);
    }
    // The far corner of the port still fits.
    zel_test::StdoutCapture quiet;
    ASSERT_EQ(mm_player_set_window(65535, 65535, 65535, 8, 0), 0);
    ASSERT_EQ(MI_DISP_GetInputPortAttr(0, 0, &port), 0);
    EXPECT_EQ(port.stDispWin.u16X, 65535);
    EXPECT_EQ(port.stDispWin.u16Y, 65535);
    EXPECT_EQ(port.stDispWin.u16Width, 65535);
}

TEST_F(Api, CallsOnClosedChannels) {
    zel_test::StdoutCapture cap;
    EXPECT_EQ(mm_player_close(0), -1);
    EXPECT_NE(cap.take().find("[zel warn]mm_player has been closed!"), std::string::npos);
    double v = 0;
    EXPECT_EQ(mm_player_getposition(&v, 0), -1);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(mm_player_pause(0), -1);
    EXPECT_EQ(mm_player_get_status(0), -1);
    EXPECT_EQ(mm_player_set_volumn(50, 0), -1);
    EXPECT_EQ(mm_player_flush_buffer(0), -1);
    EXPECT_EQ(mm_player_close(4), -1);
    EXPECT_EQ(mm_player_save_pic("/tmp/x.jpg", 0), -1);
    int w = 7, h = 7, f = 7, n = 7;
    mm_player_get_video_size(&w, &h, &f, &n, 0);
    EXPECT_EQ(w + h + f + n, 0);
    // A closed channel's port still enabled is disabled by hide.
    MI_DISP_EnableInputPort(0, 3);
    EXPECT_EQ(mm_player_flush_screen(1, 3), 0);
    EXPECT_EQ(mi_fake_disp_port_enabled(0, 3), 0);
}

TEST_F(Api, IgnoreAudioKeepsOneChannelSounding) {
    ASSERT_EQ(open(media("av.nut"), 0), 0);
    ASSERT_EQ(open(media("video.nut"), 1, 320, 240), 0);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[1]->ignore_audio), 1) << "channels 1-3 start ignoring audio";
    mm_player_ignore_audio(0, 2);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[0]->ignore_audio), 1);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[1]->ignore_audio), 1);
    mm_player_ignore_audio(0, 0);
    EXPECT_EQ(atomic_load(&g_mmplayerArr[0]->ignore_audio), 0);
}

TEST_F(Api, ClosesInEveryState) {
    for (int state = 0; state < 4; state++) {
        ASSERT_EQ(open(media("av.nut")), 0);
        if (state == 1) {
            ASSERT_TRUE(zel_test::waitFor([] { return shown().size() >= 3; }));
        }
        if (state == 2) {
            zel_test::StdoutCapture quiet;
            ASSERT_TRUE(zel_test::waitFor([] { return shown().size() >= 3; }));
            ASSERT_EQ(mm_player_pause(0), 0);
        }
        if (state == 3) {
            ASSERT_TRUE(zel_test::waitFor([] { return shown().size() >= 3; }));
            zel_test::StdoutCapture quiet;
            EXPECT_EQ(mm_player_flush_buffer(0), 0);
        }
        zel_test::StdoutCapture cap;
        EXPECT_EQ(mm_player_close(0), 0);
        const std::string out = cap.take();
        EXPECT_NE(out.find("video play thread exit"), std::string::npos) << state;
        EXPECT_NE(out.find("audio play thread exit"), std::string::npos) << state;
        EXPECT_EQ(g_mmplayerArr[0], nullptr);
    }
}

TEST_F(Api, CallsRacingOpenAndClose) {
    std::atomic<bool> done{false};
    // One capture for the whole race: the caller thread prints too.
    zel_test::StdoutCapture quiet;
    std::thread caller([&] {
        double v;
        int a, b, c, d;
        while (!done.load()) {
            mm_player_get_status(0);
            mm_player_getposition(&v, 0);
            mm_player_set_volumn(50, 0);
            mm_player_set_mute(0, 0);
            mm_player_switch_file(0);
            mm_player_get_video_size(&a, &b, &c, &d, 0);
            mm_player_get_data_addr(0);
            mm_player_ignore_audio(0, 0);
            mm_player_flush(0, 0);
            mm_player_save_pic("", 0);
            mm_player_flush_buffer(0);
        }
    });
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(mm_player_open(media("av.nut").c_str(), 0, 0, 800, 480, 0), 0);
        mm_player_close(0);
    }
    done = true;
    caller.join();
}

TEST_F(Api, SnapshotWhilePlayingAtTheDecodedSize) {
    ASSERT_EQ(open(media("video.nut")), 0);
    const std::string path = full("/snap.jpg");
    {
        zel_test::StdoutCapture quiet;
        ASSERT_EQ(mm_player_save_pic(path.c_str(), 0), 1);
    }
    ASSERT_TRUE(zel_test::waitFor([&] { return atomic_load(&g_mmplayerArr[0]->snapshot_request) == 0; }));
    AVFormatContext* ic = nullptr;
    ASSERT_EQ(avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
    EXPECT_EQ(ic->streams[0]->codecpar->width, 320);
    EXPECT_EQ(ic->streams[0]->codecpar->height, 240);
    avformat_close_input(&ic);
}

}  // namespace
#endif
