/* The media player's sound: the audio decoder and its thread, conversion
 * to the output format, and the playing thread that feeds the audio-out
 * back end and keeps the audio clock. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "board_seams.h"
#include "player_internal.h"

/* Decodes the player's audio packets, converts the frames to the output format and hands them to
   the output callbacks, keeping the audio clock at what has been heard. One thread takes packets
   from audio_pkts and fills audio_ring; the other takes frames from the ring through
   audio_resample, plays them and sets the clock. audio_lock guards the ring's slots and the
   decoder flush, while the ring's own mutex and condition serve the waits for room and for frames.
   open_audio starts the decoding thread first, then the output and its thread. */
#define ADEC_IDLE_MS 10
/* The output rate is fixed, so sound at another rate has to pass through the resampler. */
#define OUT_RATE 48000

/* Audio waits for the first picture only when a video stream is in use: a
 * source without one (or opened audio-only) sounds at once. */
static int audio_may_start(MmPlayer* r)
{
    return !r->audio_waits_picture || atomic_load(&r->first_frame_shown) == 1;
}

/* A snapshot: the queue may change as soon as the mutex is released. */
static int audio_packets_empty(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    const int empty = q->count == 0;
    pthread_mutex_unlock(&q->mutex);
    return empty;
}

/* Called with the ring's mutex held in both threads, which sets the lock order: ring first, packet
   queue second. Code holding a packet queue's mutex must not take the ring's. */
static int audio_queue_aborted(MmPacketQueue* q)
{
    pthread_mutex_lock(&q->mutex);
    const int aborted = q->aborted;
    pthread_mutex_unlock(&q->mutex);
    return aborted;
}

/* Returns 1 with a decoded frame, 0 when the decoder has drained, -1 on abort or error. Each round
   asks for a frame before feeding a packet, because one packet may yield several frames. */
int audio_decode_frame(AVCodecContext* ctx, MmPacketQueue* q, AVFrame* frame, MmPlayer* r)
{
    AVPacket* pkt = dl_av_packet_alloc();
    if (!pkt)
        return -1;
    int result = -1;
    while (!audio_queue_aborted(q)) {
        int rc = dl_avcodec_receive_frame(ctx, frame);
        if (rc >= 0) {
            /* The time goes from packet units to samples: 90000 in units of 1/90000 becomes 48000
               at 48 kHz. The decoding thread divides by the sample rate to get seconds. */
            if (frame->pts != AV_NOPTS_VALUE)
                frame->pts = dl_av_rescale_q(frame->pts, ctx->pkt_timebase, (AVRational){1, frame->sample_rate});
            r->audio_frames++;
            result = 1;
            break;
        }
        if (rc == AVERROR_EOF) {
            printf("audio avcodec_receive_frame(): the decoder has been flushed\n");
            /* A drained decoder refuses further packets until it is flushed; this makes it usable
               for whatever comes next in the queue. */
            dl_avcodec_flush_buffers(ctx);
            result = 0;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            /* The status bit also records that the message was printed, so it is not repeated
               while the bit stays set. */
            if (!(mm_status_get(r) & MM_STATUS_AUDIO_DECODE_ERROR)) {
                printf("audio avcodec_receive_frame(): other errors\n");
                mm_status_set(r, MM_STATUS_AUDIO_DECODE_ERROR);
            }
            zel_board_sleep_ms(ADEC_IDLE_MS);
            break;
        }
        /* Reached only when the decoder asks for more input. */
        if (packet_queue_get(q, pkt, 1) < 0) {
            printf("audio packet_queue_get fail\n");
            break;
        }
        /* The marker travels in the queue, so packets ahead of it are fed before the decoder's
           state is dropped. */
        if (mm_is_marker(pkt, a_flush_pkt)) {
            pthread_mutex_lock(&r->audio_lock);
            if ((atomic_load(&r->seek_mode) & 0x20) && r->audio_frames > 1)
                atomic_fetch_and(&r->seek_mode, ~0x20);
            dl_avcodec_flush_buffers(ctx);
            printf("avcodec_flush_buffers for audio!\n");
            pthread_mutex_unlock(&r->audio_lock);
            memset(pkt, 0, sizeof *pkt); /* a marker's copy owns nothing */
            continue;
        }
        if (atomic_load(&r->audio_no_send) ||
            (rc = dl_avcodec_send_packet(ctx, pkt)) == AVERROR(EAGAIN))
            printf("receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
        /* Sending does not take over the caller's reference, so it is released here before pkt is
           filled again. */
        dl_av_packet_unref(pkt);
    }
    dl_av_packet_free(&pkt);
    return result;
}

void audio_decode_thread(MmPlayer* r)
{
    printf("create audio_decode_thread\n");
    AVFrame* frame = dl_av_frame_alloc();
    if (!frame)
        return;
    /* Zero means not known yet; the first frame with a length fills it in below. */
    atomic_store(&r->audio_frame_duration, 0.0);
    MmFrameQueue* ring = &r->audio_ring;
    while (!atomic_load(&r->stopping)) {
        if (!audio_may_start(r)) {
            zel_board_sleep_ms(ADEC_IDLE_MS);
            continue;
        }
        const int got = audio_decode_frame(r->audio_decoder, &r->audio_pkts, frame, r);
        if (got < 0) {
            printf("audio get frame error!\n");
            break;
        }
        /* The end of the stream does not end the thread, so packets queued later are still
           decoded. */
        if (got == 0)
            continue;
        /* A free slot first: after a flush wake-up the ring may still be
         * full, and a slot in use must not be overwritten. */
        MmFrameSlot* slot = frame_queue_peek_writable(ring);
        if (!slot) {
            dl_av_frame_unref(frame);
            break;
        }
        /* Written and published under the stream's lock, which a flush of
         * the rings takes too. */
        pthread_mutex_lock(&r->audio_lock);
        /* The slot is looked up again because a flush may have moved the write position between
           the peek and the lock. */
        slot = &ring->slots[ring->write_pos];
        const double rate = frame->sample_rate;
        /* The time is in samples here: 96000 at 48000 Hz is 2.0 seconds. NAN marks an unknown
           time, and the playing side tests for it before using the time. */
        slot->time = frame->pts == AV_NOPTS_VALUE || rate <= 0 ? NAN : (double)frame->pts / rate;
        slot->byte_pos = frame->pkt_pos;
        slot->length = rate > 0 ? frame->nb_samples / rate : 0;
        if (atomic_load(&r->audio_frame_duration) == 0)
            atomic_store(&r->audio_frame_duration, slot->length);
        /* Moving a reference overwrites the target without releasing it, so the slot's old frame
           is let go first. */
        dl_av_frame_unref(slot->frame);
        dl_av_frame_move_ref(slot->frame, frame);
        frame_queue_push(ring);
        pthread_mutex_unlock(&r->audio_lock);
        pthread_mutex_lock(&ring->mutex);
        /* Waits for room before decoding the next frame. The 0x20 seek bit ends the wait even with
           the ring still full, which is why the next pass asks for a writable slot again. */
        while (ring->count >= ring->capacity && !audio_queue_aborted(&r->audio_pkts)) {
            pthread_cond_wait(&ring->cond, &ring->mutex);
            if (atomic_load(&r->seek_mode) & 0x20)
                break;
        }
        pthread_mutex_unlock(&ring->mutex);
    }
    printf("audio decode thread exit\n");
    dl_av_frame_free(&frame);
}

/* Only native-order layouts can match. A layout of another order counts as different even when the
   channel count agrees. */
static int same_layout(const AVChannelLayout* a, int64_t mask, int channels)
{
    return a->order == AV_CHANNEL_ORDER_NATIVE && (int64_t)a->u.mask == mask && a->nb_channels == channels;
}

/* Makes one frame ready for the output and returns its size in bytes, with pcm_next pointing at
   the samples. MM_AUDIO_PAUSED means paused, and another negative value means nothing to play this
   time, after which the playing thread simply calls again. */
int audio_resample(MmPlayer* r, int64_t now_us)
{
    (void)now_us;
    /* Tested before the ring is touched, so a pause consumes no frame. The sleep keeps the calling
       loop from spinning. */
    if (atomic_load(&r->pause_on) || atomic_load(&r->single_step)) {
        zel_board_sleep_ms(ADEC_IDLE_MS);
        return MM_AUDIO_PAUSED;
    }
    if (atomic_load(&r->buffering) || mm_status_fatal(r)) {
        zel_board_sleep_ms(ADEC_IDLE_MS);
        return -1;
    }
    MmFrameQueue* ring = &r->audio_ring;
    int waiting = 0, waited = 0;
    double playing_out = 0;
    pthread_mutex_lock(&ring->mutex);
    for (;;) {
        if (ring->count - ring->shown > 0) {
            waiting = 1;
            break;
        }
        if (audio_queue_aborted(&r->audio_pkts) || atomic_load(&r->stopping))
            break;
        /* The ring is known to be empty here; with the source at its end and no packets queued,
           only the sound inside the output remains. audio_over keeps the end from being reported
           twice. */
        if (!atomic_load(&r->audio_over) && atomic_load(&r->at_end) && audio_packets_empty(&r->audio_pkts)) {
            /* Done once the output has played what it holds, not when it
             * took the last frame. */
            playing_out = mm_audio_held_seconds(r);
            if (playing_out > 0)
                break;
            atomic_store(&r->audio_over, 1);
            /* Both bits are set if the pictures ended first; otherwise only the audio bit is. */
            mm_status_set(r, atomic_load(&r->video_over) ? MM_STATUS_AUDIO_DONE | MM_STATUS_VIDEO_DONE
                                                          : MM_STATUS_AUDIO_DONE);
            printf("audio play completely!\n");
        }
        /* One wait, then back to the caller: a pause after the end of the
         * sound still reaches the output, which may hold seconds of it. */
        if (waited)
            break;
        /* Releases the ring's mutex while waiting, for at most a second, so the decoding thread
           can add a frame. */
        zel_cond_wait_ms(&ring->cond, &ring->mutex, 1000);
        waited = 1;
    }
    pthread_mutex_unlock(&ring->mutex);
    if (playing_out > 0) {
        /* On the board's clock, as the output plays. */
        zel_board_sleep_us(playing_out > 0.01 ? 10000 : (uint64_t)(playing_out * 1000000) + 1);
        return -1;
    }
    /* Single step may have been switched on during the wait, so it is tested again before a frame
       is taken. */
    if (!waiting || atomic_load(&r->single_step))
        return -1;
    /* The frame moves to the playing thread's own frame under the stream's
     * lock: a flush of the rings never releases what is being played. */
    if (!r->audio_held && !(r->audio_held = dl_av_frame_alloc()))
        return AVERROR(ENOMEM);
    pthread_mutex_lock(&r->audio_lock);
    /* The ring's mutex was released above, so a flush may have emptied the ring since; the count
       is checked again under the lock. */
    if (frame_queue_nb_remaining(ring) <= 0) {
        pthread_mutex_unlock(&r->audio_lock);
        return -1;
    }
    frame_queue_next(ring, r);
    /* Advancing first makes the frame just taken the last one. Its time and generation are copied
       out because the slot may be refilled once the lock is released. */
    MmFrameSlot* slot = frame_queue_peek_last(ring);
    const double slot_time = slot->time;
    const int slot_generation = slot->generation;
    dl_av_frame_unref(r->audio_held);
    dl_av_frame_move_ref(r->audio_held, slot->frame);
    pthread_mutex_unlock(&r->audio_lock);
    AVFrame* f = r->audio_held;
    /* These are the values of a frame that holds nothing. */
    if (f->ch_layout.nb_channels == 0 && f->sample_rate == 0 && f->format == -1) {
        printf("invalid audio frame layout sample_rate and format!\n");
        return -1;
    }
    const int channels = f->ch_layout.nb_channels;
    /* Alignment 1 means no padding, so this is the exact byte count when the frame is played
       unconverted. */
    const int data_size = dl_av_samples_get_buffer_size(NULL, channels, f->nb_samples, f->format, 1);
    AVChannelLayout layout;
    memset(&layout, 0, sizeof layout);
    /* A frame that gives only a channel count gets the default layout for it, such as stereo for
       2. */
    if (f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && f->ch_layout.nb_channels == channels)
        dl_av_channel_layout_copy(&layout, &f->ch_layout);
    else
        dl_av_channel_layout_default(&layout, channels);
    const int64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? (int64_t)layout.u.mask : 0;
    MmAudioParams* in = &r->audio_in_fmt;
    const MmAudioParams* out = &r->audio_out_fmt;
    int result;
    /* The resampler is rebuilt only when the input differs from the last one recorded. The record
       starts out equal to the output format, so a first frame that already matches gets no
       resampler. */
    if (f->format != in->sample_format || !same_layout(&layout, in->layout_mask, in->chan_count) ||
        f->sample_rate != in->rate_hz) {
        dl_swr_free(&r->resampler);
        AVChannelLayout out_layout;
        memset(&out_layout, 0, sizeof out_layout);
        dl_av_channel_layout_default(&out_layout, out->chan_count);
        /* The output's own mask replaces the default one. The channel count was taken from the
           same mask, so the two agree. */
        if (out->layout_mask) {
            out_layout.order = AV_CHANNEL_ORDER_NATIVE;
            out_layout.u.mask = (uint64_t)out->layout_mask;
        }
        int rc = dl_swr_alloc_set_opts2(&r->resampler, &out_layout, out->sample_format, out->rate_hz, &layout,
                                        f->format, f->sample_rate, 0, NULL);
        if (rc < 0 || !r->resampler || dl_swr_init(r->resampler) < 0) {
            const char* from = dl_av_get_sample_fmt_name(f->format);
            const char* to = dl_av_get_sample_fmt_name(out->sample_format);
            printf("Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   f->sample_rate, from ? from : "none", channels, out->rate_hz, to ? to : "none",
                   out->chan_count);
            dl_swr_free(&r->resampler);
            dl_av_channel_layout_uninit(&layout);
            return -1;
        }
        /* Recorded only once the resampler works; after a failure the next frame of this format
           tries again. */
        in->layout_mask = mask;
        in->chan_count = channels;
        in->rate_hz = f->sample_rate;
        in->sample_format = f->format;
    }
    dl_av_channel_layout_uninit(&layout);
    if (r->resampler) {
        /* Room for the converted frame plus 256 samples to spare: 1024 samples from 44100 to 48000
           Hz give 1114 + 256 = 1370. The product is 64-bit so that it cannot overflow an int. */
        const int out_count = (int)((int64_t)f->nb_samples * out->rate_hz / f->sample_rate + 256);
        const int out_size = dl_av_samples_get_buffer_size(NULL, out->chan_count, out_count, out->sample_format, 0);
        if (out_size < 0) {
            printf("av_samples_get_buffer_size() failed\n");
            return -1;
        }
        /* Reuses the buffer while it is large enough. Growing does not keep the old contents,
           which are not needed here. */
        dl_av_fast_malloc(&r->pcm_store, &r->pcm_store_cap, (size_t)out_size);
        if (!r->pcm_store)
            return AVERROR(ENOMEM);
        uint8_t* outp[1] = {r->pcm_store};
        const int n = dl_swr_convert(r->resampler, outp, out_count, (const uint8_t**)f->extended_data, f->nb_samples);
        if (n < 0) {
            printf("swr_convert() failed\n");
            dl_av_freep(&r->pcm_store);
            r->pcm_store_cap = 0;
            return -1;
        }
        /* A completely filled buffer may mean that samples are left inside the resampler, so the
           frame is given up and the resampler started afresh. */
        if (n == out_count) {
            printf("audio buffer is probably too small\n");
            if (dl_swr_init(r->resampler) < 0)
                dl_swr_free(&r->resampler);
            /* Pointer and capacity must be cleared together, because the next allocation relies on
               the capacity to decide whether the buffer can be reused. */
            dl_av_freep(&r->pcm_store);
            r->pcm_store_cap = 0;
            return -1;
        }
        r->pcm_next = r->pcm_store;
        /* n counts samples per channel: 1114 samples * 2 channels * 2 bytes = 4456 bytes. */
        result = n * out->chan_count * dl_av_samples_get_buffer_size(NULL, 1, 1, out->sample_format, 1);
    } else {
        /* Points into audio_held without a copy, so it stays valid until a later call releases
           that frame. */
        r->pcm_next = f->data[0];
        result = data_size;
    }
    r->audio_start_time = slot_time;
    /* The length uses the frame's own rate, since this is time in the medium: 2.0 + 1024 / 48000
       is about 2.021. */
    r->audio_end_time = isnan(slot_time) ? NAN : slot_time + (double)f->nb_samples / f->sample_rate;
    r->audio_end_generation = slot_generation;
    return result;
}

/* While the sound is not sent, a frame waits until the leading clock has
 * reached it: the sound keeps its place in the medium instead of running
 * through in no time. */
static void audio_wait_turn(MmPlayer* r, double start)
{
    while (!isnan(start) && !atomic_load(&r->stopping) && atomic_load(&r->ignore_audio) == 1 &&
           !atomic_load(&r->pause_on)) {
        /* Read anew each round, and the sleep is at most 10 ms, so a seek, a stop or a pause takes
           effect soon. An unknown clock ends the wait at once. */
        const double lead = get_master_clock(r);
        if (isnan(lead) || lead >= start)
            return;
        const double left = start - lead;
        zel_board_sleep_us(left > 0.01 ? 10000 : (uint64_t)(left * 1000000) + 1);
    }
}

/* Sets the audio clock after a hand-over: the end of what the output took,
 * less what it still holds, is what has been heard. */
static void audio_clock_after_send(MmPlayer* r)
{
    const double held = mm_audio_held_seconds(r);
    /* With an end at 10.0 s and 0.3 s still held, the clock reads 9.7. The caller has already
       ruled out a NAN end. */
    set_clock_at(&r->clock_audio, r->audio_end_time - held, r->audio_end_generation, mm_now());
    /* Unlike the clock, this keeps the whole end time, with the held sound not taken off. */
    atomic_store(&r->audio_heard_end, r->audio_end_time);
    atomic_store(&r->audio_clock_off, 0);
}

/* The sound stops being sent: the external clock goes on from what was
 * heard, so positions and pictures do not jump. */
static void audio_clock_hand_over(MmPlayer* r)
{
    /* Hands over once per silent stretch: the flag is cleared by the next audio_clock_after_send,
       and without this test each frame would reset the external clock. */
    if (atomic_load(&r->audio_clock_off))
        return;
    const double heard = get_clock(&r->clock_audio);
    set_clock(&r->clock_external, isnan(heard) ? r->audio_start_time : heard, r->audio_end_generation);
    /* Set last, so whoever sees the flag finds the external clock already in place. */
    atomic_store(&r->audio_clock_off, 1);
}

void audio_playing_thread(MmPlayer* r)
{
    printf("audio_playing_thread started...............\n");
    int sent = 0, out_paused = 0;
    while (!atomic_load(&r->stopping)) {
        const int n = audio_resample(r, (int64_t)zel_board_now_us());
        if (n == MM_AUDIO_PAUSED) {
            /* Before the first hand-over the output has had nothing from this thread to pause. */
            if (!sent)
                continue;
            /* out_paused keeps the callback to one call per pause, though the loop comes by here
               repeatedly. */
            if (!out_paused && r->ops.audio_pause)
                r->ops.audio_pause(r);
            out_paused = 1;
            /* Keeps the play call below from sending the last samples again. */
            r->pcm_next = NULL;
        } else {
            if (n < 0 || !audio_may_start(r))
                continue;
            /* The output resumes only when a new frame is ready for it. */
            if (out_paused && r->ops.audio_resume)
                r->ops.audio_resume(r);
            out_paused = 0;
            r->pcm_next_len = n;
        }
        const int ignoring = atomic_load(&r->ignore_audio) == 1;
        /* The clock is handed over before the wait, because the wait follows the leading clock. */
        if (ignoring && n != MM_AUDIO_PAUSED) {
            audio_clock_hand_over(r);
            audio_wait_turn(r, r->audio_start_time);
        }
        /* ignore_audio does not decide this call; it only decides the wait above and the clock
           update below. */
        if (r->pcm_next && r->ops.audio_play) {
            r->play_result = r->ops.audio_play(r, r->pcm_next, r->pcm_next_len);
            sent = 1;
        }
        if (!isnan(r->audio_end_time) && n != MM_AUDIO_PAUSED) {
            /* The play call answers a device code, not bytes still queued:
             * the output's own count of what it holds says what is heard
             * (after a failed send too). */
            if (ignoring)
                atomic_store(&r->audio_heard_end, r->audio_end_time);
            else
                audio_clock_after_send(r);
            r->play_result = 0;
        }
    }
    printf("audio play thread exit\n");
}

static void* audio_decode_main(void* arg)
{
    /* Linux limits thread names to 15 characters, and a longer one is refused. */
    pthread_setname_np(pthread_self(), "audio_decode");
    audio_decode_thread(arg);
    return NULL;
}

static void* audio_play_main(void* arg)
{
    pthread_setname_np(pthread_self(), "audio_play");
    audio_playing_thread(arg);
    return NULL;
}

/* Opens the decoder for the chosen track and starts its thread. Until the open succeeds the
   context belongs to this function and is freed on each failure; afterwards it belongs to the
   player. */
int open_audio_stream(MmPlayer* r)
{
    const AVCodecParameters* par = r->audio_track->codecpar;
    const AVCodec* codec = dl_avcodec_find_decoder(par->codec_id);
    if (!codec) {
        printf("Cann't find audio codec!\n");
        return -1;
    }
    printf("open audio codec: %s\n", codec->name);
    AVCodecContext* ctx = dl_avcodec_alloc_context3(codec);
    if (!ctx) {
        printf("avcodec_alloc_context3() failed\n");
        return -1;
    }
    int rc = dl_avcodec_parameters_to_context(ctx, par);
    if (rc < 0) {
        printf("avcodec_parameters_to_context() failed %d\n", rc);
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    rc = dl_avcodec_open2(ctx, codec, NULL);
    if (rc < 0) {
        printf("avcodec_open2() failed %d\n", rc);
        dl_avcodec_free_context(&ctx);
        return -1;
    }
    /* audio_decode_frame converts frame times from this unit, so it must be set before the thread
       runs. */
    ctx->pkt_timebase = r->audio_track->time_base;
    r->audio_decoder = ctx;
    r->audio_frames = 0;
    /* Fixed before the threads start: the teardown closes the video side
     * (and clears its index) while the audio threads still run. */
    r->audio_waits_picture = r->video_index >= 0;
    if (pthread_create(&r->audio_decode_tid, NULL, audio_decode_main, r) != 0) {
        printf("audio_decode_thread create failed!\n");
        memset(&r->audio_decode_tid, 0, sizeof r->audio_decode_tid);
        return -1;
    }
    /* Set only after the thread exists, so the flag tells whether there is one to join. */
    r->audio_decode_started = 1;
    return 0;
}

int open_audio_playing(MmPlayer* r)
{
    if (!r->ops.audio_init) {
        printf("[zel error]mm_audio_init isn't set\n");
        return -1;
    }
    /* The callback answers with a channel mask, from which the channel count and byte sizes below
       are derived. */
    const int layout = r->ops.audio_init(r);
    atomic_store(&r->audio_out_ready, 1);
    MmAudioParams* out = &r->audio_out_fmt;
    out->rate_hz = OUT_RATE;
    out->sample_format = AV_SAMPLE_FMT_S16;
    out->layout_mask = layout;
    AVChannelLayout l;
    memset(&l, 0, sizeof l);
    l.order = AV_CHANNEL_ORDER_NATIVE;
    l.u.mask = (uint64_t)layout;
    /* One bit per channel: mask 0x3 gives 2. */
    l.nb_channels = __builtin_popcountll((unsigned long long)layout);
    out->chan_count = l.nb_channels;
    /* Counts one sample of all channels together: 4 bytes for 16-bit stereo, hence 192000 bytes
       per second at 48000 Hz. */
    out->bytes_per_sample = dl_av_samples_get_buffer_size(NULL, out->chan_count, 1, out->sample_format, 1);
    out->bytes_per_second = dl_av_samples_get_buffer_size(NULL, out->chan_count, OUT_RATE, out->sample_format, 1);
    /* Also catches a mask of 0, since a size for no channels is an error. */
    if (out->bytes_per_sample <= 0 || out->bytes_per_second <= 0) {
        printf("[zel error]av_samples_get_buffer_size failed\n");
        return -1;
    }
    /* Must be set before the thread starts, as audio_resample compares the first frame with it. */
    r->audio_in_fmt = *out;
    r->pcm_next_len = 0;
    if (pthread_create(&r->audio_play_tid, NULL, audio_play_main, r) != 0) {
        printf("[zel error]audio_playing_thread create failed!\n");
        memset(&r->audio_play_tid, 0, sizeof r->audio_play_tid);
        return -1;
    }
    r->audio_play_started = 1;
    return 0;
}

int open_audio(MmPlayer* r)
{
    /* Having no sound to play is not an error: nothing is started and the caller gets 0. */
    if (!r || r->audio_index < 0 || !r->audio_track || atomic_load(&r->ignore_audio) == 1) {
        printf("[open_audio : no audio, clear buffer.]\n");
        return 0;
    }
    int rc = open_audio_stream(r);
    if (rc < 0)
        return rc;
    printf("open_audio_stream ok.\n");
    rc = open_audio_playing(r);
    /* The decoding thread is already running at this point, and audio_decode_started stays set to
       say so. */
    if (rc < 0) {
        printf("open_audio_playing fail.\n");
        return rc;
    }
    printf("open_audio_playing ok.\n");
    return 0;
}
