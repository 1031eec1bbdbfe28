/* The media player's option tables, back end, marker packets, clocks and
 * the player record's life cycle. */
#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_seams.h"
#include "player_internal.h"

/* ------------------------------------------------------------ options */

_Static_assert(sizeof(MmPlayOptions) == 64, "MmPlayOptions is 64 bytes");
/* mm_player_set_opts writes the number options through the byte offsets in kNumberOptions, and
   PLAY_DEFAULTS fills the fields by position, so a changed layout has to stop the build here. */
_Static_assert(offsetof(MmPlayOptions, audio_only) == 0, "audio_only");
_Static_assert(offsetof(MmPlayOptions, video_only) == 4, "video_only");
_Static_assert(offsetof(MmPlayOptions, video_ratio) == 8, "video_ratio");
_Static_assert(offsetof(MmPlayOptions, video_rotate) == 12, "video_rotate");
_Static_assert(offsetof(MmPlayOptions, audio_device) == 16, "audio_device");
_Static_assert(offsetof(MmPlayOptions, audio_layout) == 20, "audio_layout");
_Static_assert(offsetof(MmPlayOptions, enable_scaler) == 24, "enable_scaler");
_Static_assert(offsetof(MmPlayOptions, resolution) == 28, "resolution");
_Static_assert(offsetof(MmPlayOptions, play_mode) == 60, "play_mode");
_Static_assert(sizeof(MmStreamOptions) == 27, "MmStreamOptions is 27 bytes");
_Static_assert(offsetof(MmStreamOptions, listen_timeout) == 20, "listen_timeout");
_Static_assert(offsetof(MmStreamOptions, hard_decode) == 25, "hard_decode");
_Static_assert(offsetof(MmStreamOptions, flip_image_hor) == 26, "flip_image_hor");
_Static_assert(sizeof(MmCameraOptions) == 40, "MmCameraOptions is 40 bytes");
_Static_assert(offsetof(MmCameraOptions, camera_framerate) == 32, "camera_framerate");

/* The values go by position: the third number sets video_ratio to 1, and the text is the
   resolution, a number kept as digits. */
#define PLAY_DEFAULTS {0, 0, 1, 0, 0, 0, 0, "2088960", 0}
#define CAMERA_DEFAULTS {"640x480", "25"}

MmPlayOptions g_opts_arr[MM_PLAYER_CHANNELS] = {PLAY_DEFAULTS, PLAY_DEFAULTS, PLAY_DEFAULTS, PLAY_DEFAULTS};
MmStreamOptions g_rtsp_opts_arr[MM_PLAYER_CHANNELS];
MmCameraOptions g_camera_opts_arr[MM_PLAYER_CHANNELS] = {CAMERA_DEFAULTS, CAMERA_DEFAULTS, CAMERA_DEFAULTS,
                                                         CAMERA_DEFAULTS};

/* A text into a fixed field, only when it fits (the field is zeroed first). */
static int store_text(char* field, size_t size, const char* text)
{
    /* The comparison is strict to leave room for the final zero byte, which the memset supplies: a
       field of 8 bytes takes 7 characters at most. A refused text leaves the field as it was. */
    if (!text || strlen(text) >= size)
        return 0;
    memset(field, 0, size);
    memcpy(field, text, strlen(text));
    return 1;
}

/* The number options of MmPlayOptions: the name in the info line, whether
 * playing threads read the field (atomic), and for a checked one (max >= 0)
 * the range 0..max, the complaint and the value a number outside leaves. */
typedef struct {
    const char* key;
    const char* said;
    size_t offset;
    int atomic;
    int max;
    int32_t fallback;
    const char* complaint;
} NumberOption;

/* The second column is the name that gets printed, which differs from the key for audio_device. A
   max of -1 turns the range check off, so the fallback and the complaint are not used in those
   rows. */
static const NumberOption kNumberOptions[] = {
    {"audio_only", "audio_only", offsetof(MmPlayOptions, audio_only), 1, -1, 0, NULL},
    {"video_only", "video_only", offsetof(MmPlayOptions, video_only), 1, -1, 0, NULL},
    {"video_rotate", "video_rotate", offsetof(MmPlayOptions, video_rotate), 0, 3, 0,
     "[zel error]video rotate parameter error!\n"},
    {"video_ratio", "video_ratio", offsetof(MmPlayOptions, video_ratio), 0, 3, 1,
     "[zel error]video ratio parameter error!\n"},
    {"audio_device", "audio_dev", offsetof(MmPlayOptions, audio_device), 1, 4, 0,
     "[zel error]video audio device error!\n"},
    {"audio_layout", "audio_layout", offsetof(MmPlayOptions, audio_layout), 0, -1, 0, NULL},
    {"enable_scaler", "enable_scaler", offsetof(MmPlayOptions, enable_scaler), 1, -1, 0, NULL},
    {"play_mode", "play_mode", offsetof(MmPlayOptions, play_mode), 1, -1, 0, NULL},
};

static void store_number(int32_t* field, int atomic, int32_t v)
{
    if (atomic)
        mm_opt_store(field, v);
    else
        *field = v;
}

/* Looks the key up among the stream options, then the number table, then the remaining texts, and
   writes to the tables of the given channel only. Returns 0 when the value was taken and -1
   otherwise. A text option whose text is null or too long matches no branch, so it ends in the
   same message as an unknown key. */
int mm_player_set_opts(const char* key, const char* text, int number, int channel)
{
    if (channel < 0 || channel >= MM_PLAYER_CHANNELS) {
        printf("[zel error]invalid channel %d!\n", channel);
        return -1;
    }
    if (!key)
        key = "";
    MmPlayOptions* o = &g_opts_arr[channel];
    MmStreamOptions* s = &g_rtsp_opts_arr[channel];
    MmCameraOptions* c = &g_camera_opts_arr[channel];
    if (strcmp(key, "flip_image_hor") == 0) {
        s->flip_image_hor = number != 0;
        printf("[zel info]mmplayer flip_image_hor = %d\n", s->flip_image_hor);
        return 0;
    }
    if (strcmp(key, "hard_decode") == 0) {
        s->hard_decode = number != 0;
        printf("[zel info]mmplayer hard_decode = %d\n", s->hard_decode);
        return 0;
    }
    if (strcmp(key, "rtsp_transport") == 0 && store_text(s->rtsp_transport, sizeof s->rtsp_transport, text)) {
        printf("[zel info]mmplayer rtsp_transport = %s\n", s->rtsp_transport);
        return 0;
    }
    if (strcmp(key, "listen_timeout") == 0 && store_text(s->listen_timeout, sizeof s->listen_timeout, text)) {
        printf("[zel info]mmplayer listen_timeout = %s\n", s->listen_timeout);
        return 0;
    }
    for (size_t i = 0; i < sizeof kNumberOptions / sizeof kNumberOptions[0]; i++) {
        const NumberOption* n = &kNumberOptions[i];
        if (strcmp(key, n->key) != 0)
            continue;
        int32_t* field = (int32_t*)((char*)o + n->offset);
        store_number(field, n->atomic, number);
        printf("[zel info]mmplayer %s = %d\n", n->said, number);
        /* A number outside the range is replaced after it was stored and printed: video_ratio 7
           prints 7, then leaves 1 in the field and returns -1, while video_rotate 7 leaves 0. */
        if (n->max >= 0 && (number < 0 || number > n->max)) {
            printf("%s", n->complaint);
            store_number(field, n->atomic, n->fallback);
            return -1;
        }
        return 0;
    }
    if (strcmp(key, "resolution") == 0 && store_text(o->resolution, sizeof o->resolution, text)) {
        printf("[zel info]mmplayer resolution = %d\n", atoi(o->resolution));
        return 0;
    }
    if (strcmp(key, "camera_resolution") == 0 &&
        store_text(c->camera_resolution, sizeof c->camera_resolution, text))
        return 0;
    if (strcmp(key, "camera_framerate") == 0 && store_text(c->camera_framerate, sizeof c->camera_framerate, text))
        return 0;
    printf("[zel error]unknowed key words: %s!\n", key);
    return -1;
}

/* ------------------------------------------------------------ back end */

int mm_player_callback(MmPlayer* r)
{
    if (!r) {
        printf("g_mmplayer is null!\n");
        return -1;
    }
    /* Zeroed first so that a slot nobody fills is null; the closing functions test audio_deinit,
       video_deinit and sys_free for null before calling them. */
    memset(&r->ops, 0, sizeof r->ops);
    r->ops.audio_init = mm_audio_init;
    r->ops.audio_deinit = mm_audio_deinit;
    r->ops.audio_pause = mm_audio_pause;
    r->ops.audio_resume = mm_audio_resume;
    r->ops.audio_clear_buf = mm_audio_clear_buf;
    r->ops.audio_play = mm_audio_play;
    r->ops.audio_held = mm_audio_held;
    r->ops.video_init = mm_video_init;
    r->ops.video_deinit = mm_video_deinit;
    r->ops.video_play = mm_video_play;
    r->ops.video_putbuf = mm_video_putbuf;
    r->ops.sys_malloc = mm_sys_malloc;
    r->ops.sys_free = mm_sys_free;
    return 0;
}

/* ------------------------------------------------------------ markers */

AVPacket* a_flush_pkt;
AVPacket* v_flush_pkt;
AVPacket* v_extra_pkt;

static pthread_once_t g_markers_once = PTHREAD_ONCE_INIT;
static int g_markers_ok;

static void markers_setup(void)
{
    AVPacket** all[3] = {&a_flush_pkt, &v_flush_pkt, &v_extra_pkt};
    for (int i = 0; i < 3; i++) {
        AVPacket* p = dl_av_packet_alloc();
        if (!p)
            return;
        /* The packet's own address serves as its data pointer, which makes it non-null and
           different for each marker. mm_is_marker compares this pointer, and a queued copy keeps
           it. It is a tag, not a buffer to read. */
        p->data = (uint8_t*)p;
        *all[i] = p;
    }
    /* Set only after all three packets exist. pthread_once does not run the setup again, so after
       a failed allocation each later mm_markers_init returns -1 too. */
    g_markers_ok = 1;
}

/* Set up once for the process: other channels' threads read them while a
 * channel opens. */
int mm_markers_init(void)
{
    pthread_once(&g_markers_once, markers_setup);
    return g_markers_ok ? 0 : -1;
}

/* ------------------------------------------------------------ clocks */

double mm_now(void) { return (double)zel_board_now_us() / 1000000.0; }

/* Stores the difference between media time and real time, so a running clock advances without
   further updates. With stamp 12.0 set at time 100.0 the drift is -88.0, and get_clock at 100.5
   gives 12.5. */
void set_clock_at(MmClock* c, double stamp, int generation, double time)
{
    pthread_mutex_lock(&c->lock);
    c->stamp = stamp;
    c->updated_at = time;
    c->drift = stamp - time;
    c->generation = generation;
    pthread_mutex_unlock(&c->lock);
}

void set_clock(MmClock* c, double stamp, int generation) { set_clock_at(c, stamp, generation, mm_now()); }

void init_clock(MmClock* c, const int* queue_generation)
{
    pthread_mutex_lock(&c->lock);
    c->rate = 1.0;
    c->frozen = 0;
    c->queue_generation = queue_generation;
    pthread_mutex_unlock(&c->lock);
    /* The packet queues number their generations from 0, so -1 does not match a new queue and the
       clock reads NaN until it is first set. The call comes after the unlock because set_clock_at
       takes the same lock. */
    set_clock(c, NAN, -1);
}

/* Returns NaN when the clock was set for another generation than the queue's present one, so a
   time from before the change is not used. Callers have to test with isnan, since comparisons with
   NaN are false. */
double get_clock(MmClock* c)
{
    pthread_mutex_lock(&c->lock);
    double v;
    if (!c->queue_generation || *c->queue_generation != c->generation)
        v = NAN;
    else if (c->frozen)
        v = c->stamp;
    else
        v = c->drift + mm_now();
    pthread_mutex_unlock(&c->lock);
    return v;
}

/* Changes the flag alone and does not rebase the clock. A clock set to 12.0 at time 100.0 and
   frozen this way at 101.0 reads 12.0, the last stamp, where mm_clock_hold would keep 13.0. */
void mm_clock_set_frozen(MmClock* c, int frozen)
{
    pthread_mutex_lock(&c->lock);
    c->frozen = frozen;
    pthread_mutex_unlock(&c->lock);
}

void mm_clock_hold(MmClock* c, int paused)
{
    pthread_mutex_lock(&c->lock);
    const double now = mm_now();
    /* Both branches need a change of state, so holding a held clock or releasing a running one
       does nothing. Set to 12.0 at time 100.0 and held at 101.0, the stamp becomes 13.0; released
       at 110.0, the drift becomes -97.0, so at 110.5 the clock reads 13.5 and the pause is left
       out. */
    if (paused && !c->frozen) {
        c->stamp = c->drift + now;
        c->frozen = 1;
    } else if (!paused && c->frozen) {
        c->drift = c->stamp - now;
        c->updated_at = now;
        c->frozen = 0;
    }
    pthread_mutex_unlock(&c->lock);
}

/* Answers 0 for the audio clock, 1 for the video clock and 2 for the external one;
   get_master_clock switches on these numbers. sync_mode states the wish, and the tracks present
   decide whether it can be met: mode 1 without a video track gives 0, and mode 0 without an audio
   track gives 2. */
int get_master_sync_type(MmPlayer* r)
{
    int mode = atomic_load(&r->sync_mode);
    if (mode == 1)
        return r->video_track ? 1 : 0;
    if (mode == 0) {
        if (!r->audio_track)
            return 2;
        /* Sound that is not sent is not heard: the pictures lead, or
         * without them the external clock. */
        if (atomic_load(&r->audio_clock_off))
            return r->video_track ? 1 : 2;
        return 0;
    }
    return 2;
}

double get_master_clock(MmPlayer* r)
{
    switch (get_master_sync_type(r)) {
    case 0:
        return get_clock(&r->clock_audio);
    case 1:
        return get_clock(&r->clock_video);
    default:
        return get_clock(&r->clock_external);
    }
}

/* Adjusts the time a picture stays on screen so that the video follows the master clock. It acts
   only in sync mode 0 with an audio track; otherwise the delay comes back unchanged. */
double compute_target_delay(MmPlayer* r, double delay)
{
    if (atomic_load(&r->sync_mode) != 0 || !r->audio_track)
        return delay;
    double diff = get_clock(&r->clock_video) - get_master_clock(r);
    /* Differences up to 0.2 s are left alone, and a NaN from either clock means there is nothing
       to compare. Video 0.25 s behind turns a delay of 0.3 into 0.05, and a delay of 0.04 into 0
       because it may not go negative. Video 0.3 s ahead doubles 0.04 to 0.08. */
    if (!isnan(diff) && fabs(diff) > 0.2) {
        if (diff < -0.1) {
            delay += diff;
            if (delay < 0)
                delay = 0;
        } else if (diff > 0.1) {
            delay = 2 * delay;
        }
    }
    return delay;
}

/* ------------------------------------------------------------ wake-up */

void mm_wait_read_wakeup(MmPlayer* r, int ms)
{
    pthread_mutex_lock(&r->read_wakeup_lock);
    /* No condition is tested around the wait, and a signal sent while nobody waits is lost. The
       time limit bounds that case, and the caller has to look at its own state after returning. */
    zel_cond_wait_ms(&r->read_wakeup, &r->read_wakeup_lock, (uint64_t)ms);
    pthread_mutex_unlock(&r->read_wakeup_lock);
}

void mm_signal_read_wakeup(MmPlayer* r)
{
    pthread_mutex_lock(&r->read_wakeup_lock);
    pthread_cond_signal(&r->read_wakeup);
    pthread_mutex_unlock(&r->read_wakeup_lock);
}

/* ------------------------------------------------------------ life cycle */

static int g_fail_step;

void mm_player_fail_init_step(int step) { g_fail_step = step; }

/* Whether creation step `n` may go on (the test hook makes one fail). */
static int step_ok(int n, int ok)
{
    /* The hook works once: it clears itself when its step comes up. The step's work is an argument
       and has already run by then, so a forced failure can leave finished work to release. */
    if (g_fail_step == n) {
        g_fail_step = 0;
        return 0;
    }
    return ok;
}

/* What player_init made so far, released in reverse. */
enum {
    /* One bit for each stage, so that release_record undoes exactly the stages reached. */
    MADE_PATH = 1,
    MADE_VIDEO_RING = 2,
    MADE_AUDIO_RING = 4,
    MADE_PACKET_QUEUES = 8,
    MADE_WAKEUP = 16,
    MADE_LOCKS = 32,
};

static void release_record(MmPlayer* r, int made)
{
    if (made & MADE_LOCKS) {
        pthread_mutex_destroy(&r->audio_lock);
        pthread_mutex_destroy(&r->video_lock);
        pthread_mutex_destroy(&r->intercut_lock);
        pthread_mutex_destroy(&r->clock_audio.lock);
        pthread_mutex_destroy(&r->clock_video.lock);
        pthread_mutex_destroy(&r->clock_external.lock);
    }
    if (made & MADE_WAKEUP) {
        pthread_cond_destroy(&r->read_wakeup);
        pthread_mutex_destroy(&r->read_wakeup_lock);
    }
    if (made & MADE_PACKET_QUEUES) {
        packet_queue_destroy(&r->video_pkts);
        packet_queue_destroy(&r->audio_pkts);
    }
    if (made & MADE_AUDIO_RING)
        frame_queue_destory(&r->audio_ring, r);
    if (made & MADE_VIDEO_RING)
        frame_queue_destory(&r->video_ring, r);
    if (made & MADE_PATH)
        dl_av_freep(&r->source_path);
    /* The record goes last, because everything above is a member of it or is reached through it. */
    dl_av_free(r);
}

/* Builds a record that has no source open yet and no threads running. Returns null when the FFmpeg
   functions are not bound, the path is null or a step fails; what was made up to then is released
   first. On success the caller owns the record and gives it back through player_deinit. */
MmPlayer* player_init(const char* path)
{
    if (!mm_av_bound() || !path)
        return NULL;
    if (!step_ok(1, mm_markers_init() == 0))
        return NULL;
    MmPlayer* r = step_ok(2, 1) ? dl_av_mallocz(sizeof *r) : NULL;
    if (!r)
        return NULL;
    int made = 0;
    atomic_store(&r->audio_over, 1);
    atomic_store(&r->video_over, 1);
    /* -1 means no stream; player_deinit closes a component only for an index of 0 or more, and the
       zeroed record would otherwise name stream 0. */
    r->audio_index = -1;
    r->video_index = -1;
    /* 0 is a valid descriptor, so the zeroed field cannot stand for no file. */
    r->intercut_fd = -1;
    r->source_path = step_ok(3, 1) ? dl_av_strdup(path) : NULL;
    if (!r->source_path)
        goto fail;
    made |= MADE_PATH;
    /* The rings' waits end with their packet queue's abort. */
    if (!step_ok(4, frame_queue_init(&r->video_ring, &r->video_pkts, 3, 1) == 0)) {
        /* The bit is set on failure too, so that a ring whose setup stopped part way, or was
           failed by the test hook, is still destroyed. */
        made |= MADE_VIDEO_RING;
        goto fail;
    }
    made |= MADE_VIDEO_RING;
    if (!step_ok(5, frame_queue_init(&r->audio_ring, &r->audio_pkts, 9, 1) == 0)) {
        made |= MADE_AUDIO_RING;
        goto fail;
    }
    made |= MADE_AUDIO_RING;
    packet_queue_init(&r->video_pkts);
    packet_queue_init(&r->audio_pkts);
    made |= MADE_PACKET_QUEUES;
    /* Queued before any stream packet, so the flush marker is the first thing a reader takes from
       each queue. */
    if (!step_ok(6, packet_queue_put_marker(&r->video_pkts, v_flush_pkt) == 0 &&
                        packet_queue_put_marker(&r->audio_pkts, a_flush_pkt) == 0))
        goto fail;
    if (!step_ok(7, pthread_mutex_init(&r->read_wakeup_lock, NULL) == 0))
        goto fail;
    if (zel_cond_init_monotonic(&r->read_wakeup) != 0) {
        /* MADE_WAKEUP covers the mutex and the condition variable together and is not set yet, so
           the mutex has to be destroyed by hand here. */
        pthread_mutex_destroy(&r->read_wakeup_lock);
        goto fail;
    }
    made |= MADE_WAKEUP;
    pthread_mutex_init(&r->audio_lock, NULL);
    pthread_mutex_init(&r->video_lock, NULL);
    pthread_mutex_init(&r->intercut_lock, NULL);
    pthread_mutex_init(&r->clock_audio.lock, NULL);
    pthread_mutex_init(&r->clock_video.lock, NULL);
    pthread_mutex_init(&r->clock_external.lock, NULL);
    made |= MADE_LOCKS;
    /* Must follow the setup of the locks, since init_clock takes them, and of the packet queues,
       whose generation the clock will read. The clock keeps a pointer into this record, so it sees
       later changes of the number and must not outlive the record. */
    init_clock(&r->clock_video, &r->video_pkts.generation);
    init_clock(&r->clock_audio, &r->audio_pkts.generation);
    /* The external clock goes with the sound's queue: it takes over from
     * the audio clock when the sound stops being sent. */
    init_clock(&r->clock_external, &r->audio_pkts.generation);
    atomic_store(&r->audio_heard_end, NAN);
    atomic_store(&r->stopping, 0);
    atomic_store(&r->sync_mode, 0);
    atomic_store(&r->picture_due, 0.0);
    return r;
fail:
    release_record(r, made);
    return NULL;
}

static void join_if(int* started, pthread_t tid)
{
    /* Clearing the flag after the join makes a second call harmless; joining the same thread twice
       is undefined. Threads that were never started are skipped. */
    if (*started) {
        pthread_join(tid, NULL);
        *started = 0;
    }
}

/* Stops the sound side in a fixed order. The abort and the ring signal end the waits of both
   threads, the joins make sure neither is still running, and only then are the packets, the output
   and the decoder released. Freeing any of these before the joins could pull it away from a
   running thread. */
void audio_decoder_abort(MmPlayer* r)
{
    packet_queue_abort(&r->audio_pkts);
    frame_queue_signal(&r->audio_ring);
    join_if(&r->audio_decode_started, r->audio_decode_tid);
    join_if(&r->audio_play_started, r->audio_play_tid);
    packet_queue_flush(&r->audio_pkts);
    if (atomic_load(&r->audio_out_ready) && r->ops.audio_deinit) {
        r->ops.audio_deinit(r);
        printf("mm_audio_deinit done!\n");
    }
    dl_avcodec_free_context(&r->audio_decoder);
}

void video_decoder_abort(MmPlayer* r)
{
    packet_queue_abort(&r->video_pkts);
    frame_queue_signal(&r->video_ring);
    join_if(&r->video_decode_started, r->video_decode_tid);
    join_if(&r->video_play_started, r->video_play_tid);
    /* Comes after the joins, when no thread uses the ring, and before video_deinit, so the queued
       pictures are given up while the output still exists. */
    video_flush_buffer(&r->video_ring, r);
    packet_queue_flush(&r->video_pkts);
    if (atomic_load(&r->video_out_ready) && r->ops.video_deinit) {
        r->ops.video_deinit(r);
        printf("mm_video_deinit done!\n");
    }
    dl_avcodec_free_context(&r->video_decoder);
}

/* Closes one stream of the open source: stops its threads, frees its converters and buffers, then
   marks the stream as unused. The demultiplexer context must still be open, because the stream's
   type is read from it. */
void stream_component_close(MmPlayer* r, int index)
{
    AVFormatContext* ic = r->demuxer;
    int nb = ic ? (int)ic->nb_streams : 0;
    printf("stream_index: %d,nb_streams: %d\n", index, nb);
    /* This also covers a null demuxer, for which nb is 0 and every index is refused. */
    if (index < 0 || index >= nb)
        return;
    AVCodecParameters* par = ic->streams[index]->codecpar;
    switch (par->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        video_decoder_abort(r);
        if (r->scaler) {
            dl_sws_freeContext(r->scaler);
            r->scaler = NULL;
        }
        if (r->nv12_frame)
            dl_av_frame_free(&r->nv12_frame);
        /* The picture buffer has two possible origins, told apart by the physical address. One
           that has it came from sys_malloc and goes back through sys_free with its size; one
           without it came from FFmpeg's allocator. */
        if (r->nv12_buffer.virt && r->nv12_buffer.phys && r->ops.sys_free) {
            r->ops.sys_free(r->nv12_buffer.virt, r->nv12_buffer.phys, r->nv12_buffer.size);
            r->nv12_buffer.virt = NULL;
            r->nv12_buffer.phys = 0;
        } else if (r->nv12_buffer.virt && !r->nv12_buffer.phys) {
            dl_av_freep(&r->nv12_buffer.virt); /* from FFmpeg's allocator */
        }
        break;
    case AVMEDIA_TYPE_AUDIO:
        audio_decoder_abort(r);
        if (r->resampler)
            dl_swr_free(&r->resampler);
        dl_av_freep(&r->pcm_store);
        dl_av_frame_free(&r->audio_held);
        /* Cleared together with the buffers, so that no position, length or capacity from the old
           stream is left. */
        r->pcm_next = NULL;
        r->pcm_next_len = 0;
        r->pcm_store_cap = 0;
        break;
    default:
        break;
    }
    /* Tells FFmpeg to drop this stream's packets if reading goes on. */
    ic->streams[index]->discard = AVDISCARD_ALL;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        r->video_track = NULL;
        r->video_index = -1;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        r->audio_track = NULL;
        r->audio_index = -1;
    }
}

/* Ends playback and frees the record; the pointer is invalid afterwards, and a null record is
   accepted. Stopping is set before the wake-up so that the demultiplexer thread finds it when it
   runs again. */
int player_deinit(MmPlayer* r)
{
    if (!r)
        return 0;
    atomic_store(&r->stopping, 1);
    if (atomic_load(&r->demux_open)) {
        mm_signal_read_wakeup(r);
        /* The demultiplexer thread is joined before the components are closed, so it can no longer
           be using the streams and queues taken down next. */
        join_if(&r->demux_started, r->demux_tid);
        if (r->video_index >= 0)
            stream_component_close(r, r->video_index);
        if (r->audio_index >= 0)
            stream_component_close(r, r->audio_index);
        dl_av_freep(&r->head_info);
        /* Closed after both components, because stream_component_close reads the streams through
           this context. */
        dl_avformat_close_input(&r->demuxer);
        dl_avformat_network_deinit();
    }
    /* Needs no stage bits as in release_record: a record that player_init returned has passed
       every stage. The threads were joined above, so nothing waits on these queues and locks. */
    packet_queue_destroy(&r->video_pkts);
    packet_queue_destroy(&r->audio_pkts);
    frame_queue_destory(&r->video_ring, r);
    frame_queue_destory(&r->audio_ring, r);
    pthread_mutex_destroy(&r->audio_lock);
    pthread_mutex_destroy(&r->video_lock);
    pthread_mutex_destroy(&r->intercut_lock);
    pthread_mutex_destroy(&r->clock_audio.lock);
    pthread_mutex_destroy(&r->clock_video.lock);
    pthread_mutex_destroy(&r->clock_external.lock);
    pthread_cond_destroy(&r->read_wakeup);
    pthread_mutex_destroy(&r->read_wakeup_lock);
    dl_av_freep(&r->source_path);
    printf("[zel info]8.av_free file name finish\n");
    dl_av_free(r);
    return 0;
}
