/* The FFmpeg binder of the desktop and test builds. */
#include "zel_av_binder.h"

#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
#include <pthread.h>
#include <errno.h>
#include <stdio.h>

#include "zel_av.h"

/* Points the dl_ variables at the linked FFmpeg functions, and separately encodes one picture as a
   JPEG file. The binding runs once per process through pthread_once(). The JPEG path calls FFmpeg
   directly, so it does not need zel_av_bind() first: it converts the frame, encodes it to one
   packet and writes that packet out. */
#define API __attribute__((visibility("default")))

static pthread_once_t g_once = PTHREAD_ONCE_INIT;

static void bind_all(void)
{
/* The included list expands to one assignment per entry, so a function added there is bound here
   without further change. */
#define ZEL_AV_FN(ret, name, params) dl_##name = name;
#include "zel_av_fns.h"
#undef ZEL_AV_FN
    avdevice_register_all();
}

/* A second thread calling during the first binding waits until it is complete. */
API void zel_av_bind(void) { pthread_once(&g_once, bind_all); }

API int frame_to_jpg_file(AVFrame* frame, const char* path)
{
    if (!frame || !path || frame->width <= 0 || frame->height <= 0)
        return AVERROR(EINVAL);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return AVERROR_ENCODER_NOT_FOUND;
    int rc = 0;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* yuv = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    /* Set to NULL before the first jump to `done`, where everything is released whether or not it
       was created. */
    struct SwsContext* sws = NULL;
    if (!ctx || !yuv || !pkt) {
        rc = AVERROR(ENOMEM);
        goto done;
    }
    ctx->width = frame->width;
    ctx->height = frame->height;
    ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    ctx->time_base = (AVRational){1, 25};
    /* Selects a fixed quantiser instead of a bit rate; 3 is near the fine end of the scale, and
       FF_QP2LAMBDA converts it to the encoder's units. */
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 3;
    if ((rc = avcodec_open2(ctx, codec, NULL)) < 0)
        goto done;
    yuv->format = AV_PIX_FMT_YUVJ420P;
    yuv->width = frame->width;
    yuv->height = frame->height;
    if ((rc = av_frame_get_buffer(yuv, 0)) < 0)
        goto done;
    /* Source and target sizes are equal, so only the pixel format changes. */
    sws = sws_getContext(frame->width, frame->height, frame->format, frame->width, frame->height,
                         AV_PIX_FMT_YUVJ420P, SWS_BILINEAR, NULL, NULL, NULL);
    if (!sws) {
        rc = AVERROR(EINVAL);
        goto done;
    }
    sws_scale(sws, (const uint8_t* const*)frame->data, frame->linesize, 0, frame->height, yuv->data, yuv->linesize);
    yuv->quality = ctx->global_quality;
    yuv->pts = 0;
    /* One frame in gives one packet out, so the encoder is not drained. */
    if ((rc = avcodec_send_frame(ctx, yuv)) < 0 || (rc = avcodec_receive_packet(ctx, pkt)) < 0)
        goto done;
    FILE* f = fopen(path, "wb");
    if (!f) {
        rc = AVERROR(errno);
        goto done;
    }
    if (fwrite(pkt->data, 1, (size_t)pkt->size, f) != (size_t)pkt->size)
        rc = AVERROR(EIO);
    /* Buffered data may fail to reach the file only at fclose(), so its result counts too; an
       earlier error is kept. */
    if (fclose(f) != 0 && rc == 0)
        rc = AVERROR(EIO);
done:
    sws_freeContext(sws);
    av_packet_free(&pkt);
    av_frame_free(&yuv);
    avcodec_free_context(&ctx);
    return rc < 0 ? rc : 0;
}
