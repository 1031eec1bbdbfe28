/* The WAV playback's send thread: it reads the file chunk by chunk and hands
 * each chunk to audio-out device 0, channel 0; pause and resume hold and
 * release it. The set-up that feeds it is audio_out.c's; the thread and its
 * gate share one lock, so they stand apart from the set-up, together. */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "ao_send.h"
#include "board_seams.h"
#include "mi_ao.h"
#include "zel_board_ao.h"

/* The sender's check-and-send and pause/resume are serialised, so nothing is
 * sent once a pause was accepted; a paused sender waits on the condition. */
static pthread_mutex_t g_send_mtx = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_send_cond;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static pthread_t Aotid;

static void init_once(void) { zel_cond_init_monotonic(&g_send_cond); }

void zel_ao_send_once(void) { pthread_once(&g_once, init_once); }

/* ------------------------------------------------------------ send thread */

/* Hands one chunk over, retrying about every 5 ms while the device is busy;
 * a paused sender waits until resumed; a stop ends the retrying. */
static MI_S32 send_chunk(const uint8_t* data, int len)
{
    MI_AUDIO_Frame_t frame;
    memset(&frame, 0, sizeof frame);
    frame.apVirAddr[0] = (void*)data;
    frame.u32Len = (MI_U32)len;
    for (;;) {
        pthread_mutex_lock(&g_send_mtx);
        while (atomic_load(&play_Sta) == 2 && !atomic_load(&bAoExit))
            pthread_cond_wait(&g_send_cond, &g_send_mtx);
        if (atomic_load(&bAoExit)) {
            pthread_mutex_unlock(&g_send_mtx);
            return 0;
        }
        MI_S32 rc = MI_AO_SendFrame(AoDevId, AoChn, &frame, 128);
        pthread_mutex_unlock(&g_send_mtx);
        if (rc != MI_AO_ERR_BUSY || atomic_load(&bAoExit))
            return rc;
        zel_board_sleep_ms(5);
    }
}

/* Reads the next chunk of sample data (never past the data chunk). */
static int read_chunk(uint32_t* consumed)
{
    uint32_t left = g_data_size - *consumed;
    size_t want = (size_t)s32NeedSize < left ? (size_t)s32NeedSize : left;
    if (want == 0)
        return 0;
    ssize_t n = zel_dev_read(AoReadFd, u8TempBuf, want);
    if (n > 0)
        *consumed += (uint32_t)n;
    return (int)n;
}

static void* aoSendFrame(void* arg)
{
    (void)arg;
    const uint64_t start = zel_board_now_ms();
    uint32_t consumed = 0;
    int last = 0;
    while (!last && !atomic_load(&bAoExit)) {
        const uint64_t now = zel_board_now_ms();
        int n = read_chunk(&consumed);
        const uint32_t runtime = atomic_load(&u32RunTime);
        if (runtime) {
            if (now - start >= (uint64_t)runtime * 1000u)
                last = 1;
            if (n < s32NeedSize) {
                /* Loop: from the start of the data again. */
                consumed = 0;
                if (zel_dev_lseek(AoReadFd, g_data_offset, SEEK_SET) < 0 || (n = read_chunk(&consumed)) <= 0) {
                    printf("Input file does not has enough data!!!\n");
                    break;
                }
            }
        } else if (n < s32NeedSize) {
            last = 1; /* the last, partial chunk is still handed over */
        }
        if (n <= 0)
            break;
        MI_S32 rc = send_chunk(u8TempBuf, n);
        if (rc != 0 && rc != MI_AO_ERR_BUSY)
            printf("[Warning]: MI_AO_SendFrame fail, error is 0x%x: \n", (unsigned)rc);
        atomic_fetch_add(&curFram, 1);
    }
    pthread_mutex_lock(&g_send_mtx);
    atomic_store(&play_Sta, 0);
    pthread_mutex_unlock(&g_send_mtx);
    return NULL;
}

void zel_ao_send_stop(void)
{
    if (!g_tid_valid)
        return;
    atomic_store(&bAoExit, 1);
    pthread_mutex_lock(&g_send_mtx);
    pthread_cond_broadcast(&g_send_cond);
    pthread_mutex_unlock(&g_send_mtx);
    pthread_join(Aotid, NULL);
    g_tid_valid = 0;
    if (AoReadFd >= 0)
        zel_dev_close(AoReadFd);
    AoReadFd = -1;
}

int zel_ao_send_start(void)
{
    atomic_store(&bAoExit, 0);
    atomic_store(&curFram, 0);
    /* Playing from here on, so a pause right after the start holds. */
    atomic_store(&play_Sta, 1);
    int rc = pthread_create(&Aotid, NULL, aoSendFrame, NULL);
    if (rc != 0) {
        atomic_store(&play_Sta, 0);
        printf("[zel error]ao thread not started: %s\n", strerror(rc));
        return -1;
    }
    g_tid_valid = 1;
    return 0;
}

/* ------------------------------------------------------------ pause and resume */

void zel_ao_Pause(void)
{
    pthread_once(&g_once, init_once);
    pthread_mutex_lock(&g_send_mtx);
    MI_S32 rc = MI_AO_PauseChn(AoDevId, AoChn);
    if (rc != 0)
        printf("[zel]MI_AO_PauseChn fail: 0X%X\n", (unsigned)rc);
    else if (atomic_load(&play_Sta) == 1)
        atomic_store(&play_Sta, 2);
    pthread_mutex_unlock(&g_send_mtx);
}

void zel_ao_Resume(void)
{
    pthread_once(&g_once, init_once);
    pthread_mutex_lock(&g_send_mtx);
    MI_S32 rc = MI_AO_ResumeChn(AoDevId, AoChn);
    if (rc != 0) {
        printf("[zel]MI_AO_ResumeChn fail: 0X%X\n", (unsigned)rc);
    } else if (atomic_load(&play_Sta) == 2) {
        atomic_store(&play_Sta, 1);
        pthread_cond_broadcast(&g_send_cond);
    }
    pthread_mutex_unlock(&g_send_mtx);
}
