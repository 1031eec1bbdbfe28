/*
 * Wraps an LVGL ffmpeg player as a page widget, with immediate and delayed set-up, playback
 * commands and a position written to the bound variable. A set-up goes through setUpFromSource to
 * setMainArg, which applies the geometry and then hands over the source. Commands go through
 * setCmd, which records them in the widget's channel and then passes them to the player. Delays
 * are waited out on other threads, and alive tokens or joins keep late work off a deleted widget.
 * One static mutex covers construction, destruction, initialisation and play(). ZELFFmpegSoft
 * sends its commands straight to the player and leaves the channel record alone.
 */
#include "widgets/ZELFFmpeg.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/internal/WorkerCompletions.h"
#include "base/HmiAppBase.h"
#include "base/IRuntime.h"
#include "base/IVariable.h"
#include "base/internal/Wiring.h"
#include "core/ZelTask.h"
#include "misc/WavePlayer.h"
#include "misc/internal/HardwareHooks.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/UrlRedact.h"
#include "widgets/InternalUtil.h"
#include "widgets/internal/MediaPrint.h"
#include "widgets/internal/RtspProbeTimeouts.h"
#include "zel_lvgl_ext.h"

namespace zel {

// Not recursive: code that holds it must not call play() or init(), which lock it themselves.
std::mutex mtx_ffmpeg;
// The volume last given to setVolume; play() applies it again at a fresh start.
int g_volume = 0;
std::atomic<int> TMP_VALUE{0};

using widgets::internal::mediaPrint;

// Stays false after a failed initialisation, so the next constructor or init() call tries again.
bool ZELFFmpeg::IsInited = false;
// While empty, setSrc leaves the player's transport setting alone.
std::string ZELFFmpeg::rtsp_transport;

namespace {

// The pages close through the page manager, which asks the media widgets
// first; nothing of theirs needs closing before that.
const bool kMediaCloseAllInstalled =
    (base::internal::Wiring::installMediaCloseAll(&ZELFFmpeg::prepareCloseAll), true);

// How long the asynchronous set-ups wait before they run.
constexpr int kMediaSetUpDelayMs = 200;

HmiAppBase* mediaAppOfThisThread() {
    IRuntime* rt = getRuntime();
    // Null when the calling thread has no application; the callers then do the work at once
    // instead of waiting on a worker.
    return rt ? rt->getAppInstance(std::this_thread::get_id()) : nullptr;
}

}  // namespace

// The delayed starts of one widget: each waits on its own thread and hands
// play() over to the widget's looper; the destructor wakes and joins them.
struct ZELFFmpeg::Delays {
    // Guards `exiting` and each entry's `done`, and is the mutex the waiting threads sleep on.
    std::mutex m;
    std::condition_variable cv;
    bool exiting = false;
    struct Entry {
        std::thread thread;
        bool done = false;  // under m
    };
    // Held by pointer because each thread keeps the address of its entry, which must not move when
    // the vector grows.
    std::vector<std::unique_ptr<Entry>> entries;  // the widget's thread only
};

// ------------------------------------------------------------ free functions

void SetSystemVolume(int v) {
    // Clamped to 0..100 and scaled to 16 bits: 50 becomes 50 * 65535 / 100 = 32767, and 100
    // becomes 65535.
    v = std::max(0, std::min(100, v));
    const unsigned level = static_cast<unsigned>(v) * 65535u / 100u;
    misc::internal::hardwareHooks().systemVolume(level & 0xFFFFu);
}

// ------------------------------------------------------------ construction

ZELFFmpeg::ZELFFmpeg(IRuntime* runtime, ZELWidget* parent, const std::string& name)
    : ZELWidget(runtime, parent, name), delays_(std::make_shared<Delays>()) {
    std::lock_guard<std::mutex> lk(mtx_ffmpeg);
    setType(WidgetType::Media);
    // The constructor already holds the mutex, so init() would deadlock here.
    initLocked();
    if (!IsInited) {
        mediaPrint("[zel error] ffmpeg hasn't init, or init failed. ffmpeg widget can't be use\n");
        // mPlayer stays null in a widget built this way, which is why the other methods test it
        // before use.
        return;
    }
    // A widget without a parent object goes on the active screen.
    mPlayer = lv_ffmpeg_player_create(parent && parent->getObj() ? parent->getObj() : lv_scr_act());
    setObj(mPlayer);
    if (!mPlayer) return;
    lv_obj_set_user_data(mPlayer, this);
    lv_obj_add_event_cb(mPlayer, &ZELWidget::lvWidgetBaseEventHandler, LV_EVENT_ALL, nullptr);
    lv_obj_add_event_cb(mPlayer, &ZELFFmpeg::lvFfmpegValueChangedEventHandler, LV_EVENT_VALUE_CHANGED, this);
    lv_obj_add_event_cb(mPlayer, &ZELWidget::lvWidgetBaseClickEventHandler, LV_EVENT_CLICKED, this);
    mChannel = 0;
    mCurIndex = -1;
    mFlip = false;
    lv_ffmpeg_play_next_cb(&playNextCb);
}

ZELFFmpeg::~ZELFFmpeg() {
    // Delayed starts first, outside the media lock: they never take it, and
    // a woken one only says that it was skipped.
    {
        std::lock_guard<std::mutex> lk(delays_->m);
        // Set under the mutex, so a thread between its test and its sleep cannot miss the wake-up.
        delays_->exiting = true;
    }
    delays_->cv.notify_all();
    // Joined without holding the mutex, since a woken thread must take it again before it can end.
    for (auto& e : delays_->entries)
        if (e->thread.joinable()) e->thread.join();
    delays_->entries.clear();

    std::lock_guard<std::mutex> lk(mtx_ffmpeg);
    if (getVariable()) disBindData();
    // The LVGL object may already have been deleted together with its parent, so it is checked
    // before anything is removed from it.
    if (mPlayer && lv_obj_is_valid(mPlayer)) {
        lv_obj_remove_event_cb(mPlayer, &ZELWidget::lvWidgetBaseEventHandler);
        lv_obj_remove_event_cb(mPlayer, &ZELFFmpeg::lvFfmpegValueChangedEventHandler);
        lv_obj_remove_event_cb(mPlayer, &ZELWidget::lvWidgetBaseClickEventHandler);
        // Takes back the registration made by setPos and setSize.
        util::InternalUtil::erase(static_cast<void*>(mPlayer));
        lv_obj_set_user_data(mPlayer, nullptr);
        lv_obj_t* companion = lv_ffmpeg_player_get_companion(mPlayer);
        // The layer releases the player with its companion.
        lv_obj_del(companion ? companion : mPlayer);
    }
    // Both pointers are cleared so that nothing later in the destruction uses the deleted object.
    mPlayer = nullptr;
    setObj(nullptr);
}

void ZELFFmpeg::init() {
    std::lock_guard<std::mutex> lk(mtx_ffmpeg);
    initLocked();
}

// The caller holds mtx_ffmpeg. Does nothing once initialisation has succeeded.
void ZELFFmpeg::initLocked() {
    if (IsInited) return;
    IsInited = lv_ffmpeg_init();
    for (int i = 0; i < kMediaChannels; ++i) video_para[i].index = i;
}

bool ZELFFmpeg::guard() {
    if (IsInited) return true;
    mediaPrint("[zel error] ffmpeg hasn't init, or init failed.\n");
    return false;
}

// ------------------------------------------------------------ virtual operations

void ZELFFmpeg::onDataChanged(ZelObject*, IVariable*) {}

ZELFFmpeg* ZELFFmpeg::setHidden(bool hidden) {
    if (!mPlayer) return this;
    lv_obj_t* companion = lv_ffmpeg_player_get_companion(mPlayer);
    // The player and its companion are separate objects, so both get the flag.
    for (lv_obj_t* o : {mPlayer, companion}) {
        if (!o) continue;
        if (hidden)
            lv_obj_add_flag(o, LV_OBJ_FLAG_HIDDEN);
        else
            lv_obj_clear_flag(o, LV_OBJ_FLAG_HIDDEN);
    }
    return this;
}

ZELFFmpeg* ZELFFmpeg::setSize(int w, int h) {
    if (!mPlayer) return this;
    util::InternalUtil::add(mPlayer, this);
    mW = static_cast<int16_t>(w);
    mH = static_cast<int16_t>(h);
    // Kept in the members for later set-ups that give only a source, and in the channel as well.
    channel().width = w;
    channel().height = h;
    lv_ffmpeg_player_set_show_size(mPlayer, w, h);
    return this;
}

bool ZELFFmpeg::setSrc(const char* src) {
    if (!guard()) return noteSrc(false);
    // Stored before the player is tried, so that a failure can be logged with its source.
    mSource = src ? src : "";
    if (!mPlayer) return noteSrc(false);
    // The transport and the time-out have to be in place before set_src opens the source.
    if (!rtsp_transport.empty()) lv_ffmpeg_player_set_rtsp_transport(rtsp_transport.c_str());
    // A network source may take as long to open as the reachability probe
    // may take to answer.
    lv_ffmpeg_set_open_timeout(internal::rtspConnectTimeoutMs() + internal::rtspRecvTimeoutMs());
    const bool ok = lv_ffmpeg_player_set_src(mPlayer, src) == LV_RES_OK;
    // Applied again after each source, so the flip setting outlasts a change of source.
    lv_ffmpeg_player_set_flip(mPlayer, mFlip);
    return noteSrc(ok);
}

bool ZELFFmpeg::noteSrc(bool ok) {
    mSrcOk = ok;
    // A missing library or player is no fault of the source and is not logged as one.
    if (!ok && IsInited && mPlayer)
        ZLOG(2, "media widget [%s]: the player cannot play \"%s\"", getId().c_str(),
             util::internal::redactUrl(mSource).c_str());
    return ok;
}

// ------------------------------------------------------------ commands

ZELFFmpeg* ZELFFmpeg::setCmd(int cmd) {
    // Resume (3) is recorded as playing (0), so the channel shows a state and not the command.
    // This happens even when the player cannot be reached.
    channel().cmd = cmd == 3 ? 0 : cmd;
    if (!guard()) return this;
    // Without a source only the channel record changes.
    if (!mSource.empty() && mPlayer) lv_ffmpeg_player_set_cmd(mPlayer, static_cast<lv_ffmpeg_player_cmd_t>(cmd));
    return this;
}

int ZELFFmpeg::getCmd() { return channel().getCmd(); }

ZELFFmpeg* ZELFFmpeg::play() {
    std::lock_guard<std::mutex> lk(mtx_ffmpeg);
    // A paused channel is resumed where it stopped. Any other state is a fresh start, which also
    // drops the cached images and sets the volume again.
    if (channel().cmd == 2) {
        setCmd(3);
    } else {
        lv_img_cache_invalidate_src(nullptr);
        setCmd(0);
        SetSystemVolume(g_volume);
    }
    return this;
}

ZELFFmpeg* ZELFFmpeg::play(int ms) {
    Delays* d = delays_.get();
    // Threads that have ended are joined here rather than piling up.
    {
        std::vector<std::unique_ptr<Delays::Entry>> ended;
        {
            std::lock_guard<std::mutex> lk(d->m);
            // Moves the ended entries to the back, keeping the running ones in order, so one range
            // can be taken out and joined after the lock is released.
            auto it = std::stable_partition(d->entries.begin(), d->entries.end(),
                                            [](const std::unique_ptr<Delays::Entry>& e) { return !e->done; });
            std::move(it, d->entries.end(), std::back_inserter(ended));
            d->entries.erase(it, d->entries.end());
        }
        for (auto& e : ended) e->thread.join();
    }
    auto entry = std::make_unique<Delays::Entry>();
    Delays::Entry* e = entry.get();
    ZelLooper* looper = eventLooper();
    // Read here, so the new thread need not read the widget's member.
    const int channelNo = mChannel;
    // Fixed before the thread starts, so its start-up time does not lengthen the delay; a negative
    // delay counts as 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, ms));
    // Held until the entry is stored: the new thread stops at its own lock until then, so it
    // cannot set `done` before its handle has been assigned.
    std::lock_guard<std::mutex> lk(d->m);
    e->thread = std::thread([this, d, e, looper, channelNo, ms, deadline] {
        std::printf("[ZELFFmpeg] delayed play thread started for channel %d, ms=%d\n", channelNo, ms);
        std::fflush(stdout);
        std::unique_lock<std::mutex> wait(d->m);
        // True means the destructor is waiting, false that the delay has passed. The predicate
        // also covers wake-ups without a cause.
        if (d->cv.wait_until(wait, deadline, [d] { return d->exiting; })) {
            std::printf("[ZELFFmpeg] delayed play skipped, channel %d exited\n", channelNo);
            std::fflush(stdout);
        } else {
            // Posted while the destructor cannot have passed its join: a
            // widget destroyed before the task runs purges it.
            looper->enqueue(makeZelTask(zelOwnerOf(this), [this] { play(); }));
        }
        // Set under the mutex as the thread's last step; from then on play(ms) may join it.
        e->done = true;
    });
    d->entries.push_back(std::move(entry));
    return this;
}

ZELFFmpeg* ZELFFmpeg::stop(int ms) {
    if (ms == 0) return setCmd(1);
    // Playback is held during the delay and the real stop, command 1, follows when the worker has
    // finished.
    setCmd(2);
    TMP_VALUE.store(ms);
    HmiAppBase* app = mediaAppOfThisThread();
    if (!app) {
        // Nothing could complete the stop later: the channel would stay paused.
        ZLOG(2, "media widget [%s]: delayed stop without an application; stopped at once", getId().c_str());
        return setCmd(1);
    }
    // The widget may be deleted while the worker sleeps; the completion tests this token before it
    // touches a member.
    std::shared_ptr<bool> alive = aliveToken();
    base::internal::libraryWorker(app)
        ->invoke([] {
            const int wait = TMP_VALUE.load();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        })
        ->onFinished([this, alive] {
            if (*alive) setCmd(1);
        })
        ->start();
    return this;
}

ZELFFmpeg* ZELFFmpeg::pause() {
    if (getObj()) invalidate();
    return setCmd(2);
}

ZELFFmpeg* ZELFFmpeg::resume() { return setCmd(3); }

ZELFFmpeg* ZELFFmpeg::gotoSec(int s) {
    if (guard() && mPlayer) lv_ffmpeg_player_goto(mPlayer, s);
    return this;
}

double ZELFFmpeg::getDuration() {
    if (!guard() || !mPlayer) return 0.0;
    return lv_ffmpeg_get_duration(mPlayer);
}

double ZELFFmpeg::getPlayedSecond() {
    if (!guard() || !mPlayer) return 0.0;
    return lv_ffmpeg_get_played_time(mPlayer);
}

ZELFFmpeg* ZELFFmpeg::setAutoRestart(bool on) {
    if (!guard()) return this;
    channel().loop = on;
    if (mPlayer) lv_ffmpeg_player_set_auto_restart(mPlayer, on);
    return this;
}

ZELFFmpeg* ZELFFmpeg::enLoop(bool on) {
    // Changes only the channel's record, whereas setAutoRestart also tells the player.
    channel().loop = on;
    return this;
}

bool ZELFFmpeg::isLoop() { return channel().loop; }

ZELFFmpeg* ZELFFmpeg::setVolume(int v) {
    if (!guard()) return this;
    SetSystemVolume(v);
    // Stored as given; SetSystemVolume clamps it each time it is applied.
    g_volume = v;
    return this;
}

// ------------------------------------------------------------ set-up

void ZELFFmpeg::applyGeometry(int x, int y, int w, int h, int camW, int camH, int fps) {
    lv_img_cache_invalidate_src(nullptr);
    setPos(x, y);
    // Rounded down to a multiple of 8, so 805 becomes 800 and anything under 8 becomes 0.
    const int W = w / 8 * 8;
    const int H = h / 8 * 8;
    setSize(W, H);
    // setPos and setSize test the player themselves, but the calls below need it.
    if (!mPlayer) return;
    lv_ffmpeg_set_camera(mPlayer, camW, camH, fps);
    lv_ffmpeg_player_set_size(mPlayer, W, H);
    // 256 is unscaled, so a zoom set earlier by setImgZoom does not survive a set-up.
    lv_ffmpeg_player_set_zoom(mPlayer, 256);
}

ZELFFmpeg* ZELFFmpeg::setMainArg(int x, int y, int w, int h, int camW, int camH, int fps, const char* src) {
    if (!guard()) return this;
    const std::string source = src ? src : "";
    applyGeometry(x, y, w, h, camW, camH, fps);
    mediaPrint("[ZELFFmpeg] set video param ok.\n");
    if (getObj()) invalidate();
    if (!source.empty()) {
        setPlayList(source);
        // Said only when the player took it.
        mediaPrint(mSrcOk ? "[ZELFFmpeg] set video source ok.\n" : "[ZELFFmpeg] can't set video source. \n");
    } else {
        mediaPrint("[ZELFFmpeg] can't set video source. \n");
    }
    return this;
}

// Takes no lock. setMainArgAsync calls it with mtx_ffmpeg held, so nothing reached from here may
// lock that mutex.
void ZELFFmpeg::setUpFromSource(int x, int y, int w, int h, const std::string& src) {
    if (!guard()) return;
    mSource = src;
    // A URL may carry a user, a password or tokens.
    std::printf("video path is:%s  x=%d, y=%d\n", util::internal::redactUrl(src).c_str(), x, y);
    std::fflush(stdout);
    // Defaults for the picture: the widget's size at 16 frames a second. For a video that is not
    // RTSP, getFrameNum may replace them with the file's own values.
    int camW = w, camH = h, fps = 16;
    if (!mSource.empty() && isvideo(mSource)) {
        const bool rtsp = isrtsp(mSource);
        const bool unreachable = rtsp && !check_rtsp_availability(mSource);
        if (!rtsp) getFrameNum(mSource, camW, camH, fps);
        // A stream that does not answer is set up without a source, so the player does not spend
        // its open time-out on it.
        if (unreachable) mSource.clear();
    }
    // A copy, because setSrc assigns mSource and a pointer into that string might not outlast the
    // assignment.
    const std::string source = mSource;
    setMainArg(x, y, w, h, camW, camH, fps, source.empty() ? nullptr : source.c_str());
}

ZELFFmpeg* ZELFFmpeg::setMainArg(int x, int y, int w, int h, const std::string& src) {
    setUpFromSource(x, y, w, h, src);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setMainArg(const std::string& src) {
    // Uses the position and size remembered from earlier calls.
    setUpFromSource(mX, mY, mW, mH, src);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setMainArgAsync(int x, int y, int w, int h, const std::string& src, int delayMs) {
    // The completion reads these members when it runs, so a second call made before then replaces
    // the values of the first.
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    mW = static_cast<int16_t>(w);
    mH = static_cast<int16_t>(h);
    mSource = src;
    mPendingDelay = delayMs;
    std::shared_ptr<bool> alive = aliveToken();
    auto complete = [this, alive] {
        if (!*alive) return;
        {
            std::lock_guard<std::mutex> lk(mtx_ffmpeg);
            setUpFromSource(mX, mY, mW, mH, mSource);
        }
        // play(ms) only starts the delayed start's thread.
        if (mPendingDelay >= 0) play(mPendingDelay);
    };
    HmiAppBase* app = mediaAppOfThisThread();
    if (!app) {
        ZLOG(2, "media widget [%s]: set-up without an application; done at once", getId().c_str());
        complete();
        return this;
    }
    base::internal::libraryWorker(app)
        ->invoke([] { std::this_thread::sleep_for(std::chrono::milliseconds(kMediaSetUpDelayMs)); })
        ->onFinished(complete)
        ->start();
    return this;
}

void ZELFFmpeg::delayLoadRtsp(std::vector<ZELFFmpeg*> widgets, std::vector<int> delays,
                              std::vector<std::string> sources) {
    // Only complete triples are used: with 3 widgets, 2 delays and 3 sources, the first 2 widgets
    // are set up.
    const size_t n = std::min({widgets.size(), delays.size(), sources.size()});
    if (n != widgets.size() || n != delays.size() || n != sources.size())
        ZLOG(2, "media set-up of %zu widgets with %zu delays and %zu sources: the first %zu only", widgets.size(),
             delays.size(), sources.size(), n);
    std::vector<std::shared_ptr<bool>> alive;
    // Taken now, while the widgets exist. A null widget gets a null token and is skipped later.
    for (size_t i = 0; i < n; ++i) alive.push_back(widgets[i] ? widgets[i]->aliveToken() : nullptr);
    // Everything is captured by value, since the completion may run long after this call has
    // returned.
    auto complete = [widgets, delays, sources, alive, n] {
        for (size_t i = 0; i < n; ++i) {
            if (!alive[i] || !*alive[i]) continue;  // destroyed meanwhile
            ZELFFmpeg* w = widgets[i];
            // Each widget uses its own remembered position and size, which must therefore be set
            // beforehand.
            w->setUpFromSource(w->mX, w->mY, w->mW, w->mH, sources[i]);
            // The delay counts from the end of this widget's set-up. A negative one starts it
            // without delay, unlike in setMainArgAsync.
            w->play(delays[i]);
        }
    };
    HmiAppBase* app = mediaAppOfThisThread();
    if (!app) {
        ZLOG(2, "%s", "media set-up without an application; done at once");
        complete();
        return;
    }
    base::internal::libraryWorker(app)
        ->invoke([] { std::this_thread::sleep_for(std::chrono::milliseconds(kMediaSetUpDelayMs)); })
        ->onFinished(complete)
        ->start();
}

// ------------------------------------------------------------ geometry and picture

ZELFFmpeg* ZELFFmpeg::setPos(int x, int y) {
    if (!mPlayer) return this;
    util::InternalUtil::add(mPlayer, this);
    mX = static_cast<int16_t>(x);
    mY = static_cast<int16_t>(y);
    channel().originX = x;
    channel().originY = y;
    channel().x = x;
    channel().y = y;
    lv_ffmpeg_player_set_pos(mPlayer, x, y);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setImgSize(int w, int h) {
    if (mPlayer) lv_ffmpeg_player_set_size(mPlayer, w, h);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setImgZoom(float z) {
    const double scaled = static_cast<double>(z) * 256.0;
    // The player takes 1..65535 (256 = unscaled); more would wrap to a
    // picture of a pixel, so it is refused and the zoom stays.
    if (std::isnan(scaled) || scaled >= 65536.0) {
        ZLOG(2, "media widget [%s]: zoom %f out of range, refused", getId().c_str(), static_cast<double>(z));
        return this;
    }
    // 1.5 gives 384. Zero, negative values and those too small to reach 1, such as 0.001, fall
    // back to unscaled.
    int zoom = scaled < 1.0 ? 0 : static_cast<int>(scaled);
    if (zoom <= 0) zoom = 256;
    if (mPlayer) lv_ffmpeg_player_set_zoom(mPlayer, static_cast<uint16_t>(zoom));
    return this;
}

ZELFFmpeg* ZELFFmpeg::setVideoProp(int w, int h, int fps) {
    if (mPlayer) lv_ffmpeg_set_camera(mPlayer, w, h, fps);
    return this;
}

void ZELFFmpeg::setImage(std::string path) {
    if (mPlayer) lv_img_set_src(mPlayer, path.c_str());
}

ZELFFmpeg* ZELFFmpeg::setRotate(int r) {
    // Accepts quarter turns as 0..3 or as degrees: 3 and 270 both give 3, while 45 or any other
    // value gives 0.
    int q = 0;
    if (r >= 0 && r <= 3)
        q = r;
    else if (r == 90)
        q = 1;
    else if (r == 180)
        q = 2;
    else if (r == 270)
        q = 3;
    channel().rotation = q;
    return this;
}

ZELFFmpeg* ZELFFmpeg::setRotateContent(int) { return this; }

bool ZELFFmpeg::isAv() {
    mIsMedia = ismediafile(mSource) || isrtsp(mSource) || ishttp(mSource) || iscamera(mSource);
    return mIsMedia;
}

// The probe runs only for an RTSP source; anything else is false at once.
bool ZELFFmpeg::checkRtspSource(const std::string& src) { return isrtsp(src) && check_rtsp_availability(src); }

int ZELFFmpeg::getFrameNum(const char* path) {
    if (!guard()) return 0;
    // Only the frame count is wanted, so the size and rate outputs are null.
    return lv_ffmpeg_get_frame_num_by_path(path, nullptr, nullptr, nullptr);
}

int ZELFFmpeg::getFrameNum(std::string path, int& w, int& h, int& fps) {
    // The references are left untouched here, so the caller's defaults stand.
    if (!guard()) return 0;
    return lv_ffmpeg_get_frame_num_by_path(path.c_str(), &w, &h, &fps);
}

int ZELFFmpeg::getFrameNum() { return mPlayer ? lv_ffmpeg_get_frame_num(mPlayer) : 0; }

// ------------------------------------------------------------ audio and the rest

ZELFFmpeg* ZELFFmpeg::setAudioInitCb(void (*cb)(int, bool)) {
    lv_ffmpeg_set_audio_device_init_cb(cb);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setAudioDeInitCb(void (*cb)()) {
    lv_ffmpeg_set_audio_device_deinit_cb(cb);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setAudioPlayCb(int (*cb)(unsigned char*, int)) {
    lv_ffmpeg_set_audio_device_play_cb(cb);
    return this;
}

ZELFFmpeg* ZELFFmpeg::setAudioVolumeCb(void (*cb)(int)) {
    lv_ffmpeg_set_audio_device_volume_cb(cb);
    return this;
}

void ZELFFmpeg::ignoreAudio(bool on) {
    if (on) lv_ffmpeg_set_audio_device_volume_cb(nullptr);
}

void ZELFFmpeg::ignoreAudioHard(bool, uint8_t) {}

void ZELFFmpeg::intercutWav(std::string path, uint8_t) { misc::WavePlayer::playWave(path, 10, 50); }

int ZELFFmpeg::getRtspStatus() { return channel().getRtspStatus(); }

void ZELFFmpeg::saveJpg(std::string path) {
    if (mPlayer) snapshotToPng(path, true);
}

void ZELFFmpeg::setVideoChannels(int) {}

void ZELFFmpeg::flushBuffer() {}

void ZELFFmpeg::prepareCloseAll(int) {}

void ZELFFmpeg::lvFfmpegValueChangedEventHandler(lv_event_t* e) {
    auto* w = static_cast<ZELFFmpeg*>(lv_event_get_user_data(e));
    if (!w) return;
    const double played = w->getPlayedSecond();
    // The position goes one way, from the player to the variable: onDataChanged is empty, so
    // writing the variable does not seek. The widget names itself as the sender.
    if (IVariable* v = w->getVariable())
        v->setWith(w, util::StringUtil::formatFloat(played, 6, false, 0, false, "", ""));
}

// ------------------------------------------------------------ ZELFFmpegSoft

ZELFFmpegSoft::ZELFFmpegSoft(IRuntime* runtime, ZELWidget* parent, std::string name)
    : ZELFFmpeg(runtime, parent, name) {}

bool ZELFFmpegSoft::setSrc(const char* src) {
    if (!guard()) return noteSrc(false);
    mSource = src ? src : "";
    // A missing player counts as a failure. Unlike the base method, this one sets no transport,
    // time-out or flip.
    const bool ok = noteSrc(mPlayer && lv_ffmpeg_player_set_src(mPlayer, src) == LV_RES_OK);
    std::printf("[zel info] ZELFFmpeg::setSrc(%s) %s!\n", util::internal::redactUrl(mSource).c_str(),
                ok ? "OK" : "FAIL");
    std::fflush(stdout);
    return ok;
}

ZELFFmpegSoft* ZELFFmpegSoft::setCmd(int cmd) {
    // Sent even without a source and not recorded in the channel, so getCmd does not reflect it.
    if (mPlayer) lv_ffmpeg_player_set_cmd(mPlayer, static_cast<lv_ffmpeg_player_cmd_t>(cmd));
    return this;
}

// A plain start command: no lock, no resume of a paused channel and no system volume.
ZELFFmpegSoft* ZELFFmpegSoft::play() { return setCmd(0); }
ZELFFmpegSoft* ZELFFmpegSoft::stop() { return setCmd(1); }
ZELFFmpegSoft* ZELFFmpegSoft::pause() { return setCmd(2); }
ZELFFmpegSoft* ZELFFmpegSoft::resume() { return setCmd(3); }

ZELFFmpegSoft* ZELFFmpegSoft::gotoSec(int s) {
    if (mPlayer) lv_ffmpeg_player_goto(mPlayer, s);
    return this;
}

double ZELFFmpegSoft::getDuration() { return mPlayer ? lv_ffmpeg_get_duration(mPlayer) : 0.0; }

double ZELFFmpegSoft::getPlayedSecond() { return mPlayer ? lv_ffmpeg_get_played_time(mPlayer) : 0.0; }

ZELFFmpegSoft* ZELFFmpegSoft::setAutoRestart(bool on) {
    if (mPlayer) lv_ffmpeg_player_set_auto_restart(mPlayer, on);
    return this;
}

ZELFFmpegSoft* ZELFFmpegSoft::setVolume(int v) {
    // Goes to the player with an offset of 60, so 80 becomes 20 and 40 becomes -20; the system
    // volume and g_volume stay as they are.
    lv_ffmpeg_player_set_volume(v - 60);
    return this;
}

ZELFFmpegSoft* ZELFFmpegSoft::setRotate(int) { return this; }

ZELFFmpegSoft* ZELFFmpegSoft::setMainArg(int x, int y, int w, int h, int camW, int camH, int fps, const char* src) {
    const std::string source = src ? src : "";
    applyGeometry(x, y, w, h, camW, camH, fps);
    if (getObj()) invalidate();
    // Only a null source is skipped; an empty string is still passed on, which the base method
    // does not do.
    if (src) setPlayList(source);
    return this;
}

}  // namespace zel
