/* Control of the vendor SDK stand-in, for tests and the desktop demo: the
 * call log, error injection, memory accounting, the ports' last pictures and
 * the audio-out sink. Thread-safe.
 *
 * What it keeps is bounded, so a program that plays sound or calls the SDK
 * for hours stays the same size: the call log keeps the newest
 * MI_FAKE_LOG_KEEP lines (16384, about 1 MB) and counts every call; the
 * audio-out sink keeps the newest MI_FAKE_AO_SINK_KEEP bytes (4 MiB, about
 * 22 s of 48 kHz stereo) and MI_FAKE_AO_FRAMES_KEEP frame lengths (65536,
 * 256 KB) and counts every byte. */
#ifndef ZEL_MI_FAKE_H
#define ZEL_MI_FAKE_H

#include <stddef.h>

#include "mi_ao.h"
#include "mi_common.h"
#include "mi_disp.h"
#include "mi_divp.h"
#include "mi_gfx.h"
#include "mi_panel.h"
#include "mi_sys.h"
#include "mi_vdec.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MI_FAKE_LOG_KEEP 16384u
#define MI_FAKE_AO_SINK_KEEP (4u << 20)
#define MI_FAKE_AO_FRAMES_KEEP 65536u

/* Back to the initial state: log, injections, ports, audio out, panel and
 * settings cleared, every memory block released. Returns the number of
 * blocks from MI_SYS_MMA_Alloc that were still held (a leak in the caller). */
int mi_fake_reset(void);

/* The call log: one line per call, "NAME(arguments)". The text is a new
 * zero-terminated string of the lines kept (the newest MI_FAKE_LOG_KEEP),
 * oldest first, each ending in "\n" (free() it). */
char* mi_fake_log_text(void);
/* Calls logged since the last clear, those no longer kept included. */
size_t mi_fake_log_count(void);
void mi_fake_log_clear(void);
/* How many calls of `name` (exact function name) since the last clear. */
size_t mi_fake_calls(const char* name);

/* The next `times` calls of the function `name` return `code` (times < 0:
 * every call from now on). A later injection for the same name replaces it. */
void mi_fake_fail(const char* name, int times, MI_S32 code);

/* Clock of the paced audio-out mode, in microseconds; null: the monotonic
 * clock. */
void mi_fake_set_clock(uint64_t (*now_us)(void));

/* Memory blocks from MI_SYS_MMA_Alloc still held. */
size_t mi_fake_mma_blocks(void);
size_t mi_fake_mma_bytes(void);

/* Port buffers: when `none` is set, MI_SYS_ChnInputPortGetBuf has no buffer
 * to give. */
void mi_fake_port_no_buffer(int none);

/* The last picture a port showed (MI_SYS_ChnInputPortPutBuf, not dropped):
 * the two NV12 planes copied row by row with the buffer's stride. */
typedef struct {
    MI_U32 width;
    MI_U32 height;
    MI_U32 stride;
    MI_U32 format;
    unsigned puts; /* pictures shown on the port so far */
    unsigned char* data; /* stride * height luma bytes, then stride * height / 2 chroma bytes; free() it */
    size_t size;
} mi_fake_picture_t;
/* 0 and a copy when the port showed a picture; -1 otherwise (out zeroed). */
int mi_fake_port_picture(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port, mi_fake_picture_t* out);
unsigned mi_fake_port_puts(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port);
unsigned mi_fake_port_injects(MI_ModuleId_e mod, MI_U32 dev, MI_U32 chn, MI_U32 port);
/* Buffers handed out by MI_SYS_ChnInputPortGetBuf and not yet given back. */
unsigned mi_fake_port_buffers_out(void);

/* Audio out. The sink collects the accepted frames' bytes, keeping the
 * newest MI_FAKE_AO_SINK_KEEP in memory; with a path it also writes every
 * byte to a WAV file carrying the device's attributes. */
int mi_fake_ao_sink_path(const char* path); /* null: memory only; 0 ok */
/* Bytes accepted since the last clear, those no longer kept included. */
size_t mi_fake_ao_sink_size(void);
/* A copy of the bytes kept, oldest first (free() it); *len receives their
 * number: the size above, or the newest MI_FAKE_AO_SINK_KEEP of them. */
unsigned char* mi_fake_ao_sink_take(size_t* len);
void mi_fake_ao_sink_clear(void);
/* Lengths of the accepted frames kept (the newest MI_FAKE_AO_FRAMES_KEEP),
 * oldest first, into `lens` (at most `max`); returns how many are kept. */
size_t mi_fake_ao_frames(MI_U32* lens, size_t max);
/* Paced mode: MI_AO_SendFrame also answers busy while the bytes queued (sent
 * minus what the byte rate drained since the channel was enabled) would
 * exceed the queue (frame count x points per frame samples, at least one
 * frame). */
void mi_fake_ao_paced(int on);
/* Volume and mute last set on device `dev`. */
void mi_fake_ao_volume(MI_AUDIO_DEV dev, MI_S32* volumeDb, int* muted);
int mi_fake_ao_paused(MI_AUDIO_DEV dev, MI_AO_CHN chn);
int mi_fake_ao_enabled(MI_AUDIO_DEV dev, MI_AO_CHN chn);

/* Chip id answered by MI_SYS_ReadUuid. */
void mi_fake_set_uuid(MI_U64 id);

/* The records the panel calls received, copied; 0 when set, -1 when not.
 * The MIPI command bytes are copied too (at most `max`; *count receives
 * their number). */
int mi_fake_panel_param(MI_PANEL_ParamConfig_t* out);
int mi_fake_panel_mipi(MI_PANEL_MipiDsiConfig_t* out, unsigned char* cmd, size_t max, size_t* count);

/* Display input port and DIVP channel state as the setters left it. */
int mi_fake_disp_port_enabled(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);
int mi_fake_disp_port_shown(MI_DISP_LAYER layer, MI_DISP_INPUTPORT port);

#ifdef __cplusplus
}
#endif

#endif
