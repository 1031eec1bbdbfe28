// test-labels: threads arm
// The media player object decoding real clips (made here by the project's
// clip writer: numbered pictures over a moving pattern, a 440 Hz tone):
// the picture shown and its number, commands, seeks, the end of a medium,
// the sound handed to the audio callbacks, sources that cannot play, and
// players deleted while their worker runs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "LvTestKit.h"
#include "support/TestSupport.h"
#include "widgets/lv_ffmpeg_internal.h"

#if ZEL_TEST_MEDIA
extern "C" {
#include <libavformat/avformat.h>
}
#include "zel_mediagen.h"

using zel::lvkit::LvKitTest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The number the shown picture carries (its blocks read from the object's
// image at the clip's own size), -1 when none reads.
int shownNumber(lv_obj_t* player) {
    const auto* dsc = static_cast<const lv_img_dsc_t*>(lv_img_get_src(player));
    if (dsc == nullptr || dsc->data == nullptr || dsc->header.w == 0) return -1;
    const int w = static_cast<int>(dsc->header.w), h = static_cast<int>(dsc->header.h);
    const auto* px = reinterpret_cast<const uint32_t*>(dsc->data);
    std::vector<uint8_t> gray(size_t(w) * h);
    for (size_t i = 0; i < gray.size(); ++i) {
        const uint32_t c = px[i];
        gray[i] = static_cast<uint8_t>((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 3);
    }
    return zel_media_picture_number(gray.data(), w, w, h);
}

// What the audio callbacks received.
struct SoundLog {
    std::mutex m;
    int rate = 0;
    int inits = 0, deinits = 0;
    bool stereo = false;
    std::vector<int16_t> pcm;
    void reset() {
        std::lock_guard<std::mutex> lk(m);
        rate = inits = deinits = 0;
        stereo = false;
        pcm.clear();
    }
};
SoundLog& sound() {
    static auto* s = new SoundLog();
    return *s;
}
void soundInit(int rate, bool stereo) {
    std::lock_guard<std::mutex> lk(sound().m);
    sound().rate = rate;
    sound().stereo = stereo;
    ++sound().inits;
}
void soundDeinit() {
    std::lock_guard<std::mutex> lk(sound().m);
    ++sound().deinits;
}
int soundPlay(unsigned char* data, int len) {
    std::lock_guard<std::mutex> lk(sound().m);
    const auto* s = reinterpret_cast<const int16_t*>(data);
    sound().pcm.insert(sound().pcm.end(), s, s + len / 2);
    return 0;
}
void soundVolume(int) {}

// The ends of media the player reported, and what to do at each.
struct Ends {
    std::vector<lv_obj_t*> players;
    std::vector<double> at;  // seconds since `since`
    Clock::time_point since = Clock::now();
    std::function<int(lv_obj_t*)> then;
};
Ends* g_ends = nullptr;
int recordEnd(lv_obj_t* player) {
    g_ends->players.push_back(player);
    g_ends->at.push_back(secondsSince(g_ends->since));
    return g_ends->then ? g_ends->then(player) : 0;
}

class MediaPlay : public LvKitTest {
protected:
    void SetUp() override {
        LvKitTest::SetUp();
        zel::lv::ffmpeg::resetControls();
        ASSERT_TRUE(zel::lv::ffmpeg::decoding());
        ASSERT_TRUE(lv_ffmpeg_init());
        sound().reset();
        g_ends = &ends_;
        lv_ffmpeg_play_next_cb(recordEnd);
    }
    void TearDown() override {
        lv_ffmpeg_play_next_cb(nullptr);
        zel::lv::ffmpeg::resetControls();
        lv_ffmpeg_set_max_picture(3840, 2160);
        lv_ffmpeg_set_open_timeout(3000);
        g_ends = nullptr;
        LvKitTest::TearDown();
    }
    // A clip written into the test's folder.
    std::string clip(const char* name, ZelMediaKind kind, double seconds) {
        const std::string path = dir_.path() + "/" + name;
        EXPECT_EQ(zel_media_write(path.c_str(), kind, seconds), 0);
        return path;
    }
    lv_obj_t* player(int w = ZEL_MEDIA_WIDTH, int h = ZEL_MEDIA_HEIGHT) {
        lv_obj_t* p = lv_ffmpeg_player_create(lv_scr_act());
        lv_ffmpeg_player_set_size(p, w, h);
        lv_ffmpeg_player_set_show_size(p, w, h);
        return p;
    }
    // Runs the user-interface loop until `cond` holds (false after `ms`).
    bool pumpUntil(const std::function<bool()>& cond, int ms = 10000) {
        return zel_test::waitFor(
            [&] {
                advance(5);
                return cond();
            },
            std::chrono::milliseconds(ms));
    }
    // Runs the loop for about `ms` of real time.
    void pumpFor(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        pumpUntil([&] { return Clock::now() >= end; }, ms + 1000);
    }
    // Plays `path` on a new player from the start to its end; the seconds
    // that took.
    double playToTheEnd(const std::string& path, lv_obj_t** out) {
        lv_obj_t* p = player();
        *out = p;
        EXPECT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK);
        ends_.since = Clock::now();
        lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
        if (!pumpUntil([&] { return !ends_.players.empty(); })) return -1;
        return ends_.at[0];
    }
    size_t warnings() const {
        size_t n = 0;
        for (const auto& l : const_cast<MediaPlay*>(this)->kit().log())
            if (l.level == LV_LOG_LEVEL_WARN) ++n;
        return n;
    }

    zel_test::TempDir dir_;
    Ends ends_;
};

TEST_F(MediaPlay, ShowsThePicturesInTurnPausesResumesAndEnds) {
    const std::string path = clip("av.mp4", ZEL_MEDIA_AV, 1.0);
    int w = 0, h = 0, fps = 0;
    EXPECT_EQ(lv_ffmpeg_get_frame_num_by_path(path.c_str(), &w, &h, &fps), 25);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(fps, 25);

    lv_obj_t* p = player();
    int changed = 0;
    lv_obj_add_event_cb(
        p, [](lv_event_t* e) { ++*static_cast<int*>(lv_event_get_user_data(e)); }, LV_EVENT_VALUE_CHANGED, &changed);
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK);
    // Before playing: the first picture, nothing running.
    ASSERT_TRUE(pumpUntil([&] { return shownNumber(p) == 0; }));
    EXPECT_NEAR(lv_ffmpeg_get_duration(p), 1.0, 0.05);
    pumpFor(150);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(lv_ffmpeg_get_frame_num(p), 0);

    ends_.since = Clock::now();
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
    ASSERT_TRUE(pumpUntil([&] { return lv_ffmpeg_get_frame_num(p) >= 5; }));
    EXPECT_GT(changed, 0);
    EXPECT_EQ(shownNumber(p), lv_ffmpeg_get_frame_num(p)) << "the number is the picture's";
    EXPECT_NEAR(lv_ffmpeg_get_played_time(p), lv_ffmpeg_get_frame_num(p) / 25.0, 0.001);

    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_PAUSE);
    pumpFor(30);
    const int paused = lv_ffmpeg_get_frame_num(p);
    const int changedPaused = changed;
    pumpFor(250);
    EXPECT_EQ(lv_ffmpeg_get_frame_num(p), paused) << "paused";
    EXPECT_EQ(changed, changedPaused);
    const double pausedFor = secondsSince(ends_.since);
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_RESUME);
    ASSERT_TRUE(pumpUntil([&] { return lv_ffmpeg_get_frame_num(p) > paused; }));
    // Every picture in turn, to the last, then the end of the medium.
    std::vector<int> seen;
    ASSERT_TRUE(pumpUntil([&] {
        const int n = shownNumber(p);
        if (seen.empty() || seen.back() != n) seen.push_back(n);
        return !ends_.players.empty();
    }));
    EXPECT_EQ(seen.back(), 24);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]) << "counts up";
    ASSERT_EQ(ends_.players, std::vector<lv_obj_t*>{p});
    // Played in its own time, the pause not counted.
    EXPECT_NEAR(ends_.at[0] - (pausedFor - 0.28), 1.0, 0.25);
    pumpFor(100);
    EXPECT_EQ(ends_.players.size(), 1u) << "ended once";
    EXPECT_EQ(warnings(), 0u);
    lv_obj_del(p);
}

TEST_F(MediaPlay, AGotoShowsThePictureAtThatTime) {
    // Pictures 0 to 74; the sound, where there is one, as long.
    const std::string paths[] = {clip("video.mp4", ZEL_MEDIA_VIDEO, 3.0), clip("av.mp4", ZEL_MEDIA_AV, 3.0)};
    constexpr int kLast = 74;
    // Stopped, paused and playing, within the medium, to its end and past
    // it: the picture of that second comes next (at the end and past it the
    // last one), and the played time is that second (the length).
    enum class From { Stopped, Paused, Playing };
    struct Case {
        const char* what;
        From from;
        int sec;
    } cases[] = {
        {"stopped", From::Stopped, 2},
        {"paused", From::Paused, 1},
        {"playing", From::Playing, 2},
        {"stopped, to the end", From::Stopped, 3},
        {"paused, past the end", From::Paused, 4},
        {"playing, past the end", From::Playing, 60},
    };
    for (const std::string& path : paths)
    for (const Case& c : cases) {
        SCOPED_TRACE(path);
        ends_.players.clear();
        lv_obj_t* p = player();
        ASSERT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return shownNumber(p) == 0; })) << c.what;
        if (c.from != From::Stopped) {
            lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
            ASSERT_TRUE(pumpUntil([&] { return shownNumber(p) >= 3; })) << c.what;
            if (c.from == From::Paused) lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_PAUSE);
        }
        ASSERT_LT(shownNumber(p), 20) << c.what;
        lv_ffmpeg_player_goto(p, c.sec);
        const int want = std::min(c.sec * 25, kLast);
        const bool atEnd = c.sec * 25 > kLast;
        ASSERT_TRUE(pumpUntil([&] { return shownNumber(p) >= want; })) << c.what;
        EXPECT_LE(shownNumber(p), want + 3) << c.what;
        EXPECT_EQ(lv_ffmpeg_get_frame_num(p), shownNumber(p)) << c.what;
        if (atEnd) {
            EXPECT_EQ(shownNumber(p), kLast) << c.what;
            EXPECT_NEAR(lv_ffmpeg_get_played_time(p), lv_ffmpeg_get_duration(p), 0.001) << c.what;
            EXPECT_NEAR(lv_ffmpeg_get_duration(p), 3.0, 0.05) << c.what;
        } else {
            EXPECT_NEAR(lv_ffmpeg_get_played_time(p), shownNumber(p) / 25.0, 0.001) << c.what;
        }
        if (c.from == From::Playing && atEnd) {
            ASSERT_TRUE(pumpUntil([&] { return !ends_.players.empty(); })) << c.what;
            pumpFor(50);
            EXPECT_EQ(ends_.players.size(), 1u) << c.what << ": ended once";
            EXPECT_EQ(shownNumber(p), kLast) << c.what;
            EXPECT_NEAR(lv_ffmpeg_get_played_time(p), lv_ffmpeg_get_duration(p), 0.001) << c.what;
        }
        lv_obj_del(p);
    }
}

// The set size, the zoom and the flip shape the picture the object shows.
TEST_F(MediaPlay, SizeZoomAndFlipShapeThePicture) {
    const std::string path = clip("video.mp4", ZEL_MEDIA_VIDEO, 0.4);
    lv_obj_t* p = player(640, 480);
    lv_ffmpeg_player_set_zoom(p, 128);  // half of the set size: the clip's own
    lv_ffmpeg_player_set_flip(p, true);
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK);
    ASSERT_TRUE(pumpUntil([&] { return lv_img_get_src(p) != nullptr; }));
    const auto* dsc = static_cast<const lv_img_dsc_t*>(lv_img_get_src(p));
    ASSERT_EQ(dsc->header.w, 320u);
    ASSERT_EQ(dsc->header.h, 240u);
    EXPECT_EQ(shownNumber(p), -1) << "mirrored, the number does not read";
    // Mirrored back, it is the first picture.
    std::vector<uint32_t> px(reinterpret_cast<const uint32_t*>(dsc->data),
                             reinterpret_cast<const uint32_t*>(dsc->data) + 320 * 240);
    for (int y = 0; y < 240; ++y) std::reverse(px.begin() + y * 320, px.begin() + (y + 1) * 320);
    std::vector<uint8_t> gray(px.size());
    for (size_t i = 0; i < px.size(); ++i) gray[i] = static_cast<uint8_t>((px[i] >> 8) & 0xFF);
    EXPECT_EQ(zel_media_picture_number(gray.data(), 320, 320, 240), 0);
    lv_obj_del(p);
}

TEST_F(MediaPlay, TheSoundReachesThePlayCallbackAsTheTone) {
    const std::string path = clip("av.mp4", ZEL_MEDIA_AV, 1.0);
    lv_ffmpeg_set_audio_device_init_cb(soundInit);
    lv_ffmpeg_set_audio_device_deinit_cb(soundDeinit);
    lv_ffmpeg_set_audio_device_play_cb(soundPlay);
    lv_obj_t* p = nullptr;
    // No output delay known: the sound keeps to the player's clock.
    EXPECT_NEAR(playToTheEnd(path, &p), 1.0, 0.25);
    std::lock_guard<std::mutex> lk(sound().m);
    EXPECT_EQ(sound().rate, ZEL_MEDIA_RATE);
    EXPECT_TRUE(sound().stereo);
    EXPECT_EQ(sound().inits, 1);
    const std::vector<int16_t>& pcm = sound().pcm;
    ASSERT_NEAR(double(pcm.size()) / 2, ZEL_MEDIA_RATE, ZEL_MEDIA_RATE * 0.02);
    // Rising zero crossings of the left channel: one a period.
    int rising = 0;
    for (size_t i = 2; i < pcm.size(); i += 2)
        if (pcm[i - 2] < 0 && pcm[i] >= 0) ++rising;
    EXPECT_NEAR(rising, 440, 3);
    lv_obj_del(p);
}

TEST_F(MediaPlay, WithoutSoundThePicturesKeepTheirOwnTime) {
    const std::string path = clip("av.mp4", ZEL_MEDIA_AV, 1.0);
    lv_ffmpeg_set_audio_device_play_cb(soundPlay);
    // What the media widget's ignoreAudio does.
    lv_ffmpeg_set_audio_device_volume_cb(soundVolume);
    lv_ffmpeg_set_audio_device_volume_cb(nullptr);
    lv_obj_t* p = nullptr;
    EXPECT_NEAR(playToTheEnd(path, &p), 1.0, 0.25);
    EXPECT_EQ(shownNumber(p), 24);
    std::lock_guard<std::mutex> lk(sound().m);
    EXPECT_TRUE(sound().pcm.empty());
    lv_obj_del(p);
}

TEST_F(MediaPlay, AutoRestartPlaysTheMediumAgain) {
    const std::string path = clip("video.mp4", ZEL_MEDIA_VIDEO, 0.4);
    lv_ffmpeg_play_next_cb(nullptr);  // nothing else is started
    lv_obj_t* p = player();
    lv_ffmpeg_player_set_auto_restart(p, true);
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK);
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
    int wraps = 0, last = -1;
    ASSERT_TRUE(pumpUntil([&] {
        const int n = shownNumber(p);
        if (n >= 0 && n < last) ++wraps;
        if (n >= 0) last = n;
        return wraps >= 2;
    }));
    lv_obj_del(p);
}

// Sources refused at once, each with one warning and within a bound; a
// clip cut short plays what it has and ends with one warning.
TEST_F(MediaPlay, SourcesThatCannotPlay) {
    const std::string good = clip("good.mp4", ZEL_MEDIA_AV, 1.0);
    const std::string text = dir_.path() + "/notes.mp4";
    zel_test::writeFile(text, "root:x:0:0:root:/root:/bin/bash\nnot a medium\n");
    const std::string fifo = dir_.path() + "/pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string header = dir_.path() + "/header.mp4";
    const std::string full = zel_test::readFile(good);
    zel_test::writeFile(header, full.substr(0, 200));
    const std::string half = dir_.path() + "/half.mp4";
    zel_test::writeFile(half, full.substr(0, full.size() / 2));

    struct Case {
        const char* what;
        std::string src;
        std::function<void()> before, after;
    } cases[] = {
        {"missing file", dir_.path() + "/missing.mp4", nullptr, nullptr},
        {"text file", text, nullptr, nullptr},
        {"folder", dir_.path(), nullptr, nullptr},
        {"FIFO without a writer", fifo, nullptr, nullptr},
        {"truncated in its header", header, nullptr, nullptr},
        {"camera that is not there", "/dev/video-none", nullptr, nullptr},
        {"pictures above the bound", good, [] { lv_ffmpeg_set_max_picture(160, 120); },
         [] { lv_ffmpeg_set_max_picture(3840, 2160); }},
    };
    lv_obj_t* p = player();
    for (const Case& c : cases) {
        if (c.before) c.before();
        kit().clearLog();
        const auto t0 = Clock::now();
        EXPECT_EQ(lv_ffmpeg_player_set_src(p, c.src.c_str()), LV_RES_INV) << c.what;
        EXPECT_LT(secondsSince(t0), 1.0) << c.what;
        EXPECT_EQ(warnings(), 1u) << c.what;
        // Nothing runs: commands and queries answer at once.
        lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
        pumpFor(30);
        EXPECT_EQ(lv_ffmpeg_get_frame_num(p), 0) << c.what;
        if (c.after) c.after();
    }
    // A FIFO held open by a writer is refused the same way.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    kit().clearLog();
    EXPECT_EQ(lv_ffmpeg_player_set_src(p, fifo.c_str()), LV_RES_INV);
    EXPECT_EQ(warnings(), 1u);
    ::close(writer);

    // Cut in the middle: what there is plays, then the medium ends.
    kit().clearLog();
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, half.c_str()), LV_RES_OK);
    ends_.since = Clock::now();
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
    ASSERT_TRUE(pumpUntil([&] { return !ends_.players.empty(); }));
    EXPECT_GT(lv_ffmpeg_get_frame_num(p), 3);
    EXPECT_EQ(warnings(), 1u) << "the damage is said once";
    lv_obj_del(p);
}

// A network source that never answers is taken at once (this thread never
// waits for the network) and ends with one warning after the time-out.
TEST_F(MediaPlay, ANetworkSourceThatNeverAnswersEndsAfterItsTimeOut) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(server, 4), 0);  // connections complete, nothing answers
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string url =
        "http://viewer:s3cret@127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/clip.mp4?token=t0ken";
    lv_ffmpeg_set_open_timeout(300);
    lv_obj_t* p = player();
    kit().clearLog();
    auto t0 = Clock::now();
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, url.c_str()), LV_RES_OK);
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
    EXPECT_LT(secondsSince(t0), 0.2);
    ends_.since = t0;
    ASSERT_TRUE(pumpUntil([&] { return !ends_.players.empty(); }, 5000));
    EXPECT_GE(ends_.at[0], 0.25);
    EXPECT_LT(ends_.at[0], 2.0);
    ASSERT_EQ(warnings(), 1u);
    for (const auto& l : kit().log()) {
        EXPECT_EQ(l.text.find("s3cret"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("t0ken"), std::string::npos) << l.text;
    }
    // Deleting it while it waits on the network does not wait that long.
    lv_ffmpeg_set_open_timeout(60000);
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, url.c_str()), LV_RES_OK);
    t0 = Clock::now();
    lv_obj_del(p);
    EXPECT_LT(secondsSince(t0), 1.0);
    lv_ffmpeg_set_open_timeout(3000);
    ::close(server);
}

// A player deleted (by itself, its companion or its parent) while its
// worker decodes and hands over sound leaves nothing running.
TEST_F(MediaPlay, DeletedWhilePlaying) {
    const std::string path = clip("av.mp4", ZEL_MEDIA_AV, 2.0);
    lv_ffmpeg_set_audio_device_init_cb(soundInit);
    lv_ffmpeg_set_audio_device_deinit_cb(soundDeinit);
    lv_ffmpeg_set_audio_device_play_cb(soundPlay);
    struct Case {
        const char* what;
        std::function<void(lv_obj_t* parent, lv_obj_t* player)> del;
    } cases[] = {
        {"player", [](lv_obj_t*, lv_obj_t* p) { lv_obj_del(p); }},
        {"companion", [](lv_obj_t*, lv_obj_t* p) { lv_obj_del(lv_ffmpeg_player_get_companion(p)); }},
        {"parent", [](lv_obj_t* parent, lv_obj_t*) { lv_obj_del(parent); }},
    };
    for (const Case& c : cases) {
        lv_obj_t* parent = lv_obj_create(lv_scr_act());
        lv_obj_t* p = lv_ffmpeg_player_create(parent);
        ASSERT_EQ(lv_ffmpeg_player_set_src(p, path.c_str()), LV_RES_OK) << c.what;
        lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
        ASSERT_TRUE(pumpUntil([&] { return lv_ffmpeg_get_frame_num(p) >= 3; })) << c.what;
        c.del(parent, p);
        EXPECT_FALSE(lv_obj_is_valid(p)) << c.what;
        if (lv_obj_is_valid(parent)) lv_obj_del(parent);
        size_t heard;
        {
            std::lock_guard<std::mutex> lk(sound().m);
            heard = sound().pcm.size();
            EXPECT_EQ(sound().deinits, sound().inits) << c.what << ": the output released";
        }
        pumpFor(100);
        std::lock_guard<std::mutex> lk(sound().m);
        EXPECT_EQ(sound().pcm.size(), heard) << c.what << ": nothing sent after";
    }
    EXPECT_TRUE(ends_.players.empty());
}

// The device library is opened at set-up rather than linked: the camera
// input must still be known afterwards.
TEST_F(MediaPlay, TheCameraInputIsKnownOnceThePlayerIsSetUp) {
    EXPECT_NE(av_find_input_format("video4linux2"), nullptr);
}

TEST_F(MediaPlay, ACameraPlaysWhereOneExists) {
    struct stat st {};
    if (::stat("/dev/video0", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no V4L2 camera at /dev/video0 on this machine";
    lv_obj_t* p = player(320, 240);
    lv_ffmpeg_set_camera(p, 320, 240, 15);
    ASSERT_EQ(lv_ffmpeg_player_set_src(p, "/dev/video0"), LV_RES_OK);
    lv_ffmpeg_player_set_cmd(p, LV_FFMPEG_PLAYER_CMD_START);
    EXPECT_TRUE(pumpUntil([&] { return lv_ffmpeg_get_frame_num(p) > 0 || !ends_.players.empty(); }));
    lv_obj_del(p);
}

}  // namespace

#else

TEST(MediaPlay, NeedsFfmpeg) { GTEST_SKIP() << "this build has no FFmpeg: the player decodes nothing"; }

#endif
