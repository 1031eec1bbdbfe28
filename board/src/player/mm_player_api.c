/* The media player's exported interface: four channels, their table and
 * locks, and the calls a host makes on them. Every call that touches a
 * channel's record holds the channel's operation mutex (always taken before
 * player_mutex), so a close waits for it and later calls find the channel
 * closed. */
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "mi_ao.h"
#include "mi_disp.h"
#include "mi_divp.h"
#include "player_internal.h"

/* Carries out host calls on one player record: look it up in the table, lock it, read or change
   its fields or call the stream, clock, sound and display functions, then unlock. Opening puts the
   record in the table before its streams are opened, so that a failed open can be handed to the
   ordinary close for teardown. Pause, position, duration, seek and the teardown also take the one
   lock shared by all channels; the sound, picture and status calls manage with the channel's own.
   Snapshots and intercut files are only left in the record here, as a path with a flag or a
   descriptor, and are used later during playback. */
#define DISP_LAYER 0
/* The longest path, without its ending zero, that the snapshot and intercut calls accept. The path
   fields in the record must therefore hold at least one byte more than this. */
#define MM_PATH_MAX 255

/* A null entry means the channel is closed. The functions here read or change an entry only while
   holding the operation mutex of the same index. */
MmPlayer* g_mmplayerArr[MM_PLAYER_CHANNELS];
static pthread_mutex_t g_player_op_mutex[MM_PLAYER_CHANNELS] = {
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};
/* One lock for all channels, so a slow seek or teardown on one channel holds up the pause,
   position and seek calls on the others. */
static pthread_mutex_t player_mutex = PTHREAD_MUTEX_INITIALIZER;
/* One value for all channels, not one for each. The volume and mute calls store it once the device
   has accepted the change, and closing a channel sets it back to 0. */
static ZEL_ATOMIC(int) audio_mute;

static int valid_channel(int ch) { return ch >= 0 && ch < MM_PLAYER_CHANNELS; }

/* The channel's record with its operation mutex held, or null (the mutex
 * then released). */
static MmPlayer* lock_channel(int ch)
{
    /* The check must come before the lock, since the number indexes both the mutex array and the
       table. A caller that gets null holds nothing and must not unlock. */
    if (!valid_channel(ch))
        return NULL;
    pthread_mutex_lock(&g_player_op_mutex[ch]);
    MmPlayer* r = g_mmplayerArr[ch];
    if (!r)
        pthread_mutex_unlock(&g_player_op_mutex[ch]);
    return r;
}

static void unlock_channel(int ch) { pthread_mutex_unlock(&g_player_op_mutex[ch]); }

/* lock_channel, printing `complaint` when the channel is not open. */
static MmPlayer* lock_open_channel(int ch, const char* complaint)
{
    MmPlayer* r = lock_channel(ch);
    if (!r)
        printf("%s", complaint);
    return r;
}

/* lock_open_channel, then player_mutex too (released by unlock_playing). */
static MmPlayer* lock_playing(int ch, const char* complaint)
{
    MmPlayer* r = lock_open_channel(ch, complaint);
    if (r)
        pthread_mutex_lock(&player_mutex);
    return r;
}

static void unlock_playing(int ch)
{
    /* Released in the reverse of the order in which lock_playing took them. */
    pthread_mutex_unlock(&player_mutex);
    unlock_channel(ch);
}

/* Needs no lock because the value is atomic. It returns what was stored: mm_player_set_mute keeps
   the caller's byte, so a mute of 2 reads back as 2, while the volume call stores 0 or 1. */
int mm_player_getmute(void) { return atomic_load(&audio_mute); }

/* ------------------------------------------------------------ open and close */

static MmPlayer* mm_layer_handler(MmPlayer* r)
{
    /* The steps run in order and stop at the first failure. Nothing is undone here: null tells
       mm_player_open to close the channel, which tears down whatever was built. */
    if (open_demux(r) != 0) {
        printf("open_demux failed!\n");
        mm_status_set(r, MM_STATUS_OPEN_FAILED);
        return NULL;
    }
    printf("open_demux successful\n");
    if (open_video(r) < 0) {
        printf("open_video failed!\n");
        /* open_audio has not run yet at this point. A negative index is what
           mm_player_flush_buffer takes to mean that there is no sound stream. */
        r->audio_index = -1;
        return NULL;
    }
    printf("open_video successful\n");
    if (open_audio(r) < 0) {
        printf("open_audio failed!\n");
        return NULL;
    }
    printf("open_audio successful\n");
    return r;
}

/* Opens a path that names a file without ever blocking (a FIFO or a device
 * could hold the open, or a later read, for ever): regular files only. The
 * descriptor, back in blocking mode, or -1 after one error line. */
static int open_regular(const char* path, const char* caller)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        printf("[zel error]%s: cannot open %s: %s\n", caller, path, strerror(errno));
        return -1;
    }
    struct stat st;
    /* Asks about the open descriptor rather than the path, so the file that was checked is the
       file that will be read, even if the path is replaced in between. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        printf("[zel error]%s: %s is not a regular file\n", caller, path);
        close(fd);
        return -1;
    }
    /* Reads the flags first so that only O_NONBLOCK is dropped. Close-on-exec is a descriptor
       flag, which F_SETFL does not touch. */
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

/* A source that names a file: not a URL, not a camera. */
static int names_a_file(const char* path)
{
    /* The 10 is the length of "/dev/video", so "/dev/video0" and its siblings match by prefix,
       while "://" may stand anywhere in the string. */
    return !strstr(path, "://") && strncmp(path, "/dev/video", 10) != 0;
}

int mm_player_open(const char* path, uint16_t x, uint16_t y, uint16_t width, uint16_t height, int32_t channel)
{
    /* Tested apart from the other parameters because the mutex on the next step is chosen by this
       number. The table entry can only be tested once that mutex is held. */
    if (!valid_channel(channel)) {
        printf("input parameter check error!\n");
        return -1;
    }
    pthread_mutex_lock(&g_player_op_mutex[channel]);
    if (g_mmplayerArr[channel] || width == 0 || height == 0 || !path) {
        printf("input parameter check error!\n");
        unlock_channel(channel);
        return -1;
    }
    /* A trial open: the descriptor is closed again at once and player_init gets the path. A
       missing or unsuitable file is thus refused before a record exists. URLs and cameras skip the
       trial, as they would fail the regular-file test. */
    if (names_a_file(path)) {
        const int fd = open_regular(path, "mm_player_open");
        if (fd < 0) {
            unlock_channel(channel);
            return -1;
        }
        close(fd);
    }
    printf("RADORUZO_VERSION\n");
    /* An odd size is corrected, not refused: a width of 100 becomes 128 and one of 4000 becomes
       1920. Only zero was turned away above. */
    if (width < 128 || width > 1920) {
        printf("[zel error]set width must be in [%d, %d]\n", 128, 1920);
        width = width < 128 ? 128 : 1920;
    }
    if (height < 64 || height > 1080) {
        printf("[zel error]set height must be in [%d, %d]\n", 64, 1080);
        height = height < 64 ? 64 : 1080;
    }
    MmPlayer* r = player_init(path);
    if (!r) {
        printf("[zel error]player init failed[%s]\n", path);
        unlock_channel(channel);
        return -1;
    }
    /* The record must be in the table before the streams are opened, because the failure path
       below calls mm_player_close, which finds it there. The channel number is set just as early,
       since it selects the options entry that the audio functions use. */
    g_mmplayerArr[channel] = r;
    r->channel = channel;
    /* Only channel 0 starts with sound. All channels would feed the same output, and mm_audio_play
       drops its chunks while this flag is 1; mm_player_ignore_audio moves the sound to another
       channel. */
    atomic_store(&r->ignore_audio, channel == 0 ? 0 : 1);
    mm_player_callback(r);
    const int rotate = g_opts_arr[channel].video_rotate;
    /* Width and height change places for these two values: a request for 1024 by 600 gives an
       output of 600 by 1024. The limits above were applied to the caller's axes, so out_height can
       be as large as 1920 here. */
    if (rotate == 1 || rotate == 3) {
        r->out_width = height;
        r->out_height = width;
    } else {
        r->out_width = width;
        r->out_height = height;
    }
    r->pos_x = x;
    r->pos_y = y;
    r->rotate = rotate;
    printf("[zel info]set out width/height = [%d %d]\n", r->out_width, r->out_height);
    gettimeofday(&r->open_time, NULL);
    if (!mm_layer_handler(r)) {
        /* Released first because mm_player_close locks the same mutex, and a default mutex locked
           twice by one thread would hang. */
        unlock_channel(channel);
        mm_player_close(channel);
        return -1;
    }
    atomic_store(&r->snapshot_request, 0);
    memset(r->snapshot_path, 0, sizeof r->snapshot_path);
    pthread_mutex_lock(&r->intercut_lock);
    memset(r->intercut_path, 0, sizeof r->intercut_path);
    /* The mark for no file, tested by intercut_read and mm_player_intercut_wav. Zero would not do,
       as it is a valid descriptor. */
    r->intercut_fd = -1;
    pthread_mutex_unlock(&r->intercut_lock);
    printf("[-]channel is %d\n", channel);
    unlock_channel(channel);
    return 0;
}

int mm_player_close(uint8_t channel)
{
    MmPlayer* r = lock_open_channel(channel, "[zel warn]mm_player has been closed!\n");
    if (!r)
        return -1;
    printf("[zel info]### enter mm_player_close\n");
    /* The output was paused with sound possibly still queued in it; that sound is dropped before
       the teardown. */
    if (mm_status_get(r) & MM_STATUS_AUDIO_OUT_PAUSED)
        mm_audio_clear_buf(r);
    pthread_mutex_lock(&player_mutex);
    const int rc = player_deinit(r);
    /* Cleared while both locks are still held, so a call that was waiting for this channel finds
       null and not the record just torn down. */
    g_mmplayerArr[channel] = NULL;
    atomic_store(&audio_mute, 0);
    pthread_mutex_unlock(&player_mutex);
    printf("leave mm_player_close ###\n");
    unlock_channel(channel);
    return rc;
}

/* ------------------------------------------------------------ pause, position, seek */

/* Pause (pause != 0) or resume by the user; -1 when the channel is closed or
 * already in that state. */
static int set_user_pause(uint8_t channel, int pause)
{
    const char* failed = pause ? "[zel error]mm_player_pause failed\n" : "[zel error]mm_player_resume failed\n";
    MmPlayer* r = lock_playing(channel, failed);
    if (!r)
        return -1;
    int rc = -1;
    /* toggle_pause only flips the state, so it may run only when the state differs from the one
       asked for. Both sides are reduced to 0 or 1 before they are compared: pausing a running
       channel toggles it, pausing a paused one returns -1 and leaves it paused. */
    if ((atomic_load(&r->pause_on) != 0) != (pause != 0)) {
        printf(pause ? "[zel info]mm_player_pause!\n" : "[zel info]mm_player_resume!\n");
        toggle_pause(r);
        if (pause)
            mm_status_set(r, MM_STATUS_USER_PAUSED);
        else
            mm_status_clear(r, MM_STATUS_USER_PAUSED);
        rc = 0;
    } else {
        printf("%s", failed);
    }
    unlock_playing(channel);
    return rc;
}

int mm_player_pause(uint8_t channel) { return set_user_pause(channel, 1); }

int mm_player_resume(uint8_t channel) { return set_user_pause(channel, 0); }

/* Takes the clock's lock because a double may not be read in one piece on a 32-bit processor. */
static double clock_stamp(MmClock* c)
{
    pthread_mutex_lock(&c->lock);
    const double v = c->stamp;
    pthread_mutex_unlock(&c->lock);
    return v;
}

/* FFmpeg gives these times in microseconds, so a start_time of 1400000 is 1.4 s. Without a demuxer
   both helpers give 0. */
static double start_seconds(MmPlayer* r) { return r->demuxer ? (double)r->demuxer->start_time / 1000000.0 : 0; }
static double duration_seconds(MmPlayer* r) { return r->demuxer ? (double)r->demuxer->duration / 1000000.0 : 0; }

int mm_player_getposition(double* position, uint8_t channel)
{
    /* Written before anything can fail, so a caller that ignores the result reads NaN and not an
       old position. */
    if (position)
        *position = NAN;
    MmPlayer* r = lock_playing(channel, "[zel error]mm_player_getposition failed\n");
    if (!r)
        return -1;
    double pos;
    if (r->video_track) {
        pos = clock_stamp(&r->clock_video);
    } else {
        /* Sound alone: as far as it has been heard, never past what the
         * output took. */
        pos = get_master_clock(r);
        const double end = atomic_load(&r->audio_heard_end);
        /* A NaN limit means none is known yet, and the clock value then stands as it is. */
        if (!isnan(end) && pos > end)
            pos = end;
    }
    int rc = -1;
    /* The clock has no value yet, for which the call returns -1 and leaves NaN. Otherwise the
       position counts from the source's start: a clock at 11.4 with a start of 1.4 gives 10.0. */
    if (!isnan(pos)) {
        if (position)
            *position = pos - start_seconds(r);
        rc = 0;
    }
    unlock_playing(channel);
    return rc;
}

int mm_player_getduration(double* duration, uint8_t channel)
{
    if (duration)
        *duration = NAN;
    MmPlayer* r = lock_playing(channel, "[zel error]mm_player_getduration failed\n");
    if (!r)
        return -1;
    if (duration)
        *duration = duration_seconds(r);
    unlock_playing(channel);
    return 0;
}

static double seek_origin(MmPlayer* r)
{
    const double pos = get_master_clock(r);
    /* While the clock has no value, the seek target stands in for the position. With a target of
       30000000 a seek by 10 s then goes to 40 s. */
    return isnan(pos) ? (double)atomic_load(&r->seek_target) / 1000000.0 : pos;
}

/* Seconds as microseconds, truncated. A distance beyond any source's length
 * (an infinite one included) is held at 10^12 s, where the conversion and
 * the demuxer's bounds around the target stay within 64 bits. */
static int64_t seek_us(double seconds)
{
    /* At the bound the product is 10^18, below the 64-bit limit of about 9.2 * 10^18. NaN would
       pass both comparisons, so the caller has to refuse it beforehand. */
    const double bound = 1e12;
    if (seconds > bound)
        seconds = bound;
    else if (seconds < -bound)
        seconds = -bound;
    return (int64_t)(seconds * 1000000);
}

/* Both seeks: to `value` seconds (absolute) or by `value` from the current
 * position, within the source; then the request and the wait for the next
 * first picture. */
static int seek_channel(uint8_t channel, int absolute, double value)
{
    if (isnan(value)) {
        /* Neither clamp catches it: nothing is asked of the player. */
        printf("[zel error]%s: the value is not a number\n", absolute ? "mm_player_seek2time" : "mm_player_seek");
        return -1;
    }
    MmPlayer* r = lock_playing(channel, absolute ? "[zel error]mm_player_seek2time failed\n"
                                                 : "[zel error]mm_player_seek failed\n");
    if (!r)
        return -1;
    int rc = -1;
    /* Such a source cannot be sought by time; the call fails with -1 and playback goes on
       untouched. */
    if (atomic_load(&r->bytes_seek_only)) {
        printf("[zel warn]this file don't support to seek!\n");
    } else {
        const double pos = seek_origin(r);
        double target = absolute ? value : pos + value;
        const double start = start_seconds(r), duration = duration_seconds(r);
        if (start >= target)
            target = start;
        if (duration <= target)
            target = duration;
        if (absolute)
            printf("[zel info]now [%.3f], start to seek2 to %.3f\n", pos, target);
        else
            printf("[zel info]start to seek to %.3f\n", target);
        /* The distance is not clamped along with the target. With start 0 and duration 60, a seek
           by 20 from position 50 passes target 60 and distance 20; an infinite value reaches
           seek_us here and is bounded there. */
        const double relative = absolute ? value - pos : value;
        stream_seek(r, seek_us(target), seek_us(relative), 0);
        /* Together with the new open_time this starts the first-picture wait afresh, as after an
           open. */
        atomic_store(&r->first_frame_shown, 0);
        gettimeofday(&r->open_time, NULL);
        rc = 0;
    }
    unlock_playing(channel);
    return rc;
}

int mm_player_seek(uint8_t channel, double delta) { return seek_channel(channel, 0, delta); }

int mm_player_seek2time(uint8_t channel, double time) { return seek_channel(channel, 1, time); }

/* ------------------------------------------------------------ sound */

int mm_player_set_volumn(int32_t volume, uint8_t channel)
{
    MmPlayer* r = lock_open_channel(channel, "[zel info]mm_player_set_volumn failed!\n");
    if (!r)
        return -1;
    int rc = 0;
    /* A source without sound has nothing to set, which counts as success. */
    if (r->audio_track) {
        int level, mute;
        /* Below 1 the output is muted as well as set to its lowest level. From 1 up the scale is
           logarithmic: 1 gives -60, 10 gives -15, 50 gives 16 and 100 gives 30, where it is
           capped. */
        if (volume < 1) {
            level = -60;
            mute = 1;
        } else {
            level = (int)(45 * log10(volume) - 60);
            if (level > 30)
                level = 30;
            mute = 0;
        }
        const MI_AUDIO_DEV dev = mm_opt_load(&g_opts_arr[channel].audio_device);
        MI_AO_ChnState_t st;
        /* Each device call runs only if the one before it succeeded, and e keeps the first error.
           The channel state itself is not used, only whether the query works. */
        MI_S32 e = MI_AO_QueryChnStat(dev, 0, &st);
        if (e == 0)
            e = MI_AO_SetVolume(dev, level);
        if (e == 0)
            e = MI_AO_SetMute(dev, mute);
        if (e != 0) {
            printf("[zel error]mm_player_set_volumn: audio device %d refused, 0x%X\n", dev, (unsigned)e);
            rc = -1;
        } else {
            atomic_store(&audio_mute, mute);
        }
    }
    unlock_channel(channel);
    return rc;
}

int mm_player_set_mute(uint8_t mute, uint8_t channel)
{
    MmPlayer* r = lock_open_channel(channel, "[zel error]mm_player_set_mute failed!\n");
    if (!r)
        return -1;
    int rc = 0;
    if (r->audio_track) {
        const MI_AUDIO_DEV dev = mm_opt_load(&g_opts_arr[channel].audio_device);
        /* The device gets 0 or 1. The shared value and the status bit follow only after it
           accepts, so they do not report a mute that was refused. */
        const MI_S32 e = MI_AO_SetMute(dev, mute != 0);
        if (e != 0) {
            printf("[zel error]mm_player_set_mute: audio device %d refused, 0x%X\n", dev, (unsigned)e);
            rc = -1;
        } else {
            atomic_store(&audio_mute, mute);
            if (mute)
                mm_status_set(r, MM_STATUS_MUTED);
            else
                mm_status_clear(r, MM_STATUS_MUTED);
        }
    }
    unlock_channel(channel);
    return rc;
}

void mm_player_ignore_audio(uint8_t ignore, uint8_t channel)
{
    if (!valid_channel(channel))
        return;
    /* Any value but 1 lets this channel be heard, matching the test in mm_audio_play. The others
       are silenced first, so there may be a moment with no sound but not one in which this call
       leaves two channels feeding the output. */
    if (ignore != 1) {
        /* One channel at a time, never two locks at once. */
        for (int ch = 0; ch < MM_PLAYER_CHANNELS; ch++) {
            if (ch == channel)
                continue;
            MmPlayer* other = lock_channel(ch);
            if (other) {
                atomic_store(&other->ignore_audio, 1);
                unlock_channel(ch);
            }
        }
    }
    MmPlayer* r = lock_channel(channel);
    if (!r)
        return;
    atomic_store(&r->ignore_audio, ignore);
    unlock_channel(channel);
}

int mm_player_intercut_wav(const char* path, uint8_t channel)
{
    if (!path || !path[0])
        return 0;
    if (strlen(path) > MM_PATH_MAX) {
        printf("[zel error]mm_player_intercut_wav: path too long\n");
        return -1;
    }
    MmPlayer* r = lock_channel(channel);
    if (!r)
        return -1;
    /* The open and the header read happen before intercut_lock is taken, because intercut_read
       needs that lock for each chunk it plays and would wait on the file otherwise. */
    const int fd = open_regular(path, "mm_player_intercut_wav");
    if (fd < 0) {
        unlock_channel(channel);
        return -1;
    }
    char header[44];
    /* Reading moves the file offset past these 44 bytes, so playback starts after them. The count
       is also the call's result on success. */
    const int got = (int)read(fd, header, sizeof header);
    pthread_mutex_lock(&r->intercut_lock);
    /* A newer file replaces one still playing. The old descriptor is closed under the lock, so
       intercut_read cannot be in the middle of using it. */
    if (r->intercut_fd != -1)
        close(r->intercut_fd);
    /* The clearing supplies the ending zero, which the copy of strlen bytes leaves out. */
    memset(r->intercut_path, 0, sizeof r->intercut_path);
    memcpy(r->intercut_path, path, strlen(path));
    /* The record owns the descriptor from here on; intercut_read closes it at the end of the file. */
    r->intercut_fd = fd;
    pthread_mutex_unlock(&r->intercut_lock);
    unlock_channel(channel);
    return got;
}

/* ------------------------------------------------------------ picture */

int mm_player_set_window(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t channel)
{
    if (width < 8 || height < 8) {
        printf("[zel error]set window param is invalid!\n");
        return -1;
    }
    /* The display port holds the window in 16-bit fields: a larger or
     * negative value would wrap to another place. */
    if (x < 0 || y < 0 || x > UINT16_MAX || y > UINT16_MAX || width > UINT16_MAX || height > UINT16_MAX) {
        printf("[zel error]mm_player_set_window: window [%d %d %d %d] does not fit the display port (0 to %d)\n", x,
               y, width, height, UINT16_MAX);
        return -1;
    }
    MmPlayer* r = lock_channel(channel);
    /* The record is tested first on purpose: for a channel out of range it is null, and the
       options array is then not indexed. This exit is also reached with the lock held, hence the
       separate unlock. */
    if (!r || !mm_opt_load(&g_opts_arr[channel].enable_scaler)) {
        printf("[zel info]cannot set windows when disable scaler!\n");
        if (r)
            unlock_channel(channel);
        return -1;
    }
    r->scaler_width = r->disp_width = width;
    r->scaler_height = r->disp_height = height;
    r->pos_x = x;
    r->pos_y = y;
    MI_DIVP_OutputPortAttr_t out;
    /* The attributes are read, changed in part and written back, so the fields not named here keep
       their values. The player's channel number serves as both the DIVP channel and the display
       input port. */
    MI_S32 e = MI_DIVP_GetOutputPortAttr(channel, &out);
    if (e == 0) {
        out.u32Width = (MI_U32)width;
        out.u32Height = (MI_U32)height;
        e = MI_DIVP_SetOutputPortAttr(channel, &out);
    }
    MI_DISP_InputPortAttr_t in;
    if (e == 0)
        e = MI_DISP_GetInputPortAttr(DISP_LAYER, (MI_DISP_INPUTPORT)channel, &in);
    if (e == 0) {
        /* The source size must equal the size just given to the scaler's output. The window has
           the same size, so the display places the picture without scaling it again. */
        in.u16SrcWidth = (MI_U16)width;
        in.u16SrcHeight = (MI_U16)height;
        in.stDispWin.u16X = (MI_U16)x;
        in.stDispWin.u16Y = (MI_U16)y;
        in.stDispWin.u16Width = (MI_U16)width;
        in.stDispWin.u16Height = (MI_U16)height;
        e = MI_DISP_SetInputPortAttr(DISP_LAYER, (MI_DISP_INPUTPORT)channel, &in);
    }
    unlock_channel(channel);
    if (e != 0) {
        printf("[zel error]mm_player_set_window: display refused, 0x%X\n", (unsigned)e);
        return -1;
    }
    printf("[zel info %d]mm_player_set_window =  [%d %d %d %d]\n", channel, x, y, width, height);
    return 0;
}

int mm_player_flush_screen(uint8_t hide, uint8_t channel)
{
    if (!valid_channel(channel))
        return -1;
    /* Locks the mutex directly instead of through lock_channel, since this call also has work to
       do on a closed channel. */
    pthread_mutex_lock(&g_player_op_mutex[channel]);
    MI_DISP_QueryChannelStatus_t st;
    memset(&st, 0, sizeof st);
    MI_S32 e = MI_DISP_QueryInputPortStat(DISP_LAYER, (MI_DISP_INPUTPORT)channel, &st);
    /* An open channel's port is hidden or shown, and the query's result is overwritten. A closed
       channel's port is disabled if it was left enabled and hiding is asked for. */
    if (g_mmplayerArr[channel]) {
        e = hide ? MI_DISP_HideInputPort(DISP_LAYER, (MI_DISP_INPUTPORT)channel)
                 : MI_DISP_ShowInputPort(DISP_LAYER, (MI_DISP_INPUTPORT)channel);
    } else if (hide && e == 0 && st.bEnable) {
        e = MI_DISP_DisableInputPort(DISP_LAYER, (MI_DISP_INPUTPORT)channel);
    } else {
        /* Nothing to do for a closed channel, so a failed query is not reported as a refusal. */
        e = 0;
    }
    unlock_channel(channel);
    if (e != 0) {
        printf("[zel error]mm_player_flush_screen: display refused, 0x%X\n", (unsigned)e);
        return -1;
    }
    return 0;
}

uint64_t mm_player_get_data_addr(uint8_t channel)
{
    MmPlayer* r = lock_channel(channel);
    if (!r)
        return 0;
    /* Read under the lock, which is released before the caller gets the address; the call does not
       keep the buffer in place for it. Zero stands for a closed channel. */
    const uint64_t phys = r->nv12_buffer.phys;
    unlock_channel(channel);
    return phys;
}

int32_t mm_player_switch_file(int32_t channel)
{
    MmPlayer* r = lock_channel(channel);
    if (r) {
        /* Only raises the status bit. The result is the channel number whether or not the channel
           is open, so it says nothing about success. */
        mm_status_set(r, MM_STATUS_SWITCH_FILE);
        unlock_channel(channel);
    }
    return channel;
}

void mm_player_get_video_size(int32_t* width, int32_t* height, int32_t* fps, int32_t* frames, uint8_t channel)
{
    /* These zeros are what the caller gets for a closed channel or a source without a picture.
       Each output pointer may be null. */
    int w = 0, h = 0, f = 0, n = 0;
    MmPlayer* r = lock_channel(channel);
    if (r) {
        if (r->video_track) {
            w = r->origin_width;
            h = r->origin_height;
            /* Containers without an average rate (NUT, for one) give the
             * rate FFmpeg guessed from the time stamps. */
            AVRational rate = r->video_track->avg_frame_rate;
            if (!rate.num || !rate.den)
                rate = r->video_track->r_frame_rate;
            /* Whole frames per second, rounded down: 30000/1001 gives 29. A zero denominator gives
               0 rather than a division by zero. */
            f = rate.den ? rate.num / rate.den : 0;
            n = (int)(uint32_t)r->video_track->nb_frames;
        }
        unlock_channel(channel);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (fps)
        *fps = f;
    if (frames)
        *frames = n;
}

int mm_player_save_pic(const char* path, uint8_t channel)
{
    if (!path || !path[0])
        return 0;
    if (strlen(path) > MM_PATH_MAX) {
        printf("[zel error]mm_player_save_pic: path too long\n");
        return -1;
    }
    MmPlayer* r = lock_channel(channel);
    if (!r)
        return -1;
    memset(r->snapshot_path, 0, sizeof r->snapshot_path);
    memcpy(r->snapshot_path, path, strlen(path));
    /* Raised only after the path is complete, so a thread that sees the flag finds the whole path.
       The result 1 means that the request was left, not that a picture has been written. */
    atomic_store(&r->snapshot_request, 1);
    unlock_channel(channel);
    return 1;
}

/* ------------------------------------------------------------ status and flushes */

int mm_player_get_status(uint8_t channel)
{
    MmPlayer* r = lock_open_channel(channel, "[zel error]mm_player_get_status failed!\n");
    if (!r)
        return -1;
    const int st = (int)mm_status_get(r);
    unlock_channel(channel);
    return st;
}

int32_t mm_player_flush(int32_t channel, int32_t value)
{
    MmPlayer* r = lock_channel(channel);
    if (r) {
        /* Empties nothing: both flags just take the caller's value. Dropping what is queued is the
           work of mm_player_flush_buffer. */
        atomic_store(&r->video_no_send, value);
        atomic_store(&r->audio_no_send, value);
        unlock_channel(channel);
    }
    return channel;
}

/* A stream's packets replaced by its flush marker and its ring emptied, under
 * the stream's lock, which a playing thread holds while it uses a frame it
 * took. */
static void flush_stream(MmPlayer* r, pthread_mutex_t* lock, MmPacketQueue* pkts, const AVPacket* marker,
                         MmFrameQueue* ring)
{
    pthread_mutex_lock(lock);
    /* The queue is emptied before the marker goes in, or the marker would be thrown away with the
       old packets. The ring follows under the same lock, so no frame is taken between the two. */
    packet_queue_flush(pkts);
    packet_queue_put_marker(pkts, marker);
    frame_queue_flush(ring, r);
    pthread_mutex_unlock(lock);
}

int mm_player_flush_buffer(uint8_t channel)
{
    MmPlayer* r = lock_open_channel(channel, "[zel warn]mm_player_flush_buffer: player not open!\n");
    if (!r)
        return -1;
    /* A negative index means that the source has no such stream. The sound lock is released before
       the picture lock is taken, so the two are not held together here. */
    if (r->audio_index >= 0)
        flush_stream(r, &r->audio_lock, &r->audio_pkts, a_flush_pkt, &r->audio_ring);
    if (r->video_index >= 0)
        flush_stream(r, &r->video_lock, &r->video_pkts, v_flush_pkt, &r->video_ring);
    printf("[zel info]mm_player_flush_buffer: channel %d flushed.\n", channel);
    unlock_channel(channel);
    return 0;
}
