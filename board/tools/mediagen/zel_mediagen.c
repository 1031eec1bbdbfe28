/* Writes the player's test clips with FFmpeg's own encoders and muxers. */
#include "zel_mediagen.h"

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The number's blocks: a white and a black reference, then the bits, most
 * significant first, along the second row of blocks. */
#define MG_BLOCK 16
/* Twelve bits carry the numbers 0 to 4095, or 163.84 s at 25 fps; picture 4096 reads as 0 again.
   With the two references the row takes 14 blocks, 224 pixels. */
#define MG_BITS 12
#define MG_ROW_Y MG_BLOCK
#define MG_WHITE 235
#define MG_BLACK 16

/* bx and by are the block's top left corner in pixels, not in blocks. Nothing is clipped here, so
   the caller must have checked that the block fits. */
static void mg_fill_block(uint8_t* y, int linesize, int bx, int by, uint8_t v)
{
    for (int r = 0; r < MG_BLOCK; r++)
        memset(y + (size_t)(by + r) * linesize + bx, v, MG_BLOCK);
}

/* A mark at each whole second after the start. */
static int mg_marked_picture(int number) { return number > 0 && number % ZEL_MEDIA_FPS == 0; }
/* True for samples 44100 to 44187, then 88200 to 88287 and so on. Picture 25 starts at sample
   44100 too, so flash and click coincide. */
static int mg_marked_sample(int64_t sample)
{
    return sample >= ZEL_MEDIA_RATE && sample % ZEL_MEDIA_RATE < ZEL_MEDIA_CLICK_SAMPLES;
}

static void mg_draw_picture(AVFrame* f, int number, int flash)
{
    /* The pattern stays within 96 to 127, well under a flash's 235, and moves 4 pixels to the left
       per picture, repeating after 8 pictures. */
    for (int r = 0; r < f->height; r++)
        for (int c = 0; c < f->width; c++)
            f->data[0][(size_t)r * f->linesize[0] + c] = flash ? MG_WHITE : (uint8_t)(96 + ((c + r + number * 4) & 31));
    /* 128 is neutral chroma. The chroma planes have half the luma's width and height, which is why
       sizes must be even. */
    for (int p = 1; p < 3; p++)
        for (int r = 0; r < f->height / 2; r++)
            memset(f->data[p] + (size_t)r * f->linesize[p], 128, (size_t)f->width / 2);
    /* Drawn over the background, so a flash picture still carries a readable number. */
    mg_fill_block(f->data[0], f->linesize[0], 0, MG_ROW_Y, MG_WHITE);
    mg_fill_block(f->data[0], f->linesize[0], MG_BLOCK, MG_ROW_Y, MG_BLACK);
    for (int b = 0; b < MG_BITS; b++) {
        /* For number 5, blocks 9 and 11 are white (shifts 2 and 0) and the other ten are black. */
        const int bit = (number >> (MG_BITS - 1 - b)) & 1;
        mg_fill_block(f->data[0], f->linesize[0], (2 + b) * MG_BLOCK, MG_ROW_Y, bit ? MG_WHITE : MG_BLACK);
    }
}

/* Averages only the inner 8 x 8 pixels, since lossy coding blurs a block's edges into its
   neighbours. */
static int mg_block_mean(const uint8_t* y, int linesize, int bx)
{
    int sum = 0;
    for (int r = 4; r < 12; r++)
        for (int c = 4; c < 12; c++)
            sum += y[(size_t)(MG_ROW_Y + r) * linesize + bx + c];
    return sum / 64;
}

int zel_media_picture_number(const uint8_t* luma, int linesize, int width, int height)
{
    if (!luma || width < (2 + MG_BITS) * MG_BLOCK || height < MG_ROW_Y + MG_BLOCK)
        return -1;
    const int white = mg_block_mean(luma, linesize, 0), black = mg_block_mean(luma, linesize, MG_BLOCK);
    /* As drawn, the references differ by 219. Less than 100 means that the picture carries no
       number row or is too damaged to read. */
    if (white - black < 100)
        return -1;
    const int mid = (white + black) / 2;
    int n = 0;
    for (int b = 0; b < MG_BITS; b++) {
        const int v = mg_block_mean(luma, linesize, (2 + b) * MG_BLOCK);
        /* A block near the middle is refused rather than guessed. With 235 and 16 as references,
           mid is 125 and the margin 54, so means from 72 to 178 give -1. */
        if (abs(v - mid) < (white - black) / 4)
            return -1;
        n = (n << 1) | (v > mid);
    }
    return n;
}

int zel_media_picture_flash(const uint8_t* luma, int linesize, int width, int height)
{
    /* Below the number's row, where the pattern is darker than a flash. */
    const int top = MG_ROW_Y + 2 * MG_BLOCK;
    /* The area starts at row 48, so a clip of the smallest height, 32, carries a number but is
       never reported as a flash. */
    if (!luma || width <= 0 || height <= top)
        return 0;
    int64_t sum = 0;
    for (int r = top; r < height; r++)
        for (int c = 0; c < width; c++)
            sum += luma[(size_t)r * linesize + c];
    return sum / ((int64_t)(height - top) * width) > 200;
}

/* enc and st share an index, given in the order streams are added. count covers only streams added
   completely. */
typedef struct {
    AVFormatContext* oc;
    AVCodecContext* enc[2];
    AVStream* st[2];
    int count;
    AVPacket* pkt;
} MgOut;

/* Needs o->oc, whose format decides the header flag. On failure count stays as it was, but the
   encoder is already in enc, where the caller's cleanup finds it. */
static int mg_add_stream(MgOut* o, const AVCodec* codec, int video, int width, int height)
{
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return AVERROR(ENOMEM);
    o->enc[o->count] = c;
    c->thread_count = 1;
    if (video) {
        c->width = width;
        c->height = height;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->time_base = (AVRational){1, ZEL_MEDIA_FPS};
        c->framerate = (AVRational){ZEL_MEDIA_FPS, 1};
        c->gop_size = 12;
        /* Without B-frames, packets leave the encoder in picture order. */
        c->max_b_frames = 0;
        if (codec->id == AV_CODEC_ID_MPEG4) {
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 2;
        } else {
            /* The results are ignored on purpose of continuing: an H.264 encoder that lacks one of
               these options keeps its own default. */
            av_opt_set(c->priv_data, "preset", "ultrafast", 0);
            av_opt_set(c->priv_data, "tune", "zerolatency", 0);
            av_opt_set(c->priv_data, "crf", "18", 0);
        }
    } else {
        c->sample_fmt = AV_SAMPLE_FMT_S16;
        c->sample_rate = ZEL_MEDIA_RATE;
        av_channel_layout_default(&c->ch_layout, 2);
        c->time_base = (AVRational){1, ZEL_MEDIA_RATE};
    }
    /* Must be set before the encoder is opened, which is when it puts its headers into extradata;
       the stream's parameters are copied from there afterwards. */
    if (o->oc->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, NULL);
    if (rc < 0)
        return rc;
    AVStream* st = avformat_new_stream(o->oc, NULL);
    if (!st)
        return AVERROR(ENOMEM);
    st->time_base = c->time_base;
    rc = avcodec_parameters_from_context(st->codecpar, c);
    if (rc < 0)
        return rc;
    o->st[o->count++] = st;
    return 0;
}

/* Sends a frame (null: the end) and writes what the encoder gives back. */
static int mg_encode(MgOut* o, int i, AVFrame* f)
{
    int rc = avcodec_send_frame(o->enc[i], f);
    if (rc < 0)
        return rc;
    /* Draining until the encoder wants more input leaves room for the next frame. EAGAIN is the
       normal end of a round, EOF the end after the null frame. */
    for (;;) {
        rc = avcodec_receive_packet(o->enc[i], o->pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return 0;
        if (rc < 0)
            return rc;
        /* The muxer may replace the stream's time base when it writes the header, so timestamps
           are converted from the encoder's units here. */
        av_packet_rescale_ts(o->pkt, o->enc[i]->time_base, o->st[i]->time_base);
        o->pkt->stream_index = o->st[i]->index;
        /* This call takes over the packet's data and leaves the packet blank, so the loop can
           reuse it without an unref. */
        rc = av_interleaved_write_frame(o->oc, o->pkt);
        if (rc < 0)
            return rc;
    }
}

static int mg_write_subtitles(const char* path, double seconds)
{
    FILE* f = fopen(path, "w");
    if (!f)
        return AVERROR(errno);
    fprintf(f, "1\n00:00:00,000 --> 00:00:0%d,000\nzel test subtitle\n\n", seconds >= 1 ? (int)seconds % 10 : 1);
    /* Buffered text may reach the disk only at the close, so a failed write can show up here. */
    return fclose(f) == 0 ? 0 : AVERROR(EIO);
}

int zel_media_write(const char* path, ZelMediaKind kind, double seconds)
{
    return zel_media_write_sized(path, kind, seconds, ZEL_MEDIA_WIDTH, ZEL_MEDIA_HEIGHT);
}

/* Checks the size, adds the streams, writes the header, then feeds pictures and sound by time,
   flushes the encoders and writes the trailer. Once the output state is zeroed, failures leave
   through done, which frees whatever exists by then. */
int zel_media_write_sized(const char* path, ZelMediaKind kind, double seconds, int width, int height)
{
    /* Applies to every kind, sound and subtitles included. The OR has its lowest bit set when
       either side is odd. */
    if (width < (2 + MG_BITS) * MG_BLOCK || height < MG_ROW_Y + MG_BLOCK || (width | height) & 1) {
        fprintf(stderr, "zel_mediagen: %d x %d is no size for a clip; %s not written\n", width, height, path);
        return AVERROR(EINVAL);
    }
    if (kind == ZEL_MEDIA_SUBTITLE)
        return mg_write_subtitles(path, seconds);
    const int marked = kind == ZEL_MEDIA_AV_MARKED;
    const int with_video = kind != ZEL_MEDIA_AUDIO,
              with_audio = kind == ZEL_MEDIA_AV || kind == ZEL_MEDIA_AUDIO || marked;
    const AVCodec* vcodec = NULL;
    if (with_video) {
        vcodec = avcodec_find_encoder(kind == ZEL_MEDIA_H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
        if (!vcodec) {
            fprintf(stderr, "zel_mediagen: no %s encoder in this FFmpeg; %s not written\n",
                    kind == ZEL_MEDIA_H264 ? "H.264" : "MPEG-4", path);
            return 1;
        }
    }
    MgOut o;
    memset(&o, 0, sizeof o);
    AVFrame* frame = NULL;
    /* The container is named explicitly, so the path's extension does not choose it. */
    int rc = avformat_alloc_output_context2(&o.oc, NULL, "nut", path);
    if (rc < 0)
        goto done;
    /* The two allocations report failure as null, without a code, so the error is set beforehand. */
    rc = AVERROR(ENOMEM);
    if (!(o.pkt = av_packet_alloc()) || !(frame = av_frame_alloc()))
        goto done;
    if (with_video && (rc = mg_add_stream(&o, vcodec, 1, width, height)) < 0)
        goto done;
    if (with_audio && (rc = mg_add_stream(&o, avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), 0, width, height)) < 0)
        goto done;
    if ((rc = avio_open(&o.oc->pb, path, AVIO_FLAG_WRITE)) < 0)
        goto done;
    if ((rc = avformat_write_header(o.oc, NULL)) < 0)
        goto done;
    const int pictures = (int)lround(seconds * ZEL_MEDIA_FPS);
    /* Sound is cut to the length of the rounded pictures: 2.0 s gives 50 pictures and 88200
       samples, 1764 per picture. */
    const int64_t samples = (int64_t)pictures * ZEL_MEDIA_RATE / ZEL_MEDIA_FPS;
    int picture = 0;
    int64_t sample = 0;
    const int vi = 0, ai = with_video ? 1 : 0;
    /* Pictures and sound in time order, so the muxer interleaves evenly. */
    while ((with_video && picture < pictures) || (with_audio && sample < samples)) {
        /* Compares picture / 25 with sample / 44100 without dividing; a tie goes to the picture.
           After picture 0 come sound packets at 0 and 1024, then picture 1, due at 1764, because
           sample has reached 2048. */
        const int video_next = with_video && picture < pictures &&
                               (!with_audio || sample >= samples ||
                                (int64_t)picture * ZEL_MEDIA_RATE <= sample * ZEL_MEDIA_FPS);
        /* The encoder may still hold a reference to the last buffer, so each round drops ours and
           allocates a new one. */
        av_frame_unref(frame);
        if (video_next) {
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = width;
            frame->height = height;
            if ((rc = av_frame_get_buffer(frame, 0)) < 0)
                goto done;
            mg_draw_picture(frame, picture, marked && mg_marked_picture(picture));
            frame->pts = picture++;
            if ((rc = mg_encode(&o, vi, frame)) < 0)
                goto done;
        } else {
            /* The last packet is shorter: 88200 samples make 86 full packets and one of 136. */
            const int n = (int)(samples - sample < ZEL_MEDIA_AUDIO_FRAME ? samples - sample : ZEL_MEDIA_AUDIO_FRAME);
            frame->format = AV_SAMPLE_FMT_S16;
            frame->sample_rate = ZEL_MEDIA_RATE;
            frame->nb_samples = n;
            av_channel_layout_default(&frame->ch_layout, 2);
            if ((rc = av_frame_get_buffer(frame, 0)) < 0)
                goto done;
            int16_t* s = (int16_t*)frame->data[0];
            for (int k = 0; k < n; k++) {
                /* The phase comes from the sample's position in the whole clip, so the tone runs
                   on without a jump between packets. */
                int16_t v = (int16_t)(8000 * sin(2 * M_PI * 440.0 * (double)(sample + k) / ZEL_MEDIA_RATE));
                if (marked && mg_marked_sample(sample + k))
                    v = ZEL_MEDIA_CLICK_LEVEL;
                s[2 * k] = v;
                s[2 * k + 1] = v;
            }
            frame->pts = sample;
            sample += n;
            if ((rc = mg_encode(&o, ai, frame)) < 0)
                goto done;
        }
    }
    /* A null frame makes each encoder give up what it still holds; this has to precede the
       trailer. */
    for (int i = 0; i < o.count; i++)
        if ((rc = mg_encode(&o, i, NULL)) < 0)
            goto done;
    rc = av_write_trailer(o.oc);
done:
    if (rc < 0) {
        char msg[AV_ERROR_MAX_STRING_SIZE] = "";
        av_strerror(rc, msg, sizeof msg);
        fprintf(stderr, "zel_mediagen: %s: %s\n", path, msg);
    }
    /* Goes over both slots, not count, because a stream that failed halfway has an encoder but was
       not counted. Freeing an empty slot does nothing. */
    for (int i = 0; i < 2; i++)
        avcodec_free_context(&o.enc[i]);
    av_frame_free(&frame);
    av_packet_free(&o.pkt);
    if (o.oc) {
        /* The file is closed first, as freeing the format context does not close it. */
        if (o.oc->pb)
            avio_closep(&o.oc->pb);
        avformat_free_context(o.oc);
    }
    return rc < 0 ? rc : 0;
}

int zel_media_write_set(const char* dir)
{
    static const struct {
        const char* name;
        ZelMediaKind kind;
    } set[] = {{"av.nut", ZEL_MEDIA_AV},
               {"video.nut", ZEL_MEDIA_VIDEO},
               {"audio.nut", ZEL_MEDIA_AUDIO},
               {"subtitle.srt", ZEL_MEDIA_SUBTITLE},
               {"h264.nut", ZEL_MEDIA_H264}};
    for (size_t i = 0; i < sizeof set / sizeof set[0]; i++) {
        char path[4096];
        if (snprintf(path, sizeof path, "%s/%s", dir, set[i].name) >= (int)sizeof path)
            return AVERROR(ENAMETOOLONG);
        const int rc = zel_media_write(path, set[i].kind, 2.0);
        /* Only negative results stop the set. A 1, for a missing encoder, skips that clip and the
           set still returns 0. */
        if (rc < 0)
            return rc;
    }
    return 0;
}
