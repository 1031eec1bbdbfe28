/* The media player's PCM sink on audio-out device 0, channel 0: its set-up,
 * the hand-over of decoded sound and the count of frames the device holds.
 * It shares only the device with the WAV playback (none of its state, no
 * thread of its own), so it stands apart from it. */
#include <stdio.h>
#include <string.h>

#include "board_gpio_internal.h"
#include "board_seams.h"
#include "mi_ao.h"
#include "zel_board_ao.h"

void zel_ao_init_4ffmpeg(int rate, uint8_t mono)
{
    printf("zel_ao_init_4ffmpeg samplerate is %d.\n", rate);
    printf("falg 1~~~~~%d\n", 1024);
    MI_AUDIO_Attr_t attr;
    memset(&attr, 0, sizeof attr);
    attr.eSamplerate = (MI_U32)rate;
    attr.eSoundmode = mono ? 0 : 1;
    attr.u32FrmNum = 6;
    attr.u32PtNumPerFrm = 1024;
    attr.u32ChnCnt = mono ? 1 : 2;
    MI_AO_DisableChn(0, 0);
    MI_AO_Disable(0);
    MI_AO_SetPubAttr(0, &attr);
    MI_AO_Enable(0);
    MI_AO_EnableChn(0, 0);
    MI_AO_SetVolume(0, 0);
    MI_S32 got;
    MI_AO_GetVolume(0, &got);
    zel_gpio_amplifier_on();
}

int zel_ao_play_4ffmpeg(const uint8_t* data, int len)
{
    if (!data || len <= 0)
        return 0;
    MI_S32 result = 0;
    for (int at = 0; at < len; at += 1024) {
        int n = len - at < 1024 ? len - at : 1024;
        MI_AUDIO_Frame_t frame;
        memset(&frame, 0, sizeof frame);
        frame.apVirAddr[0] = (void*)(data + at);
        frame.u32Len = (MI_U32)n;
        MI_S32 rc;
        /* The caller's thread owns the device: it waits as long as it is busy. */
        while ((rc = MI_AO_SendFrame(0, 0, &frame, 128)) == MI_AO_ERR_BUSY)
            zel_board_sleep_ms(5);
        if (rc != 0) {
            printf("[Warning]: MI_AO_SendFrame fail.\n");
            if (result == 0)
                result = rc;
        }
    }
    return result;
}

int zel_ao_held_4ffmpeg(void)
{
    MI_AO_ChnState_t st;
    memset(&st, 0, sizeof st);
    if (MI_AO_QueryChnStat(0, 0, &st) != 0)
        return -1;
    return (int)st.u32ChnBusyNum;
}
