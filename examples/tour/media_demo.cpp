#include "media_demo.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "core/ZelLooper.h"
#include "core/ZelObject.h"
#include "core/ZelTask.h"
#include "widgets/ZELFFmpeg.h"

#ifdef ZEL_TOUR_PLAYER
#include "mi_fake.h"
#include "zel_board_ao.h"
#include "zel_lvgl_ext.h"
#include "zel_mediagen.h"
#endif

namespace {

// Prints and keeps what the command variable's subscribers see; runs
// `done` once the play list has played through. Also told when the media
// widget goes with its page, so that nothing is done to it after.
class MediaCmdWatch : public zel::ZelObject, public zel::ZelObjectWatcher {
public:
    void watchedDestroyed(zel::ZelObject* object) override;
    void changed(zel::ZelObject*, zel::IVariable* v) {
        seen.push_back(v->toStr(0));
        std::printf("tour: media command variable -> %s\n", seen.back().c_str());
        if (seen.size() == 3 && done) done();
    }
    std::vector<std::string> seen;
    std::function<void()> done;
};

zel::ZELFFmpeg* g_media = nullptr;
zel::IVariable* g_cmd = nullptr;
MediaCmdWatch* g_watch = nullptr;
bool g_ok = false;

void MediaCmdWatch::watchedDestroyed(zel::ZelObject* object) {
    if (object == g_media) g_media = nullptr;
}

#ifdef ZEL_TOUR_PLAYER
// The widget's audio callbacks on the board's player sink, as on the
// device: the init callback's "stereo" is the sink's "not mono".
void sinkInit(int rate, bool stereo) { zel_ao_init_4ffmpeg(rate, stereo ? 0 : 1); }
int sinkPlay(unsigned char* data, int len) { return zel_ao_play_4ffmpeg(data, len); }
#endif

// The list has played through: the first end went on to the second entry,
// the second stayed stopped.
void reportPlayedThrough() {
    g_ok = g_watch->seen == std::vector<std::string>{"1", "0", "1"};
#ifdef ZEL_TOUR_PLAYER
    if (!g_media) return;
    std::printf("tour: media widget played its list: %d pictures, %.2f s, %zu bytes of sound to the sink%s\n",
                g_media->getFrameNum() + 1, g_media->getPlayedSecond(), mi_fake_ao_sink_size(),
                g_ok ? "" : " INCOMPLETE");
    // From here the clip goes round without sound (the window shows it
    // moving; the stand-in's sink would grow for ever).
    g_media->ignoreAudio(true);
    g_media->setAutoRestart(true);
    g_media->play();
#endif
}

void startMedia(std::function<void()> done);

}  // namespace

void showMediaWidget(zel::IVarManager* vars, std::function<void()> done) {
    g_cmd = vars ? vars->add("demo_media_cmd", 2, "{}") : nullptr;
    if (!g_cmd) {
        std::printf("tour: media widget skipped: no command variable\n");
        if (done) done();
        return;
    }
    g_watch = new MediaCmdWatch();
    g_cmd->changed.connect(g_watch, &MediaCmdWatch::changed, zel::CONNECT_DIRECT);
    // On the home page, which opens once the application is ready.
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(g_watch), [done] { startMedia(done); }));
}

namespace {

void startMedia(std::function<void()> done) {
    zel::IPageManager* pm = zel::getRuntime()->getIPageMgr();
    g_media = new zel::ZELFFmpeg(zel::getRuntime(), pm ? pm->getPage("home") : nullptr, "demo_media");
    g_media->addWatcher(g_watch);
    g_media->setVarOfCmd("demo_media_cmd");
#ifdef ZEL_TOUR_PLAYER
    // The demo's own clip: numbered pictures over a moving pattern and a
    // tone, one second, played twice from the list.
    const bool made = zel_media_write("demo-clip.mp4", ZEL_MEDIA_AV, 1.0) == 0 &&
                      zel_media_write("demo-clip2.mp4", ZEL_MEDIA_AV, 1.0) == 0;
    if (!made) std::printf("tour: media clips NOT written\n");
    mi_fake_ao_sink_clear();
    mi_fake_ao_paced(1);
    g_media->setAudioInitCb(sinkInit)->setAudioPlayCb(sinkPlay);
    lv_ffmpeg_set_audio_device_delay_cb(zel_ao_held_4ffmpeg);
    g_watch->done = [done] {
        reportPlayedThrough();
        if (done) done();
    };
    g_media->setMainArg(600, 10, 160, 96, "demo-clip.mp4");
    g_media->addPlayList("demo-clip2.mp4", false);
    g_media->play();
#else
    // This build's player decodes nothing: the demo reports the two ends
    // itself.
    g_media->setPos(600, 10)->setSize(160, 96);
    g_media->setPlayList({"./res/intro.mp4", "./res/outro.mp4"}, true);
    g_media->play();
    zel::playNextCb(g_media->getObj());
    zel::playNextCb(g_media->getObj());
    reportPlayedThrough();
    if (done) done();
#endif
}

}  // namespace

bool mediaWidgetDone() { return g_watch && g_watch->seen.size() >= 3; }

bool endMediaWidget() {
    if (g_cmd && g_watch) g_cmd->changed.disconnect(g_watch, &MediaCmdWatch::changed);
    if (g_media) {
        g_media->removeWatcher(g_watch);
        delete g_media;
        g_media = nullptr;
    }
    delete g_watch;
    g_watch = nullptr;
#ifdef ZEL_TOUR_PLAYER
    lv_ffmpeg_set_audio_device_delay_cb(nullptr);
    mi_fake_ao_paced(0);
#endif
    std::printf("tour: media widget %s\n", g_ok ? "played its list" : "did NOT play its list");
    return g_ok;
}
