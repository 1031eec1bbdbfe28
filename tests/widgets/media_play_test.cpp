// test-labels: threads
// The media widget over the graphics layer's decoding player (no stand-in):
// sources the player refuses, a play list that goes on by itself at the end
// of each medium, and the sound handed to the board's player sink on the
// paced sound-output stand-in, with the pictures held to what is heard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/lv_ffmpeg_internal.h"

#if ZEL_TEST_MEDIA
#include "mi_fake.h"
#include "zel_board_ao.h"
#include "zel_mediagen.h"

using namespace zel_test;
using zel::ZELFFmpeg;

namespace {

using Clock = std::chrono::steady_clock;

// The media widget's audio callbacks on the board's player sink.
void sinkInit(int rate, bool stereo) { zel_ao_init_4ffmpeg(rate, stereo ? 0 : 1); }
int sinkPlay(unsigned char* data, int len) { return zel_ao_play_4ffmpeg(data, len); }

class Watch : public zel::ZelObject {
public:
    void changed(zel::ZelObject*, zel::IVariable* v) {
        seen.push_back(v->toStr(0));
        at.push_back(Clock::now());
    }
    std::vector<std::string> seen;
    std::vector<Clock::time_point> at;
};

class MediaPlayback : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::video_para[0] = zel::video_para_t(0);
        zel::lv::ffmpeg::resetControls();
        mi_fake_reset();
    }
    void TearDown() override {
        lv_ffmpeg_set_audio_device_delay_cb(nullptr);
        zel::lv::ffmpeg::resetControls();
        zel::video_para[0] = zel::video_para_t(0);
        mi_fake_ao_paced(0);
        mi_fake_reset();
        WidgetTest::TearDown();
    }
    std::string clip(const char* name, ZelMediaKind kind, double seconds) {
        const std::string path = dir_.path() + "/" + name;
        EXPECT_EQ(zel_media_write(path.c_str(), kind, seconds), 0);
        return path;
    }
    bool pumpUntil(const std::function<bool()>& cond, int ms = 15000) {
        return waitFor(
            [&] {
                zel::ZelLooper::currentLooper()->exec(0);
                advance(5);
                return cond();
            },
            std::chrono::milliseconds(ms));
    }
    TempDir dir_;
};

TEST_F(MediaPlayback, ARefusedSourceIsSaidOnceAndSetSrcIsFalse) {
    const std::string text = dir_.path() + "/notes.mp4";
    writeFile(text, "just words\n");
    const std::string fifo = dir_.path() + "/pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ZELFFmpeg m(kitRuntime(), nullptr, "m");
    zel::ZELFFmpegSoft soft(kitRuntime(), nullptr, "soft");
    const int level = zel::util::DEBUG::level();
    zel::util::DEBUG::set(2, true);
    for (const std::string& src : {dir_.path() + "/missing.mp4", text, dir_.path(), fifo}) {
        StdoutCapture cap;
        const auto t0 = Clock::now();
        EXPECT_FALSE(m.setSrc(src.c_str())) << src;
        EXPECT_FALSE(soft.setSrc(src.c_str())) << src;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 1.0) << src;
        const std::string out = cap.take();
        EXPECT_EQ(occurrences(out, "WARN:"), 2) << out;  // one each
        EXPECT_EQ(occurrences(out, "cannot play \"" + src + "\""), 2) << out;
    }
    zel::util::DEBUG::set(level, false);
    // The set-up says so instead of claiming success.
    StdoutCapture cap;
    m.setMainArg(0, 0, 320, 240, text);
    const std::string out = cap.take();
    EXPECT_NE(out.find("[ZELFFmpeg] can't set video source. \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("set video source ok"), std::string::npos) << out;
    EXPECT_EQ(ZELFFmpeg::getFrameNum(text.c_str()), 0);
}

TEST_F(MediaPlayback, APlayListGoesOnByItselfAndTheSetUpReadsTheMedium) {
    const std::string a = clip("a.mp4", ZEL_MEDIA_AV, 0.6);
    const std::string b = clip("b.mp4", ZEL_MEDIA_AV, 0.6);
    zel::IVariable* cmd = vars()->add("mediaEnd", 2, "{}");
    ASSERT_NE(cmd, nullptr);
    Watch watch;
    cmd->changed.connect(&watch, &Watch::changed, zel::CONNECT_DIRECT);
    ZELFFmpeg m(kitRuntime(), nullptr, "m");
    int w = 0, h = 0, fps = 0;
    EXPECT_EQ(ZELFFmpeg::getFrameNum(a, w, h, fps), 15);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(fps, 25);
    m.setVarOfCmd("mediaEnd");
    {
        StdoutCapture cap;
        m.setMainArg(0, 0, 320, 240, a);
        EXPECT_NE(cap.take().find("[ZELFFmpeg] set video source ok.\n"), std::string::npos);
    }
    m.addPlayList(b, false);
    const auto t0 = Clock::now();
    m.play();
    // The end of a starts b; the end of b, the last entry, stops.
    ASSERT_TRUE(pumpUntil([&] { return watch.seen.size() >= 3; })) << watch.seen.size();
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"1", "0", "1"}));
    EXPECT_NEAR(std::chrono::duration<double>(watch.at[2] - t0).count(), 1.2, 0.3);
    EXPECT_EQ(m.getPlayList(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(m.getCmd(), 1);
    EXPECT_EQ(lv_ffmpeg_player_get_companion(m.getObj()) != nullptr, true);
    EXPECT_NEAR(m.getPlayedSecond(), 0.56, 0.05) << "the last picture of b";
    cmd->changed.disconnect(&watch, &Watch::changed);
}

// The clip's sound goes to the board's sink; with the sink's count of what
// the device holds the pictures follow the sound as heard, and the clip
// takes its own length.
TEST_F(MediaPlayback, TheSoundGoesToTheBoardSinkAndThePicturesFollowIt) {
    const std::string path = clip("av.mp4", ZEL_MEDIA_AV, 4.0);
    mi_fake_ao_paced(1);
    lv_ffmpeg_set_audio_device_delay_cb(zel_ao_held_4ffmpeg);
    zel::IVariable* cmd = vars()->add("mediaEnd", 2, "{}");
    ASSERT_NE(cmd, nullptr);
    Watch watch;
    cmd->changed.connect(&watch, &Watch::changed, zel::CONNECT_DIRECT);
    ZELFFmpeg m(kitRuntime(), nullptr, "m");
    m.setAudioInitCb(sinkInit)->setAudioPlayCb(sinkPlay);
    m.setVarOfCmd("mediaEnd");
    const double bytesPerSecond = ZEL_MEDIA_RATE * 2 * 2;
    // Open to done, split at the first sound the output took (the start-up
    // varies with the machine's load; from there the clip takes its length).
    const auto t0 = Clock::now();
    Clock::time_point firstSound{};
    m.setMainArg(0, 0, 320, 240, path);
    m.play();
    double worst = 0;
    int samples = 0;
    ASSERT_TRUE(pumpUntil([&] {
        if (firstSound == Clock::time_point{} && mi_fake_ao_sink_size() > 0) firstSound = Clock::now();
        const double clock = zel::lv::ffmpeg::masterClock(m.getObj());
        const int held = zel_ao_held_4ffmpeg();
        const size_t took = mi_fake_ao_sink_size();
        // While the output plays (it holds sound).
        if (!std::isnan(clock) && held > 0 && took > 0) {
            const double heard = (double(took) - held) / bytesPerSecond;
            worst = std::max(worst, std::fabs(clock - heard));
            ++samples;
        }
        return !watch.seen.empty();
    }));
    EXPECT_LT(std::chrono::duration<double>(firstSound - t0).count(), 0.5);
    EXPECT_NEAR(std::chrono::duration<double>(watch.at[0] - firstSound).count(), 4.0, 0.2);
    EXPECT_GT(samples, 50);
    EXPECT_LE(worst, 0.1);
    EXPECT_NEAR(double(mi_fake_ao_sink_size()) / bytesPerSecond, 4.0, 0.05) << "the clip's samples";
    cmd->changed.disconnect(&watch, &Watch::changed);
}

// The shown picture of a player is a mark's flash.
bool showsFlash(lv_obj_t* player) {
    const auto* dsc = static_cast<const lv_img_dsc_t*>(lv_img_get_src(player));
    if (dsc == nullptr || dsc->data == nullptr || dsc->header.w == 0) return false;
    const int w = static_cast<int>(dsc->header.w), h = static_cast<int>(dsc->header.h);
    const auto* px = reinterpret_cast<const uint32_t*>(dsc->data);
    std::vector<uint8_t> gray(size_t(w) * h);
    for (size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<uint8_t>((px[i] >> 8) & 0xFF);
    return zel_media_picture_flash(gray.data(), w, w, h) == 1;
}

// A pause that comes while the output still holds the sound of a mark (a
// click with a flash at 1 s), and the next mark (2 s) after the resume:
// each flash is shown when its click is heard, within the bound the
// pictures keep to the sound without a pause, and the sound is handed over
// whole, once.
TEST_F(MediaPlayback, APauseKeepsWhatIsHeardAndWhatIsShownInStep) {
    const std::string path = clip("marked.mp4", ZEL_MEDIA_AV_MARKED, 2.5);
    mi_fake_ao_paced(1);
    lv_ffmpeg_set_audio_device_delay_cb(zel_ao_held_4ffmpeg);
    ZELFFmpeg m(kitRuntime(), nullptr, "m");
    m.setAudioInitCb(sinkInit)->setAudioPlayCb(sinkPlay);
    m.setMainArg(0, 0, 320, 240, path);
    const double bytesPerSecond = ZEL_MEDIA_RATE * 2 * 2;
    // What was heard (bytes the output took less what it holds) and the
    // flashes shown, in real time.
    std::vector<std::pair<Clock::time_point, double>> heard;
    std::vector<Clock::time_point> flashes;
    bool flashing = false;
    auto look = [&] {
        const int held = zel_ao_held_4ffmpeg();
        const size_t took = mi_fake_ao_sink_size();
        const auto now = Clock::now();
        if (held >= 0 && took > 0) heard.emplace_back(now, (double(took) - held) / bytesPerSecond);
        const bool flash = showsFlash(m.getObj());
        if (flash && !flashing) flashes.push_back(now);
        flashing = flash;
    };
    m.play();
    // Paused once the first click is in the output and not yet heard.
    ASSERT_TRUE(pumpUntil([&] {
        look();
        return mi_fake_ao_sink_size() / bytesPerSecond >= 1.01;
    }));
    ASSERT_FALSE(heard.empty());
    ASSERT_LT(heard.back().second, 0.99) << "the output holds the click";
    m.pause();
    const auto pausedAt = Clock::now();
    ASSERT_TRUE(pumpUntil([&] {
        look();
        return Clock::now() - pausedAt >= std::chrono::milliseconds(500);
    }));
    m.resume();
    ASSERT_TRUE(pumpUntil([&] {
        look();
        return !heard.empty() && heard.back().second >= 2.2;
    }));
    m.stop(0);

    size_t len = 0;
    unsigned char* bytes = mi_fake_ao_sink_take(&len);
    ASSERT_NE(bytes, nullptr);
    std::vector<int16_t> pcm(len / 2);
    std::memcpy(pcm.data(), bytes, pcm.size() * 2);
    std::free(bytes);
    // Where each click begins in what the output took (seconds).
    std::vector<double> clicks;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2)
        if (pcm[i] >= ZEL_MEDIA_CLICK_LEVEL && (i < 2 || pcm[i - 2] < ZEL_MEDIA_CLICK_LEVEL))
            clicks.push_back(double(i) / 2 / ZEL_MEDIA_RATE);
    ASSERT_EQ(clicks.size(), 2u) << "each click handed over once";
    EXPECT_NEAR(clicks[0], 1.0, 0.001) << "nothing lost before the first";
    EXPECT_NEAR(clicks[1], 2.0, 0.001) << "nothing lost or repeated across the pause";
    ASSERT_EQ(flashes.size(), 2u) << "each flash shown";
    for (size_t k = 0; k < 2; ++k) {
        auto it = std::find_if(heard.begin(), heard.end(), [&](const auto& h) { return h.second >= clicks[k]; });
        ASSERT_NE(it, heard.end()) << "click " << k << " heard";
        const double offset = std::chrono::duration<double>(flashes[k] - it->first).count();
        EXPECT_LE(std::fabs(offset), 0.1) << "mark " << k << ": flash shown " << offset << " s after its click";
    }
}

}  // namespace

#else

TEST(MediaPlayback, NeedsFfmpeg) { GTEST_SKIP() << "this build has no FFmpeg: the player decodes nothing"; }

#endif
