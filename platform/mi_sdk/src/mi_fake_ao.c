/* MI_AO of the stand-in: attributes stored, frames collected in a sink
 * (the newest MI_FAKE_AO_SINK_KEEP bytes and MI_FAKE_AO_FRAMES_KEEP frame
 * lengths in memory, everything in a WAV file when a path is set), busy
 * answers on request, while paused and, in the paced mode, while the
 * modelled queue is full. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mi_fake_internal.h"

/* Models audio output devices and their channels in static tables, recording sound instead of
   playing it. Each MI_AO call runs between fake_begin, which takes the shared lock and may return
   an injected error, and fake_end, which releases it. A frame that MI_AO_SendFrame accepts goes
   through sink_add to the ring of lengths, the ring of bytes and, when one is open, the WAV file.
   A device has to be enabled before its channels, and a channel before it takes frames. The
   mi_fake_ao functions at the end read or switch this state under the same lock. */
#define MAX_DEVS 3
#define MAX_CHNS 4

/* State of one device. The queue of a channel is not stored as data but as a point in time,
   drained_at, from which the queued bytes are worked out with the byte rate. */
typedef struct {
    MI_AUDIO_Attr_t attr;
    int attr_set;
    int enabled;
    MI_S32 volume;
    int muted;
    struct {
        int enabled;
        int paused;
        uint64_t drained_at; /* time the queued sound has played out */
        uint64_t paused_left; /* queued time left when paused */
    } chn[MAX_CHNS];
} Dev;

static Dev g_dev[MAX_DEVS];
/* While 0, MI_AO_SendFrame accepts frames at any speed and adds nothing to drained_at. */
static int g_paced;

/* The sink's bytes: a ring of at most MI_FAKE_AO_SINK_KEEP bytes, grown as
 * needed, the oldest at g_sink_first; g_sink_total counts every byte. */
static unsigned char* g_sink;
/* g_sink_kept never exceeds g_sink_cap, and both stay 0 until the first byte arrives; the modulo
   steps in sink_keep need a capacity above 0. */
static size_t g_sink_cap, g_sink_first, g_sink_kept, g_sink_total;
/* The newest frame lengths, a ring the same way. */
static MI_U32* g_frames;
static size_t g_frames_first, g_frames_kept;
static FILE* g_wav;
/* Sound bytes in the file, without the 44 header bytes. 0 also means that the format in g_wav_attr
   is still open. */
static size_t g_wav_data;
static MI_AUDIO_Attr_t g_wav_attr;

/* Needs the lock held by the caller. Clearing g_wav makes sink_add skip the file, and a zero count
   lets the next file take its own format. */
static void sink_close(void)
{
    if (g_wav)
        fclose(g_wav);
    g_wav = NULL;
    g_wav_data = 0;
}

/* Runs inside mi_fake_reset, which already holds the lock, so it must not lock again. An open WAV
   file is closed too; its path has to be set anew afterwards. */
void fake_ao_reset(void)
{
    memset(g_dev, 0, sizeof g_dev);
    g_paced = 0;
    free(g_sink);
    g_sink = NULL;
    g_sink_cap = g_sink_first = g_sink_kept = g_sink_total = 0;
    free(g_frames);
    g_frames = NULL;
    g_frames_first = g_frames_kept = 0;
    sink_close();
}

/* Gives NULL for a number outside 0 to 2; callers test this before they touch the device. */
static Dev* dev_of(MI_AUDIO_DEV d) { return d >= 0 && d < MAX_DEVS ? &g_dev[d] : NULL; }
static int chn_ok(MI_AO_CHN c) { return c >= 0 && c < MAX_CHNS; }

/* An explicit channel count wins; only when it is 0 does the sound mode decide, with mode 1 giving
   two channels and the others one. */
static unsigned channels_of(const MI_AUDIO_Attr_t* a)
{
    if (a->u32ChnCnt)
        return a->u32ChnCnt;
    return a->eSoundmode == 1 ? 2 : 1;
}

/* Counts two bytes per sample whatever eBitwidth says. A rate of 48000 with two channels gives
   192000 bytes per second; attributes that were not set give 0, so callers test the rate before
   dividing by it. */
static uint64_t byte_rate(const MI_AUDIO_Attr_t* a) { return (uint64_t)a->eSamplerate * 2u * channels_of(a); }

/* Size of the modelled queue in bytes. Zero fields count as 1 frame and 1024 points, so the result
   is not 0 for an unset device. Example: 4 frames of 1024 points in stereo give 4 * 1024 * 2 * 2 =
   16384. */
static uint64_t capacity(const MI_AUDIO_Attr_t* a)
{
    uint64_t frames = a->u32FrmNum ? a->u32FrmNum : 1;
    uint64_t points = a->u32PtNumPerFrm ? a->u32PtNumPerFrm : 1024;
    return frames * points * 2u * channels_of(a);
}

/* Writes byte by byte, so the file is little-endian on any host and p needs no alignment. */
static void put_le32(unsigned char* p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

/* Builds the 44-byte header for 16-bit PCM. Example: mono at 16000 with 3200 data bytes gives a
   RIFF size of 3236, a byte rate of 32000 and a block size of 2. */
static void wav_header(unsigned char h[44], const MI_AUDIO_Attr_t* a, size_t data)
{
    unsigned ch = channels_of(a);
    memcpy(h, "RIFF", 4);
    /* The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data. */
    put_le32(h + 4, (uint32_t)(data + 36));
    memcpy(h + 8, "WAVEfmt ", 8);
    put_le32(h + 16, 16);
    /* Format tag 1 is plain PCM, stored as two little-endian bytes like the other short fields. */
    h[20] = 1;
    h[21] = 0;
    h[22] = (unsigned char)ch;
    h[23] = 0;
    put_le32(h + 24, a->eSamplerate);
    put_le32(h + 28, (uint32_t)byte_rate(a));
    h[32] = (unsigned char)(2 * ch);
    h[33] = 0;
    h[34] = 16;
    h[35] = 0;
    memcpy(h + 36, "data", 4);
    put_le32(h + 40, (uint32_t)data);
}

static void frames_add(MI_U32 len)
{
    /* Allocated on first use. If that fails, this length is lost but the next frame tries again. */
    if (!g_frames) {
        g_frames = malloc(MI_FAKE_AO_FRAMES_KEEP * sizeof *g_frames);
        if (!g_frames)
            return;
    }
    /* Writes just behind the newest entry. In a full ring that slot holds the oldest one: with 4
       slots, first 1 and kept 4, slot (1 + 4) % 4 = 1 is overwritten and first moves to 2. */
    g_frames[(g_frames_first + g_frames_kept) % MI_FAKE_AO_FRAMES_KEEP] = len;
    if (g_frames_kept < MI_FAKE_AO_FRAMES_KEEP)
        g_frames_kept++;
    else
        g_frames_first = (g_frames_first + 1) % MI_FAKE_AO_FRAMES_KEEP;
}

/* Keeps the newest bytes: below the window the ring grows and never wraps
 * (g_sink_first stays 0); at the window it wraps and drops the oldest. */
static void sink_keep(const unsigned char* data, size_t len)
{
    /* Input as large as the window replaces everything, so only its tail is kept and the ring
       starts again at 0. */
    if (len >= MI_FAKE_AO_SINK_KEEP) {
        data += len - MI_FAKE_AO_SINK_KEEP;
        len = MI_FAKE_AO_SINK_KEEP;
        g_sink_first = g_sink_kept = 0;
    }
    /* Growing is done only below the window, while the oldest byte is at index 0. A wrapped ring
       could not be enlarged by realloc without breaking its order. */
    if (g_sink_kept + len > g_sink_cap && g_sink_cap < MI_FAKE_AO_SINK_KEEP) {
        size_t cap = g_sink_cap ? g_sink_cap : 65536;
        /* Doubles until the data fits or the window is reached: with 60000 bytes kept and 10000
           new ones, 65536 becomes 131072, if the window allows it. */
        while (cap < g_sink_kept + len && cap < MI_FAKE_AO_SINK_KEEP)
            cap *= 2;
        if (cap > MI_FAKE_AO_SINK_KEEP)
            cap = MI_FAKE_AO_SINK_KEEP;
        /* The result goes to a separate pointer, so a failure leaves the old ring valid. The new
           bytes are then missing from the ring, though sink_add has already counted them. */
        unsigned char* grown = realloc(g_sink, cap);
        if (!grown)
            return;
        g_sink = grown;
        g_sink_cap = cap;
    }
    /* Makes room by dropping the oldest bytes. With a capacity of 100, first 0, kept 90 and 30 new
       bytes, drop is 20: first becomes 20 and kept 70. Writing starts at 90, puts 10 bytes at the
       end and 20 at the front, and kept is 100 again. */
    size_t drop = g_sink_kept + len > g_sink_cap ? g_sink_kept + len - g_sink_cap : 0;
    g_sink_first = (g_sink_first + drop) % g_sink_cap;
    g_sink_kept -= drop;
    size_t at = (g_sink_first + g_sink_kept) % g_sink_cap;
    size_t first = len < g_sink_cap - at ? len : g_sink_cap - at;
    memcpy(g_sink + at, data, first);
    memcpy(g_sink, data + first, len - first);
    g_sink_kept += len;
}

/* Takes one accepted frame, with the lock held. Empty frames still add an entry to the list of
   lengths. */
static void sink_add(const MI_AUDIO_Attr_t* attr, const unsigned char* data, size_t len)
{
    frames_add((MI_U32)len);
    g_sink_total += len;
    /* sink_keep must not see an empty frame: before the first bytes its capacity is 0 and the
       modulo would divide by zero. */
    if (len)
        sink_keep(data, len);
    if (g_wav) {
        /* The format is fixed by the frame that starts the data, so a later MI_AO_SetPubAttr does
           not change the header of a file in progress. */
        if (g_wav_data == 0)
            g_wav_attr = *attr;
        unsigned char h[44];
        g_wav_data += len;
        wav_header(h, &g_wav_attr, g_wav_data);
        /* The header is rewritten with the new size for each frame before the sound is appended,
           and the flush below hands both to the system. The file can therefore be read after every
           frame without being closed first. */
        fseek(g_wav, 0, SEEK_SET);
        fwrite(h, 1, sizeof h, g_wav);
        fseek(g_wav, 0, SEEK_END);
        if (len)
            fwrite(data, 1, len, g_wav);
        fflush(g_wav);
    }
}

FAKE_API MI_S32 MI_AO_SetPubAttr(MI_AUDIO_DEV dev, const MI_AUDIO_Attr_t* a)
{
    MI_S32 rc = fake_begin("MI_AO_SetPubAttr",
                           "%d, rate=%u bits=%u work=%u sound=%u frames=%u points=%u codecchn=%u chn=%u", dev,
                           a ? a->eSamplerate : 0u, a ? a->eBitwidth : 0u, a ? a->eWorkmode : 0u,
                           a ? a->eSoundmode : 0u, a ? a->u32FrmNum : 0u, a ? a->u32PtNumPerFrm : 0u,
                           a ? a->u32CodecChnCnt : 0u, a ? a->u32ChnCnt : 0u);
    Dev* d = dev_of(dev);
    /* An injected error comes first and skips the checks, as in the other calls here. The log line
       is written even for a null record, which is why its arguments test the pointer. */
    if (rc == 0 && (!d || !a))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0) {
        d->attr = *a;
        d->attr_set = 1;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_GetPubAttr(MI_AUDIO_DEV dev, MI_AUDIO_Attr_t* a)
{
    MI_S32 rc = fake_begin("MI_AO_GetPubAttr", "%d", dev);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !a))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    /* Before any MI_AO_SetPubAttr this answers a record of zeros with code 0. */
    if (rc == 0)
        *a = d->attr;
    fake_end();
    return rc;
}

/* Leaves the channels alone; each needs its own MI_AO_EnableChn. Attributes need not be set first. */
FAKE_API MI_S32 MI_AO_Enable(MI_AUDIO_DEV dev)
{
    MI_S32 rc = fake_begin("MI_AO_Enable", "%d", dev);
    Dev* d = dev_of(dev);
    if (rc == 0 && !d)
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0)
        d->enabled = 1;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_Disable(MI_AUDIO_DEV dev)
{
    MI_S32 rc = fake_begin("MI_AO_Disable", "%d", dev);
    Dev* d = dev_of(dev);
    if (rc == 0 && !d)
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0) {
        d->enabled = 0;
        /* Channels go down with the device, so enabling it again does not bring them back. */
        for (int c = 0; c < MAX_CHNS; c++)
            d->chn[c].enabled = d->chn[c].paused = 0;
    }
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_EnableChn(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    MI_S32 rc = fake_begin("MI_AO_EnableChn", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn)))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0 && !d->enabled)
        rc = MI_AO_ERR_NOT_ENABLED;
    if (rc == 0) {
        d->chn[chn].enabled = 1;
        d->chn[chn].paused = 0;
        /* Starts with an empty queue, whatever an earlier use of the channel left behind. */
        d->chn[chn].drained_at = fake_now_us();
    }
    fake_end();
    return rc;
}

/* Does not ask whether the channel was enabled, so a repeated call also returns 0. */
FAKE_API MI_S32 MI_AO_DisableChn(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    MI_S32 rc = fake_begin("MI_AO_DisableChn", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn)))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0)
        d->chn[chn].enabled = d->chn[chn].paused = 0;
    fake_end();
    return rc;
}

/* Never waits: timeoutMs is only logged, and a full queue is answered with the busy code at once.
   A refused frame leaves no trace in the sink, so a caller can send the same one again. */
FAKE_API MI_S32 MI_AO_SendFrame(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AUDIO_Frame_t* f, MI_S32 timeoutMs)
{
    MI_S32 rc = fake_begin("MI_AO_SendFrame", "%d, %d, len=%u, %d", dev, chn, f ? f->u32Len : 0u, timeoutMs);
    Dev* d = dev_of(dev);
    /* A null data pointer is accepted only with a length of 0. */
    if (rc == 0 && (!d || !chn_ok(chn) || !f || (f->u32Len && !f->apVirAddr[0])))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0 && !d->chn[chn].enabled)
        rc = MI_AO_ERR_NOT_ENABLED;
    if (rc == 0 && d->chn[chn].paused)
        rc = MI_AO_ERR_BUSY;
    if (rc == 0 && g_paced) {
        uint64_t now = fake_now_us(), rate = byte_rate(&d->attr);
        /* The queue has run dry. Moving the time up to now keeps the unsigned subtraction below
           from wrapping and stops idle time from counting as free room. */
        if (d->chn[chn].drained_at < now)
            d->chn[chn].drained_at = now;
        if (rate) {
            /* Turns the remaining time into bytes: 500000 us at 192000 bytes per second are 96000
               bytes. In the other direction, an accepted frame of 19200 bytes moves drained_at on
               by 100000 us. */
            uint64_t queued = (d->chn[chn].drained_at - now) * rate / 1000000u;
            /* An empty queue takes a frame of any size; otherwise one larger than the capacity
               would be refused for ever. */
            if (queued > 0 && queued + f->u32Len > capacity(&d->attr))
                rc = MI_AO_ERR_BUSY;
            else
                d->chn[chn].drained_at += (uint64_t)f->u32Len * 1000000u / rate;
        }
    }
    if (rc == 0)
        sink_add(&d->attr, f->apVirAddr[0], f->u32Len);
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_PauseChn(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    MI_S32 rc = fake_begin("MI_AO_PauseChn", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn)))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0 && !d->chn[chn].enabled)
        rc = MI_AO_ERR_NOT_ENABLED;
    /* A second pause changes nothing. Working out paused_left again would subtract the time that
       has passed since the first one. */
    if (rc == 0 && !d->chn[chn].paused) {
        uint64_t now = fake_now_us();
        d->chn[chn].paused = 1;
        d->chn[chn].paused_left = d->chn[chn].drained_at > now ? d->chn[chn].drained_at - now : 0;
    }
    fake_end();
    return rc;
}

/* Puts the saved time after the present: paused at 1000000 with drained_at 1300000, 300000 us are
   left, and resuming at 5000000 sets drained_at to 5300000. Resuming a channel that is not paused
   leaves its queue as it is. */
FAKE_API MI_S32 MI_AO_ResumeChn(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    MI_S32 rc = fake_begin("MI_AO_ResumeChn", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn)))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0 && !d->chn[chn].enabled)
        rc = MI_AO_ERR_NOT_ENABLED;
    if (rc == 0 && d->chn[chn].paused) {
        d->chn[chn].paused = 0;
        d->chn[chn].drained_at = fake_now_us() + d->chn[chn].paused_left;
    }
    fake_end();
    return rc;
}

/* Empties the modelled queue only. Bytes already in the sink stay there, and a paused channel
   stays paused. */
FAKE_API MI_S32 MI_AO_ClearChnBuf(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    MI_S32 rc = fake_begin("MI_AO_ClearChnBuf", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn)))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0) {
        d->chn[chn].drained_at = fake_now_us();
        /* Without this a paused channel would get its old queue back on resume. */
        d->chn[chn].paused_left = 0;
    }
    fake_end();
    return rc;
}

/* Stores the value as given, with no range check; the recorded samples are not scaled by it. */
FAKE_API MI_S32 MI_AO_SetVolume(MI_AUDIO_DEV dev, MI_S32 db)
{
    MI_S32 rc = fake_begin("MI_AO_SetVolume", "%d, %d", dev, db);
    Dev* d = dev_of(dev);
    if (rc == 0 && !d)
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0)
        d->volume = db;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_GetVolume(MI_AUDIO_DEV dev, MI_S32* db)
{
    MI_S32 rc = fake_begin("MI_AO_GetVolume", "%d", dev);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !db))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0)
        *db = d->volume;
    fake_end();
    return rc;
}

FAKE_API MI_S32 MI_AO_SetMute(MI_AUDIO_DEV dev, MI_BOOL mute)
{
    MI_S32 rc = fake_begin("MI_AO_SetMute", "%d, %u", dev, mute);
    Dev* d = dev_of(dev);
    if (rc == 0 && !d)
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    /* Reduces the flag to 0 or 1 and keeps the volume, so unmuting needs no new MI_AO_SetVolume. */
    if (rc == 0)
        d->muted = mute != 0;
    fake_end();
    return rc;
}

/* Reports total, busy and free room in bytes, derived from the clock at the time of the call. */
FAKE_API MI_S32 MI_AO_QueryChnStat(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_ChnState_t* st)
{
    MI_S32 rc = fake_begin("MI_AO_QueryChnStat", "%d, %d", dev, chn);
    Dev* d = dev_of(dev);
    if (rc == 0 && (!d || !chn_ok(chn) || !st))
        rc = MI_AO_ERR_ILLEGAL_PARAM;
    if (rc == 0 && !d->chn[chn].enabled)
        rc = MI_AO_ERR_NOT_ENABLED;
    if (rc == 0) {
        uint64_t now = fake_now_us(), rate = byte_rate(&d->attr);
        uint64_t cap = capacity(&d->attr);
        uint64_t queued = rate && d->chn[chn].drained_at > now ? (d->chn[chn].drained_at - now) * rate / 1000000u : 0;
        st->u32ChnTotalNum = (MI_U32)cap;
        /* Limited to the total because an empty queue may have taken a frame above the capacity;
           otherwise the free number below would wrap. */
        st->u32ChnBusyNum = (MI_U32)(queued < cap ? queued : cap);
        st->u32ChnFreeNum = st->u32ChnTotalNum - st->u32ChnBusyNum;
    }
    fake_end();
    return rc;
}

/* Body for calls that keep no state. It uses the dev and chn of the function around it without
   checking them, and runs the extra statement under the lock even when an error is injected. */
#define LOGGED(name, ...)                                                                                             \
    do {                                                                                                              \
        MI_S32 rc_ = fake_begin(name, "%d, %d", dev, chn);                                                            \
        __VA_ARGS__;                                                                                                  \
        fake_end();                                                                                                   \
        return rc_;                                                                                                   \
    } while (0)

FAKE_API MI_S32 MI_AO_EnableVqe(MI_AUDIO_DEV dev, MI_AO_CHN chn) { LOGGED("MI_AO_EnableVqe"); }
FAKE_API MI_S32 MI_AO_DisableVqe(MI_AUDIO_DEV dev, MI_AO_CHN chn) { LOGGED("MI_AO_DisableVqe"); }
FAKE_API MI_S32 MI_AO_SetVqeAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AO_VqeConfig_t* cfg)
{
    LOGGED("MI_AO_SetVqeAttr", (void)cfg);
}
FAKE_API MI_S32 MI_AO_GetVqeAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_VqeConfig_t* cfg)
{
    /* The caller's record is zeroed, not filled from an earlier MI_AO_SetVqeAttr, which stores
       nothing. */
    LOGGED("MI_AO_GetVqeAttr", if (cfg) memset(cfg, 0, sizeof *cfg));
}
FAKE_API MI_S32 MI_AO_EnableReSmp(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_U32 inRate)
{
    LOGGED("MI_AO_EnableReSmp", (void)inRate);
}
FAKE_API MI_S32 MI_AO_DisableReSmp(MI_AUDIO_DEV dev, MI_AO_CHN chn) { LOGGED("MI_AO_DisableReSmp"); }
FAKE_API MI_S32 MI_AO_EnableAdec(MI_AUDIO_DEV dev, MI_AO_CHN chn) { LOGGED("MI_AO_EnableAdec"); }
FAKE_API MI_S32 MI_AO_DisableAdec(MI_AUDIO_DEV dev, MI_AO_CHN chn) { LOGGED("MI_AO_DisableAdec"); }
FAKE_API MI_S32 MI_AO_SetAdecAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, const MI_AO_AdecConfig_t* cfg)
{
    LOGGED("MI_AO_SetAdecAttr", (void)cfg);
}
FAKE_API MI_S32 MI_AO_GetAdecAttr(MI_AUDIO_DEV dev, MI_AO_CHN chn, MI_AO_AdecConfig_t* cfg)
{
    LOGGED("MI_AO_GetAdecAttr", if (cfg) memset(cfg, 0, sizeof *cfg));
}

/* ------------------------------------------------------------ control */

FAKE_API int mi_fake_ao_sink_path(const char* path)
{
    int rc = 0;
    fake_lock();
    /* The earlier file is closed first, so a null path simply ends the recording. If the new file
       can't be opened the result is -1 and frames go on being kept in memory. */
    sink_close();
    if (path) {
        g_wav = fopen(path, "wb");
        if (!g_wav) {
            rc = -1;
        } else {
            /* A valid, empty file until the first frame arrives. */
            unsigned char h[44];
            /* Provisional format from device 0; the first frame rewrites the header with that of
               its own device. */
            MI_AUDIO_Attr_t a = g_dev[0].attr;
            wav_header(h, &a, 0);
            fwrite(h, 1, sizeof h, g_wav);
            fflush(g_wav);
        }
    }
    fake_end();
    return rc;
}

/* Counts all bytes since the last clear or reset, also those that the ring has dropped. */
FAKE_API size_t mi_fake_ao_sink_size(void)
{
    fake_lock();
    size_t n = g_sink_total;
    fake_end();
    return n;
}

/* Returns a copy that the caller has to free, and leaves the sink as it was despite its name. */
FAKE_API unsigned char* mi_fake_ao_sink_take(size_t* len)
{
    fake_lock();
    /* At least one byte is requested, so that NULL means lack of memory and not an empty sink. */
    unsigned char* copy = malloc(g_sink_kept ? g_sink_kept : 1);
    if (copy && g_sink_kept) {
        /* Unrolls the ring, oldest byte first: with capacity 100, first 20 and 100 bytes kept, 80
           come from the end and then 20 from the front. */
        size_t first = g_sink_kept < g_sink_cap - g_sink_first ? g_sink_kept : g_sink_cap - g_sink_first;
        memcpy(copy, g_sink + g_sink_first, first);
        memcpy(copy + first, g_sink, g_sink_kept - first);
    }
    if (len)
        *len = copy ? g_sink_kept : 0;
    fake_end();
    return copy;
}

/* Keeps the allocated buffers for reuse. An open WAV file is not touched and goes on growing. */
FAKE_API void mi_fake_ao_sink_clear(void)
{
    fake_lock();
    g_sink_first = g_sink_kept = g_sink_total = 0;
    g_frames_first = g_frames_kept = 0;
    fake_end();
}

/* Returns the number of lengths held, which can exceed max; a null lens just asks for that number.
   Entries come oldest first. */
FAKE_API size_t mi_fake_ao_frames(MI_U32* lens, size_t max)
{
    fake_lock();
    size_t n = g_frames_kept;
    for (size_t i = 0; lens && i < n && i < max; i++)
        lens[i] = g_frames[(g_frames_first + i) % MI_FAKE_AO_FRAMES_KEEP];
    fake_end();
    return n;
}

FAKE_API void mi_fake_ao_paced(int on)
{
    fake_lock();
    g_paced = on;
    fake_end();
}

/* Either pointer may be null. An unknown device reads as 0 for both values. */
FAKE_API void mi_fake_ao_volume(MI_AUDIO_DEV dev, MI_S32* volumeDb, int* muted)
{
    fake_lock();
    Dev* d = dev_of(dev);
    if (volumeDb)
        *volumeDb = d ? d->volume : 0;
    if (muted)
        *muted = d ? d->muted : 0;
    fake_end();
}

FAKE_API int mi_fake_ao_paused(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    fake_lock();
    Dev* d = dev_of(dev);
    int p = d && chn_ok(chn) ? d->chn[chn].paused : 0;
    fake_end();
    return p;
}

FAKE_API int mi_fake_ao_enabled(MI_AUDIO_DEV dev, MI_AO_CHN chn)
{
    fake_lock();
    Dev* d = dev_of(dev);
    int e = d && chn_ok(chn) ? d->chn[chn].enabled : 0;
    fake_end();
    return e;
}
