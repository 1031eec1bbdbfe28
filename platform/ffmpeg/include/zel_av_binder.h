/* Fills the board library's FFmpeg entry points ("dl_" variables) from the
 * FFmpeg libraries this binder links, as the device's loading process does
 * with its own build. Desktop hosts and tests call zel_av_bind() before
 * opening a player channel. */
#ifndef ZEL_AV_BINDER_H
#define ZEL_AV_BINDER_H

#include <libavutil/frame.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills every entry point once (thread-safe) and registers the device
 * inputs (V4L2 cameras). */
void zel_av_bind(void);

/* Writes a picture as a JPEG file (libavcodec's MJPEG encoder, converted
 * to a JPEG pixel format by libswscale). 0 written, a negative FFmpeg error
 * otherwise. */
int frame_to_jpg_file(AVFrame* frame, const char* path);

#ifdef __cplusplus
}
#endif

#endif
