/* Audio out on device 0, channel 0: WAV playback by one send thread, and the
 * PCM sink of a media player. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ao_internal.h"
#include "board_gpio_internal.h"
#include "board_seams.h"
#include "mi_ao.h"
#include "mi_sys.h"
#include "zel_board_ao.h"

_Static_assert(sizeof(zel_wav_header_t) == 44, "the canonical WAV header is 44 bytes");

#define FAIL_LINE(num, text, rc) printf("AUDIO_TEST [%d] %s exec function failed, result:0x%x\n", (num), (text), (unsigned)(rc))

/* ------------------------------------------------------------ state */

/* API calls (init, deinit, play_file) are serialised. */
static pthread_mutex_t g_api_mtx = PTHREAD_MUTEX_INITIALIZER;

/* The sender's check-and-send and pause/resume are serialised, so nothing is
 * sent once a pause was accepted; a paused sender waits on the condition. */
static pthread_mutex_t g_send_mtx = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_send_cond;
static pthread_once_t g_once = PTHREAD_ONCE_INIT;

/* Shared with the send thread. */
static atomic_uint play_Sta; /* 0 stopped, 1 playing, 2 paused */
static atomic_uint curFram;
static atomic_uint u32RunTime;
static atomic_int bAoExit;

/* Set up before the send thread starts, unchanged while it runs. */
static int bEnableAO;
static int g_device_ready; /* initAo configured the device and channel */
static char pu8AoInputPath[PATH_MAX];
static int s32AoVolume;
static int bAoSetVolume;
static int AoDevId, AoChn;
static int AoReadFd = -1;
static zel_wav_header_t stWavHeaderInput;
static off_t g_data_offset;
static uint32_t g_data_size;
static int s32NeedSize;
static uint8_t u8TempBuf[4096];
static pthread_t Aotid;
static int g_tid_valid;

static void init_once(void) { zel_cond_init_monotonic(&g_send_cond); }

/* ------------------------------------------------------------ WAV files */

static uint32_t le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

static int read_full(int fd, void* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = zel_dev_read(fd, (uint8_t*)buf + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return -1;
        done += (size_t)r;
    }
    return 0;
}

/* Reads the header as RIFF chunks: "fmt " and "data" are found wherever they
 * are. Fills the canonical header, the data offset and size. 0, or -1 after
 * a line naming the reason. */
static int read_wav_header(int fd, const char* path, zel_wav_header_t* h, off_t* data_offset, uint32_t* data_size)
{
    uint8_t riff[12];
    if (read_full(fd, riff, sizeof riff) != 0) {
        printf("Read wav header failed!!!\n");
        return -1;
    }
    if (memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0) {
        printf("[zel]wav: %s is not a RIFF WAVE file\n", path);
        return -1;
    }
    memset(h, 0, sizeof *h);
    memcpy(h->riff, "RIFF", 4);
    h->riff_size = le32(riff + 4);
    memcpy(h->wave, "WAVE", 4);
    int have_fmt = 0;
    off_t pos = 12;
    for (int chunks = 0; chunks < 64; chunks++) {
        uint8_t ch[8];
        if (read_full(fd, ch, sizeof ch) != 0)
            break;
        pos += 8;
        uint32_t size = le32(ch + 4);
        if (memcmp(ch, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (size < 16 || read_full(fd, f, sizeof f) != 0) {
                printf("[zel]wav: %s has a short fmt chunk\n", path);
                return -1;
            }
            memcpy(h->fmt, "fmt ", 4);
            h->fmt_size = size;
            h->format_tag = le16(f);
            h->channels = (int16_t)le16(f + 2);
            h->sample_rate = le32(f + 4);
            h->byte_rate = le32(f + 8);
            h->block_align = le16(f + 12);
            h->bits_per_sample = le16(f + 14);
            have_fmt = 1;
            pos += 16;
            size -= 16;
        } else if (memcmp(ch, "data", 4) == 0) {
            if (!have_fmt) {
                printf("[zel]wav: %s has no fmt chunk before its data\n", path);
                return -1;
            }
            if (h->format_tag != 1 || h->bits_per_sample != 16) {
                printf("[zel]wav: %s is not 16-bit PCM (format %u, %u bits)\n", path, h->format_tag,
                       h->bits_per_sample);
                return -1;
            }
            if (h->channels != 1 && h->channels != 2) {
                printf("[zel]wav: %s has %d channels, only 1 or 2 play\n", path, h->channels);
                return -1;
            }
            if (h->sample_rate == 0 || h->byte_rate == 0) {
                printf("[zel]wav: %s has a zero sample or byte rate\n", path);
                return -1;
            }
            memcpy(h->data, "data", 4);
            h->data_size = size;
            *data_offset = pos;
            *data_size = size;
            return 0;
        }
        /* Skip the rest of the chunk (chunks are padded to even sizes). */
        off_t skip = (off_t)size + (size & 1);
        if (zel_dev_lseek(fd, pos + skip, SEEK_SET) < 0)
            break;
        pos += skip;
    }
    printf("[zel]wav: %s has no data chunk\n", path);
    return -1;
}

/* Opens and checks a WAV file for playback; the descriptor is left at the
 * start of the data. -1 after a printed reason. */
static int open_wav(const char* path)
{
    int fd = zel_dev_open(path, O_RDONLY, 0);
    if (fd < 0) {
        printf("Open input file failed:%s \n", path);
        printf("error:%s\n", strerror(errno));
        return -1;
    }
    if (read_wav_header(fd, path, &stWavHeaderInput, &g_data_offset, &g_data_size) != 0 ||
        zel_dev_lseek(fd, g_data_offset, SEEK_SET) < 0) {
        zel_dev_close(fd);
        return -1;
    }
    return fd;
}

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

/* Stops and joins a recorded send thread and closes its file. */
static void stop_thread(void)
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

static int start_thread(void)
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

/* ------------------------------------------------------------ set-up */

static void deinitParam(void)
{
    bEnableAO = 0;
    g_device_ready = 0;
    pu8AoInputPath[0] = '\0';
    atomic_store(&u32RunTime, 0);
    s32AoVolume = 0;
    bAoSetVolume = 0;
    AoDevId = 0;
    AoChn = 0;
    if (AoReadFd >= 0)
        zel_dev_close(AoReadFd);
    AoReadFd = -1;
    memset(&stWavHeaderInput, 0, sizeof stWavHeaderInput);
    g_data_offset = 0;
    g_data_size = 0;
    s32NeedSize = 0;
    memset(u8TempBuf, 0, sizeof u8TempBuf);
    atomic_store(&curFram, 0);
    atomic_store(&play_Sta, 0);
    atomic_store(&bAoExit, 0);
    g_tid_valid = 0;
}

static int checkParam(void)
{
    if (pu8AoInputPath[0] == '\0') {
        printf("AO input path invalid!!!\n");
        return -1;
    }
    if (AoDevId < 0 || AoDevId > 2) {
        printf("Ao device id invalid!!!\n");
        return -1;
    }
    if (bAoSetVolume && (s32AoVolume < -60 || s32AoVolume > 30)) {
        printf("AO Volume invalid!!! s32AoVolume = %d\n", s32AoVolume);
        return -1;
    }
    if (!strstr(pu8AoInputPath, ".wav")) {
        printf("Only support wav file.\n");
        return -1;
    }
    return 0;
}

static int initAo(void)
{
    AoChn = 0;
    int fd = open_wav(pu8AoInputPath);
    if (fd < 0)
        return -1;
    const zel_wav_header_t* h = &stWavHeaderInput;
    MI_AUDIO_Attr_t attr;
    memset(&attr, 0, sizeof attr);
    attr.eSamplerate = h->sample_rate;
    attr.eBitwidth = 0;
    attr.eWorkmode = 0;
    attr.eSoundmode = h->channels == 2 ? 1 : 0;
    attr.u32FrmNum = 0;
    attr.u32PtNumPerFrm = 1024;
    attr.u32CodecChnCnt = 0;
    attr.u32ChnCnt = (MI_U32)h->channels;

    MI_AO_DisableChn(AoDevId, AoChn);
    MI_AO_Disable(AoDevId);
    MI_S32 rc = MI_AO_SetPubAttr(AoDevId, &attr);
    if (rc != 0) {
        FAIL_LINE(1501, "MI_AO_SetPubAttr(AoDevId, &stAoSetAttr)", rc);
        printf("[zel ignore error!]MI_AO_SetPubAttr fail: 0X%X\n", (unsigned)rc);
    }
    MI_AUDIO_Attr_t back;
    rc = MI_AO_GetPubAttr(AoDevId, &back);
    if (rc != 0) {
        FAIL_LINE(1508, "MI_AO_GetPubAttr(AoDevId, &stAoGetAttr)", rc);
        printf("[zel]MI_AO_GetPubAttr fail: 0X%X\n", (unsigned)rc);
        zel_dev_close(fd);
        return rc;
    }
    rc = MI_AO_Enable(AoDevId);
    if (rc != 0) {
        FAIL_LINE(1515, "MI_AO_Enable(AoDevId)", rc);
        printf("[zel]MI_AO_Enable fail: 0X%X\n", (unsigned)rc);
        zel_dev_close(fd);
        return rc;
    }
    rc = MI_AO_EnableChn(AoDevId, AoChn);
    if (rc != 0)
        FAIL_LINE(1522, "MI_AO_EnableChn(AoDevId, AoChn)", rc);
    printf("[waveplayer]AoChn = %d\n", AoChn);
    if (rc != 0) {
        printf("[zel]MI_AO_EnableChn fail: 0X%X\n", (unsigned)rc);
        zel_dev_close(fd);
        MI_S32 d = MI_AO_Disable(AoDevId);
        if (d != 0) {
            FAIL_LINE(1701, "MI_AO_Disable(AoDevId)", d);
            return 1;
        }
        printf("[zel]MI_AO_Disable\n");
        return rc;
    }
    if (bAoSetVolume) {
        rc = MI_AO_SetVolume(AoDevId, s32AoVolume);
        if (rc != 0) {
            FAIL_LINE(1596, "MI_AO_SetVolume(AoDevId, s32AoVolume)", rc);
            zel_dev_close(fd);
            return 1;
        }
        MI_S32 got = 0;
        rc = MI_AO_GetVolume(AoDevId, &got);
        if (rc != 0) {
            FAIL_LINE(1597, "MI_AO_GetVolume(AoDevId, &s32AoGetVolume)", rc);
            zel_dev_close(fd);
            return 1;
        }
    }
    g_device_ready = 1;
    /* At most 62.5 ms of sound and 4096 bytes a chunk, in whole frames. */
    int channels = h->channels;
    int size = channels * 2048;
    int limit = channels == 2 ? (int)(h->sample_rate / 4) : (int)(h->sample_rate / 8);
    if (limit < size)
        size = limit;
    size = size / (2 * channels) * 2 * channels;
    if (size <= 0)
        size = 2 * channels;
    s32NeedSize = size;
    AoReadFd = fd;
    if (start_thread() != 0)
        return -1;
    printf("create ao thread.\n");
    return 0;
}

static int deinitAo(void)
{
    MI_S32 rc = MI_AO_DisableChn(AoDevId, AoChn);
    if (rc != 0) {
        FAIL_LINE(1724, "MI_AO_DisableChn(AoDevId, AoChn)", rc);
        return 1;
    }
    printf("[zel]MI_AO_DisableChn\n");
    rc = MI_AO_Disable(AoDevId);
    if (rc != 0) {
        FAIL_LINE(1726, "MI_AO_Disable(AoDevId)", rc);
        return 1;
    }
    printf("[zel]MI_AO_Disable\n");
    return 0;
}

static int deinit_locked(void)
{
    if (!g_tid_valid) {
        deinitParam();
        return -1;
    }
    stop_thread();
    if (bEnableAO) {
        printf("join Ao thread done.\n");
        if (deinitAo() != 0) {
            FAIL_LINE(1976, "deinitAo()", 1);
            return 1;
        }
    }
    deinitParam();
    return 0;
}

int zel_ao_deinit(void)
{
    pthread_once(&g_once, init_once);
    pthread_mutex_lock(&g_api_mtx);
    int rc = deinit_locked();
    pthread_mutex_unlock(&g_api_mtx);
    return rc;
}

int zel_ao_init(const char* path, uint32_t runtime, int volume)
{
    pthread_once(&g_once, init_once);
    pthread_mutex_lock(&g_api_mtx);
    deinit_locked();
    atomic_store(&curFram, 0);
    bEnableAO = 1;
    /* The caller's storage may go away: the path is copied (one that does
     * not fit counts as no path). */
    if (!path || snprintf(pu8AoInputPath, sizeof pu8AoInputPath, "%s", path) >= (int)sizeof pu8AoInputPath)
        pu8AoInputPath[0] = '\0';
    atomic_store(&u32RunTime, runtime);
    s32AoVolume = volume;
    bAoSetVolume = 1;
    AoDevId = 0;
    zel_gpio_amplifier_on();
    int rc;
    if (checkParam() != 0) {
        printf("Fail to check param.\n");
        rc = -1;
    } else if (initAo() != 0) {
        FAIL_LINE(1790, "initAo()", 1);
        rc = 1;
    } else {
        rc = 0;
    }
    pthread_mutex_unlock(&g_api_mtx);
    return rc;
}

void zel_ao_play_file(const char* path)
{
    pthread_once(&g_once, init_once);
    pthread_mutex_lock(&g_api_mtx);
    if (!g_device_ready) {
        printf("[zel]zel_ao_play_file: no audio output set up by zel_ao_init\n");
    } else if (!path || strlen(path) >= sizeof pu8AoInputPath) {
        printf("[zel]zel_ao_play_file: no usable path\n");
    } else {
        stop_thread();
        snprintf(pu8AoInputPath, sizeof pu8AoInputPath, "%s", path);
        int fd = open_wav(pu8AoInputPath);
        if (fd >= 0) {
            s32NeedSize = 2048;
            AoReadFd = fd;
            start_thread();
        }
    }
    pthread_mutex_unlock(&g_api_mtx);
}

/* ------------------------------------------------------------ control */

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

uint8_t zel_ao_getSta(void) { return (uint8_t)atomic_load(&play_Sta); }

uint32_t zel_ao_getDuration(void)
{
    if (atomic_load(&play_Sta) == 0 || stWavHeaderInput.byte_rate == 0)
        return 0;
    return stWavHeaderInput.riff_size / stWavHeaderInput.byte_rate;
}

uint32_t zel_ao_getCurTime(void)
{
    if (atomic_load(&play_Sta) == 0 || stWavHeaderInput.byte_rate == 0)
        return 0;
    return atomic_load(&curFram) * (uint32_t)s32NeedSize / stWavHeaderInput.byte_rate;
}

void zel_ao_set_runtime(uint32_t seconds) { atomic_store(&u32RunTime, seconds); }

void zel_ao_set_volume(int db)
{
    if (atomic_load(&play_Sta) == 0)
        return;
    s32AoVolume = db;
    bAoSetVolume = 1;
    MI_AO_SetVolume(AoDevId, db);
}

void zel_ao_set_volume2(int volume)
{
    int level = -60;
    MI_BOOL mute = 1;
    if (volume >= 1) {
        double db = log10((double)volume) * 45.0 - 60.0;
        level = (int)db;
        if (level > 30)
            level = 30;
        mute = 0;
    }
    MI_AO_ChnState_t st;
    memset(&st, 0, sizeof st);
    if (MI_AO_QueryChnStat(0, 0, &st) != 0)
        return;
    MI_AO_SetVolume(0, level);
    MI_AO_SetMute(0, mute);
}

/* ------------------------------------------------------------ media sink */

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

/* ------------------------------------------------------------ helpers */

static MI_SYS_GlobalPrivPoolConfig_t pool_config(int create)
{
    MI_SYS_GlobalPrivPoolConfig_t c;
    memset(&c, 0, sizeof c);
    c.eConfigType = 2;
    c.bCreate = (MI_BOOL)create;
    c.stPreDevPrivPoolConfig.eModule = E_MI_MODULE_ID_AO;
    c.stPreDevPrivPoolConfig.u32Devid = (MI_U32)AoDevId;
    c.stPreDevPrivPoolConfig.u32PrivateHeapSize = 131072;
    return c;
}

static int g_pool_reserved;

int allocPrivatePool(void)
{
    if (!bEnableAO)
        return 0;
    MI_SYS_GlobalPrivPoolConfig_t c = pool_config(1);
    MI_S32 rc = MI_SYS_ConfigPrivateMMAPool(&c);
    if (rc != 0) {
        FAIL_LINE(1270, "MI_SYS_ConfigPrivateMMAPool(&stGlobalPrivPoolConf)", rc);
        return 1;
    }
    g_pool_reserved = 1;
    return 0;
}

int freePrivatePool(void)
{
    if (!g_pool_reserved)
        return 0;
    MI_SYS_GlobalPrivPoolConfig_t c = pool_config(0);
    MI_S32 rc = MI_SYS_ConfigPrivateMMAPool(&c);
    if (rc != 0) {
        FAIL_LINE(1324, "MI_SYS_ConfigPrivateMMAPool(&stGlobalPrivPoolConf)", rc);
        return 1;
    }
    g_pool_reserved = 0;
    return 0;
}

void freePrivatePoolExit(void)
{
    if (freePrivatePool() != 0)
        printf("Failed to free private pool!!!\n");
}

int addWaveHeader(zel_wav_header_t* h, int encoding, int stereo, uint32_t rate, uint32_t data_size)
{
    uint16_t channels = stereo ? 2 : 1, tag, bits, align;
    switch (encoding) {
    case 0:
        tag = 6;
        bits = 8;
        align = channels;
        break;
    case 1:
        tag = 7;
        bits = 8;
        align = channels;
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        tag = 69;
        bits = (uint16_t)encoding;
        align = (uint16_t)encoding;
        break;
    case 6:
        tag = 1;
        bits = 16;
        align = 1024;
        break;
    default:
        printf("eAencType error:%d\n", encoding);
        return -1;
    }
    memset(h, 0, sizeof *h);
    memcpy(h->riff, "RIFF", 4);
    h->riff_size = data_size + 36;
    memcpy(h->wave, "WAVE", 4);
    memcpy(h->fmt, "fmt ", 4);
    h->fmt_size = 16;
    h->format_tag = tag;
    h->channels = (int16_t)channels;
    h->sample_rate = rate;
    h->byte_rate = rate * bits * channels / 8;
    h->block_align = align;
    h->bits_per_sample = bits;
    memcpy(h->data, "data", 4);
    h->data_size = data_size;
    return 0;
}

static void append(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
static void append(char* buf, size_t size, const char* fmt, ...)
{
    size_t len = strlen(buf);
    if (len >= size)
        return;
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf + len, size - len, fmt, ap);
    va_end(ap);
}

void createOutputFileName(const char* dir, int chn, const zel_ao_name_opts_t* o, char* first, char* second,
                          size_t size)
{
    static const char* const kInputs[] = {"Amic_", "Dmic_", "I2SRx_", "LineIn_"};
    static const char* const kSounds[] = {"_MONO", "_STEREO", "_QUEUE"};
    if (!size)
        return;
    first[0] = '\0';
    size_t n = strlen(dir);
    append(first, size, "%s%s", dir, n && dir[n - 1] == '/' ? "" : "/");
    append(first, size, "Chn%d_", chn);
    append(first, size, "%s", kInputs[o->input >= 0 && o->input < 4 ? o->input : 0]);
    append(first, size, "%uK", o->rate / 1000);
    append(first, size, "_%dbit", 16);
    append(first, size, "%s", kSounds[o->sound >= 0 && o->sound < 3 ? o->sound : 0]);
    snprintf(second, size, "%s.wav", first);
    if (o->vqe_work_rate)
        append(first, size, "_%uKVqeWork", o->vqe_work_rate / 1000);
    if (o->resample_rate)
        append(first, size, "_%uKRES", o->resample_rate / 1000);
    if (o->aec)
        append(first, size, "_Aec");
    if (o->bf)
        append(first, size, "_Bf");
    if (o->hpf)
        append(first, size, "_Hpf");
    if (o->anr)
        append(first, size, "_Anr");
    if (o->agc)
        append(first, size, "_Agc");
    if (o->eq)
        append(first, size, "_Eq");
    if (o->codec == 1)
        append(first, size, "_G711a");
    else if (o->codec == 2)
        append(first, size, "_G711u");
    else if (o->codec == 3)
        append(first, size, "_G726_%d", o->g726_bits);
    append(first, size, ".wav");
}

int zel_ao_chunk_size(void) { return s32NeedSize; }
int zel_ao_thread_recorded(void) { return g_tid_valid; }
