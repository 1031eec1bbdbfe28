/* The media player's video playing thread: when each decoded picture is
 * due, the video clock, pause and single step, the end of the video and
 * the hand-over of pictures to the display back end. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "board_seams.h"
#include "player_internal.h"

#define REFRESH_IDLE_MS 10
#define LATE_RESTART_S 0.1
/* Used when FFmpeg guesses no frame rate (an endless duration otherwise). */
#define FALLBACK_FRAME_S (1.0 / 25)

double mm_frame_duration(AVRational rate)
{
    if (rate.num <= 0 || rate.den <= 0)
        return FALLBACK_FRAME_S;
    return (double)rate.den / rate.num;
}

void update_video_pts(MmPlayer* r, double pts, int64_t pos, int generation)
{
    (void)pos;
    set_clock(&r->clock_video, pts, generation);
}

static int packets_empty(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    const int empty = q->count == 0;
    pthread_mutex_unlock(&q->mutex);
    return empty;
}

void video_display(MmPlayer* r)
{
    /* The frame that set the clock: the ring's last shown one, for files
     * as for live sources (one frame per refresh, shown at its time). */
    MmFrameSlot* vp = frame_queue_peek_last(&r->video_ring);
    if (!vp || !vp->frame || vp->frame->width == 0 || vp->frame->height == 0)
        return;
    if (r->ops.video_play)
        r->ops.video_play(r, vp->frame);
    else
        printf("mm_video_play is't set!\n");
}

int video_refresh(MmPlayer* r, double* remaining, double duration)
{
    const double now0 = mm_now();
    if (atomic_load(&r->picture_due) < 0.1)
        atomic_store(&r->picture_due, now0);
    /* A seek requested while paused shows its one picture once the
     * demultiplexer has done it, not a picture from before it. */
    if (atomic_load(&r->pause_on) && !atomic_load(&r->stopping) &&
        (atomic_load(&r->first_frame_shown) || atomic_load(&r->seek_pending)))
        return 4;
    if ((atomic_load(&r->buffering) || mm_status_fatal(r)) && !atomic_load(&r->stopping)) {
        zel_board_sleep_ms(REFRESH_IDLE_MS);
        return 0;
    }
    MmFrameQueue* ring = &r->video_ring;
    /* Held from taking a frame until it was handed on, so a flush of the
     * rings never releases the frame in use. */
    pthread_mutex_lock(&r->video_lock);
    if (frame_queue_nb_remaining(ring) <= 0) {
        if (!atomic_load(&r->video_over) && atomic_load(&r->at_end) && packets_empty(&r->video_pkts) &&
            atomic_load(&r->first_frame_shown)) {
            atomic_store(&r->video_over, 1);
            mm_status_set(r, atomic_load(&r->audio_over) ? MM_STATUS_AUDIO_DONE | MM_STATUS_VIDEO_DONE
                                                          : MM_STATUS_VIDEO_DONE);
            printf("video play completely, total/left frame = [%d %d]!\n",
                   r->video_decoder ? r->video_decoder->frame_number : 0, frame_queue_nb_remaining(ring));
        }
        if ((atomic_load(&r->video_over) || atomic_load(&r->stopping)) && atomic_load(&r->drain_done) != 1) {
            atomic_store(&r->drain_done, atomic_load(&r->drain_mode));
            atomic_store(&r->drain_mode, 1);
            video_display(r);
        }
        pthread_mutex_unlock(&r->video_lock);
        return 0;
    }
    if (atomic_load(&r->drain_mode) != 1 &&
        (atomic_load(&r->stopping) || (atomic_load(&r->at_end) && packets_empty(&r->video_pkts))))
        atomic_store(&r->drain_mode, 1);
    MmFrameSlot* vp = frame_queue_peek(ring);
    const double delay = atomic_load(&r->drain_mode) ? duration : compute_target_delay(r, duration);
    const double time = mm_now();
    double due = atomic_load(&r->picture_due);
    if (due + delay > time && atomic_load(&r->first_frame_shown)) {
        const double left = due + delay - time;
        if (left < *remaining)
            *remaining = left;
        pthread_mutex_unlock(&r->video_lock);
        return 0;
    }
    due += delay;
    if (delay > 0 && time - due > LATE_RESTART_S)
        due = time;
    atomic_store(&r->picture_due, due);
    pthread_mutex_lock(&ring->mutex);
    if (!isnan(vp->time))
        update_video_pts(r, vp->time, vp->byte_pos, vp->generation);
    pthread_mutex_unlock(&ring->mutex);
    frame_queue_next(ring, r);
    if (atomic_load(&r->single_step) && !atomic_load(&r->pause_on)) {
        stream_toggle_pause(r);
        printf("stream_toggle_pause!\n");
    }
    video_display(r);
    pthread_mutex_unlock(&r->video_lock);
    if (atomic_load(&r->first_frame_shown) != 1) {
        atomic_store(&r->first_frame_shown, 1);
        gettimeofday(&r->first_frame_time, NULL);
        const long long us = (long long)(r->first_frame_time.tv_sec - r->open_time.tv_sec) * 1000000LL +
                             (r->first_frame_time.tv_usec - r->open_time.tv_usec);
        printf("player display first picture [%llu]us\n", (unsigned long long)(us < 0 ? 0 : us));
    }
    return 0;
}

void video_playing_thread(MmPlayer* r)
{
    const AVRational rate = dl_av_guess_frame_rate(r->demuxer, r->video_track, NULL);
    const double duration = mm_frame_duration(rate);
    printf("video fps time : %.3lf\n", duration);
    printf("video_playing_thread in\n");
    double remaining = 0;
    while (!(atomic_load(&r->stopping) && atomic_load(&r->drain_done))) {
        if (remaining > 0) {
            /* At least a microsecond: a wait shorter than that must still
             * let the clock move, or the refresh would spin. */
            const uint64_t us = (uint64_t)(remaining * 1000000);
            zel_board_sleep_us(us ? us : 1);
        }
        remaining = 0.01;
        video_refresh(r, &remaining, duration);
    }
    printf("video play thread exit\n");
}

static void* video_play_main(void* arg)
{
    pthread_setname_np(pthread_self(), "video_play");
    video_playing_thread(arg);
    return NULL;
}

int mm_video_playing_start(MmPlayer* r)
{
    if (pthread_create(&r->video_play_tid, NULL, video_play_main, r) != 0) {
        printf("video_playing_thread create failed!\n");
        memset(&r->video_play_tid, 0, sizeof r->video_play_tid);
        return -1;
    }
    r->video_play_started = 1;
    return 0;
}
