/* Board support library: audio out on device 0, channel 0. Two paths: WAV
 * files streamed by one background send thread (once, or looped for a run
 * time), and a PCM sink that a media player feeds from its own thread. Both
 * switch the audio amplifier (GPIO 12) on. */
#ifndef ZEL_BOARD_AO_H
#define ZEL_BOARD_AO_H

#include <stdint.h>

#include "zel_assets_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Stops any playback, sets the device up for the file (16-bit PCM, 1 or 2
 * channels) and starts playing it: once (runtime 0) or looped until
 * `runtime` seconds have passed. Volume in dB, -60 to 30. 0 playing; -1
 * parameters refused; 1 device set-up failed. The path is copied. */
ZEL_ASSETS_API int zel_ao_init(const char* path, uint32_t runtime, int volume);
/* Stops the playback, joins its thread and releases the channel and the
 * device. 0 done; -1 no playback had been started; 1 release failed. */
ZEL_ASSETS_API int zel_ao_deinit(void);
/* Plays another file on the output zel_ao_init configured, after stopping
 * the running playback. Prints why and starts nothing without such a device
 * or with a file it cannot play. */
ZEL_ASSETS_API void zel_ao_play_file(const char* path);
/* Pause and resume; the state changes only when the device accepted. */
ZEL_ASSETS_API void zel_ao_Pause(void);
ZEL_ASSETS_API void zel_ao_Resume(void);
/* 0 stopped, 1 playing, 2 paused. */
ZEL_ASSETS_API uint8_t zel_ao_getSta(void);
/* Whole seconds: the file's length, and the time played (growing past the
 * length when looping); 0 when stopped. */
ZEL_ASSETS_API uint32_t zel_ao_getDuration(void);
ZEL_ASSETS_API uint32_t zel_ao_getCurTime(void);
/* The loop's run time, taken at the send thread's next check. */
ZEL_ASSETS_API void zel_ao_set_runtime(uint32_t seconds);
/* dB, only while playing or paused. 0 applied; -1 stopped or refused by
 * the device. */
ZEL_ASSETS_API int zel_ao_set_volume(int db);
/* 0-100: 0 mutes at -60 dB, else 45 x log10(v) - 60 dB, at most 30; only
 * while the channel is enabled. 0 applied; -1 no enabled channel or refused
 * by the device. */
ZEL_ASSETS_API int zel_ao_set_volume2(int volume);

/* The media player's sink: sets device 0 up for (rate, mono) and hands PCM
 * over in pieces of 1024 bytes, blocking while the device is busy. The play
 * call answers the first failure other than busy, else 0. */
ZEL_ASSETS_API void zel_ao_init_4ffmpeg(int rate, uint8_t mono);
ZEL_ASSETS_API int zel_ao_play_4ffmpeg(const uint8_t* data, int len);
/* How many bytes handed to the sink the device still holds (its busy
 * count); -1 when the device cannot tell (not set up). */
ZEL_ASSETS_API int zel_ao_held_4ffmpeg(void);

#ifdef __cplusplus
}
#endif

#endif
