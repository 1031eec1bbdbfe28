// The hand-over of a medium's pictures: conversion, the queue, the picture
// due.
#include "widgets/lv_ffmpeg_engine_pictures.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace zel::lv::ffmpeg {

namespace {

// A picture is due this close before its time (the user-interface thread
// looks every few milliseconds).
constexpr double kDueSlack = 0.005;
// Sides of a converted picture (what an image descriptor holds).
constexpr int kMaxSide = 2047;

}  // namespace

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

bool PictureConverter::convert(const AVFrame* f, int w, int h, bool flip, Pixels* out, int* ow,
                               int* oh) {
    if (f->width <= 0 || f->height <= 0) return false;
    if (w <= 0 || h <= 0) {
        w = f->width;
        h = f->height;
    }
    // Kept within what an image descriptor holds, at the asked shape.
    if (w > kMaxSide || h > kMaxSide) {
        const double s = std::min(double(kMaxSide) / w, double(kMaxSide) / h);
        w = std::max(1, int(w * s));
        h = std::max(1, int(h * s));
    }
    sws_ = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) return false;
    out->resize(size_t(w) * h);
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out->data()), nullptr, nullptr, nullptr};
    int stride[4] = {w * 4, 0, 0, 0};
    // Only a negative answer is a failure: the ARM NEON converters of
    // FFmpeg 5 convert the whole picture and answer 0 rows.
    if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride) < 0) return false;
    if (flip)
        for (int y = 0; y < h; ++y) std::reverse(out->begin() + ptrdiff_t(y) * w, out->begin() + ptrdiff_t(y + 1) * w);
    *ow = w;
    *oh = h;
    return true;
}

void PictureQueue::clear() {
    queue_.clear();
    shownSinceClear_ = false;
}

bool PictureQueue::take(double clock, Picture* out) {
    bool picked = false;
    if (!queue_.empty() && queue_.front().now) {
        *out = std::move(queue_.front());
        queue_.pop_front();
        picked = true;
    } else {
        // Pictures whose time has passed are skipped for the latest due.
        while (!std::isnan(clock) && !queue_.empty() && !queue_.front().now &&
               queue_.front().pts <= clock + kDueSlack) {
            *out = std::move(queue_.front());
            queue_.pop_front();
            picked = true;
        }
    }
    if (!picked) return false;
    shownSinceClear_ = true;
    shownPts_ = out->pts;
    shownPlace_ = std::isnan(out->at) ? out->pts : out->at;
    return true;
}

}  // namespace zel::lv::ffmpeg
