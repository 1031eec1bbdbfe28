// The media player object without decoders: an image object that stores
// what it is told, shows a black frame (or the still picture given with
// lv_img_set_src) and logs every call so tests can see what reached it.
#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "widgets/lv_ffmpeg_internal.h"
#include "widgets/lv_img_internal.h"

namespace zel::lv {

struct FfmpegExt : ImgExt {
    ffmpeg::PlayerState state;
    lv_obj_t* companion = nullptr;
};

struct FfmpegCompanionExt : ObjExt {
    lv_obj_t* player = nullptr;
};

namespace ffmpeg {

namespace {

struct FfmpegPathInfo {
    int frames = 0, w = 0, h = 0, fps = 0;
};

// The log and the controls are read by tests from the test's thread while
// the user-interface thread calls in; one lock keeps them whole.
struct FfmpegShared {
    std::mutex mtx;
    GlobalState global;
    std::vector<std::string> log;
    bool init_fails = false;
    std::set<std::string> refused;
    std::map<std::string, FfmpegPathInfo> paths;
};

FfmpegShared& ffmpegShared() {
    // Never freed: a player may be deleted while the process exits.
    static FfmpegShared* s = new FfmpegShared();
    return *s;
}

void ffmpegLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ffmpegLog(const char* fmt, ...) {
    char buf[1200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.log.emplace_back(buf);
}

}  // namespace

}  // namespace ffmpeg

namespace {

FfmpegExt* ffmpegExt(const lv_obj_t* obj) {
    if (obj == nullptr || !isLive(obj) || !lv_obj_has_class(obj, &lv_ffmpeg_player_class)) return nullptr;
    return static_cast<FfmpegExt*>(obj->ext.get());
}

FfmpegExt* ffmpegOrWarn(const lv_obj_t* obj, const char* func) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) ZEL_LV_LOG_WARN("%s: not a media player", func);
    return f;
}

ObjExt* makeFfmpegExt() { return new FfmpegExt; }
ObjExt* makeFfmpegCompanionExt() { return new FfmpegCompanionExt; }

void ffmpegConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    // The frame a player shows before any medium: black.
    lv_obj_set_style_bg_color(obj, lv_color_make(0, 0, 0), 0);
    lv_obj_set_style_bg_opa(obj, LV_OPA_COVER, 0);
}

void ffmpegDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    FfmpegExt* f = static_cast<FfmpegExt*>(obj->ext.get());
    lv_obj_t* companion = f->companion;
    f->companion = nullptr;
    if (companion == nullptr || !isLive(companion)) return;
    static_cast<FfmpegCompanionExt*>(companion->ext.get())->player = nullptr;
    // A player deleted on its own takes its companion along.
    if (!companion->being_deleted) lv_obj_del(companion);
}

void ffmpegCompanionConstructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_obj_clear_flag(obj, LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_CLICK_FOCUSABLE);
    lv_obj_set_size(obj, 0, 0);
    lv_obj_set_style_bg_opa(obj, LV_OPA_TRANSP, 0);
    lv_obj_set_style_border_width(obj, 0, 0);
}

void ffmpegCompanionDestructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* c = static_cast<FfmpegCompanionExt*>(obj->ext.get());
    lv_obj_t* player = c->player;
    c->player = nullptr;
    if (player == nullptr || !isLive(player)) return;
    static_cast<FfmpegExt*>(player->ext.get())->companion = nullptr;
    if (!player->being_deleted) lv_obj_del(player);
}

const char* ffmpegText(const char* s) { return s ? s : "(null)"; }

}  // namespace

namespace ffmpeg {

bool playerState(const lv_obj_t* obj, PlayerState* out) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) return false;
    *out = f->state;
    return true;
}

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

void setPathInfo(const std::string& path, int frames, int w, int h, int fps) {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.paths[path] = FfmpegPathInfo{frames, w, h, fps};
}

void resetControls() {
    FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global = GlobalState{};
    s.log.clear();
    s.init_fails = false;
    s.refused.clear();
    s.paths.clear();
}

void setDuration(lv_obj_t* obj, double seconds) {
    if (FfmpegExt* f = ffmpegExt(obj)) f->state.duration = seconds;
}

void setFrameNum(lv_obj_t* obj, int frame) {
    if (FfmpegExt* f = ffmpegExt(obj)) f->state.frame_num = frame;
}

void setPlayedTime(lv_obj_t* obj, double seconds) {
    FfmpegExt* f = ffmpegExt(obj);
    if (f == nullptr) return;
    f->state.played = seconds;
    lv_event_send(obj, LV_EVENT_VALUE_CHANGED, nullptr);
}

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

bool lv_ffmpeg_init(void) {
    ffmpegLog("lv_ffmpeg_init");
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return !s.init_fails;
}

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

lv_res_t lv_ffmpeg_player_set_src(lv_obj_t* obj, const char* path) {
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    ffmpegLog("lv_ffmpeg_player_set_src %s", ffmpegText(path));
    if (f == nullptr || path == nullptr) return LV_RES_INV;
    f->state.src = path;
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    return s.refused.count(path) ? LV_RES_INV : LV_RES_OK;
}

void lv_ffmpeg_player_set_cmd(lv_obj_t* obj, lv_ffmpeg_player_cmd_t cmd) {
    ffmpegLog("lv_ffmpeg_player_set_cmd %d", static_cast<int>(cmd));
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.cmd = cmd;
}

void lv_ffmpeg_player_set_auto_restart(lv_obj_t* obj, bool en) {
    ffmpegLog("lv_ffmpeg_player_set_auto_restart %d", en ? 1 : 0);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.auto_restart = en;
}

void lv_ffmpeg_player_goto(lv_obj_t* obj, int sec) {
    ffmpegLog("lv_ffmpeg_player_goto %d", sec);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.goto_sec = sec;
}

void lv_ffmpeg_player_set_size(lv_obj_t* obj, lv_coord_t w, lv_coord_t h) {
    ffmpegLog("lv_ffmpeg_player_set_size %d %d", static_cast<int>(w), static_cast<int>(h));
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.size_w = w;
        f->state.size_h = h;
    }
}

void lv_ffmpeg_player_set_zoom(lv_obj_t* obj, uint16_t zoom) {
    ffmpegLog("lv_ffmpeg_player_set_zoom %u", static_cast<unsigned>(zoom));
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.zoom = zoom;
}

void lv_ffmpeg_player_set_pos(lv_obj_t* obj, lv_coord_t x, lv_coord_t y) {
    ffmpegLog("lv_ffmpeg_player_set_pos %d %d", static_cast<int>(x), static_cast<int>(y));
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    if (f == nullptr) return;
    f->state.pos_x = x;
    f->state.pos_y = y;
    lv_obj_set_pos(obj, x, y);
}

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
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) f->state.flip = flip;
}

void lv_ffmpeg_set_camera(lv_obj_t* obj, int w, int h, int fps) {
    ffmpegLog("lv_ffmpeg_set_camera %d %d %d", w, h, fps);
    if (FfmpegExt* f = ffmpegOrWarn(obj, __func__)) {
        f->state.cam_w = w;
        f->state.cam_h = h;
        f->state.cam_fps = fps;
    }
}

void lv_ffmpeg_player_set_volume(int volume) {
    ffmpegLog("lv_ffmpeg_player_set_volume %d", volume);
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.volume = volume;
}

void lv_ffmpeg_player_set_rtsp_transport(const char* transport) {
    ffmpegLog("lv_ffmpeg_player_set_rtsp_transport %s", ffmpegText(transport));
    zel::lv::ffmpeg::FfmpegShared& s = ffmpegShared();
    std::lock_guard<std::mutex> lk(s.mtx);
    s.global.rtsp_transport = transport ? transport : "";
}

double lv_ffmpeg_get_duration(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_duration");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    return f ? f->state.duration : 0.0;
}

double lv_ffmpeg_get_played_time(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_played_time");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    return f ? f->state.played : 0.0;
}

int lv_ffmpeg_get_frame_num(lv_obj_t* obj) {
    ffmpegLog("lv_ffmpeg_get_frame_num");
    FfmpegExt* f = ffmpegOrWarn(obj, __func__);
    return f ? f->state.frame_num : 0;
}

int lv_ffmpeg_get_frame_num_by_path(const char* path, int* w, int* h, int* fps) {
    ffmpegLog("lv_ffmpeg_get_frame_num_by_path %s", ffmpegText(path));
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
}

}  // extern "C"
