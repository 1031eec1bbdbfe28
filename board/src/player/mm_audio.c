/* The media player's audio-out back end: device 0, channel 0 at 48 kHz
 * mono, the amplifier on GPIO 12, and the intercut WAV data that can stand
 * in for the decoded sound. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "board_seams.h"
#include "mi_ao.h"
#include "player_internal.h"
#include "zel_board_gpio.h"

#define MM_AO_DEV 0
#define MM_AO_CHN 0
#define MM_AO_CHUNK 25000
#define MM_AO_AMP_LINE 12
#define MM_AO_BUSY_RETRY_MS 5

static int channel_of(const MmPlayer* r)
{
    return r->channel >= 0 && r->channel < MM_PLAYER_CHANNELS ? r->channel : 0;
}

static MI_AUDIO_DEV device_of(const MmPlayer* r) { return mm_opt_load(&g_opts_arr[channel_of(r)].audio_device); }

int mm_audio_init(MmPlayer* r)
{
    const int ch = channel_of(r);
    g_opts_arr[ch].audio_layout = 4;
    MI_AUDIO_Attr_t attr;
    memset(&attr, 0, sizeof attr);
    attr.eSamplerate = 48000;
    attr.eBitwidth = 0;
    attr.eWorkmode = 0;
    attr.eSoundmode = 0;
    attr.u32FrmNum = 6;
    attr.u32PtNumPerFrm = MM_AO_CHUNK;
    attr.u32CodecChnCnt = 0;
    attr.u32ChnCnt = 1;
    MI_AO_DisableChn(MM_AO_DEV, MM_AO_CHN);
    MI_AO_Disable(MM_AO_DEV);
    MI_AO_SetPubAttr(MM_AO_DEV, &attr);
    MI_AUDIO_Attr_t back;
    MI_AO_GetPubAttr(MM_AO_DEV, &back);
    printf("MI_AO_Enable(%d)\n", MM_AO_DEV);
    MI_AO_Enable(MM_AO_DEV);
    MI_AO_EnableChn(MM_AO_DEV, MM_AO_CHN);
    MI_AO_SetVolume(MM_AO_DEV, -10);
    MI_S32 volume = 0;
    MI_AO_GetVolume(MM_AO_DEV, &volume);
    printf("[zel]:mm_audio_init dev[%d] done!\n", MM_AO_DEV);
    /* The amplifier, through the GPIO functions under the device-path
     * root (never a shell). */
    zel_user_export_gpio(MM_AO_AMP_LINE);
    zel_user_set_gpio_direction(MM_AO_AMP_LINE, "out");
    zel_user_set_gpio_value(MM_AO_AMP_LINE, 1);
    return g_opts_arr[ch].audio_layout;
}

int mm_audio_deinit(MmPlayer* r)
{
    (void)r;
    return 0;
}

int mm_audio_pause(MmPlayer* r)
{
    if (MI_AO_PauseChn(device_of(r), MM_AO_CHN) == 0)
        mm_status_set(r, MM_STATUS_AUDIO_OUT_PAUSED);
    return 0;
}

int mm_audio_resume(MmPlayer* r)
{
    if (MI_AO_ResumeChn(device_of(r), MM_AO_CHN) == 0)
        mm_status_clear(r, MM_STATUS_AUDIO_OUT_PAUSED);
    return 0;
}

int mm_audio_held(MmPlayer* r)
{
    MI_AO_ChnState_t st;
    memset(&st, 0, sizeof st);
    if (MI_AO_QueryChnStat(device_of(r), MM_AO_CHN, &st) != 0)
        return -1;
    return (int)st.u32ChnBusyNum;
}

double mm_audio_held_seconds(MmPlayer* r)
{
    const int bps = r->audio_out_fmt.bytes_per_second;
    const int held = r->ops.audio_held && bps > 0 ? r->ops.audio_held(r) : -1;
    return held > 0 ? (double)held / bps : 0;
}

void mm_audio_clear_buf(MmPlayer* r)
{
    const MI_AUDIO_DEV dev = device_of(r);
    if (atomic_load(&r->pause_on)) {
        MI_AO_ResumeChn(dev, MM_AO_CHN);
        MI_AO_ClearChnBuf(dev, MM_AO_CHN);
        MI_AO_PauseChn(dev, MM_AO_CHN);
    } else {
        MI_AO_ClearChnBuf(dev, MM_AO_CHN);
    }
}

/* Up to `want` bytes of the intercut file into `buf`: the count, or 0 when
 * there is no file (any more); the file is closed and cleared at its end. */
static int intercut_read(MmPlayer* r, uint8_t* buf, int want)
{
    pthread_mutex_lock(&r->intercut_lock);
    int n = 0;
    if (r->intercut_fd != -1 && r->intercut_path[0]) {
        const ssize_t got = read(r->intercut_fd, buf, (size_t)want);
        if (got > 0) {
            n = (int)got;
        } else {
            close(r->intercut_fd);
            r->intercut_fd = -1;
            memset(r->intercut_path, 0, sizeof r->intercut_path);
        }
    }
    pthread_mutex_unlock(&r->intercut_lock);
    return n;
}

int mm_audio_play(MmPlayer* r, const uint8_t* data, int length)
{
    uint8_t intercut[MM_AO_CHUNK];
    MI_S32 rc = 0;
    for (int offset = 0; offset < length; offset += MM_AO_CHUNK) {
        const uint8_t* chunk = data + offset;
        int size = length - offset < MM_AO_CHUNK ? length - offset : MM_AO_CHUNK;
        const int n = intercut_read(r, intercut, size);
        if (n > 0) {
            chunk = intercut;
            size = n;
        }
        if (atomic_load(&r->ignore_audio) == 1)
            continue;
        MI_AUDIO_Frame_t frame;
        memset(&frame, 0, sizeof frame);
        frame.eBitwidth = 0;
        frame.eSoundmode = 0;
        frame.apVirAddr[0] = (void*)chunk;
        frame.u32Len = (MI_U32)size;
        rc = MI_AO_SendFrame(MM_AO_DEV, MM_AO_CHN, &frame, 128);
        if (rc == 0)
            continue;
        printf("[radoruzo]: MI_AO_SendFrame fail.Error code is 0x%X\n", (unsigned)rc);
        /* A full device is retried after a short pause, until it takes
         * the chunk, fails otherwise, or the channel stops or starts
         * ignoring audio (so a device that stays full never holds up a
         * teardown). */
        while (rc == MI_AO_ERR_BUSY && !atomic_load(&r->stopping) && atomic_load(&r->ignore_audio) != 1) {
            zel_board_sleep_ms(MM_AO_BUSY_RETRY_MS);
            rc = MI_AO_SendFrame(MM_AO_DEV, MM_AO_CHN, &frame, 128);
        }
        if (rc != 0)
            printf("[radoruzo]: MI_AO_SendFrame fail.Error code is 0x%X\n", (unsigned)rc);
    }
    return rc;
}
