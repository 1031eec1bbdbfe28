/* The FFmpeg entry points of the board library's media player: one
 * function-pointer variable "dl_" + FFmpeg's name per function the player
 * calls (the list is zel_av_fns.h), exported for the loading process to
 * fill. The library itself links no FFmpeg. */
#ifndef ZEL_AV_H
#define ZEL_AV_H

#include "zel_assets_api.h"

/* FFmpeg's headers declare C functions without saying so to C++: a C++
 * file that includes this header before FFmpeg's own must not get C++
 * names for them. */
#ifdef __cplusplus
extern "C" {
#endif

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>

#define ZEL_AV_FN(ret, name, params) ZEL_ASSETS_API extern ret(*dl_##name) params;
#include "zel_av_fns.h"
#undef ZEL_AV_FN

/* Wraps the caller's YUYV 4:2:2 data as a media frame (nothing copied; the
 * caller keeps the data alive and frees the frame). Part of the player, so
 * a build without FFmpeg neither declares nor exports it. */
ZEL_ASSETS_API void fb_data_to_avframe(AVFrame** out, uint8_t* data, int width, int height);

#ifdef __cplusplus
}
#endif

#endif
