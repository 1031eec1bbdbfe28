/* The media player's demultiplexer: opening a source, choosing its streams
 * and the thread that reads packets into the channel's two queues, with
 * pause, loop play, seeks, full-queue waits, the end of the source and the
 * network time-out. Also the seek request and pause toggles the API and the
 * demultiplexer share. */
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board_seams.h"
#include "player_internal.h"

/* The two queues' bytes together above which reading stops. */
const int g_packet_queue_max_size = 3145728;

/* The longest sleep of the reading thread when the queues are full or a read has failed; a seek
   request wakes it earlier. */
#define DEMUX_WAIT_MS 10
#define DEMUX_TIMEOUT_S 5
#define DEMUX_IDLE_TICKS 10
/* Applies to both queues together; below it an HLS source goes into buffering. */
#define HLS_LOW_BYTES 51200

/* ------------------------------------------------------------ seek and pause */

void stream_seek(MmPlayer* r, int64_t target, int64_t relative, int by_bytes)
{
    /* One request at a time: a seek asked for while another is pending is dropped, not queued. */
    if (atomic_load(&r->seek_pending))
        return;
    atomic_store(&r->seek_target, target);
    atomic_store(&r->seek_delta, relative);
    /* Bit 0x2 is FFmpeg's flag for seeking by bytes. It is cleared and set on its own so that the
       other bits of seek_mode survive. */
    atomic_fetch_and(&r->seek_mode, ~0x2);
    if (by_bytes)
        atomic_fetch_or(&r->seek_mode, 0x2);
    /* Set after the target, distance and mode, so the reading thread finds a complete request once
       it sees the flag. */
    atomic_store(&r->seek_pending, 1);
    mm_signal_read_wakeup(r);
}

/* Flips between running and paused. On the way out of a pause the video timing is first moved
   forward by the time spent paused; then all three clocks are told the new state. */
void stream_toggle_pause(MmPlayer* r)
{
    if (atomic_load(&r->pause_on)) {
        pthread_mutex_lock(&r->clock_video.lock);
        const double updated = r->clock_video.updated_at;
        pthread_mutex_unlock(&r->clock_video.lock);
        /* Puts the next picture off by the time since the video clock was last updated. If that
           was at 100.0 s and it is now 103.0 s, the picture is due 3 s later, so the pause isn't
           taken for lateness. */
        atomic_store(&r->picture_due, atomic_load(&r->picture_due) + mm_now() - updated);
        /* ENOSYS is the demuxer's answer that it can't pause its source. The video clock is then
           still frozen when it is read below, and is released further down with the new state. */
        if (atomic_load(&r->pause_answer) != AVERROR(ENOSYS))
            mm_clock_set_frozen(&r->clock_video, 0);
        pthread_mutex_lock(&r->clock_video.lock);
        const int generation = r->clock_video.generation;
        pthread_mutex_unlock(&r->clock_video.lock);
        /* Sets the clock to its own present value under the same generation, which restarts its
           count from now. */
        set_clock(&r->clock_video, get_clock(&r->clock_video), generation);
    }
    const int paused = !atomic_load(&r->pause_on);
    atomic_store(&r->pause_on, paused);
    mm_clock_set_frozen(&r->clock_video, paused);
    /* The sound's clocks stand at what had been heard and go on from
     * there: a pause is not heard. */
    mm_clock_hold(&r->clock_audio, paused);
    mm_clock_hold(&r->clock_external, paused);
}

/* A pause or resume asked for by the user cancels single stepping. */
void toggle_pause(MmPlayer* r)
{
    atomic_store(&r->single_step, 0);
    stream_toggle_pause(r);
}

/* Stepping needs playback to run, so a paused player is resumed; a running one just gets the flag.
   demux_seek uses this after a seek made during a pause. */
void step_to_next_frame(MmPlayer* r)
{
    atomic_store(&r->single_step, 1);
    if (atomic_load(&r->pause_on)) {
        stream_toggle_pause(r);
        printf("seeking after puase!\n");
    }
}

/* ------------------------------------------------------------ opening */

int decode_interrupt_cb(void* ctx)
{
    /* FFmpeg calls this while it blocks on input, and a non-zero answer makes it give up the call. */
    MmPlayer* r = ctx;
    /* Whole seconds of this channel's monotonic clock: setting the date
     * neither causes nor hides a time-out, and another channel's reads
     * play no part. */
    const uint64_t now_s = zel_board_now_us() / 1000000u;
    const uint64_t start_s = atomic_load(&r->read_start_us) / 1000000u;
    /* Both times are cut to whole seconds, so the limit falls between 5 and 6 seconds: a read
       begun at 10.9 s is given up at 16.0 s. */
    if (now_s > start_s + DEMUX_TIMEOUT_S) {
        atomic_store(&r->net_timeout, 1);
        printf("timeout of reading packet from network!\n");
    }
    /* The time-out flag stays set until the code that reports it clears it. Stopping also ends the
       call, so closing the player need not wait for a slow network. */
    return atomic_load(&r->net_timeout) || atomic_load(&r->stopping);
}

/* One empty dictionary pointer per stream. NULL means either no streams or no memory; the caller
   tells them apart by the stream count, and it frees the array. */
AVDictionary** setup_find_stream_info_opts(AVFormatContext* ic)
{
    if (!ic->nb_streams)
        return NULL;
    return dl_av_mallocz(ic->nb_streams * sizeof(AVDictionary*));
}

/* Restarts the time-out window. It has to come before a call that can block, or
   decode_interrupt_cb would count from an earlier one. */
static void mark_read_start(MmPlayer* r) { atomic_store(&r->read_start_us, zel_board_now_us()); }

static int starts_with(const char* s, const char* prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

/* Steps 1-5: the format context and the opened input; 0 or the error. */
static int demux_open_input(MmPlayer* r, int channel)
{
    AVFormatContext* ic = dl_avformat_alloc_context();
    if (!ic) {
        printf("Could not allocate context.\n");
        return AVERROR(ENOMEM);
    }
    r->demuxer = ic;
    /* Set before opening, because the open itself can block on the network. */
    ic->interrupt_callback.callback = decode_interrupt_cb;
    ic->interrupt_callback.opaque = r;

    /* Each open has its own option dictionary: two channels opening at
     * once never share one. */
    AVDictionary* opts = NULL;
    const MmPlayOptions* po = &g_opts_arr[channel];
    const MmStreamOptions* so = &g_rtsp_opts_arr[channel];
    const MmCameraOptions* co = &g_camera_opts_arr[channel];
    if (!dl_av_dict_get(opts, "scan_all_pmts", NULL, AV_DICT_MATCH_CASE))
        dl_av_dict_set(&opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    dl_av_dict_set(&opts, "max_resolution", po->resolution, 0);
    mark_read_start(r);
    printf("[zel demux_init] the video file name is %s\n", r->source_path);
    mm_status_set(r, MM_STATUS_OPENING);

    int rc;
    if (starts_with(r->source_path, "/dev/video")) {
        printf("[zel_ffmpeg] camera resolution is %s.\n", co->camera_resolution);
        dl_av_dict_set(&opts, "video_size", co->camera_resolution, 0);
        printf("[zel_ffmpeg] camera frame rate is %s.\n", co->camera_framerate);
        dl_av_dict_set(&opts, "framerate", co->camera_framerate, 0);
        /* The path names a device, so the input format is given outright and not left to probing. */
        const AVInputFormat* fmt = dl_av_find_input_format("video4linux2");
        printf(fmt ? "[zel_ffmpeg] AV_FIND_INPUT_FORMAT ok.\n" : "[zel_ffmpeg] AV_FIND_INPUT_FORMAT fail.\n");
        rc = dl_avformat_open_input(&r->demuxer, r->source_path, fmt, &opts);
    } else {
        if (starts_with(r->source_path, "rtsp://")) {
            /* These three trade smoothness for low delay; max_delay is in microseconds, so 100000
               is 0.1 s. */
            dl_av_dict_set(&opts, "fflags", "nobuffer", 0);
            dl_av_dict_set(&opts, "flags", "low_delay", 0);
            dl_av_dict_set(&opts, "max_delay", "100000", 0);
            /* The option field may be filled to its last byte without a terminator, so it is
               copied into a buffer one byte longer and ended here. An empty field leaves the
               option unset. */
            char text[sizeof so->rtsp_transport + 1];
            memcpy(text, so->rtsp_transport, sizeof so->rtsp_transport);
            text[sizeof so->rtsp_transport] = 0;
            if (text[0]) {
                dl_av_dict_set(&opts, "rtsp_transport", text, 0);
                printf("[zel_ffmpeg] rtsp_transport = %s ok.\n", text);
            }
            char wait[sizeof so->listen_timeout + 1];
            memcpy(wait, so->listen_timeout, sizeof so->listen_timeout);
            wait[sizeof so->listen_timeout] = 0;
            if (wait[0]) {
                dl_av_dict_set(&opts, "listen_timeout", wait, 0);
                printf("[zel_ffmpeg] listen_timeout = %s ok.\n", wait);
            }
        }
        /* On failure FFmpeg frees the context and sets r->demuxer to NULL, which the clean-up in
           demux_init relies on. */
        rc = dl_avformat_open_input(&r->demuxer, r->source_path, NULL, &opts);
    }
    /* FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
       failure alike. */
    dl_av_dict_free(&opts);
    if (rc < 0) {
        /* Checked before the error code, since a call ended by decode_interrupt_cb just looks like
           a failed open. The flag is reset so it can't end the next call too. */
        if (atomic_load(&r->net_timeout)) {
            printf("avformat_open_input time out!\n");
            atomic_store(&r->net_timeout, 0);
            mm_status_set(r, MM_STATUS_NET_TIMEOUT);
        } else if (rc == AVERROR(ENETUNREACH)) {
            printf("network can't reachable!\n");
            mm_status_set(r, MM_STATUS_NET_UNREACHABLE);
        } else {
            printf("avformat_open_input(%s) failed %d\n", r->source_path, rc);
            mm_status_set(r, MM_STATUS_OPEN_FAILED);
        }
        return rc;
    }
    mm_status_clear(r, MM_STATUS_OPENING);
    return 0;
}

/* Steps 6-9: the header-information record and the stream probe. */
static int demux_probe(MmPlayer* r, int channel)
{
    AVFormatContext* ic = r->demuxer;
    /* A stock FFmpeg has no such record: the player keeps a zeroed one of
     * its own, never attached to FFmpeg's context. */
    if (!r->head_info) {
        /* Six integers, matching the indices 0 to 5 printed at the end of this function. */
        r->head_info = dl_av_mallocz(6 * sizeof(int32_t));
        if (!r->head_info) {
            printf("Could not allocate AVH2645HeadInfo.\n");
            return AVERROR(ENOMEM);
        }
    }
    dl_av_format_inject_global_side_data(ic);
    /* Taken before the probe, which can find more streams; the option array has entries just for
       these. */
    const unsigned nb = ic->nb_streams;
    AVDictionary** opts = setup_find_stream_info_opts(ic);
    if (!opts && nb)
        printf("Could not alloc memory for stream options.\n");
    /* Without the array the probe still runs, only without the resolution limit. */
    for (unsigned i = 0; opts && i < nb; i++)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            dl_av_dict_set(&opts[i], "max_resolution", g_opts_arr[channel].resolution, 0);
    mark_read_start(r);
    const int rc = dl_avformat_find_stream_info(ic, opts);
    for (unsigned i = 0; opts && i < nb; i++)
        dl_av_dict_free(&opts[i]);
    dl_av_freep(&opts);
    if (rc < 0) {
        /* demux_init frees this again on its way out, which is harmless because av_freep leaves
           NULL behind. */
        dl_av_freep(&r->head_info);
        if (atomic_load(&r->net_timeout)) {
            printf("avformat_open_input time out!\n");
            atomic_store(&r->net_timeout, 0);
            mm_status_set(r, MM_STATUS_NET_TIMEOUT);
        }
        printf("avformat_find_stream_info() failed %d\n", rc);
        return rc;
    }
    /* Probing a short file can reach its end; the mark is cleared so that reading starts afresh. */
    if (ic->pb)
        ic->pb->eof_reached = 0;
    printf("avio buffer size = %d, probesize = %lld\n", ic->pb ? ic->pb->buffer_size : 0,
           (long long)ic->probesize);
    const char* name = ic->iformat && ic->iformat->name ? ic->iformat->name : "";
    /* Formats whose timestamps may jump, such as MPEG-TS, are marked for seeking by bytes; Ogg
       carries the same flag but is excepted. The loop restart in demux_thread uses this. */
    atomic_store(&r->bytes_seek_only, (ic->iformat && (ic->iformat->flags & AVFMT_TS_DISCONT) != 0) &&
                                          strcmp(name, "ogg") != 0);
    printf("avformat demuxer name : %s\n", name);
    atomic_store(&r->buffering, 0);
    if (r->head_info) {
        printf("frame_mbs_only_flag = %d\n", r->head_info[0]);
        printf("max_bytes_per_pic_denom = %d\n", r->head_info[1]);
        printf("frame_cropping_flag = %d\n", r->head_info[2]);
        printf("conformance_window_flag = %d\n", r->head_info[3]);
        printf("video codec w/h = [%d %d]\n", r->head_info[4], r->head_info[5]);
    }
    return 0;
}

static void* demux_thread_main(void* arg)
{
    pthread_setname_np(pthread_self(), "demux_read");
    demux_thread(arg);
    return NULL;
}

/* Opens and probes the source, picks at most one video and one audio stream, rewinds a file and
   starts the reading thread. Any failure goes through one exit that undoes the work and returns a
   non-zero code. */
int demux_init(MmPlayer* r)
{
    /* A channel number out of range falls back to the options of channel 0. */
    const int channel = r->channel >= 0 && r->channel < MM_PLAYER_CHANNELS ? r->channel : 0;
    dl_avformat_network_init();
    int rc = demux_open_input(r, channel);
    if (rc == 0)
        rc = demux_probe(r, channel);
    if (rc < 0)
        goto fail;
    AVFormatContext* ic = r->demuxer;

    int video = dl_av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
    /* Passing the video index makes FFmpeg prefer sound from the same programme. */
    int audio = dl_av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, video, NULL, 0);
    if (video < 0 && audio < 0) {
        printf("Cann't find any audio/video stream\n");
        rc = -1;
        goto fail;
    }
    /* FFmpeg reports a missing stream as some negative error code; from here on it is -1. */
    if (video < 0)
        video = -1;
    if (audio < 0)
        audio = -1;
    printf("audio idx: %d, video idx: %d\n", audio, video);
    /* An unknown start becomes 0 because loop play later seeks to this value. */
    if (ic->start_time == AV_NOPTS_VALUE)
        ic->start_time = 0;
    if (ic->duration == AV_NOPTS_VALUE)
        ic->duration = 0;
    printf("start time : %.3f, total time of input file : %0.3f\n", (double)ic->start_time / AV_TIME_BASE,
           (double)ic->duration / AV_TIME_BASE);
    dl_av_dump_format(ic, 0, r->source_path, 0);

    /* Dropping a stream here keeps its index at -1, so the rest of the player treats it as absent.
       Sync mode ends up 0 when there is sound and 1 when there is video alone. */
    if (mm_opt_load(&g_opts_arr[channel].audio_only)) {
        video = -1;
        atomic_store(&r->sync_mode, 0);
    }
    if (mm_opt_load(&g_opts_arr[channel].video_only)) {
        audio = -1;
        atomic_store(&r->sync_mode, 1);
    }
    if (audio >= 0) {
        r->audio_track = ic->streams[audio];
        atomic_store(&r->audio_over, 0);
        atomic_store(&r->sync_mode, 0);
    }
    if (video >= 0) {
        r->video_track = ic->streams[video];
        atomic_store(&r->video_over, 0);
        if (audio < 0)
            atomic_store(&r->sync_mode, 1);
    }

    /* A live source is not rewound, and it also gets the smaller packet minimum in
       stream_has_enough_packets. */
    if (starts_with(r->source_path, "/dev/video") || starts_with(r->source_path, "rtsp")) {
        r->live_source = 1;
    } else {
        r->live_source = 0;
        /* Back to the start after probing. A source that can't do this fails to open. */
        rc = dl_avformat_seek_file(ic, video, INT64_MIN, 0, INT64_MAX, AVSEEK_FLAG_BACKWARD);
        if (rc != 0) {
            printf("avformat_seek_file failed! err code=%d\n", rc);
            rc = -1;
            goto fail;
        }
        printf("avformat_seek_file success!\n");
    }
    /* Stored before the thread is created, since the thread reads them from its first pass. */
    r->audio_index = audio;
    r->video_index = video;
    if (pthread_create(&r->demux_tid, NULL, demux_thread_main, r) != 0) {
        printf("demux_thread create failed!\n");
        memset(&r->demux_tid, 0, sizeof r->demux_tid);
        rc = -1;
        goto fail;
    }
    r->demux_started = 1;
    return 0;
fail:
    r->live_source = 0;
    r->audio_track = r->video_track = NULL;
    r->audio_index = r->video_index = -1;
    /* NULL here means that the open failed and FFmpeg has already freed the context. */
    if (r->demuxer) {
        dl_av_freep(&r->head_info);
        dl_avformat_close_input(&r->demuxer);
    }
    dl_avformat_network_deinit();
    return rc;
}

int demux_deinit(void) { return 0; }

/* Folds every failure into -1 and records the outcome in demux_open. */
int open_demux(MmPlayer* r)
{
    if (demux_init(r) != 0) {
        printf("demux_init() failed\n");
        atomic_store(&r->demux_open, 0);
        return -1;
    }
    atomic_store(&r->demux_open, 1);
    return 0;
}

/* ------------------------------------------------------------ reading */

int stream_has_enough_packets(AVStream* st, int index, MmPacketQueue* q, MmPlayer* r)
{
    /* Tells whether a stream has enough packets waiting. A stream that isn't playing counts as
       satisfied, so it can't keep the reader going by itself. */
    int minimum = r->live_source ? 5 : 30;
    if (index >= 0 && index == r->audio_index) {
        const double a = atomic_load(&r->audio_frame_duration), v = atomic_load(&r->video_frame_duration);
        if (a != 0 && v != 0)
            minimum = (int)(v * minimum / a);
    }
    if (index < 0 || (index != r->audio_index && index != r->video_index))
        return 1;
    pthread_mutex_lock(&q->mutex);
    const int aborted = q->aborted, count = q->count;
    pthread_mutex_unlock(&q->mutex);
    /* An attached picture is a single cover image, so waiting for more packets of it would be
       useless. */
    if (aborted || (st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)))
        return 1;
    return count > minimum;
}

static int queue_bytes(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    const int b = q->bytes;
    pthread_mutex_unlock(&q->mutex);
    return b;
}

static int queue_count(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    const int n = q->count;
    pthread_mutex_unlock(&q->mutex);
    return n;
}

/* Returns NULL for -1 or an index past the last stream; stream_has_enough_packets accepts that. */
static AVStream* stream_at(MmPlayer* r, int index)
{
    return index >= 0 && (unsigned)index < r->demuxer->nb_streams ? r->demuxer->streams[index] : NULL;
}

void demux_buffer_check(MmPlayer* r, const char* demuxer_name)
{
    /* The time at which the latest read began, not the present time. */
    const uint64_t start = atomic_load(&r->read_start_us);
    if (!atomic_load(&r->buffering) && demuxer_name && strncmp(demuxer_name, "hls", 3) == 0 &&
        queue_bytes(&r->audio_pkts) + queue_bytes(&r->video_pkts) < HLS_LOW_BYTES) {
        printf("no packets wait for buffer!\n");
        atomic_store(&r->buffering, 1);
        atomic_store(&r->read_timeout_us, zel_board_now_us());
    } else if (start > atomic_load(&r->read_timeout_us) + 4000000u) {
        /* Buffering ends once a read begins more than 4 s after it was switched on: on at 10 s,
           off with the first packet whose read began after 14 s. */
        atomic_store(&r->buffering, 0);
    }
}

static void demux_seek(MmPlayer* r)
{
    AVFormatContext* ic = r->demuxer;
    const int64_t target = atomic_load(&r->seek_target), delta = atomic_load(&r->seek_delta);
    /* Keeps a relative seek from landing back where it began. Going forward by 10000000 to
       50000000, the lowest position accepted is 40000002; going back by as much to 30000000, the
       highest is 39999998. */
    const int64_t lower = delta > 0 ? target - delta + 2 : INT64_MIN;
    const int64_t upper = delta < 0 ? target - delta - 2 : INT64_MAX;
    /* Bit 0x1 asks for a key frame at or before the target. The fetch returns the old value, so
       the bit is added again for the call. */
    const int flags = atomic_fetch_or(&r->seek_mode, 0x1) | 0x1;
    const int rc = dl_avformat_seek_file(ic, -1, lower, target, upper, flags);
    if (rc < 0) {
        printf("%s: error while seeking\n", ic->url ? ic->url : r->source_path);
        const unsigned st = mm_status_get(r);
        /* If the restart of a loop fails, the fatal status ends the reading thread; otherwise it
           would ask for the same seek on each pass. */
        if ((st & MM_STATUS_LOOP_MODE) && (st & (MM_STATUS_AUDIO_DONE | MM_STATUS_VIDEO_DONE)))
            mm_status_set(r, MM_STATUS_FATAL_MASK);
    } else {
        if (r->audio_index >= 0) {
            /* Flush and marker happen under one lock, so the marker goes into the emptied queue
               ahead of packets from the new position. */
            pthread_mutex_lock(&r->audio_lock);
            atomic_fetch_or(&r->seek_mode, 0x20);
            packet_queue_flush(&r->audio_pkts);
            packet_queue_put_marker(&r->audio_pkts, a_flush_pkt);
            pthread_mutex_unlock(&r->audio_lock);
            /* The sound from before the seek is not heard any more: the
             * output drops it and the audio clock waits for the new. */
            if (atomic_load(&r->audio_out_ready) && r->ops.audio_clear_buf)
                r->ops.audio_clear_buf(r);
            set_clock(&r->clock_audio, NAN, -1);
            atomic_store(&r->audio_heard_end, NAN);
        }
        if (r->video_index >= 0) {
            pthread_mutex_lock(&r->video_lock);
            atomic_fetch_or(&r->seek_mode, 0x40);
            packet_queue_flush(&r->video_pkts);
            packet_queue_put_marker(&r->video_pkts, v_flush_pkt);
            pthread_mutex_unlock(&r->video_lock);
        }
        /* Left set, these flags would make loop play ask for another restart at once. */
        mm_status_clear(r, MM_STATUS_AUDIO_DONE | MM_STATUS_VIDEO_DONE);
    }
    atomic_store(&r->at_end, 0);
    /* A stream that isn't there counts as over from the start. */
    atomic_store(&r->audio_over, r->audio_index < 0);
    atomic_store(&r->video_over, r->video_index < 0);
    /* During a pause the player has to run for a picture from the new position to be shown. */
    if (atomic_load(&r->pause_on))
        step_to_next_frame(r);
    /* Last: a paused refresh waits for the pending seek to be done. */
    atomic_store(&r->seek_pending, 0);
}

/* Step 6: the queues are full enough; false when reading should go on. */
static int demux_queues_full(MmPlayer* r)
{
    /* Full means more than 3145728 bytes in both queues together, or enough packets for both
       streams. The byte limit holds even when one stream is still short. */
    if (queue_bytes(&r->audio_pkts) + queue_bytes(&r->video_pkts) <= g_packet_queue_max_size &&
        !(stream_has_enough_packets(stream_at(r, r->audio_index), r->audio_index, &r->audio_pkts, r) &&
          stream_has_enough_packets(stream_at(r, r->video_index), r->video_index, &r->video_pkts, r)))
        return 0;
    mm_wait_read_wakeup(r, DEMUX_WAIT_MS);
    if (r->audio_index >= 0 && r->video_index >= 0 && queue_count(&r->audio_pkts) == 0) {
        const double lag = get_clock(&r->clock_audio) - get_clock(&r->clock_video);
        /* After a seek the audio clock is not a number until new sound sets it, and such a lag is
           ignored. The status is raised when video is over 10 s behind with no audio packets left. */
        if (!isnan(lag) && lag > 10) {
            printf("video lags audio for too long!\n");
            mm_status_set(r, MM_STATUS_VIDEO_LAG);
        }
    }
    atomic_store(&r->buffering, 0);
    return 1;
}

static void demux_read_failed(MmPlayer* r, int rc)
{
    AVFormatContext* ic = r->demuxer;
    /* Some inputs, such as RTSP and cameras, have no I/O context to ask. */
    const int feof = ic->pb ? dl_avio_feof(ic->pb) : 0;
    if ((rc == AVERROR_EOF || feof) && !atomic_load(&r->at_end)) {
        /* An empty packet tells the decoder to hand out the frames it still holds. This happens
           once, as at_end then blocks the branch. */
        if (r->video_index >= 0)
            packet_queue_put_nullpacket(&r->video_pkts, r->video_index);
        if (r->audio_index >= 0)
            packet_queue_put_nullpacket(&r->audio_pkts, r->audio_index);
        /* A read ended by the time-out is not the end of the source. */
        if (!atomic_load(&r->net_timeout))
            atomic_store(&r->at_end, 1);
        printf("read packet over! ret : %d, feof : %d\n", rc, feof);
    } else {
        if (!atomic_load(&r->at_end))
            mm_status_set(r, MM_STATUS_READ_ERROR);
        /* Past the end, a hardware decoder gets extra marker packets while its video is unfinished
           and not paused, up to ten in one run of the thread. */
        if (r->video_index >= 0 && !atomic_load(&r->pause_on) && atomic_load(&r->at_end) &&
            r->idle_ticks < DEMUX_IDLE_TICKS && !atomic_load(&r->video_over) && r->hw_decode) {
            packet_queue_put_marker(&r->video_pkts, v_extra_pkt);
            r->idle_ticks++;
        }
    }
    if (atomic_load(&r->net_timeout)) {
        printf("av_read_frame time out!\n");
        /* Must be cleared, or decode_interrupt_cb would end every later read as well. */
        atomic_store(&r->net_timeout, 0);
        mm_status_set(r, MM_STATUS_NET_TIMEOUT);
    }
    if (atomic_load(&r->read_start_us) > atomic_load(&r->read_timeout_us) + 1000000u)
        atomic_store(&r->buffering, 0);
    /* Keeps repeated failures from turning the loop into a busy one. */
    mm_wait_read_wakeup(r, DEMUX_WAIT_MS);
}

/* The reading loop. Each pass handles pause changes, then loop restarts and seeks, then full
   queues, and reads one packet last, so a seek takes effect before more data of the old position
   is read. */
void demux_thread(MmPlayer* r)
{
    AVFormatContext* ic = r->demuxer;
    const int channel = r->channel >= 0 && r->channel < MM_PLAYER_CHANNELS ? r->channel : 0;
    AVPacket* pkt = dl_av_packet_alloc();
    if (!pkt) {
        printf("demux thread [%d] exit\n", r->channel);
        return;
    }
    atomic_store(&r->at_end, 0);
    r->idle_ticks = 0;
    while (!atomic_load(&r->stopping) && !mm_status_fatal(r)) {
        /* Passes a pause on to the source once per change, and not before the first picture has
           been shown. The answer is kept for stream_toggle_pause. */
        if (atomic_load(&r->first_frame_shown) && atomic_load(&r->pause_on) != atomic_load(&r->pause_told)) {
            const int paused = atomic_load(&r->pause_on);
            atomic_store(&r->pause_told, paused);
            if (paused)
                atomic_store(&r->pause_answer, dl_av_read_pause(ic));
            else
                dl_av_read_play(ic);
        }
        /* In loop play the end of either stream asks for a restart, carried out just below in the
           same pass. */
        if (mm_opt_load(&g_opts_arr[channel].play_mode) == 1 &&
            (mm_status_get(r) & (MM_STATUS_AUDIO_DONE | MM_STATUS_VIDEO_DONE)))
            stream_seek(r, ic->start_time, 0, atomic_load(&r->bytes_seek_only));
        if (atomic_load(&r->seek_pending))
            demux_seek(r);
        if (demux_queues_full(r))
            continue;
        mark_read_start(r);
        const int rc = dl_av_read_frame(ic, pkt);
        if (rc < 0) {
            demux_read_failed(r, rc);
            continue;
        }
        mm_status_clear(r, MM_STATUS_READ_ERROR);
        /* A packet after the end, for instance following a seek, cancels the end and drain states. */
        atomic_store(&r->at_end, 0);
        atomic_store(&r->drain_mode, 0);
        atomic_store(&r->drain_done, 0);
        demux_buffer_check(r, ic->iformat ? ic->iformat->name : NULL);
        if (pkt->stream_index == r->audio_index && !mm_opt_load(&g_opts_arr[channel].video_only)) {
            /* The same packet structure serves the next read, so data the queue refused is
               released here. */
            if (packet_queue_put(&r->audio_pkts, pkt) < 0)
                dl_av_packet_unref(pkt);
        } else if (pkt->stream_index == r->video_index && !mm_opt_load(&g_opts_arr[channel].audio_only)) {
            if (packet_queue_put(&r->video_pkts, pkt) < 0)
                dl_av_packet_unref(pkt);
        } else {
            /* Packets of streams that were not chosen, or are switched off by the options, are
               dropped. */
            dl_av_packet_unref(pkt);
        }
    }
    dl_av_packet_free(&pkt);
    printf("demux thread [%d] exit\n", r->channel);
}
