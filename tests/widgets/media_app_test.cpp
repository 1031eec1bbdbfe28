// test-labels: threads
// The media widget's steps that complete through a worker of the running
// application: the delayed stop, the asynchronous set-up and the set-up of
// several widgets; each skips a widget destroyed while it was pending.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LvFfmpegKit.h"
#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "support/TestSupport.h"
#include "widgets/ZELFFmpeg.h"
#include "zel_board_input.h"

using namespace zel_test;
using zel::ZELFFmpeg;
using zel::lvkit::FfmpegStandIn;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& what) {
    return std::find(list.begin(), list.end(), what) != list.end();
}

// One step at a time, each once the previous one's condition holds.
struct MediaSteps {
    // `act` runs once; `done` may be asked many times, so it should only look and change nothing.
    struct Step {
        std::function<void()> act;
        std::function<bool()> done;
    };
    std::vector<Step> list;
    size_t at = 0;
    bool started = false;
    // Never waits: it returns false while the current step is unfinished and takes up at the same
    // place on the next call. Steps whose condition already holds are passed in one call.
    // `started` is cleared with each move, or the next action would be left out.
    bool advance() {
        while (at < list.size()) {
            if (!started) {
                list[at].act();
                started = true;
            }
            if (!list[at].done()) return false;
            ++at;
            started = false;
        }
        return true;
    }
};

// True once the application has run every completion hook it holds: the
// workers under test have all come back, those of widgets that went too.
bool allCompleted(zel::HmiAppBase* app) { return zel::base::internal::pendingWorkerHooks(*app) == 0; }

}  // namespace

TEST(MediaApp, DelayedStopCompletesOnTheWorkerAndSkipsAWidgetThatWent) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        FfmpegStandIn standIn;
        auto* app = new TestApp();
        ZELFFmpeg* m = nullptr;
        MediaSteps steps;
        steps.list = {
            {[&] {
                 m = new ZELFFmpeg(nullptr, nullptr, "m");
                 m->setSrc("clip.mp4");
                 m->play();
                 // Drops the calls made by setSrc and play, so that the next step can compare the
                 // full list of commands with those of the stop alone.
                 standIn.clearCalls();
                 m->stop(20);
                 // The delayed stop reports 2 at once and becomes 1 only when its worker
                 // completes, which is what the step then waits for.
                 CHILD_CHECK_EQ(m->getCmd(), 2);
             },
             [&] { return m->getCmd() == 1; }},
            {[&] {
                 CHILD_CHECK(standIn.calls("lv_ffmpeg_player_set_cmd") == (std::vector<std::string>{"2", "1"}));
                 // Gone before its stop completes: the completion leaves it.
                 auto* gone = new ZELFFmpeg(nullptr, nullptr, "gone");
                 gone->setSrc("clip.mp4");
                 gone->stop(5);
                 delete gone;
             },
             [&] { return allCompleted(app); }},
            {[&] { delete m; }, [] { return true; }},
        };
        // Captures by reference: the steps and widget pointers live in this function's frame,
        // which lasts until init() returns.
        quitWhen(app, [&] { return steps.advance(); });
        app->init();
    });
}

TEST(MediaApp, AsynchronousSetUpsRunOnTheUserInterfaceThreadThenStart) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        FfmpegStandIn standIn;
        standIn.pathInfo("clip.mp4", 100, 640, 360, 25);
        auto* app = new TestApp();
        ZELFFmpeg* m = nullptr;
        ZELFFmpeg* a = nullptr;
        ZELFFmpeg* b = nullptr;
        StdoutCapture* out = nullptr;
        MediaSteps steps;
        steps.list = {
            {[&] {
                 m = new ZELFFmpeg(nullptr, nullptr, "m");
                 standIn.clearCalls();
                 m->setMainArgAsync(10, 20, 333, 250, "clip.mp4", 0);
                 // The geometry is stored before the call returns, while the source is not yet
                 // handed to the player; that part is left for later.
                 CHILD_CHECK_EQ(m->storedX(), 10);
                 CHILD_CHECK_EQ(m->storedWidth(), 333);
                 CHILD_CHECK(standIn.calls("lv_ffmpeg_player_set_src").empty());
             },
             [&] { return contains(standIn.calls("lv_ffmpeg_player_set_cmd"), "0"); }},
            {[&] {
                 const auto st = FfmpegStandIn::state(m->getObj());
                 CHILD_CHECK_EQ(st.src, "clip.mp4");
                 // The shown size is the requested 333 x 250 brought down to multiples of 8: 328
                 // and 248. The camera width is that of the medium, as given to pathInfo above.
                 CHILD_CHECK_EQ(st.show_w, 328);
                 CHILD_CHECK_EQ(st.show_h, 248);
                 CHILD_CHECK_EQ(st.cam_w, 640);
                 CHILD_CHECK_EQ(st.pos_y, 20);
                 CHILD_CHECK_EQ(m->getCmd(), 0);

                 // Several widgets, each with its stored place and its source.
                 a = new ZELFFmpeg(nullptr, nullptr, "a");
                 b = new ZELFFmpeg(nullptr, nullptr, "b");
                 // delayLoadRtsp is given no geometry, so place and size must be stored in the
                 // widgets first.
                 a->setPos(0, 0)->setSize(160, 120);
                 b->setPos(200, 0)->setSize(80, 64);
                 // Needed for the count below: the two commands awaited must come from a and b,
                 // not from the earlier set-up of m.
                 standIn.clearCalls();
                 ZELFFmpeg::delayLoadRtsp({a, b}, {0, 0}, {"a.mp4", "b.mp4"});
             },
             [&] { return standIn.calls("lv_ffmpeg_player_set_cmd").size() >= 2; }},
            {[&] {
                 CHILD_CHECK_EQ(FfmpegStandIn::state(a->getObj()).src, "a.mp4");
                 CHILD_CHECK_EQ(FfmpegStandIn::state(b->getObj()).src, "b.mp4");
                 CHILD_CHECK_EQ(FfmpegStandIn::state(b->getObj()).show_w, 80);
                 // m took no part in this call, yet it reports b's source: the play list is shared
                 // between the widgets and holds the source set last.
                 CHILD_CHECK(m->getPlayList() == std::vector<std::string>{"b.mp4"});

                 // Widgets that go while their set-up is pending are skipped.
                 out = new StdoutCapture();
                 auto* gone = new ZELFFmpeg(nullptr, nullptr, "gone");
                 gone->setMainArgAsync(0, 0, 64, 64, "gone1.mp4", 0);
                 auto* gone2 = new ZELFFmpeg(nullptr, nullptr, "gone2");
                 // A widget that will go is paired with one that stays, so skipping the first must
                 // not cost the second its set-up.
                 ZELFFmpeg::delayLoadRtsp({gone2, a}, {0, 0}, {"gone2.mp4", "again.mp4"});
                 delete gone;
                 delete gone2;
             },
             [&] { return allCompleted(app); }},
            {[&] {
                 const std::string text = out->take();
                 CHILD_CHECK(text.find("gone1.mp4") == std::string::npos);
                 CHILD_CHECK(text.find("gone2.mp4") == std::string::npos);
                 // The surviving widget's line must be there; without it, the two missing names
                 // could just mean that nothing ran or was captured.
                 CHILD_CHECK(text.find("video path is:again.mp4") != std::string::npos);
                 delete out;
                 delete m;
                 delete a;
                 delete b;
             },
             [] { return true; }},
        };
        quitWhen(app, [&] { return steps.advance(); });
        app->init();
    });
}
