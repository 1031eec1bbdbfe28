/* A caller's YUYV 4:2:2 picture wrapped as a media frame, for the host's
 * own use of the player's FFmpeg entry points. */
#include "player_internal.h"
#include "zel_av.h"

void fb_data_to_avframe(AVFrame** out, uint8_t* data, int width, int height)
{
    if (!out)
        return;
    AVFrame* f = dl_av_frame_alloc();
    *out = f;
    if (!f)
        return;
    f->format = AV_PIX_FMT_YUYV422;
    f->width = width;
    f->height = height;
    dl_av_image_fill_arrays(f->data, f->linesize, data, AV_PIX_FMT_YUYV422, width, height, 1);
}
