/*
 * Graphics layer: the media player object. Included by lvgl.h; valid C99
 * and C++. User-interface thread only; the end-of-medium callback is called
 * on that thread too.
 *
 * The player is an image object (lv_img_set_src shows a still picture in
 * it). Beside it, under the same parent, the layer keeps a companion object
 * (lv_ffmpeg_player_get_companion, zel_lvgl_ext.h); deleting the companion
 * deletes the player with it.
 *
 * A build with FFmpeg decodes on one worker thread per player; the pictures
 * are shown, VALUE_CHANGED sent while playing and the end-of-medium
 * callback run on the user-interface thread. A source is a regular file, a
 * camera ("/dev/video" and a number) or a URL; a file that cannot be played
 * is refused at once, a camera or URL is opened by the worker with a
 * time-out, and one that fails ends like a finished medium. The audio
 * callbacks are called on the worker: the sound is resampled to 16-bit PCM
 * at the rate and channels the init callback was told. Setting the volume
 * callback to NULL turns the sound off (the pictures then run on the
 * player's own clock) until one is set again. A build without FFmpeg
 * decodes nothing: every setter stores its value, the time and frame
 * queries answer 0, and no medium ever ends by itself.
 */
/* Included alone, it takes lvgl.h first, which brings this file in at its
 * own place. */
#include "lvgl.h"

#ifndef ZEL_LV_FFMPEG_H
#define ZEL_LV_FFMPEG_H

#ifdef __cplusplus
extern "C" {
#endif

extern const lv_obj_class_t lv_ffmpeg_player_class;

typedef enum {
    LV_FFMPEG_PLAYER_CMD_START = 0,
    LV_FFMPEG_PLAYER_CMD_STOP = 1,
    LV_FFMPEG_PLAYER_CMD_PAUSE = 2,
    LV_FFMPEG_PLAYER_CMD_RESUME = 3,
    _LV_FFMPEG_PLAYER_CMD_LAST
} lv_ffmpeg_player_cmd_t;

/* Prepares the decoders; true when media can be played. */
bool lv_ffmpeg_init(void);

lv_obj_t * lv_ffmpeg_player_create(lv_obj_t * parent);
/* LV_RES_OK when the player accepted the source. */
lv_res_t lv_ffmpeg_player_set_src(lv_obj_t * obj, const char * path);
void lv_ffmpeg_player_set_cmd(lv_obj_t * obj, lv_ffmpeg_player_cmd_t cmd);
/* Starts the medium again when it ends (when the end-of-medium callback
 * started nothing else). */
void lv_ffmpeg_player_set_auto_restart(lv_obj_t * obj, bool en);
/* Jumps to second `sec` of the medium. */
void lv_ffmpeg_player_goto(lv_obj_t * obj, int sec);
/* The size the frames are decoded to (times the zoom); 0: their own. */
void lv_ffmpeg_player_set_size(lv_obj_t * obj, lv_coord_t w, lv_coord_t h);
/* 256 = scale 1. */
void lv_ffmpeg_player_set_zoom(lv_obj_t * obj, uint16_t zoom);
/* Where the player shows and how large: the object's position and size. */
void lv_ffmpeg_player_set_pos(lv_obj_t * obj, lv_coord_t x, lv_coord_t y);
void lv_ffmpeg_player_set_show_size(lv_obj_t * obj, lv_coord_t w, lv_coord_t h);
void lv_ffmpeg_player_set_flip(lv_obj_t * obj, bool flip);
/* Frame size and rate asked of a camera source. */
void lv_ffmpeg_set_camera(lv_obj_t * obj, int w, int h, int fps);
/* Process-wide: the output volume in dB (0: as the source has it; -60 and
 * below: silent), handed to the volume callback when there is one, else
 * applied to the samples (never above 0 dB); and the transport of RTSP
 * sources set after this call ("tcp", "udp"). */
void lv_ffmpeg_player_set_volume(int volume);
void lv_ffmpeg_player_set_rtsp_transport(const char * transport);

/* Seconds: the medium's length and how much of it has been played. */
double lv_ffmpeg_get_duration(lv_obj_t * obj);
double lv_ffmpeg_get_played_time(lv_obj_t * obj);
/* The number of the frame shown. */
int lv_ffmpeg_get_frame_num(lv_obj_t * obj);
/* The frame count of the medium at `path`, and (each pointer may be NULL)
 * its frame width, height and rate; 0 when unknown. */
int lv_ffmpeg_get_frame_num_by_path(const char * path, int * w, int * h, int * fps);

/* Process-wide: called with the player whose medium ended; returns 1 when
 * it started another. NULL removes it. */
void lv_ffmpeg_play_next_cb(int (*cb)(lv_obj_t * player));

/* Process-wide audio output of the players (NULL: none). */
void lv_ffmpeg_set_audio_device_init_cb(void (*cb)(int rate, bool stereo));
void lv_ffmpeg_set_audio_device_deinit_cb(void (*cb)(void));
void lv_ffmpeg_set_audio_device_play_cb(int (*cb)(unsigned char * data, int len));
void lv_ffmpeg_set_audio_device_volume_cb(void (*cb)(int volume));

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZEL_LV_FFMPEG_H */
