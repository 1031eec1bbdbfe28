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

/* Fills the record's back-end table; 0, or -1 for a null record. */
ZEL_ASSETS_API int mm_player_callback(MmPlayer* record);

#ifdef __cplusplus
}
#endif

#endif
