// test-labels: threads
// The media widget over the graphics layer's player stand-in: the command
// state and what reaches the player, the set-ups, the values it converts,
// the shared channel, play lists, the end of a medium, the delayed start's
// lifetime, a widget without a player and the page snapshot with media.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LvFfmpegKit.h"
#include "WidgetKit.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "img/lv_img_cache_internal.h"
#include "misc/internal/HardwareHooks.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/FileUtil.h"
#include "widgets/ZELFFmpeg.h"
#include "widgets/ZELPage.h"
#include "widgets/internal/RtspProbeTimeouts.h"

using namespace zel_test;
using zel::ZELFFmpeg;
using zel::lvkit::FfmpegStandIn;

namespace {

std::mutex& volumeMtx() {
    static auto* m = new std::mutex();
    return *m;
}
std::vector<unsigned>& volumeList() {
    static auto* l = new std::vector<unsigned>();
    return *l;
}
int recordVolume(unsigned value) {
    std::lock_guard<std::mutex> lk(volumeMtx());
    volumeList().push_back(value);
    return 0;
}
std::vector<unsigned> volumes() {
    std::lock_guard<std::mutex> lk(volumeMtx());
    return volumeList();
}

// The widget with its own fields open to the tests.
class Media : public ZELFFmpeg {
public:
    explicit Media(const std::string& id, zel::ZELWidget* parent = nullptr) : ZELFFmpeg(kitRuntime(), parent, id) {}
    int index() const { return mCurIndex; }
    void setIndex(int i) { mCurIndex = i; }
    const std::string& source() const { return mSource; }
    lv_obj_t* player() const { return mPlayer; }
    // The place a snapshot covers, for a widget without a player.
    void place(int x, int y, int w, int h) {
        mX = static_cast<int16_t>(x);
        mY = static_cast<int16_t>(y);
        mW = static_cast<int16_t>(w);
        mH = static_cast<int16_t>(h);
    }
};

// Records the values a variable's subscribers see.
class Subscriber : public zel::ZelObject {
public:
    void changed(zel::ZelObject*, zel::IVariable* v) { seen.push_back(v->toStr(0)); }
    std::vector<std::string> seen;
};

class MediaWidget : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        zel::video_para[0] = zel::video_para_t(0);
        zel::g_volume = 0;
        ZELFFmpeg::rtsp_transport.clear();
        {
            std::lock_guard<std::mutex> lk(volumeMtx());
            volumeList().clear();
        }
        // The kit's other recorders stay.
        previous_ = zel::misc::internal::installHardwareHooks(zel::misc::internal::HardwareHooks{});
        zel::misc::internal::HardwareHooks hooks = previous_;
        hooks.systemVolume = &recordVolume;
        zel::misc::internal::installHardwareHooks(hooks);
    }
    void TearDown() override {
        zel::misc::internal::installHardwareHooks(previous_);
        zel::video_para[0] = zel::video_para_t(0);
        WidgetTest::TearDown();
    }

    FfmpegStandIn standIn;
    zel::misc::internal::HardwareHooks previous_{};
};

// A loopback port nobody listens on: connecting is refused at once.
int refusingPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

// Call sequences against the channel's command state: what is recorded and
// what reaches the player.
TEST_F(MediaWidget, CommandsRecordTheStateAndReachThePlayerWithASource) {
    Media m("m");
    m.setSrc("clip.mp4");
    struct Case {
        const char* what;
        int startCmd;
        std::function<void()> act;
        int cmd;
        std::vector<std::string> sent;
    } cases[] = {
        {"resume records 0 and sends 3", 1, [&] { m.resume(); }, 0, {"3"}},
        {"play on a paused channel resumes", 2, [&] { m.play(); }, 0, {"3"}},
        {"play on a playing channel starts again", 0, [&] { m.play(); }, 0, {"0"}},
        {"play on a stopped channel starts", 1, [&] { m.play(); }, 0, {"0"}},
        {"pause", 0, [&] { m.pause(); }, 2, {"2"}},
        {"stop(0)", 0, [&] { m.stop(0); }, 1, {"1"}},
        // No application on this thread: nothing could finish the stop later.
        {"stop(20) without an application stops at once", 0, [&] { m.stop(20); }, 1, {"2", "1"}},
        {"setCmd(3)", 2, [&] { m.setCmd(3); }, 0, {"3"}},
    };
    for (const Case& c : cases) {
        zel::video_para[0].cmd = c.startCmd;
        standIn.clearCalls();
        c.act();
        EXPECT_EQ(m.getCmd(), c.cmd) << c.what;
        EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), c.sent) << c.what;
    }

    // Without a source the state is recorded and nothing is sent.
    Media quiet("quiet");
    standIn.clearCalls();
    quiet.setCmd(2);
    EXPECT_EQ(quiet.getCmd(), 2);
    EXPECT_TRUE(standIn.calls("lv_ffmpeg_player_set_cmd").empty());
}

// A start drops the image cache and applies the remembered volume; a resume
// does neither.
TEST_F(MediaWidget, AStartDropsTheImageCacheAndReappliesTheVolumeAResumeDoesNot) {
    const uint32_t pixels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    ASSERT_TRUE(save_png("still.png", pixels, 2, 2, false));
    Media m("m");
    m.setSrc("clip.mp4");
    m.setVolume(40);
    const unsigned level40 = 40u * 65535u / 100u;

    zel::lv::img::cacheGet("still.png");
    ASSERT_GT(zel::lv::img::cacheBytes(), 0u);
    zel::video_para[0].cmd = 2;
    std::vector<unsigned> before = volumes();
    m.play();
    EXPECT_GT(zel::lv::img::cacheBytes(), 0u) << "a resume keeps the cache";
    EXPECT_EQ(volumes(), before) << "a resume leaves the volume";

    m.play();
    EXPECT_EQ(zel::lv::img::cacheBytes(), 0u) << "a start drops the cache";
    before.push_back(level40);
    EXPECT_EQ(volumes(), before);
}

TEST_F(MediaWidget, ValuesAreConvertedOnTheWayToThePlayer) {
    Media m("m");
    // What the player cannot take (it would wrap to a zoom of a pixel or
    // less) is refused with one warning and nothing is sent.
    const float inf = std::numeric_limits<float>::infinity();
    struct Zoom {
        float z;
        std::string sent;  // empty: refused
    } zooms[] = {{0.5f, "128"}, {0.0f, "256"}, {-1.0f, "256"}, {1.0f, "256"}, {2.0f, "512"},
                 {0.001f, "256"}, {-inf, "256"}, {255.99f, "65533"}, {256.0f, ""}, {257.0f, ""},
                 {1e30f, ""}, {inf, ""}, {std::numeric_limits<float>::quiet_NaN(), ""}};
    const int level = zel::util::DEBUG::level();
    const bool fileLine = zel::util::DEBUG::showFileLine();
    for (const Zoom& z : zooms) {
        standIn.clearCalls();
        zel::util::DEBUG::set(2, true);
        StdoutCapture out;
        m.setImgZoom(z.z);
        const std::string text = out.take();
        zel::util::DEBUG::set(level, fileLine);
        const std::vector<std::string> sent =
            z.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{z.sent};
        EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_zoom"), sent) << z.z;
        EXPECT_EQ(occurrences(text, "WARN"), z.sent.empty() ? 1 : 0) << z.z << ": " << text;
    }

    struct Volume {
        int v;
        unsigned recorded;
    } levels[] = {{150, 65535u}, {-5, 0u}, {100, 65535u}, {50, 32767u}, {0, 0u}};
    for (const Volume& l : levels) {
        {
            std::lock_guard<std::mutex> lk(volumeMtx());
            volumeList().clear();
        }
        zel::SetSystemVolume(l.v);
        EXPECT_EQ(volumes(), std::vector<unsigned>{l.recorded}) << l.v;
    }
    m.setVolume(150);
    EXPECT_EQ(zel::g_volume, 150) << "remembered unclamped";
    EXPECT_EQ(volumes().back(), 65535u);

    struct Rotation {
        int r, recorded;
    } rotations[] = {{180, 2}, {2, 2}, {45, 0}, {90, 1}, {270, 3}, {3, 3}, {-1, 0}};
    for (const Rotation& r : rotations) {
        m.setRotate(r.r);
        EXPECT_EQ(zel::video_para[0].rotation, r.recorded) << r.r;
    }

    // The played time reaches the bound variable.
    zel::IVariable* played = vars()->add("mediaPlayed", 2, "{}");
    ASSERT_NE(played, nullptr);
    m.bindData(played);
    zel::lv::ffmpeg::setPlayedTime(m.player(), 3.04);
    EXPECT_EQ(played->toStr(0), "3.040000");
    pump();
    EXPECT_EQ(played->toStr(0), "3.040000") << "the widget ignores its own write";
}

TEST_F(MediaWidget, SetUpFromASource) {
    Media m("m");
    // Sizes are rounded toward zero to multiples of 8; the camera keeps them.
    struct Size {
        int w, h, shownW, shownH;
    } sizes[] = {{333, 250, 328, 248}, {-13, 16, -8, 16}, {7, 8, 0, 8}};
    for (const Size& s : sizes) {
        StdoutCapture cap;
        m.setMainArg(10, 20, s.w, s.h, "");
        const std::string out = cap.take();
        const auto st = FfmpegStandIn::state(m.player());
        EXPECT_EQ(st.show_w, s.shownW) << s.w;
        EXPECT_EQ(st.show_h, s.shownH) << s.h;
        EXPECT_EQ(st.size_w, s.shownW) << s.w;
        EXPECT_EQ(st.cam_w, s.w);
        EXPECT_EQ(st.cam_h, s.h);
        EXPECT_EQ(st.cam_fps, 16);
        EXPECT_EQ(st.pos_x, 10);
        EXPECT_EQ(st.pos_y, 20);
        EXPECT_EQ(st.zoom, 256);
        EXPECT_NE(out.find("[ZELFFmpeg] can't set video source. \n"), std::string::npos) << out;
    }
    EXPECT_EQ(zel::video_para[0].width, 0);
    EXPECT_EQ(m.storedWidth(), 0);
    EXPECT_EQ(m.storedX(), 10);

    // A file takes the camera values of the medium.
    standIn.pathInfo("clip.mp4", 250, 640, 360, 25);
    {
        StdoutCapture cap;
        m.setMainArg(0, 0, 320, 240, "clip.mp4");
        const std::string out = cap.take();
        EXPECT_NE(out.find("video path is:clip.mp4  x=0, y=0\n"), std::string::npos) << out;
        EXPECT_NE(out.find("[ZELFFmpeg] set video source ok.\n"), std::string::npos) << out;
    }
    auto st = FfmpegStandIn::state(m.player());
    EXPECT_EQ(st.cam_w, 640);
    EXPECT_EQ(st.cam_h, 360);
    EXPECT_EQ(st.cam_fps, 25);
    EXPECT_EQ(st.src, "clip.mp4");
    EXPECT_EQ(m.getPlayList(), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(m.index(), 0);
    EXPECT_EQ(ZELFFmpeg::getFrameNum("clip.mp4"), 250);

    // The stored geometry form.
    m.setMainArg("other.mp4");
    st = FfmpegStandIn::state(m.player());
    EXPECT_EQ(st.src, "other.mp4");
    EXPECT_EQ(st.show_w, 320);
    EXPECT_EQ(st.cam_w, 0) << "a medium the player does not know";

    // An RTSP server that refuses: dropped, the play list stays, and the
    // credentials and query values stay out of the lines printed.
    const int port = refusingPort();
    ASSERT_GT(port, 0);
    zel::internal::setRtspConnectTimeoutMs(500);
    zel::internal::setRtspRecvTimeoutMs(500);
    const std::string url = "rtsp://viewer:s3cret@127.0.0.1:" + std::to_string(port) + "/live?token=t0ken";
    EXPECT_FALSE(ZELFFmpeg::checkRtspSource(url));
    standIn.clearCalls();
    {
        StdoutCapture cap;
        m.setMainArg(0, 0, 320, 240, url);
        const std::string out = cap.take();
        EXPECT_NE(out.find("[ZELFFmpeg] can't set video source. \n"), std::string::npos) << out;
        EXPECT_NE(out.find("video path is:rtsp://"), std::string::npos) << out;
        EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
        EXPECT_EQ(out.find("t0ken"), std::string::npos) << out;
    }
    zel::internal::setRtspConnectTimeoutMs(zel::internal::kRtspDefaultTimeoutMs);
    zel::internal::setRtspRecvTimeoutMs(zel::internal::kRtspDefaultTimeoutMs);
    EXPECT_EQ(m.getPlayList(), std::vector<std::string>{"other.mp4"});
    EXPECT_TRUE(standIn.calls("lv_ffmpeg_player_set_src").empty());
    EXPECT_EQ(m.source(), "");
}

TEST_F(MediaWidget, SourcesCarryTheTransportAndFlipAndARefusalIsReported) {
    Media m("m");
    ZELFFmpeg::rtsp_transport = "tcp";
    standIn.refuse("bad.mp4");
    standIn.clearCalls();
    EXPECT_TRUE(m.setSrc("good.mp4"));
    EXPECT_EQ(standIn.calls(), (std::vector<std::string>{"lv_ffmpeg_player_set_rtsp_transport tcp",
                                                         "lv_ffmpeg_player_set_src good.mp4",
                                                         "lv_ffmpeg_player_set_flip 0"}));
    StdoutCapture cap;
    m.setPlayList({"bad.mp4", "good.mp4"}, true);
    EXPECT_NE(cap.take().find("[zel warn] setSrc fail in setPlayList\n"), std::string::npos);
    EXPECT_EQ(m.index(), 0);
    EXPECT_TRUE(m.isAv());

    // The variant sets the source alone and says so, without credentials.
    zel::ZELFFmpegSoft soft(kitRuntime(), nullptr, "soft");
    standIn.clearCalls();
    StdoutCapture cap2;
    EXPECT_TRUE(soft.setSrc("rtsp://u:pw9@cam/x?key=k3y"));
    const std::string out = cap2.take();
    EXPECT_EQ(standIn.calls(), std::vector<std::string>{"lv_ffmpeg_player_set_src rtsp://u:pw9@cam/x?key=k3y"});
    EXPECT_NE(out.find("[zel info] ZELFFmpeg::setSrc(rtsp://"), std::string::npos) << out;
    EXPECT_NE(out.find(") OK!\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("pw9"), std::string::npos) << out;
    EXPECT_EQ(out.find("k3y"), std::string::npos) << out;
    // Its commands go straight to the player and leave the channel alone.
    standIn.clearCalls();
    zel::video_para[0].cmd = 1;
    soft.play()->pause()->resume()->stop();
    soft.setVolume(70);
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), (std::vector<std::string>{"0", "2", "3", "1"}));
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_volume"), std::vector<std::string>{"10"});
    EXPECT_EQ(zel::video_para[0].cmd, 1);
}

TEST_F(MediaWidget, TwoWidgetsShareThePlayListAndTheCommandState) {
    Media a("a"), b("b");
    a.setPlayList({"x.mp4", "y.mp4"}, false);
    EXPECT_EQ(b.getPlayList(), (std::vector<std::string>{"x.mp4", "y.mp4"}));
    EXPECT_EQ(b.index(), -1) << "each keeps its own position";
    a.pause();
    EXPECT_EQ(b.getCmd(), 2);
    b.resume();
    EXPECT_EQ(a.getCmd(), 0);
    b.setRandPlay(true);
    EXPECT_TRUE(a.isRandPlay());
    a.enLoop(true);
    EXPECT_TRUE(b.isLoop());
}

TEST_F(MediaWidget, PlayListOperations) {
    Media m("m");
    using List = std::vector<std::string>;

    // Next and previous wrap around.
    m.setPlayList({"a", "b", "c"}, false);
    m.setIndex(2);
    m.playNext();
    EXPECT_EQ(m.index(), 0);
    EXPECT_EQ(m.source(), "a");
    m.playPrev();
    EXPECT_EQ(m.index(), 2);
    EXPECT_EQ(m.source(), "c");
    // An index past the end (another widget shortened the list) stays inside.
    m.setIndex(7);
    m.playPrev();
    EXPECT_EQ(m.index(), 2);

    struct Removal {
        const char* what;
        List list;
        int index;
        int cmd;
        std::string text;
        bool firstOnly;
        List left;
        int indexAfter;
    } removals[] = {
        {"every other b, current 0", {"a", "b", "b", "c"}, 0, 1, "b", false, {"a", "c"}, 0},
        {"the current b stays", {"a", "b", "b", "c"}, 1, 1, "b", false, {"a", "b", "c"}, 1},
        {"first match only", {"a", "b", "b", "c"}, 0, 1, "b", true, {"a", "b", "c"}, 0},
        {"no match", {"a", "b"}, 0, 1, "z", false, {"a", "b"}, 0},
        {"empty text, stopped", {"a", "b", "c"}, 1, 1, "", false, {}, -1},
        {"empty text, playing", {"a", "b", "c"}, 1, 0, "", false, {"b"}, 0},
        {"empty text, paused", {"a", "b", "c"}, 2, 2, "", false, {"c"}, 0},
        {"empty text, playing without a current entry", {"a", "b"}, -1, 0, "", false, {}, -1},
        {"empty text, playing past the end", {"a", "b"}, 5, 0, "", false, {}, -1},
    };
    for (const Removal& r : removals) {
        m.setPlayList(r.list, false);
        m.setIndex(r.index);
        zel::video_para[0].cmd = r.cmd;
        m.removePlayList(r.text, r.firstOnly);
        EXPECT_EQ(m.getPlayList(), r.left) << r.what;
        EXPECT_EQ(m.index(), r.indexAfter) << r.what;
    }

    // Duplicates only when allowed.
    m.setIndex(1);
    m.setPlayList(List{}, false);
    EXPECT_EQ(m.index(), 1) << "an empty list leaves the index";
    m.addPlayList("a", false)->addPlayList("a", false);
    EXPECT_EQ(m.getPlayList(), List{"a"});
    m.addPlayList("a", true);
    EXPECT_EQ(m.getPlayList(), (List{"a", "a"}));
    m.addPlayList(List{"b", "a", "b"}, false);
    EXPECT_EQ(m.getPlayList(), (List{"a", "a", "b"}));

    // At random, never the current entry; a single entry is itself.
    m.setPlayList({"a", "b", "c"}, false);
    m.setRandPlay(true);
    for (int i = 0; i < 30; ++i) {
        const int before = m.index();
        m.playNext();
        EXPECT_NE(m.index(), before);
        EXPECT_GE(m.index(), 0);
        EXPECT_LT(m.index(), 3);
    }
    m.setPlayList({"only"}, false);
    m.playNext();
    EXPECT_EQ(m.index(), 0);
    EXPECT_EQ(zel::getRand(0, 0), 0);
}

TEST_F(MediaWidget, TheEndOfAMediumStopsAndGoesOnOrNot) {
    Media m("m");
    m.setPos(0, 0);  // registers the player for the callback
    zel::IVariable* cmdVar = vars()->add("mediaEnd", 2, "{}");
    ASSERT_NE(cmdVar, nullptr);
    m.setVarOfCmd("mediaEnd");
    EXPECT_EQ(m.getVarOfCmd(), cmdVar);
    Subscriber sub;
    cmdVar->changed.connect(&sub, &Subscriber::changed, zel::CONNECT_DIRECT);

    // The last entry without auto restart: stopped, "1", nothing started.
    m.setPlayList({"a.mp4", "b.mp4"}, true);
    m.setIndex(1);
    m.play();
    standIn.clearCalls();
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(m.player()), 0);
    EXPECT_EQ(sub.seen, std::vector<std::string>{"1"});
    EXPECT_EQ(cmdVar->toStr(0), "1");
    EXPECT_EQ(m.getCmd(), 1);
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), std::vector<std::string>{"1"});

    // With auto restart: wraps to the first entry and starts it.
    m.setAutoRestart(true);
    sub.seen.clear();
    standIn.clearCalls();
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(m.player()), 1);
    EXPECT_EQ(sub.seen, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(m.index(), 0);
    EXPECT_EQ(m.getCmd(), 0);
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_src"), std::vector<std::string>{"a.mp4"});
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), (std::vector<std::string>{"1", "0"}));

    // Not the last entry: goes on without auto restart.
    m.setAutoRestart(false);
    sub.seen.clear();
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(m.player()), 1);
    EXPECT_EQ(m.index(), 1);
    EXPECT_EQ(sub.seen, (std::vector<std::string>{"1", "0"}));

    // A player no widget registered: every widget left alone.
    Media unplaced("unplaced");
    sub.seen.clear();
    zel::video_para[0].cmd = 0;
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(unplaced.player()), 0);
    EXPECT_EQ(zel::video_para[0].cmd, 0);
    EXPECT_TRUE(sub.seen.empty());
    cmdVar->changed.disconnect(&sub, &Subscriber::changed);
}

// A delayed start comes back to this thread; a widget destroyed before
// then is never touched, and its destructor does not wait out the delay.
TEST_F(MediaWidget, DelayedStartRunsOnTheWidgetsThreadAndEndsWithTheWidget) {
    auto m = std::make_unique<Media>("m");
    m->setSrc("clip.mp4");
    standIn.clearCalls();
    {
        StdoutCapture cap;
        m->play(0);
        ASSERT_TRUE(waitFor([] { return zel::ZelLooper::currentLooper()->pending() > 0; }));
        EXPECT_NE(cap.take().find("[ZELFFmpeg] delayed play thread started for channel 0, ms=0\n"),
                  std::string::npos);
    }
    EXPECT_TRUE(standIn.calls("lv_ffmpeg_player_set_cmd").empty()) << "not on the delay's thread";
    pump();
    EXPECT_EQ(standIn.calls("lv_ffmpeg_player_set_cmd"), std::vector<std::string>{"0"});

    // Handed over but not yet run when the widget goes: purged.
    standIn.clearCalls();
    m->play(0);
    ASSERT_TRUE(waitFor([] { return zel::ZelLooper::currentLooper()->pending() > 0; }));
    m.reset();
    pump();
    EXPECT_TRUE(standIn.calls("lv_ffmpeg_player_set_cmd").empty());

    // Still waiting when the widget goes: woken, skipped, joined.
    m = std::make_unique<Media>("m2");
    m->setSrc("clip.mp4");
    standIn.clearCalls();
    StdoutCapture cap;
    m->play(600000);
    m.reset();
    pump();
    EXPECT_NE(cap.take().find("[ZELFFmpeg] delayed play skipped, channel 0 exited\n"), std::string::npos);
    EXPECT_TRUE(standIn.calls("lv_ffmpeg_player_set_cmd").empty());
}

TEST_F(MediaWidget, GeometryVisibilityAndThePicture) {
    Media m("m");
    m.setPos(12, 34)->setSize(200, 100);
    lv_obj_update_layout(m.player());
    EXPECT_EQ(lv_obj_get_x(m.player()), 12);
    EXPECT_EQ(lv_obj_get_width(m.player()), 200);
    EXPECT_EQ(zel::video_para[0].x, 12);
    EXPECT_EQ(zel::video_para[0].originY, 34);
    EXPECT_EQ(zel::video_para[0].height, 100);
    lv_obj_t* companion = lv_ffmpeg_player_get_companion(m.player());
    ASSERT_NE(companion, nullptr);
    m.setHidden(true);
    EXPECT_TRUE(lv_obj_has_flag(m.player(), LV_OBJ_FLAG_HIDDEN));
    EXPECT_TRUE(lv_obj_has_flag(companion, LV_OBJ_FLAG_HIDDEN));
    m.setHidden(false);
    EXPECT_FALSE(lv_obj_has_flag(companion, LV_OBJ_FLAG_HIDDEN));

    m.setImgSize(64, 48)->setVideoProp(1280, 720, 30);
    m.gotoSec(42);
    const auto st = FfmpegStandIn::state(m.player());
    EXPECT_EQ(st.size_w, 64);
    EXPECT_EQ(st.cam_w, 1280);
    EXPECT_EQ(st.cam_fps, 30);
    EXPECT_EQ(st.goto_sec, 42);
    zel::lv::ffmpeg::setDuration(m.player(), 12.5);
    zel::lv::ffmpeg::setFrameNum(m.player(), 77);
    EXPECT_EQ(m.getDuration(), 12.5);
    EXPECT_EQ(m.getFrameNum(), 77);

    const uint32_t px[4] = {0xFF112233u, 0xFF112233u, 0xFF112233u, 0xFF112233u};
    ASSERT_TRUE(save_png("poster.png", px, 2, 2, false));
    m.setImage("poster.png");
    EXPECT_STREQ(static_cast<const char*>(lv_img_get_src(m.player())), "poster.png");

    // Audio output reaches the player process-wide.
    m.setAudioVolumeCb([](int) {});
    EXPECT_NE(zel::lv::ffmpeg::globalState().audio_volume, nullptr);
    m.ignoreAudio(true);
    EXPECT_EQ(zel::lv::ffmpeg::globalState().audio_volume, nullptr);
}

// Without a player (the layer's player failed to start) every operation is
// safe, the guarded ones say why, and nothing reaches the layer.
TEST_F(MediaWidget, AWidgetWithoutAPlayerSurvivesEveryOperation) {
    ZELFFmpeg::IsInited = false;
    standIn.failInit(true);
    StdoutCapture cap;
    auto m = std::make_unique<Media>("none");
    EXPECT_EQ(m->getObj(), nullptr);
    m->setCmd(2);
    EXPECT_EQ(m->getCmd(), 2) << "recorded all the same";
    m->play()->stop(0)->pause()->resume()->gotoSec(3)->setAutoRestart(true)->setVolume(20);
    m->setPos(1, 2)->setSize(30, 40)->setHidden(true)->setImgSize(1, 1)->setImgZoom(2)->setVideoProp(1, 1, 1);
    m->setImage("x.png");
    EXPECT_EQ(m->getFrameNum(), 0);
    EXPECT_EQ(m->getDuration(), 0.0);
    EXPECT_EQ(m->getPlayedSecond(), 0.0);
    EXPECT_FALSE(m->setSrc("a.mp4"));
    EXPECT_EQ(ZELFFmpeg::getFrameNum("a.mp4"), 0);
    m->setMainArg(0, 0, 80, 80, "a.mp4");
    m->setPlayList({"a.mp4", "b.mp4"}, true);
    m->playNext();
    m->saveJpg("none.jpg");
    EXPECT_EQ(zel::lv::ffmpeg::endMedium(nullptr), 0);
    m.reset();
    const std::string out = cap.take();
    EXPECT_NE(out.find("[zel error] ffmpeg hasn't init, or init failed. ffmpeg widget can't be use\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[zel error] ffmpeg hasn't init, or init failed.\n"), std::string::npos);
    EXPECT_EQ(out.find("set video param ok"), std::string::npos) << "the set-up stops after the message";
    EXPECT_FALSE(zel::util::FileUtil::fileExists("none.jpg"));
    EXPECT_EQ(standIn.calls(), std::vector<std::string>{"lv_ffmpeg_init"});
    EXPECT_FALSE(ZELFFmpeg::IsInited);

    // The next construction tries again.
    standIn.failInit(false);
    Media again("again");
    EXPECT_TRUE(ZELFFmpeg::IsInited);
    EXPECT_NE(again.getObj(), nullptr);
}

// The page snapshot covers the media widget with a picture of its frame.
TEST_F(MediaWidget, APageSnapshotLeavesTheFrameAndThePage) {
    ::mkdir("res", 0755);
    ::mkdir("res/pic", 0755);
    ::unlink("res/pic/zeltmp0.jpg");
    zel::ZELPage page(kitRuntime(), nullptr, "pg", "");
    page.setSize(200, 150);
    Media m("m", &page);
    m.setMainArg(16, 16, 96, 64, 96, 64, 16, nullptr);
    const uint32_t children = page.getChildCnt();
    page.snapshotToPng("media-page.png", false, &m, nullptr, nullptr, nullptr, nullptr);
    const std::string jpg = readFile("res/pic/zeltmp0.jpg");
    ASSERT_GE(jpg.size(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(jpg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpg[1]), 0xD8);
    const std::string png = readFile("media-page.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_EQ(page.getChildCnt(), children) << "the covering panels went";
}

// A frame file left by an earlier snapshot never passes for this one: a
// widget that gives no frame is covered by the plain panel.
TEST_F(MediaWidget, AStaleFrameFileIsNotTakenForThisSnapshot) {
    ::mkdir("res", 0755);
    ::mkdir("res/pic", 0755);
    std::vector<uint32_t> red(8 * 8, 0xFFFF0000u);
    ASSERT_TRUE(save_png("res/pic/zeltmp0.jpg", red.data(), 8, 8, true));
    zel::ZELPage page(kitRuntime(), nullptr, "pg", "");
    page.setSize(200, 150);
    // A failed start of the player library: the widget has no player.
    ZELFFmpeg::IsInited = false;
    standIn.failInit(true);
    Media m("m", &page);
    standIn.failInit(false);
    ASSERT_EQ(m.player(), nullptr) << "no player: no frame";
    m.place(16, 16, 96, 64);
    page.snapshotToPng("stale.png", false, &m, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(zel::util::FileUtil::fileExists("res/pic/zeltmp0.jpg"));
    const zel::lvkit::Frame shot = zel::lvkit::readPng("stale.png");
    ASSERT_EQ(shot.w, 200);
    EXPECT_EQ(shot.rgb(64, 48), 0xFFFFFFu) << "the plain panel, not the stale frame";
}
