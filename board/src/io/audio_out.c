/* Audio out on device 0, channel 0, WAV playback: the playback state and
 * its reset values, the device set-up and release, the volume, the status
 * and the device's private memory pool. The file format is wav_file.c's,
 * the sending ao_send.c's and the media player's sink ao_pcm_sink.c's. */
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "ao_internal.h"
#include "ao_send.h"
#include "board_gpio_internal.h"
#include "board_seams.h"
#include "mi_ao.h"
#include "mi_sys.h"
#include "wav_file.h"
#include "zel_board_ao.h"

/* Plays one WAV file at a time through the MI_AO device. zel_ao_init ends any earlier playback,
   stores and checks the parameters, configures the device from the file's header and hands the
   open descriptor to the send thread through AoReadFd. zel_ao_play_file later swaps the file on a
   device already set up, and zel_ao_deinit stops the thread before it releases the device. These
   three hold g_api_mtx throughout; the status, volume and pool functions do not take it. */
#define FAIL_LINE(num, text, rc) printf("AUDIO_TEST [%d] %s exec function failed, result:0x%x\n", (num), (text), (unsigned)(rc))

/* ------------------------------------------------------------ state */

/* API calls (init, deinit, play_file) are serialised. */
static pthread_mutex_t g_api_mtx = PTHREAD_MUTEX_INITIALIZER;

/* Shared with the send thread. */
atomic_uint play_Sta;
/* Counted in chunks of s32NeedSize bytes: zel_ao_getCurTime multiplies the two to get bytes. */
atomic_uint curFram;
atomic_uint u32RunTime;
atomic_int bAoExit;

/* Set up before the send thread starts, unchanged while it runs. */
static int bEnableAO;
static int g_device_ready; /* initAo configured the device and channel */
/* An empty string stands for "no usable path"; checkParam refuses it. */
static char pu8AoInputPath[PATH_MAX];
static int s32AoVolume;
static int bAoSetVolume;
int AoDevId, AoChn;
/* -1 when no file is held. initAo and zel_ao_play_file set it just before they start the send
   thread. */
int AoReadFd = -1;
static zel_wav_header_t stWavHeaderInput;
off_t g_data_offset;
uint32_t g_data_size;
/* Bytes in one chunk, a whole number of frames. */
int s32NeedSize;
uint8_t u8TempBuf[4096];
int g_tid_valid;

/* Opens and checks a WAV file for playback into the playback state; the
 * descriptor is left at the start of the data. -1 after a printed reason. */
static int open_wav(const char* path)
{
    /* Overwrites the header, offset and size the send thread works from, so no such thread may be
       running: zel_ao_init and zel_ao_play_file both stop it first. */
    return zel_wav_open(path, &stWavHeaderInput, &g_data_offset, &g_data_size);
}

/* ------------------------------------------------------------ set-up */

static void deinitParam(void)
{
    /* Resets the state without a lock on the send thread's side, so it may run only when that
       thread is joined or none was started. */
    bEnableAO = 0;
    g_device_ready = 0;
    pu8AoInputPath[0] = '\0';
    atomic_store(&u32RunTime, 0);
    s32AoVolume = 0;
    bAoSetVolume = 0;
    AoDevId = 0;
    AoChn = 0;
    /* Setting -1 after the close keeps a later reset from closing the same number again, which may
       belong to another file by then. */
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

/* Works on the stored copies, so zel_ao_init has to fill them in before it calls this. */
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
    /* Both ends are allowed, -60 and 30, the same span zel_ao_set_volume2 maps its levels onto. */
    if (bAoSetVolume && (s32AoVolume < -60 || s32AoVolume > 30)) {
        printf("AO Volume invalid!!! s32AoVolume = %d\n", s32AoVolume);
        return -1;
    }
    /* Looks for the lower-case text anywhere in the path; whether the content is a WAV file is
       settled later by open_wav. */
    if (!strstr(pu8AoInputPath, ".wav")) {
        printf("Only support wav file.\n");
        return -1;
    }
    return 0;
}

/* The file is opened first because the device attributes come from its header. Until AoReadFd
   takes the descriptor over, each failing return has to close fd itself. The nonzero results vary
   (-1, 1 or the MI code); zel_ao_init turns them all into 1. */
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

    /* The attributes are set on a disabled device. The results are not looked at, as neither the
       channel nor the device need be enabled at this point. */
    MI_AO_DisableChn(AoDevId, AoChn);
    MI_AO_Disable(AoDevId);
    MI_S32 rc = MI_AO_SetPubAttr(AoDevId, &attr);
    /* A refusal here is only reported; set-up goes on, and the read-back below decides. */
    if (rc != 0) {
        FAIL_LINE(1501, "MI_AO_SetPubAttr(AoDevId, &stAoSetAttr)", rc);
        printf("[zel ignore error!]MI_AO_SetPubAttr fail: 0X%X\n", (unsigned)rc);
    }
    MI_AUDIO_Attr_t back;
    /* The attributes read back are not compared with those asked for; only a failing call ends the
       set-up. */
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
        /* The device was enabled just above, so it is disabled again before the failure is
           returned. */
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
    /* Set before the thread is started: if only that start fails, the device is still configured
       and zel_ao_play_file can use it. */
    g_device_ready = 1;
    /* At most 62.5 ms of sound and 4096 bytes a chunk, in whole frames. */
    int channels = h->channels;
    /* 1024 frames of 16-bit samples: 2048 bytes mono, 4096 stereo, which is all u8TempBuf holds.
       The limit below is 1/16 s in bytes. Stereo at 44100 Hz has a limit of 11025, so the chunk
       stays 4096; mono at 8000 Hz has a limit of 1000, so the chunk shrinks to 1000 bytes, 500
       frames. */
    int size = channels * 2048;
    int limit = channels == 2 ? (int)(h->sample_rate / 4) : (int)(h->sample_rate / 8);
    if (limit < size)
        size = limit;
    /* Rounds down to whole frames: stereo at 11000 Hz gives 2750, which becomes 687 * 4 = 2748. */
    size = size / (2 * channels) * 2 * channels;
    /* Rates below 16 Hz round down to 0; one frame is the least a chunk may be. */
    if (size <= 0)
        size = 2 * channels;
    /* The chunk size and the descriptor must both be in place before the start, as the thread
       works from them. */
    s32NeedSize = size;
    AoReadFd = fd;
    if (zel_ao_send_start() != 0)
        return -1;
    printf("create ao thread.\n");
    return 0;
}

/* Takes the channel down before the device that carries it, and stops at the first refusal, so a
   failing channel leaves the device enabled. */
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

/* The caller holds g_api_mtx. With no recorded thread it just resets the state and returns -1,
   which zel_ao_deinit passes on; 1 means the device could not be released, and the state is then
   not reset. */
static int deinit_locked(void)
{
    if (!g_tid_valid) {
        deinitParam();
        return -1;
    }
    /* The thread has to be joined before the channel it sends to is disabled and before
       deinitParam clears its buffer and sizes. */
    zel_ao_send_stop();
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
    zel_ao_send_once();
    pthread_mutex_lock(&g_api_mtx);
    int rc = deinit_locked();
    pthread_mutex_unlock(&g_api_mtx);
    return rc;
}

/* Returns 0 when playing, -1 for refused parameters and 1 when the file, the device or the thread
   could not be set up. */
int zel_ao_init(const char* path, uint32_t runtime, int volume)
{
    zel_ao_send_once();
    pthread_mutex_lock(&g_api_mtx);
    /* The result is ignored: on a first call it is -1, simply because nothing was playing. */
    deinit_locked();
    atomic_store(&curFram, 0);
    bEnableAO = 1;
    /* The caller's storage may go away: the path is copied (one that does
     * not fit counts as no path). */
    if (!path || snprintf(pu8AoInputPath, sizeof pu8AoInputPath, "%s", path) >= (int)sizeof pu8AoInputPath)
        pu8AoInputPath[0] = '\0';
    atomic_store(&u32RunTime, runtime);
    s32AoVolume = volume;
    /* Set on every init, so the range check and the volume step in initAo apply each time. */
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

/* Reuses the device as zel_ao_init left it: attributes and volume are not set again from the new
   header. Nothing is returned; a caller can only look at the status. */
void zel_ao_play_file(const char* path)
{
    zel_ao_send_once();
    pthread_mutex_lock(&g_api_mtx);
    if (!g_device_ready) {
        printf("[zel]zel_ao_play_file: no audio output set up by zel_ao_init\n");
    } else if (!path || strlen(path) >= sizeof pu8AoInputPath) {
        printf("[zel]zel_ao_play_file: no usable path\n");
    } else {
        /* The path is checked before this point, so an unusable one leaves the current playback
           going. Once stopped, it does not resume, even if the new file fails to open. */
        zel_ao_send_stop();
        snprintf(pu8AoInputPath, sizeof pu8AoInputPath, "%s", path);
        int fd = open_wav(pu8AoInputPath);
        if (fd >= 0) {
            /* A fixed size that is whole frames for 16-bit mono (1024) and stereo (512) alike. */
            s32NeedSize = 2048;
            AoReadFd = fd;
            zel_ao_send_start();
        }
    }
    pthread_mutex_unlock(&g_api_mtx);
}

/* ------------------------------------------------------------ status and volume */

uint8_t zel_ao_getSta(void) { return (uint8_t)atomic_load(&play_Sta); }

/* Whole seconds, rounded down, from the RIFF size rather than the data size; the few header bytes
   hardly count. A riff_size of 1764036 at 176400 bytes a second gives 10. The byte_rate test also
   guards the division. */
uint32_t zel_ao_getDuration(void)
{
    if (atomic_load(&play_Sta) == 0 || stWavHeaderInput.byte_rate == 0)
        return 0;
    return stWavHeaderInput.riff_size / stWavHeaderInput.byte_rate;
}

/* With 4096-byte chunks at 176400 bytes a second, 430 chunks still give 9 and 431 give 10. */
uint32_t zel_ao_getCurTime(void)
{
    if (atomic_load(&play_Sta) == 0 || stWavHeaderInput.byte_rate == 0)
        return 0;
    return atomic_load(&curFram) * (uint32_t)s32NeedSize / stWavHeaderInput.byte_rate;
}

void zel_ao_set_runtime(uint32_t seconds) { atomic_store(&u32RunTime, seconds); }

/* Refused while stopped but accepted while paused. The value is stored even if the device then
   refuses it. */
int zel_ao_set_volume(int db)
{
    if (atomic_load(&play_Sta) == 0)
        return -1;
    s32AoVolume = db;
    bAoSetVolume = 1;
    return MI_AO_SetVolume(AoDevId, db) == 0 ? 0 : -1;
}

/* Maps a level of 1 to 100 onto decibels along a logarithm: 1 gives -60, 10 gives -15, 50 gives 16
   (16.45 cut) and 100 gives 30. Higher levels stay at 30; 0 and below mute the output at -60. */
int zel_ao_set_volume2(int volume)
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
    /* Probes device 0, channel 0 directly instead of asking play_Sta, so a failing query returns
       before anything is changed. */
    if (MI_AO_QueryChnStat(0, 0, &st) != 0)
        return -1;
    int rc = MI_AO_SetVolume(0, level) == 0 ? 0 : -1;
    /* Tried even when the volume was refused, so a level of 0 still mutes; either failure gives
       -1. */
    if (MI_AO_SetMute(0, mute) != 0)
        rc = -1;
    return rc;
}

/* ------------------------------------------------------------ private pool */

static MI_SYS_GlobalPrivPoolConfig_t pool_config(int create)
{
    /* One builder for both requests, so that create and release name the same module, device and
       size and differ only in bCreate. */
    MI_SYS_GlobalPrivPoolConfig_t c;
    memset(&c, 0, sizeof c);
    c.eConfigType = 2;
    c.bCreate = (MI_BOOL)create;
    c.stPreDevPrivPoolConfig.eModule = E_MI_MODULE_ID_AO;
    c.stPreDevPrivPoolConfig.u32Devid = (MI_U32)AoDevId;
    c.stPreDevPrivPoolConfig.u32PrivateHeapSize = 131072;
    return c;
}

/* Set only after a successful create and cleared only after a successful release, so a failed
   release can be tried again. */
static int g_pool_reserved;

/* Needs the bEnableAO that zel_ao_init sets; without it nothing is reserved and the result is
   still 0. */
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

/* Returns 0 with nothing reserved, so it may be called more than once. */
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

int zel_ao_chunk_size(void) { return s32NeedSize; }
int zel_ao_thread_recorded(void) { return g_tid_valid; }
