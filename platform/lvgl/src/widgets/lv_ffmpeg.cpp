// The media player object: an image object showing the pictures of its
// medium (black before any, or the still picture given with lv_img_set_src),
// decoded by FFmpeg where the build has it. Every call is logged and every
// setting recorded, so tests see what reached the player; the test kit may
// turn decoding off and drive the player by hand.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "widgets/lv_ffmpeg_engine_pictures.h"
#include "widgets/lv_ffmpeg_internal.h"
#include "widgets/lv_img_internal.h"
#if ZEL_LV_FFMPEG
#include "widgets/lv_ffmpeg_engine.h"
extern "C" {
#include <dlfcn.h>
#include <libavdevice/version_major.h>
#include <libavformat/avformat.h>
}
#endif

namespace zel::lv {

#if ZEL_LV_FFMPEG
namespace {
// How often the user-interface thread looks for the next picture (ms).
constexpr uint32_t kFfmpegTimerMs = 10;
}  // namespace
#endif

// What a player carries beyond an image object. The settings in state are recorded whether or not
// an engine exists, and they configure the next engine made. dsc points into frame's buffer, so it
// has to be set again whenever that buffer is replaced.
struct FfmpegExt : ImgExt {
    ~FfmpegExt() override;
    ffmpeg::PlayerState state;
    // The companion points back through its own player field. Whichever of the two is destroyed
    // first clears the link on the other side.
    lv_obj_t* companion = nullptr;
#if ZEL_LV_FFMPEG
    // Empty until a source has been opened with decoding on. The getters ask the engine when there
    // is one and otherwise answer from state.
    std::unique_ptr<ffmpeg::FfmpegEngine> engine;
#endif
    // Made with the first engine and kept across later sources; ffmpegDestructor deletes it.
    lv_timer_t* timer = nullptr;
    zel::lv::ffmpeg::Pixels frame;  // the picture shown, 0xAARRGGBB
    lv_img_dsc_t dsc{};           // shows `frame`
    // The played time last reported by ffmpegTick. -1 lies far enough from any real time that the
    // first tick while playing sends an event: 0 - (-1) is well over 0.03.
    double last_played = -1;
};

// Resetting the engine joins its worker before the other members go. After ffmpegDestructor the
// pointer is already empty and this does nothing.
FfmpegExt::~FfmpegExt() {
#if ZEL_LV_FFMPEG
    engine.reset();
#endif
}

struct FfmpegCompanionExt : ObjExt {
    lv_obj_t* player = nullptr;
};

namespace ffmpeg {

namespace {

// The answer of lv_ffmpeg_get_frame_num_by_path while decoding is off. A path that was never given
// with setPathInfo reads as zeros.
struct FfmpegPathInfo {
    int frames = 0, w = 0, h = 0, fps = 0;
};

// The log and the controls are read by tests from the test's thread while
// the user-interface thread calls in; one lock keeps them whole.
struct FfmpegShared {
    std::mutex mtx;
    GlobalState global;
    int (*audio_delay)() = nullptr;
    // Tells a callback set to NULL on purpose from one that was never set, which audio_volume
    // alone cannot show; audioOutput() passes it on as ignored.
    bool audio_volume_cleared = false;  // the volume callback was set to NULL
    std::vector<std::string> log;
    bool init_fails = false;
    bool decoding = ZEL_LV_FFMPEG != 0;
    // Sources that lv_ffmpeg_player_set_src answers with LV_RES_INV while decoding is off.
    std::set<std::string> refused;
    std::map<std::string, FfmpegPathInfo> paths;
};

// Created on first use. The language makes the set-up of a local static happen once, even when two
// threads arrive together.
FfmpegShared& ffmpegShared() {
    // Never freed: a player may be deleted while the process exits.
    static FfmpegShared* s = new FfmpegShared();
    return *s;
}

// The attribute has the compiler check the arguments against the format string.
void ffmpegLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Takes the shared lock twice, once inside decoding() and once to append. The mutex is not
// recursive, so a caller must not hold it when logging.
void ffmpegLog(const char* fmt, ...) {
    // Kept for the recording stand-in only: a playing medium asks for its
    // time many times a second, for as long as the device runs.
    if (decoding()) return;
    // vsnprintf cuts a longer line at 1199 characters and still terminates it.
    char buf[1200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.log.emplace_back(buf);
}

// A source as a log line may show it: a URL without its user part and
// query.
std::string shownSource(const char* src) {
    std::string s = src ? src : "(null)";
    const size_t scheme = s.find("://");
    // A plain file or device path has no scheme and is shown unchanged.
    if (scheme == std::string::npos) return s;
    const size_t host = scheme + 3;
    const size_t q = s.find('?', host);
    // The query goes first, so that a slash or an @ inside it cannot be mistaken for the path or
    // the user part below.
    if (q != std::string::npos) s.erase(q);
    const size_t path = s.find('/', host);
    // Looks backwards from the first slash after the host, so an @ in the path is not taken for
    // the end of the user part, and the last of several is chosen.
    const size_t at = s.rfind('@', path == std::string::npos ? std::string::npos : path);
    // An @ before the host start does not count. The replaced stretch runs from host up to and
    // including the @, so host name, port and path remain.
    if (at != std::string::npos && at >= host) s.replace(host, at - host + 1, "***@");
    return s;
}

}  // namespace

}  // namespace ffmpeg

namespace {

// The gate from an object pointer to player data: null for a null pointer, an object no longer
// live or one of another class. Liveness is tested before the class, since the class test has to
// read the object.
FfmpegExt* ffmpegExt(const lv_obj_t* obj) {
    if (obj == nullptr || !isLive(obj) || !lv_obj_has_class(obj, &lv_ffmpeg_player_class)) return nullptr;
    return static_cast<FfmpegExt*>(obj->ext.get());
}

// As ffmpegExt, but names the calling function in a warning. The public setters and getters use it
// and return early on null.
FfmpegExt* ffmpegOrWarn(const lv_obj_t* obj, const char* func) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) ZEL_LV_LOG_WARN("%s: not a media player", func);
    return f;
}

// Named in the class table below, so that an object of that class gets the player's data as its
// ext; the casts of obj->ext in this code rely on that pairing.
ObjExt* makeFfmpegExt() { return new FfmpegExt; }
ObjExt* makeFfmpegCompanionExt() { return new FfmpegCompanionExt; }

void ffmpegConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The frame a player shows before any medium: black.
    lv_obj_set_style_bg_color(obj, lv_color_make(0, 0, 0), 0);
    // The colour alone would not show, as a background is transparent by default.
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, 0);
}

// The engine goes first, then the timer that polls it, then the companion. Joining the worker
// means this can wait until the worker notices the stop.
void ffmpegDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    FfmpegExt* f = static_cast<FfmpegExt*>(obj->ext.get());
#if ZEL_LV_FFMPEG
    f->engine.reset();  // its worker is joined here
#endif
    if (f->timer != nullptr) lv_timer_del(f->timer);
    f->timer = nullptr;
    lv_obj_t* companion = f->companion;
    // Both links are cut before the companion is deleted. Otherwise its destructor would find this
    // player and try to delete it in turn.
    f->companion = nullptr;
    if (companion == nullptr || !isLive(companion)) return;
    static_cast<FfmpegCompanionExt*>(companion->ext.get())->player = nullptr;
    // A player deleted on its own takes its companion along.
    if (!companion->being_deleted) lv_obj_del(companion);
}

// Keeps the companion out of sight and out of the way of input: no size, no background, no border,
// and neither clickable nor scrollable.
void ffmpegCompanionConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_set_size(obj, 0, 0);
    lv_obj_set_style_bg_opa(obj, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(obj, 0, 0);
}

// The mirror of ffmpegDestructor: deleting the companion on its own takes the player along. When
// the parent is deleting both, being_deleted stops a second deletion.
void ffmpegCompanionDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* c = static_cast<FfmpegCompanionExt*>(obj->ext.get());
    lv_obj_t* player = c->player;
    c->player = nullptr;
    if (player == nullptr || !isLive(player)) return;
    static_cast<FfmpegExt*>(player->ext.get())->companion = nullptr;
    if (!player->being_deleted) lv_obj_del(player);
}

// Passing a null pointer to %s is undefined, so the log lines go through this.
const char* ffmpegText(const char* s) { return s ? s : "(null)"; }

#if ZEL_LV_FFMPEG
// Shows the picture just taken from the engine.
void ffmpegShowFrame(lv_obj_t* obj, FfmpegExt* f, int w, int h) {
    // Compared before the header is overwritten below; afterwards the old size is gone.
    const bool resized = f->dsc.header.w != static_cast<uint32_t>(w) || f->dsc.header.h != static_cast<uint32_t>(h);
    f->dsc.header.cf = LV_IMG_CF_TRUE_COLOR;
    f->dsc.header.w = static_cast<uint32_t>(w);
    f->dsc.header.h = static_cast<uint32_t>(h);
    // Four bytes a pixel: 320 x 240 is 76800 pixels and 307200 bytes.
    f->dsc.data_size = static_cast<uint32_t>(f->frame.size() * 4);
    // The engine moves a new buffer into frame with each picture, so the address has to be taken
    // again even when the size is the same.
    f->dsc.data = reinterpret_cast<const uint8_t*>(f->frame.data());
    // The source is set anew only for a new size or when the image shows something else, such as a
    // still picture. Otherwise a redraw of the same descriptor is enough.
    if (resized || f->src != &f->dsc)
        imgSetSrc(obj, f, &f->dsc);
    else
        lv_obj_invalidate(obj);
}

// On the user-interface thread: the picture due, the played time while
// playing, and the end of the medium.
void ffmpegTick(lv_timer_t* t) {
    auto* obj = static_cast<lv_obj_t*>(t->user_data);
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr || !f->engine) return;
    // The event handlers and the callback below run user code, which may delete the player; ref
    // tells afterwards whether it is still there.
    ObjRef ref(obj);
    // Kept to notice a replaced engine: a handler may set another source, which frees this one.
    ffmpeg::FfmpegEngine* e = f->engine.get();
    int w = 0, h = 0;
    if (e->takePicture(&f->frame, &w, &h)) ffmpegShowFrame(obj, f, w, h);
    if (e->playing()) {
        // At most about once a picture: sound alone moves on every tick.
        const double played = e->played();
        if (std::fabs(played - f->last_played) >= 0.03) {
            f->last_played = played;
            lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
            // After user code nothing fetched before may be trusted. Either the object is gone, or
            // the engine differs from e and the rest of this tick would touch a freed one.
            if (!ref.usable()) return;
            f = ffmpegExt(obj);
            if (f == nullptr || f->engine.get() != e) return;
        }
    }
    std::string warn;
    // Reading the end also clears it, so one end leads to one call of the callback.
    if (!e->takeEnded(&warn)) return;
    if (!warn.empty())
        ZEL_LV_LOG_WARN("media \"%s\": %s", ffmpeg::shownSource(f->state.src.c_str()).c_str(), warn.c_str());
    // The callback is fetched as a copy and called without the shared lock, so it may itself call
    // functions here that take the lock.
    int (*next)(lv_obj_t*) = ffmpeg::globalState().play_next;
    const int started = next ? next(obj) : 0;
    if (!ref.usable()) return;
    f = ffmpegExt(obj);
    // A non-zero answer means the callback has seen to what comes next. On 0, auto restart sends
    // command 0, which starts the medium from its beginning.
    if (started == 0 && f != nullptr && f->state.auto_restart && f->engine) f->engine->command(0);
}

// Passes size, zoom and flip together, so changing one setting sends the other recorded ones along
// with it.
void ffmpegApplyOutput(FfmpegExt* f) {
    if (f->engine) f->engine->setOutput(f->state.size_w, f->state.size_h, f->state.zoom, f->state.flip);
}
#endif

}  // namespace

namespace ffmpeg {

// Copies the recorded settings. When obj is no player the result is false and *out is left
// untouched.
bool playerState(const lv_obj_t* obj, PlayerState* out) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) return false;
    *out = f->state;
    return true;
}

// Returns a copy, so callers can use the settings and invoke the callbacks after the lock is
// released.
GlobalState globalState() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return s.global;
}

std::vector<std::string> calls() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return s.log;
}

void clearCalls() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.log.clear();
}

void setInitFails(bool fail) {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.init_fails = fail;
}

void addRefusedSource(const std::string& src) {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.refused.insert(src);
}

// A second call for the same path replaces the first entry.
void setPathInfo(const std::string& path, int frames, int w, int h, int fps) {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.paths[path] = FfmpegPathInfo{frames, w, h, fps};
}

// Puts the callbacks, the log and the test controls back to their beginnings. The decoding switch
// and the state of existing players are left alone.
void resetControls() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global = GlobalState{};
    s.audio_delay = nullptr;
    s.audio_volume_cleared = false;
    s.log.clear();
    s.init_fails = false;
    s.refused.clear();
    s.paths.clear();
}

bool decodingBuilt() { return ZEL_LV_FFMPEG != 0; }

// Asking for decoding in a build without FFmpeg leaves it off. The switch is read when a source is
// set, so an engine already running goes on.
void setDecoding(bool on) {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.decoding = on && ZEL_LV_FFMPEG != 0;
}

bool decoding() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return s.decoding;
}

// The engine's clock, or NAN without an engine. NAN compares unequal to everything, itself
// included, so test the result with std::isnan.
double masterClock(lv_obj_t* obj) {
#if ZEL_LV_FFMPEG
    FfmpegExt* f = ffmpegExt(obj);
    if (f != nullptr && f->engine) return f->engine->masterClock();
#else
    (void)obj;
#endif
    return NAN;
}

#if ZEL_LV_FFMPEG
// Gathers the callbacks and the volume under one lock, so the result is one matching set even
// while another thread changes them.
AudioOutput audioOutput() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    AudioOutput o;
    o.init = s.global.audio_init;
    o.deinit = s.global.audio_deinit;
    o.play = s.global.audio_play;
    o.volume = s.global.audio_volume;
    o.delay = s.audio_delay;
    o.ignored = s.audio_volume_cleared;
    o.volume_db = s.global.volume;
    return o;
}
#endif

// Seen by lv_ffmpeg_get_duration only while the player has no engine; the same goes for the frame
// number and played time set below.
void setDuration(lv_obj_t* obj, double seconds) {
    if (FfmpegExt* f = ffmpegExt(obj)) f->state.duration = seconds;
}

void setFrameNum(lv_obj_t* obj, int frame) {
    if (FfmpegExt* f = ffmpegExt(obj)) f->state.frame_num = frame;
}

// Stores the time before sending the event, so a handler that asks for the played time reads the
// new value. ffmpegTick sends the same event for a real medium.
void setPlayedTime(lv_obj_t* obj, double seconds) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) return;
    f->state.played = seconds;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

// Calls the play-next callback as the end of a medium would and returns its answer, 0 without one.
// Unlike ffmpegTick it does not act on auto restart.
int endMedium(lv_obj_t* obj) {
    ZEL_LV_ASSERT_UI_THREAD();
    int (*cb)(lv_obj_t*) = globalState().play_next;
    return cb ? cb(obj) : 0;
}

}  // namespace ffmpeg

}  // namespace zel::lv

using namespace zel::lv;
using zel::lv::ffmpeg::ffmpegLog;
using zel::lv::ffmpeg::ffmpegShared;

extern "C" {

// Derives from the image class, so image functions and drawing work on a player. The last entry is
// the factory that gives it FfmpegExt instead of plain image data.
const lv_obj_class_t lv_ffmpeg_player_class = {
    &lv_img_class, ffmpegConstructor, ffmpegDestructor, nullptr, 0, 0, ZEL_LV_CLASS_ATTR_INHERIT,
    ZEL_LV_CLASS_ATTR_INHERIT, "lv_ffmpeg_player", makeFfmpegExt,
};

// The companion draws nothing and takes no input: it only follows the
// player's visibility.
static const lv_obj_class_t zel_lv_ffmpeg_companion_class = {
    &lv_obj_class, ffmpegCompanionConstructor, ffmpegCompanionDestructor, nullptr, 0, 0, ZEL_LV_CLASS_ATTR_FALSE,
    ZEL_LV_CLASS_ATTR_FALSE, "lv_ffmpeg_companion", makeFfmpegCompanionExt,
};

#if ZEL_LV_FFMPEG
// Cameras come with FFmpeg's device library, whose dependencies are most of
// the shared libraries a program would otherwise load at every start; it is
// opened here, on the first player set-up, and kept for the process.
static void registerCaptureDevices() {
    // Names the major version the build's headers belong to, so that a library with a different
    // interface is not picked up.
    const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
    // RTLD_NOW resolves the symbols here, so a missing dependency shows up as a null result rather
    // than in a later call.
    void* lib = dlopen(name.c_str(), RTLD_NOW | RTLD_GLOBAL);
    // Not fatal: lv_ffmpeg_init goes on, and only the capture devices stay unregistered.
    if (lib == nullptr) {
        const char* why = dlerror();
        ffmpegLog("lv_ffmpeg_init: no capture devices: %s", why ? why : name.c_str());
        return;
    }
    void* fn = dlsym(lib, "avdevice_register_all");
    if (fn == nullptr) {
        ffmpegLog("lv_ffmpeg_init: no capture devices: %s has no avdevice_register_all", name.c_str());
        return;
    }
    // dlsym yields an untyped pointer; the cast has to match the real signature, which takes
    // nothing and returns nothing.
    reinterpret_cast<void (*)()>(fn)();
}
#endif

// May be called repeatedly: the FFmpeg set-up runs once per process, and a second thread arriving
// meanwhile waits for it. The result depends on setInitFails alone, not on whether devices were
// found.
bool lv_ffmpeg_init(void) {
    ffmpegLog("lv_ffmpeg_init");
#if ZEL_LV_FFMPEG
    static std::once_flag once;
    std::call_once(once, [] {
        registerCaptureDevices();
        avformat_network_init();
    });
#endif
    // Locked only now, as the logging above takes the same lock.
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return !s.init_fails;
}

// Creates the player and then its companion under the same parent, and links them both ways.
// Creating a child can run the parent's handlers, hence the check with ref before the player is
// touched again.
lv_obj_t* lv_ffmpeg_player_create(lv_obj_t* parent) {
    ZEL_LV_ASSERT_UI_THREAD();
    lv_obj_t* player = objCreate(&lv_ffmpeg_player_class, parent);
    if (player == nullptr) return nullptr;
    ObjRef ref(player);
    lv_obj_t* companion = objCreate(&zel_lv_ffmpeg_companion_class, parent);
    if (!ref.alive()) {
        // A CHILD_CHANGED handler deleted the player meanwhile.
        if (companion != nullptr) lv_obj_del(companion);
        return nullptr;
    }
    // Without a companion the player is still returned; lv_ffmpeg_player_get_companion then gives
    // null.
    if (companion != nullptr) {
        static_cast<FfmpegExt*>(player->ext.get())->companion = companion;
        static_cast<FfmpegCompanionExt*>(companion->ext.get())->player = player;
    }
    ffmpegLog("lv_ffmpeg_player_create");
    return player;
}

lv_obj_t* lv_ffmpeg_player_get_companion(const lv_obj_t* obj) {
    FfmpegExt* f = ffmpegExt(obj);
    return f ? f->companion : nullptr;
}

bool lv_ffmpeg_player_get_auto_restart(const lv_obj_t* obj) {
    FfmpegExt* f = ffmpegExt(obj);
    return f ? f->state.auto_restart : false;
}

// Replaces the medium. A null path is refused before anything changes, so the current medium goes
// on. With decoding off, the answer comes from the refused list. Otherwise a new engine gets the
// recorded settings. LV_RES_OK is no promise for a network source or camera, as those are opened
// later on the worker and fail through ffmpegTick.
lv_res_t lv_ffmpeg_player_set_src(lv_obj_t* obj, const char* path) {
    ZEL_LV_ASSERT_UI_THREAD();
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    ffmpegLog("lv_ffmpeg_player_set_src %s", ffmpegText(path));
    if (f == nullptr || path == nullptr) return LV_RES_INV;
    f->state.src = path;
#if ZEL_LV_FFMPEG
    f->engine.reset();  // the medium before goes, whatever comes of this one
#endif
    if (!zel::lv::ffmpeg::decoding()) {
        zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
        std::lock_guard<std::mutex> lk(s.mtx);
        return s.refused.count(path) ? LV_RES_INV : LV_RES_OK;
    }
#if ZEL_LV_FFMPEG
    // Filled from the settings recorded so far, so calls made before the source was set take
    // effect too.
    zel::lv::ffmpeg::EngineConfig cfg;
    cfg.src = path;
    cfg.out_w = f->state.size_w;
    cfg.out_h = f->state.size_h;
    cfg.zoom = f->state.zoom;
    cfg.flip = f->state.flip;
    // Camera settings are read at this one place; changing them later needs the source to be set
    // again.
    cfg.input.cam_w = f->state.cam_w;
    cfg.input.cam_h = f->state.cam_h;
    cfg.input.cam_fps = f->state.cam_fps;
    cfg.input.rtsp_transport = zel::lv::ffmpeg::globalState().rtsp_transport;
    cfg.input.timeout_ms = zel::lv::ffmpeg::openTimeoutMs();
    zel::lv::ffmpeg::maxPicture(&cfg.input.max_w, &cfg.input.max_h);
    std::string why;
    f->engine = zel::lv::ffmpeg::FfmpegEngine::create(cfg, &why);
    if (!f->engine) {
        // shownSource keeps a user part or a query out of the log.
        ZEL_LV_LOG_WARN("cannot play \"%s\": %s", zel::lv::ffmpeg::shownSource(path).c_str(), why.c_str());
        return LV_RES_INV;
    }
    // The new medium's first report must not be held back by the old one's time.
    f->last_played = -1;
    // The timer outlives the engine. Between sources its tick finds no engine and returns.
    if (f->timer == nullptr) f->timer = lv_timer_create(ffmpegTick, kFfmpegTimerMs, obj);
    return LV_RES_OK;
#else
    // decoding() cannot be true in this build, so this return is there for the compiler.
    return LV_RES_INV;
#endif
}

// Records whatever number is given, but passes on only those inside the enum's range.
// FfmpegEngine::command switches on the plain values 0 to 3, so the enum's values must stay in
// step with it.
void lv_ffmpeg_player_set_cmd(lv_obj_t* obj, lv_ffmpeg_player_cmd_t cmd) {
    ffmpegLog("lv_ffmpeg_player_set_cmd %d", static_cast<int>(cmd));
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return;
    f->state.cmd = cmd;
#if ZEL_LV_FFMPEG
    if (f->engine && cmd >= LV_FFMPEG_PLAYER_CMD_START && cmd < _LV_FFMPEG_PLAYER_CMD_LAST) f->engine->command(cmd);
#endif
}

// Looked at when a medium ends, so it can be changed at any time while one plays.
void lv_ffmpeg_player_set_auto_restart(lv_obj_t* obj, bool en) {
    ffmpegLog("lv_ffmpeg_player_set_auto_restart %d", en ? 1 : 0);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.auto_restart = en;
}

// The recorded value is the one given; the engine limits its own target to the medium's length and
// treats negative seconds as 0.
void lv_ffmpeg_player_goto(lv_obj_t* obj, int sec) {
    ffmpegLog("lv_ffmpeg_player_goto %d", sec);
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return;
    f->state.goto_sec = sec;
#if ZEL_LV_FFMPEG
    if (f->engine) f->engine->seek(sec);
#endif
}

// The size pictures are converted to, not that of the object, which lv_ffmpeg_player_set_show_size
// changes. With either side 0 or less the engine uses the medium's own size.
void lv_ffmpeg_player_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    ffmpegLog("lv_ffmpeg_player_set_size %d %d", static_cast<int>(w), static_cast<int>(h));
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.size_w = w;
        f->state.size_h = h;
#if ZEL_LV_FFMPEG
        ffmpegApplyOutput(f);
#endif
    }
}

// 256 is the natural size: 128 halves both sides and 512 doubles them.
void lv_ffmpeg_player_set_zoom(lv_obj_t* obj, uint16_t zoom) {
    ffmpegLog("lv_ffmpeg_player_set_zoom %u", static_cast<unsigned>(zoom));
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.zoom = zoom;
#if ZEL_LV_FFMPEG
        ffmpegApplyOutput(f);
#endif
    }
}

void lv_ffmpeg_player_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    ffmpegLog("lv_ffmpeg_player_set_pos %d %d", static_cast<int>(x), static_cast<int>(y));
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return;
    f->state.pos_x = x;
    f->state.pos_y = y;
    lv_obj_set_pos(obj, x, y);
}

// Changes the object's box only; the pictures are still converted to the size from
// lv_ffmpeg_player_set_size.
void lv_ffmpeg_player_set_show_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    ffmpegLog("lv_ffmpeg_player_set_show_size %d %d", static_cast<int>(w), static_cast<int>(h));
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return;
    f->state.show_w = w;
    f->state.show_h = h;
    lv_obj_set_size(obj, w, h);
}

void lv_ffmpeg_player_set_flip(lv_obj_t* obj, bool flip) {
    ffmpegLog("lv_ffmpeg_player_set_flip %d", flip ? 1 : 0);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.flip = flip;
#if ZEL_LV_FFMPEG
        ffmpegApplyOutput(f);
#endif
    }
}

void lv_ffmpeg_set_camera(lv_obj_t* obj, int w, int h, int fps) {
    ffmpegLog("lv_ffmpeg_set_camera %d %d %d", w, h, fps);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.cam_w = w;
        f->state.cam_h = h;
        f->state.cam_fps = fps;
    }
}

// Stores the volume for all players and, with decoding on, tells the output. The callback runs
// after the lock is released, since it may call back into functions that take it.
void lv_ffmpeg_player_set_volume(int volume) {
    ffmpegLog("lv_ffmpeg_player_set_volume %d", volume);
    void (*cb)(int) = nullptr;
    {
        zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
        std::lock_guard<std::mutex> lk(s.mtx);
        s.global.volume = volume;
        if (s.decoding) cb = s.global.audio_volume;
    }
    // A sounding medium applies it at once; the next one at its start.
    if (cb != nullptr) cb(volume);
}

// Read when a source is set, so a medium already open keeps its transport. Null is stored as an
// empty string.
void lv_ffmpeg_player_set_rtsp_transport(const char* transport) {
    ffmpegLog("lv_ffmpeg_player_set_rtsp_transport %s", ffmpegText(transport));
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.rtsp_transport = transport ? transport : "";
}

double lv_ffmpeg_get_duration(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_duration");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return 0.0;
#if ZEL_LV_FFMPEG
    if (f->engine) return f->engine->duration();
#endif
    return f->state.duration;
}

double lv_ffmpeg_get_played_time(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_played_time");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return 0.0;
#if ZEL_LV_FFMPEG
    if (f->engine) return f->engine->played();
#endif
    return f->state.played;
}

int lv_ffmpeg_get_frame_num(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_frame_num");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return 0;
#if ZEL_LV_FFMPEG
    if (f->engine) return f->engine->frameNum();
#endif
    return f->state.frame_num;
}

// Asks the file itself while decoding is on, otherwise the table filled by setPathInfo. The three
// out pointers are optional, and those given are written even for an unknown path, with zeros.
int lv_ffmpeg_get_frame_num_by_path(const char* path, int* w, int* h, int* fps) {
    ffmpegLog("lv_ffmpeg_get_frame_num_by_path %s", ffmpegText(path));
#if ZEL_LV_FFMPEG
    // Files only: a camera or a network source could keep this thread
    // waiting.
    if (path != nullptr && zel::lv::ffmpeg::decoding()) {
        int pw = 0, ph = 0, pf = 0;
        const int frames = zel::lv::ffmpeg::probeFile(path, &pw, &ph, &pf);
        if (w) *w = pw;
        if (h) *h = ph;
        if (fps) *fps = pf;
        return frames;
    }
#endif
    zel::lv::ffmpeg::FfmpegPathInfo info;
    if (path != nullptr) {
        zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
        std::lock_guard<std::mutex> lk(s.mtx);
        auto it = s.paths.find(path);
        if (it != s.paths.end()) info = it->second;
    }
    if (w) *w = info.w;
    if (h) *h = info.h;
    if (fps) *fps = info.fps;
    return info.frames;
}

// One callback serves all players and is told which one ended. Its return value matters: 0 lets
// auto restart take over, anything else prevents that.
void lv_ffmpeg_play_next_cb(int (*cb)(lv_obj_t* player)) {
    ffmpegLog("lv_ffmpeg_play_next_cb");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.play_next = cb;
}

void lv_ffmpeg_set_audio_device_init_cb(void (*cb)(int rate, bool stereo)) {
    ffmpegLog("lv_ffmpeg_set_audio_device_init_cb %s", cb ? "set" : "none");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.audio_init = cb;
}

void lv_ffmpeg_set_audio_device_deinit_cb(void (*cb)(void)) {
    ffmpegLog("lv_ffmpeg_set_audio_device_deinit_cb %s", cb ? "set" : "none");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.audio_deinit = cb;
}

void lv_ffmpeg_set_audio_device_play_cb(int (*cb)(unsigned char* data, int len)) {
    ffmpegLog("lv_ffmpeg_set_audio_device_play_cb %s", cb ? "set" : "none");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.audio_play = cb;
}

void lv_ffmpeg_set_audio_device_volume_cb(void (*cb)(int volume)) {
    ffmpegLog("lv_ffmpeg_set_audio_device_volume_cb %s", cb ? "set" : "none");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.audio_volume = cb;
    // Set together with the callback under one lock, so audioOutput() cannot see the one without
    // the other.
    s.audio_volume_cleared = cb == nullptr;
}

void lv_ffmpeg_set_audio_device_delay_cb(int (*cb)(void)) {
    ffmpegLog("lv_ffmpeg_set_audio_device_delay_cb %s", cb ? "set" : "none");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.audio_delay = cb;
}

void lv_ffmpeg_set_max_picture(int w, int h) {
#if ZEL_LV_FFMPEG
    zel::lv::ffmpeg::setMaxPicture(w, h);
#else
    (void)w;
    (void)h;
#endif
}

void lv_ffmpeg_set_open_timeout(int ms) {
#if ZEL_LV_FFMPEG
    zel::lv::ffmpeg::setOpenTimeoutMs(ms);
#else
    (void)ms;
#endif
}

}  // extern "C"
