/* The media player's video decoding: the decoder of a channel's video
 * stream and the thread that fills the channel's picture ring. */
#include <stdio.h>
#include <string.h>

#include "board_seams.h"
#include "player_internal.h"

/* Also the pause after an extra marker and after a decoding error. Nothing signals the thread in
   its idle loop, so this bounds how late a resume is noticed. */
#define VDEC_IDLE_MS 10

/* Copies the pixels of src into memory from the player's frame pool and points slot->frame at it.
   The frame gets no reference-counted buffer, so a later unref just forgets the pointers and the
   pool memory stays. On -1 the caller leaves the slot unpublished. */
int alloc_for_frame(MmPlayer* r, MmFrameSlot* slot, AVFrame* src)
{
    /* The fill call below must use the same alignment of 1, or the planes would not match the size
       asked for here. A 1920x1080 YUV 4:2:0 picture takes 1920 * 1080 * 3 / 2 = 3110400 bytes. */
    slot->data_size = dl_av_image_get_buffer_size(src->format, src->width, src->height, 1);
    if (slot->data_size <= 0) {
        printf("av_image_get_buffer_size failed!\n");
        return -1;
    }
    if (frame_pool_alloc(slot, slot->data_size, r) != 0) {
        printf("frame_pool_alloc failed!\n");
        return -1;
    }
    AVFrame* dst = slot->frame;
    dl_av_frame_unref(dst);
    if (dl_av_image_fill_arrays(dst->data, dst->linesize, slot->pool_virt, src->format, src->width, src->height,
                                1) < 0) {
        printf("av_image_fill_arrays failed!\n");
        return -1;
    }
    /* av_frame_copy compares format and size of both frames, so these must be set before it runs. */
    dst->format = src->format;
    dst->width = src->width;
    dst->height = src->height;
    if (dl_av_frame_copy(dst, src) < 0) {
        printf("av_frame_copy failed!\n");
        return -1;
    }
    /* The copy moves pixels and no properties, hence the timestamp by hand. */
    dst->pts = src->pts;
    return 0;
}

static void queue_picture_locked(MmPlayer* r, MmFrameSlot* slot, AVFrame* src, double pts, double duration,
                                 int64_t pos);

/* Returns 0 even when the wait ended in an abort or the picture could not be stored; the picture
   is then dropped. Either way the caller keeps src and has to unref it. */
int queue_picture(MmPlayer* r, AVFrame* src, double pts, double duration, int64_t pos)
{
    /* Wait for a free slot (or the abort) before writing: after a flush
     * wake-up the ring may still be full, and a slot in use must not be
     * overwritten. */
    MmFrameSlot* slot = frame_queue_peek_writable(&r->video_ring);
    if (!slot)
        return 0;
    /* Written and published under the stream's lock, which a flush of the
     * rings takes too (it may have moved the write position meanwhile). */
    pthread_mutex_lock(&r->video_lock);
    slot = &r->video_ring.slots[r->video_ring.write_pos];
    queue_picture_locked(r, slot, src, pts, duration, pos);
    pthread_mutex_unlock(&r->video_lock);
    return 0;
}

/* Runs with video_lock held. The push at the end publishes the slot, so an early return leaves the
   write position where it was and the next picture reuses the slot. The picture gets there in one
   of three ways: the descriptor pointer moves (device's decoder), the pixels are copied to pool
   memory (sys_malloc set), or the buffer reference moves. */
static void queue_picture_locked(MmPlayer* r, MmFrameSlot* slot, AVFrame* src, double pts, double duration,
                                 int64_t pos)
{
    slot->aspect_num = src->sample_aspect_ratio.num;
    slot->aspect_den = src->sample_aspect_ratio.den;
    slot->width = src->width;
    slot->height = src->height;
    slot->format = src->format;
    slot->time = pts;
    slot->length = duration;
    slot->byte_pos = pos;
    if (r->hw_decode) {
        if (!src->opaque)
            return;
        AVFrame* dst = slot->frame;
        dl_av_frame_unref(dst);
        dst->opaque = src->opaque;
        /* The descriptor now belongs to the slot; clearing it here keeps two frames from holding
           the same one. */
        src->opaque = NULL;
        dst->width = src->width;
        dst->height = src->height;
        dst->pts = src->pts;
        dst->format = src->format;
    } else if (r->ops.sys_malloc) {
        if (alloc_for_frame(r, slot, src) != 0) {
            printf("alloc_for_frame failed!\n");
            return;
        }
    } else {
        dl_av_frame_unref(slot->frame);
        dl_av_frame_move_ref(slot->frame, src);
    }
    frame_queue_push(&r->video_ring);
}

static int video_queue_aborted(MmPacketQueue* q)
{
    /* Taken by this thread while it may already hold the ring's mutex, so no code may lock the two
       in the opposite order. */
    pthread_mutex_lock(&q->mutex);
    const int aborted = q->aborted;
    pthread_mutex_unlock(&q->mutex);
    return aborted;
}

/* Returns 1 with a picture in frame, 0 when there is none for now (end of stream, pause,
   buffering) and -1 on an abort or error, which ends the decode thread. Each round first asks the
   decoder for a picture and feeds it one packet if it has none. The local packet is freed on every
   way out. */
int video_decode_frame(MmPlayer* r, AVCodecContext* ctx, MmPacketQueue* q, AVFrame* frame)
{
    AVPacket* pkt = dl_av_packet_alloc();
    if (!pkt)
        return -1;
    for (;;) {
        int rc = dl_avcodec_receive_frame(ctx, frame);
        if (rc >= 0) {
            frame->pts = frame->best_effort_timestamp;
            r->video_pictures++;
            dl_av_packet_free(&pkt);
            return 1;
        }
        if (rc == AVERROR_EOF) {
            printf("video avcodec_receive_frame(): the decoder has been fully flushed\n");
            /* After the end of a stream a decoder takes no more packets until it is flushed; this
               lets play go on after a seek or a loop. */
            dl_avcodec_flush_buffers(ctx);
            dl_av_packet_free(&pkt);
            return 0;
        }
        if (rc != AVERROR(EAGAIN)) {
            /* The status bit doubles as a "reported already" mark, so the message is printed once. */
            if (!(mm_status_get(r) & MM_STATUS_VIDEO_DECODE_ERROR)) {
                printf("video avcodec_receive_frame(): other errors\n");
                mm_status_set(r, MM_STATUS_VIDEO_DECODE_ERROR);
            }
            zel_board_sleep_ms(VDEC_IDLE_MS);
            dl_av_packet_free(&pkt);
            return -1;
        }
        /* Tested between packets, so a pause takes effect without waiting for a whole picture.
           Until the first picture is shown decoding goes on, so a channel paused at the start
           still gets one. */
        if (atomic_load(&r->first_frame_shown) && (atomic_load(&r->pause_on) || atomic_load(&r->buffering))) {
            dl_av_packet_free(&pkt);
            return 0;
        }
        /* The get may also fail because the abort came while it ran, so the flag is read again and
           only a real failure is logged. */
        if (video_queue_aborted(q) || packet_queue_get(q, pkt, 1) <= 0) {
            if (!video_queue_aborted(q))
                printf("video packet_queue_get fail! channel = %d\n", r->channel);
            dl_av_packet_free(&pkt);
            return -1;
        }
        if (mm_is_marker(pkt, v_extra_pkt)) {
            zel_board_sleep_ms(VDEC_IDLE_MS);
        } else if (mm_is_marker(pkt, v_flush_pkt)) {
            /* The same lock guards the writing of a ring slot, so the flush cannot fall in the
               middle of a picture being queued. */
            pthread_mutex_lock(&r->video_lock);
            /* With video_pictures at 0 or 1 the bit stays set, and the wait for ring space in
               video_decode_thread keeps giving way to it. */
            if ((atomic_load(&r->seek_mode) & 0x40) && r->video_pictures > 1)
                atomic_fetch_and(&r->seek_mode, ~0x40);
            /* The device's decoder reads 0x80 as "flushing"; other FFmpeg
             * builds give the bit another meaning. */
            if (r->hw_decode)
                ctx->flags |= 0x80;
            dl_avcodec_flush_buffers(ctx);
            if (r->hw_decode)
                ctx->flags &= ~0x80;
            printf("avcodec_flush_buffers for video! channel = %d\n", r->channel);
            pthread_mutex_unlock(&r->video_lock);
        } else if (!atomic_load(&r->video_no_send)) {
            /* The decoder was just drained down to EAGAIN, so it must accept a packet now. A
               failed send does not end the loop: the next receive decides. While video_no_send is
               set, packets are still taken from the queue but thrown away. */
            rc = dl_avcodec_send_packet(ctx, pkt);
            if (rc == AVERROR(EAGAIN)) {
                printf("receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
            } else if (rc == AVERROR_UNKNOWN && !(mm_status_get(r) & MM_STATUS_VIDEO_DECODE_ERROR)) {
                printf("vdec occur fatal error in decoding!\n");
                mm_status_set(r, MM_STATUS_VIDEO_DECODE_ERROR);
            }
        }
        /* The decoder keeps its own reference to what it was sent, so ours is dropped whether the
           packet was sent or not. */
        if (!mm_is_marker(pkt, v_extra_pkt) && !mm_is_marker(pkt, v_flush_pkt))
            dl_av_packet_unref(pkt);
        else
            memset(pkt, 0, sizeof *pkt); /* a marker's copy owns nothing */
    }
}

/* The same test as inside video_decode_frame: its 0 return leads back here, where the thread
   sleeps instead of spinning. */
static int video_idle(MmPlayer* r)
{
    return atomic_load(&r->first_frame_shown) && (atomic_load(&r->pause_on) || atomic_load(&r->buffering));
}

void video_decode_thread(MmPlayer* r)
{
    AVStream* st = r->video_track;
    const AVRational rate = dl_av_guess_frame_rate(r->demuxer, st, NULL);
    const AVRational tb = st->time_base;
    AVFrame* frame = dl_av_frame_alloc();
    if (!frame) {
        printf("av_frame_alloc() for p_frame failed\n");
        return;
    }
    printf("video time base : %f ms.\n", av_q2d(tb) * 1000);
    printf("fps : %.3f, frame rate num : %d. frame rate den : %d.\n", rate.num ? (double)rate.den / rate.num : 0.0,
           rate.num, rate.den);
    printf("get in video decode thread!\n");
    atomic_store(&r->video_frame_duration, 0.0);
    r->video_decoder->thread_count = 2;
    MmFrameQueue* ring = &r->video_ring;
    /* An error or abort leaves the loop by the break; a 0 just starts the next round, which checks
       for stop and pause again. */
    while (!atomic_load(&r->stopping)) {
        if (video_idle(r)) {
            zel_board_sleep_ms(VDEC_IDLE_MS);
            continue;
        }
        const int got = video_decode_frame(r, r->video_decoder, &r->video_pkts, frame);
        if (got < 0) {
            printf("video get picture failed!\n");
            break;
        }
        if (got == 0)
            continue;
        /* Seconds per picture, the inverse of the rate: 25/1 gives 0.04. An unknown rate gives 0
           rather than a division by zero. */
        const double duration = rate.num && rate.den ? (double)rate.den / rate.num : 0;
        /* Seconds in the stream's time base: 180000 at 1/90000 is 2.0. NAN marks a picture without
           a timestamp, as 0 would be a valid time. */
        const double pts = frame->pts == AV_NOPTS_VALUE ? NAN : (double)frame->pts * av_q2d(tb);
        if (atomic_load(&r->video_frame_duration) == 0)
            atomic_store(&r->video_frame_duration, duration);
        queue_picture(r, frame, pts, duration, frame->pkt_pos);
        /* Needed after each picture: on the copying way frame still holds the decoder's buffer.
           Where the reference was moved it is empty already and this does nothing. */
        dl_av_frame_unref(frame);
        pthread_mutex_lock(&ring->mutex);
        /* Holds decoding back while the ring is full. The loop watches the queue's abort flag and
           not `stopping`, so a stop must abort the queue and signal the ring's condition. */
        while (ring->count >= ring->capacity && !video_queue_aborted(&r->video_pkts)) {
            pthread_cond_wait(&ring->cond, &ring->mutex);
            /* A pending seek has to get past a full ring, because its flush marker is reached only
               by reading the packet queue again. */
            if (atomic_load(&r->seek_mode) & 0x40)
                break;
        }
        pthread_mutex_unlock(&ring->mutex);
    }
    printf("video decode thread exit\n");
    dl_av_frame_free(&frame);
}

static void* video_decode_main(void* arg)
{
    pthread_setname_np(pthread_self(), "video_decode");
    video_decode_thread(arg);
    return NULL;
}

/* FFmpeg's codec ids of the streams the device's decoder takes. */
static const char* hardware_decoder_name(enum AVCodecID id)
{
    if (id == AV_CODEC_ID_H264)
        return "ssh264";
    if (id == AV_CODEC_ID_HEVC)
        return "sshevc";
    return NULL;
}

/* Picks and opens the decoder, works out the picture sizes and starts the decode thread. Before
   the decoder is stored in r, each failure frees the context here; after that it belongs to r. */
int open_video_stream(MmPlayer* r)
{
    AVStream* st = r->video_track;
    const AVCodecParameters* par = st->codecpar;
    /* An out-of-range channel reads the options of channel 0 instead of running past the tables. */
    const int channel = r->channel >= 0 && r->channel < MM_PLAYER_CHANNELS ? r->channel : 0;
    const AVCodec* codec = NULL;
    r->hw_decode = 0;
    const char* hw_name = g_rtsp_opts_arr[channel].hard_decode == 1 ? hardware_decoder_name(par->codec_id) : NULL;
    if (hw_name) {
        codec = dl_avcodec_find_decoder_by_name(hw_name);
        /* Set only if the named decoder exists, since the rest of the player chooses its picture
           path by this flag. */
        r->hw_decode = codec != NULL;
    }
    /* Without the device's decoders (a stock FFmpeg), H.264 and H.265
     * are decoded in software rather than refused. */
    if (!codec)
        codec = dl_avcodec_find_decoder(par->codec_id);
    if (!codec) {
        printf("cann't find video codec!\n");
        return -1;
    }
    printf("open video codec: %s\n", codec->name);
    atomic_store(&r->is_mjpeg, strcmp(codec->name, "mjpeg") == 0);
    AVCodecContext* ctx = dl_avcodec_alloc_context3(codec);
    if (!ctx) {
        printf("avcodec_alloc_context3() failed\n");
        return -1;
    }
    if (dl_avcodec_parameters_to_context(ctx, par) < 0) {
        printf("avcodec_parameters_to_context() failed\n");
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    if (par->width < 1 || par->height < 1) {
        printf("video w/h = [%d %d] isn't invalid!\n", par->width, par->height);
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    if (set_video_size(r, par) != 0) {
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    /* Comes after set_video_size, whose results it reads, and before avcodec_open2, because the
       device's decoder takes its output size from the context. */
    set_video_geometry(r, ctx);
    AVDictionary* opts = NULL;
    char text[16];
    snprintf(text, sizeof text, "%d", r->channel);
    printf("[+]%s,%d\n", text, r->channel);
    dl_av_dict_set(&opts, "vdec_channel", text, 0);
    const int rc = dl_avcodec_open2(ctx, codec, &opts);
    /* avcodec_open2 leaves the options a decoder does not know in the dictionary, so it is freed
       on success and failure alike. */
    dl_av_dict_free(&opts);
    if (rc < 0) {
        printf("avcodec_open2() failed %d\n", rc);
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    r->video_decoder = ctx;
    ctx->debug = 1;
    if (mm_opt_load(&g_opts_arr[channel].play_mode) == 1) {
        mm_status_set(r, MM_STATUS_LOOP_MODE);
        /* Loop play on the device's decoder; other builds read 0x1000
         * differently. */
        if (r->hw_decode)
            ctx->flags |= 0x1000;
    }
    r->video_pictures = 0;
    printf("codec width: %d,height: %d\n", ctx->width, ctx->height);
    /* The thread starts using r at once; decoder, flags and picture count must be in place by now. */
    if (pthread_create(&r->video_decode_tid, NULL, video_decode_main, r) != 0) {
        printf("video_decode_thread create failed!\n");
        memset(&r->video_decode_tid, 0, sizeof r->video_decode_tid);
        return -1;
    }
    r->video_decode_started = 1;
    return 0;
}

/* A player without a video stream is no error and gives 0. The decode thread is already running
   when the output is opened, so a failure of the later steps returns with it still alive and the
   caller has to stop it. */
int open_video(MmPlayer* r)
{
    if (!r || r->video_index < 0 || !r->video_track)
        return 0;
    int rc = open_video_stream(r);
    if (rc < 0)
        return rc;
    rc = open_video_playing(r);
    if (rc < 0)
        return rc;
    return mm_video_playing_start(r);
}
