/* Board support library: the four-channel media player, its per-channel
 * option tables and status word. Needs the FFmpeg headers. */
#ifndef ZEL_MM_PLAYER_H
#define ZEL_MM_PLAYER_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MM_PLAYER_CHANNELS 4

/* Options of a channel, kept across close and open (64 bytes). */
typedef struct {
    int32_t audio_only;    /* non-zero: the video stream is ignored */
    int32_t video_only;    /* non-zero: the audio stream is ignored */
    int32_t video_ratio;   /* 0 own aspect, 1 fill, 2 4:3, 3 16:9 */
    int32_t video_rotate;  /* 0 none, 1 90 degrees clockwise, 2 180, 3 270 */
    int32_t audio_device;  /* audio-out device of pause, resume, volume, mute (0-4) */
    int32_t audio_layout;  /* 4 once the audio output opened */
    int32_t enable_scaler; /* pictures pass a scaler channel (needed by set_window) */
    char resolution[32];   /* FFmpeg "max_resolution" */
    int32_t play_mode;     /* 1: loop */
} MmPlayOptions;

/* Network stream options (27 bytes). */
typedef struct {
    char rtsp_transport[20];
    char listen_timeout[5];
    uint8_t hard_decode;    /* 1: H.264/H.265 on the hardware decoder */
    uint8_t flip_image_hor; /* 1: the scaler mirrors the picture */
} MmStreamOptions;

/* Camera options (40 bytes). */
typedef struct {
    char camera_resolution[32]; /* FFmpeg "video_size" */
    char camera_framerate[8];   /* FFmpeg "framerate" */
} MmCameraOptions;

ZEL_ASSETS_API extern MmPlayOptions g_opts_arr[MM_PLAYER_CHANNELS];
ZEL_ASSETS_API extern MmStreamOptions g_rtsp_opts_arr[MM_PLAYER_CHANNELS];
ZEL_ASSETS_API extern MmCameraOptions g_camera_opts_arr[MM_PLAYER_CHANNELS];

/* Status word bits (mm_player_get_status). */
#define MM_STATUS_AUDIO_DONE 0x1
#define MM_STATUS_VIDEO_DONE 0x2
#define MM_STATUS_USER_PAUSED 0x4
#define MM_STATUS_AUDIO_DECODE_ERROR 0x8
#define MM_STATUS_VIDEO_DECODE_ERROR 0x10
#define MM_STATUS_VIDEO_LAG 0x20
#define MM_STATUS_NET_TIMEOUT 0x40
#define MM_STATUS_NET_UNREACHABLE 0x80
#define MM_STATUS_OPEN_FAILED 0x100
#define MM_STATUS_MUTED 0x200
#define MM_STATUS_AUDIO_OUT_PAUSED 0x400
#define MM_STATUS_LOOP_MODE 0x800
#define MM_STATUS_SWITCH_FILE 0x1000
#define MM_STATUS_OPENING 0x2000
#define MM_STATUS_READ_ERROR 0x4000
/* While any of these is set the channel has stopped. */
#define MM_STATUS_FATAL_MASK 0x1F8

/* The player record of an open channel. */
typedef struct MmPlayer MmPlayer;

/* Sets an option of a channel (0-3) before it opens: 0 stored, -1
 * rejected (an unknown key, a text too long for its field, a value out of
 * range). */
ZEL_ASSETS_API int mm_player_set_opts(const char* key, const char* text, int number, int channel);

/* The channel interface. A channel number outside 0-3 is refused with -1
 * (or ignored by the calls that answer nothing or the channel). Paths of
 * snapshots and intercut files hold at most 255 characters. */

/* Opens `path` (a file, a network address or a "/dev/video" camera) on a
 * channel into a width x height window; 0, or -1 with nothing left open. */
ZEL_ASSETS_API int mm_player_open(const char* path, uint16_t x, uint16_t y, uint16_t width, uint16_t height,
                                  int32_t channel);
/* Stops and releases the channel; 0, or -1 when it was not open. */
ZEL_ASSETS_API int mm_player_close(uint8_t channel);
/* 0, or -1 without a player or when already paused (resume: not paused). */
ZEL_ASSETS_API int mm_player_pause(uint8_t channel);
ZEL_ASSETS_API int mm_player_resume(uint8_t channel);
/* Seconds from the source's start; -1 with NaN out when there is none yet. */
ZEL_ASSETS_API int mm_player_getposition(double* position, uint8_t channel);
/* Seconds (0 when the source gives none); -1 with NaN out without a player. */
ZEL_ASSETS_API int mm_player_getduration(double* duration, uint8_t channel);
/* Moves by `delta` seconds, or to `time`, within the source; 0 or -1. */
ZEL_ASSETS_API int mm_player_seek(uint8_t channel, double delta);
ZEL_ASSETS_API int mm_player_seek2time(uint8_t channel, double time);
/* 0-100 (0 mutes); 0, or -1 without a player or when the device refuses. */
ZEL_ASSETS_API int mm_player_set_volumn(int32_t volume, uint8_t channel);
ZEL_ASSETS_API int mm_player_set_mute(uint8_t mute, uint8_t channel);
/* Places the picture (needs "enable_scaler"); 0 or -1. */
ZEL_ASSETS_API int mm_player_set_window(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t channel);
/* The status word, or -1 without a player. */
ZEL_ASSETS_API int mm_player_get_status(uint8_t channel);
/* Hides (1) or shows (0) the channel's picture; a closed channel's still
 * enabled display port is disabled by hide. 0, or -1 when the display
 * refuses. */
ZEL_ASSETS_API int mm_player_flush_screen(uint8_t hide, uint8_t channel);
/* Physical address of the channel's picture buffer, 0 without one. */
ZEL_ASSETS_API uint64_t mm_player_get_data_addr(uint8_t channel);
ZEL_ASSETS_API int32_t mm_player_switch_file(int32_t channel);
/* The picture's size, frame rate and frame count; zeros without video. */
ZEL_ASSETS_API void mm_player_get_video_size(int32_t* width, int32_t* height, int32_t* fps, int32_t* frames,
                                             uint8_t channel);
/* Writes the next picture shown as a JPEG file: 1 requested, 0 empty path,
 * -1 refused. */
ZEL_ASSETS_API int mm_player_save_pic(const char* path, uint8_t channel);
/* 1: the channel sends no sound; otherwise it becomes the only one that
 * does. */
ZEL_ASSETS_API void mm_player_ignore_audio(uint8_t ignore, uint8_t channel);
/* Plays a 48 kHz mono 16-bit WAV file's data in place of the sound; the
 * header read's result (44), or -1. */
ZEL_ASSETS_API int mm_player_intercut_wav(const char* path, uint8_t channel);
/* Non-zero: the decoders take packets and drop them. */
ZEL_ASSETS_API int32_t mm_player_flush(int32_t channel, int32_t value);
/* Empties the channel's queues and rings; 0, or -1 when not open. */
ZEL_ASSETS_API int mm_player_flush_buffer(uint8_t channel);

/* Fills the record's back-end table; 0, or -1 for a null record. */
ZEL_ASSETS_API int mm_player_callback(MmPlayer* record);

#ifdef __cplusplus
}
#endif

#endif
