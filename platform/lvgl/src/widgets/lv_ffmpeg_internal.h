// What the media player object stores, and the controls the test kit drives
// it with. Not part of the public C API.
//
// With FFmpeg the player decodes (lv_ffmpeg_engine.h); the test kit can turn
// that off for the process, and the player then only records: any source is
// accepted unless refused here, times and frame numbers are what the kit set,
// and a medium ends only through endMedium.
#pragma once

#include <string>
#include <vector>

#include "lvgl.h"

namespace zel::lv::ffmpeg {

// Everything the setters of one player stored.
struct PlayerState {
    std::string src;
    int cmd = -1;  // last command, -1 before any
    bool auto_restart = false;
    int goto_sec = -1;
    lv_coord_t size_w = 0, size_h = 0;
    uint16_t zoom = 256;
    lv_coord_t pos_x = 0, pos_y = 0;
    lv_coord_t show_w = 0, show_h = 0;
    bool flip = false;
    int cam_w = 0, cam_h = 0, cam_fps = 0;
    double duration = 0;
    double played = 0;
    int frame_num = 0;
};

// The process-wide settings.
struct GlobalState {
    int volume = 0;
    std::string rtsp_transport;
    int (*play_next)(lv_obj_t*) = nullptr;
    void (*audio_init)(int, bool) = nullptr;
    void (*audio_deinit)() = nullptr;
    int (*audio_play)(unsigned char*, int) = nullptr;
    void (*audio_volume)(int) = nullptr;
};

// False for an object that is not a player.
bool playerState(const lv_obj_t* obj, PlayerState* out);
GlobalState globalState();

// Every call while decoding is off, "<function> <arguments>" in call order.
std::vector<std::string> calls();
void clearCalls();

// lv_ffmpeg_init answers false while set.
void setInitFails(bool fail);
// lv_ffmpeg_player_set_src refuses this source (stored all the same).
void addRefusedSource(const std::string& src);
// The answers of lv_ffmpeg_get_frame_num_by_path for `path`.
void setPathInfo(const std::string& path, int frames, int w, int h, int fps);
// Back to a fresh process: no failures, no path table, empty log, the global
// settings cleared.
void resetControls();

// Whether this build decodes at all, and whether it does now.
bool decodingBuilt();
void setDecoding(bool on);
bool decoding();
// The clock the player holds its pictures to (seconds of the medium, NaN
// when it has none, or for anything but a decoding player).
double masterClock(lv_obj_t* obj);

void setDuration(lv_obj_t* obj, double seconds);
void setFrameNum(lv_obj_t* obj, int frame);
// Stores the played time and sends LV_EVENT_VALUE_CHANGED to the player.
void setPlayedTime(lv_obj_t* obj, double seconds);
// Ends the current medium of `obj`: the stored play-next callback's result
// (0 without one). User-interface thread only.
int endMedium(lv_obj_t* obj);

}  // namespace zel::lv::ffmpeg
