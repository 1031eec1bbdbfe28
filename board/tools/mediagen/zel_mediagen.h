/* Small media files for the media player's tests, benchmarks and demo:
 * a 320 x 240 (or other size), 25 fps clip whose pictures carry their
 * number in flat 16 x 16 blocks over a moving diagonal pattern, optionally
 * with a 440 Hz tone as 44.1 kHz stereo 16-bit PCM sound, and optionally
 * with marks (a flash in the pictures and a click in the sound at the same
 * time). Links FFmpeg directly. */
#ifndef ZEL_MEDIAGEN_H
#define ZEL_MEDIAGEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZEL_MEDIA_WIDTH 320
#define ZEL_MEDIA_HEIGHT 240
#define ZEL_MEDIA_FPS 25
#define ZEL_MEDIA_RATE 44100
/* Samples per audio packet. */
#define ZEL_MEDIA_AUDIO_FRAME 1024

typedef enum {
    ZEL_MEDIA_AV,       /* MPEG-4 video and PCM sound, NUT */
    ZEL_MEDIA_VIDEO,    /* MPEG-4 video only, NUT */
    ZEL_MEDIA_AUDIO,    /* PCM sound only, NUT */
    ZEL_MEDIA_SUBTITLE, /* one subtitle stream only, SubRip text */
    ZEL_MEDIA_H264,     /* H.264 video only, NUT */
    ZEL_MEDIA_AV_MARKED, /* as ZEL_MEDIA_AV, with a mark at each whole second
                          * after the start: a white picture (a flash) and,
                          * at the same time, a click in the sound */
} ZelMediaKind;

/* A mark's click: this many samples at this level, in both channels (the
 * tone stays below a quarter of it). */
#define ZEL_MEDIA_CLICK_SAMPLES 88
#define ZEL_MEDIA_CLICK_LEVEL 30000

/* Writes a clip of `seconds` (whole pictures) of the given kind to `path`.
 * 0 written; 1 when this FFmpeg has no encoder for the kind (nothing
 * written); negative on failure. One line on standard error explains
 * anything but 0. */
int zel_media_write(const char* path, ZelMediaKind kind, double seconds);
/* The same at another picture size (even, at least 224 x 32 so the number's
 * blocks fit). */
int zel_media_write_sized(const char* path, ZelMediaKind kind, double seconds, int width, int height);

/* The number a picture of the clip carries, read from its luma plane;
 * -1 when the blocks do not read as one. */
int zel_media_picture_number(const uint8_t* luma, int linesize, int width, int height);

/* 1 when the picture is a mark's flash (white around the number's blocks),
 * read from its luma plane; 0 otherwise. */
int zel_media_picture_flash(const uint8_t* luma, int linesize, int width, int height);

/* The standard set under `dir`: av.nut, video.nut, audio.nut, subtitle.srt
 * and, when H.264 can be encoded, h264.nut; 2 seconds each. 0 or negative. */
int zel_media_write_set(const char* dir);

#ifdef __cplusplus
}
#endif

#endif
