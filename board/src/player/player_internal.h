/* The media player's shared data: the player record, its clocks and back
 * end, and the internal functions the player's parts call (and tests
 * reach). */
#ifndef ZEL_PLAYER_INTERNAL_H
#define ZEL_PLAYER_INTERNAL_H

#include <pthread.h>
#include <stdint.h>
#include <sys/time.h>

#include "board_atomic.h"
#include "board_internal.h"
#include "board_seams.h"
#include "mi_sys.h"
#include "zel_av.h"
#include "zel_mm_blit.h"
#include "zel_mm_player.h"
#include "zel_mm_queue.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A clock of the channel; its fields are read and written under its lock,
 * so a reader always sees one consistent setting. */
typedef struct {
    pthread_mutex_t lock;
    double stamp;      /* media time last set, seconds */
    double drift;      /* stamp minus the time at which it was set */
    double updated_at; /* monotonic seconds at which it was set */
    double rate;
    int generation;
    int frozen;
    const int* queue_generation; /* the packet queue's; null: the clock reads NaN */
} MmClock;

typedef struct {
    int32_t rate_hz;
    int32_t chan_count;
    int64_t layout_mask;
    int32_t sample_format;
    int32_t bytes_per_sample;
    int32_t bytes_per_second;
} MmAudioParams;

/* The back end, filled by mm_player_callback. */
typedef struct {
    int (*audio_init)(MmPlayer* record);
    int (*audio_deinit)(MmPlayer* record);
    int (*audio_pause)(MmPlayer* record);
    int (*audio_resume)(MmPlayer* record);
    void (*audio_clear_buf)(MmPlayer* record);
    int (*audio_play)(MmPlayer* record, const uint8_t* data, int length);
    /* Bytes handed to the output that it has not played yet; negative when
     * it cannot tell. */
    int (*audio_held)(MmPlayer* record);
    int (*video_init)(MmPlayer* record);
    int (*video_deinit)(MmPlayer* record);
    int (*video_play)(MmPlayer* record, AVFrame* frame);
    int (*video_putbuf)(AVFrame* frame, MmPlayer* record);
    int (*sys_malloc)(const char* name, void** virt, uint64_t* phys, int size);
    int (*sys_free)(void* virt, uint64_t phys, int size);
} MmPlayerOps;

/* The descriptor a hardware decoder attaches to a picture (the frame's
 * opaque pointer). Two layouts name the same values; `layout` tells which
 * one the decoder filled. */
typedef struct {
    MI_SYS_BUF_HANDLE handle; /* 0 once the buffer went on to the display */
    int width, height, stride;
    uint64_t phy_y, phy_uv;
    int crop_x, crop_y, crop_w, crop_h;
    uint8_t layout;
    uint8_t frame_data_valid;
    MI_SYS_FrameData_t frame_data;
} MmVdecDesc;

struct MmPlayer {
    /* source */
    char* source_path;
    AVFormatContext* demuxer;
    /* streams */
    AVStream* audio_track;
    AVStream* video_track;
    AVCodecContext* audio_decoder;
    AVCodecContext* video_decoder;
    int audio_index, video_index;
    /* clocks */
    MmClock clock_audio, clock_video, clock_external;
    ZEL_ATOMIC(double) picture_due; /* the refresh, pause toggles and seeks change it */
    /* queues */
    MmPacketQueue audio_pkts, video_pkts;
    MmFrameQueue audio_ring, video_ring;
    /* converters */
    struct SwsContext* scaler;
    struct SwrContext* resampler;
    AVFrame* nv12_frame;
    /* audio formats and buffers */
    MmAudioParams audio_in_fmt, audio_out_fmt;
    uint8_t* pcm_next;
    uint8_t* pcm_store;
    int pcm_next_len;
    unsigned pcm_store_cap;
    int play_result;
    double audio_end_time;
    int audio_end_generation;
    /* control, shared by the threads and the API */
    ZEL_ATOMIC(int) stopping, pause_on, pause_told, pause_answer, single_step, at_end, buffering, audio_over, video_over,
        seek_pending, seek_mode, bytes_seek_only, sync_mode;
    ZEL_ATOMIC(int64_t) seek_target, seek_delta;
    /* software-path picture buffer */
    struct {
        uint64_t phys;
        void* virt;
        int size;
    } nv12_buffer;
    /* geometry */
    int rotate, scaler_width, scaler_height, src_width, src_height, disp_width, disp_height, origin_width,
        origin_height, out_width, out_height, pos_x, pos_y;
    /* video flags */
    ZEL_ATOMIC(int) is_mjpeg, first_frame_shown, video_out_ready, audio_out_ready;
    /* wake-up of the demultiplexer */
    pthread_mutex_t read_wakeup_lock;
    pthread_cond_t read_wakeup;
    /* threads; a flag says each was started */
    pthread_t demux_tid, audio_decode_tid, audio_play_tid, video_decode_tid, video_play_tid;
    int demux_started, audio_decode_started, audio_play_started, video_decode_started, video_play_started;
    int hw_decode;
    ZEL_ATOMIC(unsigned) status;
    ZEL_ATOMIC(int) demux_open, net_timeout;
    struct timeval open_time, first_frame_time;
    pthread_mutex_t audio_lock, video_lock;
    MmPlayerOps ops;
    ZEL_ATOMIC(int) drain_mode, drain_done;
    ZEL_ATOMIC(double) audio_frame_duration, video_frame_duration;
    /* snapshot */
    ZEL_ATOMIC(int) snapshot_request;
    char snapshot_path[256];
    /* audio routing: the intercut file is installed by the API and read,
     * closed and cleared by the playing thread under intercut_lock */
    ZEL_ATOMIC(int) ignore_audio;
    pthread_mutex_t intercut_lock;
    char intercut_path[256];
    int intercut_fd;
    int channel;
    ZEL_ATOMIC(int) video_no_send, audio_no_send;
    int live_source;
    /* demultiplexer timing of this channel, monotonic microseconds */
    ZEL_ATOMIC(uint64_t) read_start_us, read_timeout_us;
    int idle_ticks;
    /* the header-information record (zeroed: a stock FFmpeg fills nothing) */
    int32_t* head_info;
    int locks_ready; /* how far player_init got, for its clean-up */
    int divp_made;   /* video_init made the channel's scaler channel */
    int video_pictures; /* pictures the video decoder returned since it opened */
    int audio_frames;   /* frames the audio decoder returned since it opened */
    AVFrame* audio_held; /* the frame the audio playing thread plays */
    int audio_waits_picture; /* a video stream is in use: sound starts with the first picture */
    double audio_start_time;  /* the start of the frame audio_resample prepared */
    /* The end of the last sound the output accepted (what a position never
     * passes), NaN before any. */
    ZEL_ATOMIC(double) audio_heard_end;
    /* The sound is not sent (ignore_audio): the pictures, or the external
     * clock, lead instead of the audio clock. */
    ZEL_ATOMIC(int) audio_clock_off;
};

/* ------------------------------------------------------------ status */

static inline void mm_status_set(MmPlayer* r, unsigned bits) { atomic_fetch_or(&r->status, bits); }
static inline void mm_status_clear(MmPlayer* r, unsigned bits) { atomic_fetch_and(&r->status, ~bits); }
static inline unsigned mm_status_get(MmPlayer* r) { return atomic_load(&r->status); }
static inline int mm_status_fatal(MmPlayer* r) { return (mm_status_get(r) & MM_STATUS_FATAL_MASK) != 0; }

/* Options the threads read while playing: atomic loads of the plain fields
 * (the tables keep their layout). */
static inline int32_t mm_opt_load(const int32_t* field) { return __atomic_load_n(field, __ATOMIC_RELAXED); }
static inline void mm_opt_store(int32_t* field, int32_t v) { __atomic_store_n(field, v, __ATOMIC_RELAXED); }

/* ------------------------------------------------------------ markers */

/* Process-wide marker packets, set up once; a queued copy is recognised by
 * its data pointer. */
ZEL_BOARD_INTERNAL extern AVPacket* a_flush_pkt;
ZEL_BOARD_INTERNAL extern AVPacket* v_flush_pkt;
ZEL_BOARD_INTERNAL extern AVPacket* v_extra_pkt;
/* Sets the markers up (once per process); 0 or -1. */
ZEL_BOARD_INTERNAL int mm_markers_init(void);
/* Queues a copy of a marker (it owns no buffer). */
ZEL_BOARD_INTERNAL int packet_queue_put_marker(MmPacketQueue* q, const AVPacket* marker);
static inline int mm_is_marker(const AVPacket* pkt, const AVPacket* marker)
{
    return marker && pkt->data == marker->data;
}

/* ------------------------------------------------------------ clocks */

/* Monotonic seconds of the board's clock seam. */
ZEL_BOARD_INTERNAL double mm_now(void);
ZEL_BOARD_INTERNAL void init_clock(MmClock* c, const int* queue_generation);
ZEL_BOARD_INTERNAL void set_clock_at(MmClock* c, double stamp, int generation, double time);
ZEL_BOARD_INTERNAL void set_clock(MmClock* c, double stamp, int generation);
ZEL_BOARD_INTERNAL double get_clock(MmClock* c);
ZEL_BOARD_INTERNAL void mm_clock_set_frozen(MmClock* c, int frozen);
/* Pauses a running clock at its current reading, or lets a paused one run
 * on from there. */
ZEL_BOARD_INTERNAL void mm_clock_hold(MmClock* c, int paused);
ZEL_BOARD_INTERNAL int get_master_sync_type(MmPlayer* r);
ZEL_BOARD_INTERNAL double get_master_clock(MmPlayer* r);
ZEL_BOARD_INTERNAL double compute_target_delay(MmPlayer* r, double delay);

/* ------------------------------------------------------------ life cycle */

/* Every FFmpeg entry point the player calls is bound; else one printed
 * line and 0. */
ZEL_BOARD_INTERNAL int mm_av_bound(void);
ZEL_BOARD_INTERNAL MmPlayer* player_init(const char* path);
ZEL_BOARD_INTERNAL int player_deinit(MmPlayer* r);
ZEL_BOARD_INTERNAL void stream_component_close(MmPlayer* r, int index);
ZEL_BOARD_INTERNAL void audio_decoder_abort(MmPlayer* r);
ZEL_BOARD_INTERNAL void video_decoder_abort(MmPlayer* r);
/* Test hook: the n-th step of the next player_init fails (0: none). */
ZEL_BOARD_INTERNAL void mm_player_fail_init_step(int step);

/* ------------------------------------------------------------ video out */

/* One picture for mm_video_rotate: its planes, size, stride and the part
 * to show, turned by `rotate` (0-3). */
typedef struct {
    int width, height, stride;
    MmRect crop;
    uint64_t phy_y, phy_uv;
    int rotate;
} MmRotateJob;

/* The picture's size in the window by the channel's ratio; 0, or -1 with
 * an empty size. */
ZEL_BOARD_INTERNAL int set_video_size(MmPlayer* r, const AVCodecParameters* par);
/* Limits, rotation and centring once the size is known. */
ZEL_BOARD_INTERNAL void set_video_geometry(MmPlayer* r, AVCodecContext* dec);
/* The video output and, for software decoding, the NV12 buffer and scaler
 * (the playing thread is started by the caller). */
ZEL_BOARD_INTERNAL int open_video_playing(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_video_init(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_video_deinit(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_video_play(MmPlayer* r, AVFrame* frame);
ZEL_BOARD_INTERNAL void mm_video_rotate(const MmRotateJob* job, uint64_t dst_y, uint64_t dst_uv);
/* The content crop window of a hardware picture after turning it. */
ZEL_BOARD_INTERNAL void mm_vdec_out_crop(int rotate, int W, int H, const MI_SYS_WindowRect_t* in,
                                         MI_SYS_WindowRect_t* out);
/* Whether a hardware picture goes to the display unchanged. */
ZEL_BOARD_INTERNAL int mm_vdec_direct(const MmPlayer* r);
ZEL_BOARD_INTERNAL void mm_vdec_rotate_job(const MmPlayer* r, const MmVdecDesc* d, MmRotateJob* job);
ZEL_BOARD_INTERNAL void mm_frame_save_jpg(AVFrame* frame, MmPlayer* r);
ZEL_BOARD_INTERNAL void mm_vdec_save_jpg(const MmVdecDesc* d, MmPlayer* r);
ZEL_BOARD_INTERNAL void mm_vdec_save_jpg2(const MI_SYS_FrameData_t* fd, MmPlayer* r);

/* ------------------------------------------------------------ demultiplexer */

/* The two packet queues' bytes together above which reading stops. */
ZEL_BOARD_INTERNAL extern const int g_packet_queue_max_size;
/* Opens the source and starts the demultiplexer; 0, or -1 with
 * "demux_init() failed". */
ZEL_BOARD_INTERNAL int open_demux(MmPlayer* r);
ZEL_BOARD_INTERNAL int demux_init(MmPlayer* r);
ZEL_BOARD_INTERNAL int demux_deinit(void);
ZEL_BOARD_INTERNAL void demux_thread(MmPlayer* r);
/* FFmpeg's interrupt callback of the channel's format context. */
ZEL_BOARD_INTERNAL int decode_interrupt_cb(void* record);
ZEL_BOARD_INTERNAL int stream_has_enough_packets(AVStream* st, int index, MmPacketQueue* q, MmPlayer* r);
ZEL_BOARD_INTERNAL AVDictionary** setup_find_stream_info_opts(AVFormatContext* ic);
/* The buffering decision after a packet was read, for a demuxer of that
 * name (buffering starts on a thin HLS queue and ends 4 s later). */
ZEL_BOARD_INTERNAL void demux_buffer_check(MmPlayer* r, const char* demuxer_name);
/* Requests a seek (ignored while one is pending); the demultiplexer does it. */
ZEL_BOARD_INTERNAL void stream_seek(MmPlayer* r, int64_t target, int64_t relative, int by_bytes);
ZEL_BOARD_INTERNAL void stream_toggle_pause(MmPlayer* r);
ZEL_BOARD_INTERNAL void toggle_pause(MmPlayer* r);
ZEL_BOARD_INTERNAL void step_to_next_frame(MmPlayer* r);

/* ------------------------------------------------------------ video decoding */

/* The video decoder, its thread and the output; 0 also without video. */
ZEL_BOARD_INTERNAL int open_video(MmPlayer* r);
ZEL_BOARD_INTERNAL int open_video_stream(MmPlayer* r);
ZEL_BOARD_INTERNAL void video_decode_thread(MmPlayer* r);
/* 1 a picture; 0 none for now; -1 failure. */
ZEL_BOARD_INTERNAL int video_decode_frame(MmPlayer* r, AVCodecContext* ctx, MmPacketQueue* q, AVFrame* frame);
ZEL_BOARD_INTERNAL int queue_picture(MmPlayer* r, AVFrame* src, double pts, double duration, int64_t pos);
ZEL_BOARD_INTERNAL int alloc_for_frame(MmPlayer* r, MmFrameSlot* slot, AVFrame* src);

/* ------------------------------------------------------------ audio */

/* audio_resample's answer while paused (no byte count can be mistaken for it). */
#define MM_AUDIO_PAUSED (-4)

/* The audio decoder, its thread and the output; 0 also without audio. */
ZEL_BOARD_INTERNAL int open_audio(MmPlayer* r);
ZEL_BOARD_INTERNAL int open_audio_stream(MmPlayer* r);
ZEL_BOARD_INTERNAL int open_audio_playing(MmPlayer* r);
ZEL_BOARD_INTERNAL void audio_decode_thread(MmPlayer* r);
/* 1 a frame; 0 the decoder drained; -1 failure or the queue aborted. */
ZEL_BOARD_INTERNAL int audio_decode_frame(AVCodecContext* ctx, MmPacketQueue* q, AVFrame* frame, MmPlayer* r);
/* Bytes ready in pcm_next; MM_AUDIO_PAUSED; -1 nothing to play; -12 out of memory. */
ZEL_BOARD_INTERNAL int audio_resample(MmPlayer* r, int64_t now_us);
ZEL_BOARD_INTERNAL void audio_playing_thread(MmPlayer* r);
/* The audio-out back end (the ops slots). */
ZEL_BOARD_INTERNAL int mm_audio_init(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_audio_deinit(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_audio_pause(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_audio_resume(MmPlayer* r);
ZEL_BOARD_INTERNAL void mm_audio_clear_buf(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_audio_play(MmPlayer* r, const uint8_t* data, int length);
ZEL_BOARD_INTERNAL int mm_audio_held(MmPlayer* r);
/* Seconds of sound the output still holds (0 when it cannot tell). */
ZEL_BOARD_INTERNAL double mm_audio_held_seconds(MmPlayer* r);

/* ------------------------------------------------------------ video playing */

/* Seconds per picture at FFmpeg's guessed rate; 1/25 s when it guesses none. */
ZEL_BOARD_INTERNAL double mm_frame_duration(AVRational rate);
ZEL_BOARD_INTERNAL void update_video_pts(MmPlayer* r, double pts, int64_t pos, int generation);
ZEL_BOARD_INTERNAL void video_display(MmPlayer* r);
/* One refresh: 0, or 4 while paused after the first picture. */
ZEL_BOARD_INTERNAL int video_refresh(MmPlayer* r, double* remaining, double duration);
ZEL_BOARD_INTERNAL void video_playing_thread(MmPlayer* r);
ZEL_BOARD_INTERNAL int mm_video_playing_start(MmPlayer* r);
/* The channel table of the interface. */
ZEL_BOARD_INTERNAL extern MmPlayer* g_mmplayerArr[MM_PLAYER_CHANNELS];
/* The mute state last chosen through the interface. */
ZEL_BOARD_INTERNAL int mm_player_getmute(void);

/* Waits on read_wakeup for at most `ms` (real monotonic time). */
ZEL_BOARD_INTERNAL void mm_wait_read_wakeup(MmPlayer* r, int ms);
ZEL_BOARD_INTERNAL void mm_signal_read_wakeup(MmPlayer* r);

#ifdef __cplusplus
}
#endif

#endif
