// The media player object's decoding side on FFmpeg: opening and checking a
// source, the worker that demultiplexes, decodes and converts, the clocks
// pictures are held to, and the hand-over of sound to the audio callbacks.
#include "widgets/lv_ffmpeg_engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>

namespace zel::lv::ffmpeg {

namespace {

// Pictures decoded ahead of the one shown.
constexpr size_t kQueuedPictures = 3;
// A picture is due this close before its time (the user-interface thread
// looks every few milliseconds).
constexpr double kDueSlack = 0.005;
// Sides of a converted picture (what an image descriptor holds).
constexpr int kMaxSide = 2047;

std::atomic<int> g_maxW{3840}, g_maxH{2160};
std::atomic<int> g_openTimeoutMs{3000};

// The one medium sounding on the process-wide output at a time.
std::mutex g_audioOwnerMtx;
const void* g_audioOwner = nullptr;

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string avError(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

void setMaxPicture(int w, int h) {
    g_maxW = w > 0 ? w : 1;
    g_maxH = h > 0 ? h : 1;
}

void maxPicture(int* w, int* h) {
    *w = g_maxW.load();
    *h = g_maxH.load();
}

void setOpenTimeoutMs(int ms) { g_openTimeoutMs = ms > 0 ? ms : 1; }
int openTimeoutMs() { return g_openTimeoutMs.load(); }

SourceKind sourceKind(const std::string& src) {
    // Cameras are named as the media widget names them.
    if (startsWith(src, "/dev/video")) return SourceKind::Camera;
    const size_t scheme = src.find("://");
    if (scheme != std::string::npos && scheme > 0 && !startsWith(src, "file://")) return SourceKind::Network;
    return SourceKind::File;
}

// ------------------------------------------------------------ MediaInput

// A regular file read through its own descriptor: what FFmpeg reads is the
// file that was checked.
struct MediaInput::FileIo {
    int fd = -1;
    AVIOContext* avio = nullptr;
    ~FileIo() {
        if (avio != nullptr) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        if (fd >= 0) ::close(fd);
    }
    static int read(void* opaque, uint8_t* buf, int size) {
        auto* f = static_cast<FileIo*>(opaque);
        for (;;) {
            const ssize_t n = ::read(f->fd, buf, static_cast<size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }
    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* f = static_cast<FileIo*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(f->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
        }
        const off_t at = ::lseek(f->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
    }
};

int MediaInput::interrupt(void* self) {
    auto* in = static_cast<MediaInput*>(self);
    if (in->stop_ != nullptr && in->stop_->load()) return 1;
    const int64_t deadline = in->deadline_us_.load();
    return deadline > 0 && av_gettime_relative() > deadline ? 1 : 0;
}

std::unique_ptr<MediaInput> MediaInput::open(const std::string& src, const Options& o, std::string* why) {
    std::unique_ptr<MediaInput> in(new MediaInput());
    in->timeout_ms_ = o.timeout_ms > 0 ? o.timeout_ms : 1;
    in->stop_ = o.stop;
    const SourceKind kind = sourceKind(src);
    in->fmt_ = avformat_alloc_context();
    if (in->fmt_ == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    in->fmt_->interrupt_callback.callback = &MediaInput::interrupt;
    in->fmt_->interrupt_callback.opaque = in.get();
    AVDictionary* opts = nullptr;
    const AVInputFormat* forced = nullptr;
    if (kind == SourceKind::File) {
        const std::string path = startsWith(src, "file://") ? src.substr(7) : src;
        struct stat st {};
        // Looked at before anything opens it: a FIFO or a device could
        // block the opening thread for ever.
        if (::stat(path.c_str(), &st) != 0) {
            *why = std::string("cannot read it: ") + std::strerror(errno);
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            *why = "not a regular file";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        in->file_ = std::make_unique<FileIo>();
        in->file_->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat fst {};
        if (in->file_->fd < 0 || ::fstat(in->file_->fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
            *why = in->file_->fd < 0 ? std::string("cannot open it: ") + std::strerror(errno) : "not a regular file";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        ::fcntl(in->file_->fd, F_SETFL, ::fcntl(in->file_->fd, F_GETFL) & ~O_NONBLOCK);
        constexpr int kIoBuffer = 32768;
        auto* buf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        in->file_->avio = buf ? avio_alloc_context(buf, kIoBuffer, 0, in->file_.get(), &FileIo::read, nullptr,
                                                   &FileIo::seek)
                              : nullptr;
        if (in->file_->avio == nullptr) {
            av_free(buf);
            *why = "out of memory";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        in->fmt_->pb = in->file_->avio;
        in->fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else if (kind == SourceKind::Camera) {
        struct stat st {};
        if (::stat(src.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            *why = "no such camera device";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        forced = av_find_input_format("video4linux2");
        if (forced == nullptr) {
            *why = "this FFmpeg reads no V4L2 cameras";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        if (o.cam_w > 0 && o.cam_h > 0)
            av_dict_set(&opts, "video_size", (std::to_string(o.cam_w) + "x" + std::to_string(o.cam_h)).c_str(), 0);
        if (o.cam_fps > 0) av_dict_set(&opts, "framerate", std::to_string(o.cam_fps).c_str(), 0);
        in->live_ = true;
    } else {
        if (startsWith(src, "rtsp://") && !o.rtsp_transport.empty())
            av_dict_set(&opts, "rtsp_transport", o.rtsp_transport.c_str(), 0);
        in->live_ = true;
    }
    // Cameras and network sources get a deadline for opening and for
    // each read; files are read as fast as the disk answers.
    if (kind != SourceKind::File) in->deadline_us_ = av_gettime_relative() + int64_t(in->timeout_ms_) * 1000;
    int rc = avformat_open_input(&in->fmt_, src.c_str(), forced, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        *why = in->stop_ && in->stop_->load() ? "stopped while opening"
               : kind != SourceKind::File && in->deadline_us_ > 0 && av_gettime_relative() > in->deadline_us_
                   ? "no answer within " + std::to_string(in->timeout_ms_) + " ms"
                   : "cannot open it: " + avError(rc);
        in->fmt_ = nullptr;  // freed by FFmpeg
        return nullptr;
    }
    if (kind != SourceKind::File) in->deadline_us_ = av_gettime_relative() + int64_t(in->timeout_ms_) * 1000;
    rc = avformat_find_stream_info(in->fmt_, nullptr);
    in->deadline_us_ = 0;
    if (rc < 0) {
        *why = "cannot read its streams: " + avError(rc);
        return nullptr;
    }
    if (!in->openCodecs(why, o.max_w, o.max_h)) return nullptr;
    return in;
}

bool MediaInput::openCodecs(std::string* why, int max_w, int max_h) {
    const AVCodec* vcodec = nullptr;
    const AVCodec* acodec = nullptr;
    int v = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, &vcodec, 0);
    if (v >= 0 && (fmt_->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) v = -1;  // cover art
    const int a = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, v >= 0 ? v : -1, &acodec, 0);
    if (v >= 0) {
        const AVCodecParameters* par = fmt_->streams[v]->codecpar;
        // Refused before any picture buffer is made for it.
        if (par->width > max_w || par->height > max_h) {
            *why = "its pictures (" + std::to_string(par->width) + " x " + std::to_string(par->height) +
                   ") are larger than " + std::to_string(max_w) + " x " + std::to_string(max_h);
            return false;
        }
    }
    auto openOne = [this](int index, const AVCodec* codec) -> AVCodecContext* {
        if (index < 0 || codec == nullptr) return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (c == nullptr) return nullptr;
        if (avcodec_parameters_to_context(c, fmt_->streams[index]->codecpar) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        c->pkt_timebase = fmt_->streams[index]->time_base;
        c->thread_count = 1;
        if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
        return c;
    };
    vdec_ = openOne(v, vcodec);
    adec_ = openOne(a, acodec);
    if (vdec_ != nullptr) {
        vidx_ = v;
        vtb_ = av_q2d(fmt_->streams[v]->time_base);
        const AVRational rate = av_guess_frame_rate(fmt_, fmt_->streams[v], nullptr);
        fps_ = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    }
    if (adec_ != nullptr) {
        aidx_ = a;
        atb_ = av_q2d(fmt_->streams[a]->time_base);
    }
    if (vdec_ == nullptr && adec_ == nullptr) {
        *why = "no picture or sound stream this build can decode";
        return false;
    }
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (static_cast<int>(i) != vidx_ && static_cast<int>(i) != aidx_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    start_ = fmt_->start_time != AV_NOPTS_VALUE ? double(fmt_->start_time) / AV_TIME_BASE : 0;
    return true;
}

MediaInput::~MediaInput() {
    avcodec_free_context(&vdec_);
    avcodec_free_context(&adec_);
    if (fmt_ != nullptr) avformat_close_input(&fmt_);
    file_.reset();
}

double MediaInput::duration() const {
    return fmt_ && fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0 ? double(fmt_->duration) / AV_TIME_BASE : 0;
}

int64_t MediaInput::frameCount() const {
    if (vidx_ < 0) return 0;
    const int64_t n = fmt_->streams[vidx_]->nb_frames;
    if (n > 0) return n;
    return static_cast<int64_t>(std::llround(duration() * fps_));
}

int MediaInput::read(AVPacket* pkt) {
    deadline_us_ = file_ ? 0 : av_gettime_relative() + int64_t(timeout_ms_) * 1000;
    const int rc = av_read_frame(fmt_, pkt);
    deadline_us_ = 0;
    return rc;
}

bool MediaInput::seek(double seconds) {
    if (live_) return false;
    const int64_t ts = static_cast<int64_t>(seconds * AV_TIME_BASE);
    const int rc = avformat_seek_file(fmt_, -1, INT64_MIN, ts, ts, 0);
    if (vdec_) avcodec_flush_buffers(vdec_);
    if (adec_) avcodec_flush_buffers(adec_);
    return rc >= 0;
}

// ------------------------------------------------------------ PictureConverter

PictureConverter::~PictureConverter() { sws_freeContext(sws_); }

bool PictureConverter::convert(const AVFrame* f, int w, int h, bool flip, std::vector<uint32_t>* out, int* ow,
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
    if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, stride) <= 0) return false;
    if (flip)
        for (int y = 0; y < h; ++y) std::reverse(out->begin() + ptrdiff_t(y) * w, out->begin() + ptrdiff_t(y + 1) * w);
    *ow = w;
    *oh = h;
    return true;
}

int probeFile(const std::string& path, int* w, int* h, int* fps) {
    *w = *h = *fps = 0;
    if (sourceKind(path) != SourceKind::File) return 0;
    MediaInput::Options o;
    maxPicture(&o.max_w, &o.max_h);
    std::string why;
    std::unique_ptr<MediaInput> in = MediaInput::open(path, o, &why);
    if (!in || in->videoIndex() < 0) return 0;
    *w = in->video()->width;
    *h = in->video()->height;
    *fps = static_cast<int>(std::lround(in->frameRate()));
    return static_cast<int>(std::min<int64_t>(in->frameCount(), INT_MAX));
}

// ------------------------------------------------------------ FfmpegEngine

std::unique_ptr<FfmpegEngine> FfmpegEngine::create(const EngineConfig& cfg, std::string* why) {
    std::unique_ptr<FfmpegEngine> e(new FfmpegEngine());
    e->cfg_ = cfg;
    e->cfg_.input.stop = &e->stop_;
    e->out_w_ = cfg.out_w;
    e->out_h_ = cfg.out_h;
    e->zoom_ = cfg.zoom;
    e->flip_ = cfg.flip;
    const SourceKind kind = sourceKind(cfg.src);
    if (kind == SourceKind::File) {
        e->in_ = MediaInput::open(cfg.src, e->cfg_.input, why);
        if (!e->in_) return nullptr;
        e->publishInput();
    } else if (kind == SourceKind::Camera) {
        struct stat st {};
        if (::stat(cfg.src.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            *why = "no such camera device";
            return nullptr;
        }
    }
    e->frame_ = av_frame_alloc();
    e->pkt_ = av_packet_alloc();
    if (e->frame_ == nullptr || e->pkt_ == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    e->worker_ = std::thread(&FfmpegEngine::run, e.get());
    return e;
}

FfmpegEngine::~FfmpegEngine() {
    {
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    swr_free(&swr_);
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    in_.reset();
}

void FfmpegEngine::publishInput() {
    std::lock_guard<std::mutex> lk(m_);
    opened_ = true;
    duration_ = in_->duration();
    start_ = in_->startTime();
    fps_ = in_->frameRate();
    has_video_ = in_->videoIndex() >= 0;
    has_audio_ = in_->audioIndex() >= 0;
    live_ = in_->live();
    // Without pictures there is nothing to show before playing.
    if (state_ == State::Stopped) preview_ = has_video_;
    else preview_ = false;
}

void FfmpegEngine::waitLocked(std::unique_lock<std::mutex>& lk, int ms) {
    cv_.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 1));
}

void FfmpegEngine::resetLocked() {
    ++generation_;
    queue_.clear();
    input_done_ = false;
    end_reported_ = false;
    ended_ = false;
    failure_.clear();
    own_set_ = false;
    audio_set_ = false;
    audio_end_ = 0;
    end_pts_ = -1e300;
    shown_since_start_ = false;
    paused_clock_ = NAN;
}

void FfmpegEngine::startLocked() {
    resetLocked();
    state_ = State::Playing;
    preview_ = false;
    rewind_ = false;
    if (!live_) {
        seek_pending_ = true;
        seek_to_ = start_;
    }
}

void FfmpegEngine::command(int cmd) {
    {
        std::lock_guard<std::mutex> lk(m_);
        const double now = steadyNow();
        switch (cmd) {
        case 0: startLocked(); break;
        case 1:
            resetLocked();
            state_ = State::Stopped;
            preview_ = false;
            rewind_ = true;
            break;
        case 2:
            if (state_ == State::Playing) {
                paused_clock_ = masterClockLocked(now);
                state_ = State::Paused;
            }
            break;
        case 3:
            if (state_ == State::Paused) {
                state_ = State::Playing;
                // Both clocks go on from where they stood.
                if (!std::isnan(paused_clock_)) {
                    if (own_set_) {
                        own_base_ = paused_clock_;
                        own_at_ = now;
                    }
                    if (audio_set_) {
                        audio_stamp_ = paused_clock_;
                        audio_at_ = now;
                    }
                }
            } else if (state_ == State::Stopped) {
                startLocked();
            }
            break;
        default: break;
        }
    }
    cv_.notify_all();
}

void FfmpegEngine::seek(double seconds) {
    {
        std::lock_guard<std::mutex> lk(m_);
        if (live_ || !opened_) return;
        double target = start_ + std::max(0.0, seconds);
        if (duration_ > 0) target = std::min(target, start_ + duration_);
        const bool playing = state_ == State::Playing;
        const bool paused = state_ == State::Paused;
        resetLocked();
        seek_pending_ = true;
        seek_to_ = target;
        rewind_ = false;
        if (!playing && !paused) state_ = State::Stopped;
        if (paused) paused_clock_ = target;
        // Not playing: the picture at the new place is shown at once.
        preview_ = !playing && has_video_;
    }
    cv_.notify_all();
}

void FfmpegEngine::setOutput(int w, int h, uint16_t zoom, bool flip) {
    std::lock_guard<std::mutex> lk(m_);
    out_w_ = w;
    out_h_ = h;
    zoom_ = zoom;
    flip_ = flip;
}

double FfmpegEngine::ownClockLocked(double now) const { return own_set_ ? own_base_ + (now - own_at_) : NAN; }

double FfmpegEngine::audioClockLocked(double now) const {
    return audio_set_ ? audio_stamp_ + (now - audio_at_) : NAN;
}

double FfmpegEngine::masterClockLocked(double now) const {
    if (state_ == State::Paused) return paused_clock_;
    if (audio_master_) return audioClockLocked(now);
    return ownClockLocked(now);
}

double FfmpegEngine::masterClock() const {
    std::lock_guard<std::mutex> lk(m_);
    return masterClockLocked(steadyNow());
}

bool FfmpegEngine::takePicture(std::vector<uint32_t>* px, int* w, int* h) {
    std::unique_lock<std::mutex> lk(m_);
    if (queue_.empty()) return false;
    bool picked = false;
    Picture pick;
    if (queue_.front().now) {
        pick = std::move(queue_.front());
        queue_.pop_front();
        picked = true;
    } else if (state_ == State::Playing) {
        const double now = steadyNow();
        double clock = masterClockLocked(now);
        if (std::isnan(clock)) {
            if (audio_master_) {
                // The sound has not begun: the first picture waits for no one.
                if (!shown_since_start_) clock = queue_.front().pts;
            } else {
                own_set_ = true;
                own_base_ = queue_.front().pts;
                own_at_ = now;
                clock = own_base_;
            }
        }
        while (!std::isnan(clock) && !queue_.empty() && !queue_.front().now &&
               queue_.front().pts <= clock + kDueSlack) {
            pick = std::move(queue_.front());
            queue_.pop_front();
            picked = true;
        }
    }
    if (!picked) return false;
    *px = std::move(pick.px);
    *w = pick.w;
    *h = pick.h;
    shown_pts_ = pick.pts;
    shown_since_start_ = true;
    lk.unlock();
    cv_.notify_all();
    return true;
}

bool FfmpegEngine::takeEnded(std::string* warn) {
    std::lock_guard<std::mutex> lk(m_);
    if (!ended_) return false;
    ended_ = false;
    *warn = warn_;
    warn_.clear();
    return true;
}

bool FfmpegEngine::playing() const {
    std::lock_guard<std::mutex> lk(m_);
    return state_ == State::Playing;
}

double FfmpegEngine::duration() const {
    std::lock_guard<std::mutex> lk(m_);
    return duration_;
}

double FfmpegEngine::played() const {
    std::lock_guard<std::mutex> lk(m_);
    double at = shown_pts_;
    // Sound alone: as far as it has been heard.
    if (!has_video_ && (state_ == State::Playing || state_ == State::Paused)) {
        const double clock = masterClockLocked(steadyNow());
        if (!std::isnan(clock)) at = clock;
    }
    if (std::isnan(at)) return 0;
    return std::max(0.0, at - start_);
}

int FfmpegEngine::frameNum() const {
    std::lock_guard<std::mutex> lk(m_);
    if (!has_video_ || std::isnan(shown_pts_) || fps_ <= 0) return 0;
    return static_cast<int>(std::lround(std::max(0.0, shown_pts_ - start_) * fps_));
}

// ------------------------------------------------------------ the worker

FfmpegEngine::Work FfmpegEngine::nextWork() {
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (stop_) return Work::Exit;
        if (seek_pending_) {
            const double to = seek_to_;
            const uint64_t gen = generation_;
            seek_pending_ = false;
            lk.unlock();
            in_->seek(to);
            next_video_ = next_audio_ = to;
            lk.lock();
            if (gen == generation_) skip_until_ = to;
            continue;
        }
        if (state_ == State::Stopped && rewind_ && !preview_ && !live_) {
            rewind_ = false;
            seek_pending_ = true;
            seek_to_ = start_;
            continue;
        }
        if (audio_owner_ && state_ != State::Playing && state_ != State::Paused) return Work::Silence;
        if (state_ == State::Playing && input_done_ && !end_reported_) return Work::Finish;
        if (!input_done_ && (state_ == State::Playing || (state_ != State::Ended && preview_))) return Work::Read;
        waitLocked(lk, 100);
    }
}

void FfmpegEngine::run() {
    if (!in_) {
        std::string why;
        in_ = MediaInput::open(cfg_.src, cfg_.input, &why);
        if (!in_) {
            if (!stop_) fail(why);
            return;
        }
        publishInput();
        cv_.notify_all();
    }
    for (;;) {
        const Work w = nextWork();
        if (w == Work::Exit) break;
        if (w == Work::Silence) stopAudio();
        else if (w == Work::Finish) finish();
        else step();
    }
    stopAudio();
}

void FfmpegEngine::step() {
    uint64_t gen;
    bool wantSound;
    {
        std::lock_guard<std::mutex> lk(m_);
        gen = generation_;
        wantSound = state_ == State::Playing && has_audio_;
        // A medium started again after its sound ran out leads with the
        // sound again.
        if (audio_owner_) audio_master_ = out_.delay != nullptr;
    }
    if (wantSound && !audio_owner_) startAudio();
    const int rc = in_->read(pkt_);
    if (rc < 0) {
        if (stop_) return;
        // The decoders give what they still hold.
        if (in_->video()) decode(in_->video(), nullptr, gen, &FfmpegEngine::videoFrame);
        if (audio_owner_ && in_->audio()) decode(in_->audio(), nullptr, gen, &FfmpegEngine::handFrame);
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return;  // a start, stop or seek came first
        input_done_ = true;
        if (rc != AVERROR_EOF) failure_ = "reading failed: " + avError(rc);
        return;
    }
    if (pkt_->flags & AV_PKT_FLAG_CORRUPT) ++damaged_;
    if (pkt_->stream_index == in_->videoIndex())
        decode(in_->video(), pkt_, gen, &FfmpegEngine::videoFrame);
    else if (pkt_->stream_index == in_->audioIndex() && audio_owner_)
        decode(in_->audio(), pkt_, gen, &FfmpegEngine::handFrame);
    av_packet_unref(pkt_);
}

void FfmpegEngine::decode(AVCodecContext* c, AVPacket* pkt, uint64_t gen,
                          bool (FfmpegEngine::*take)(AVFrame*, uint64_t)) {
    int rc = avcodec_send_packet(c, pkt);
    if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) ++damaged_;
    for (;;) {
        rc = avcodec_receive_frame(c, frame_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            ++damaged_;
            break;
        }
        const bool go_on = (this->*take)(frame_, gen);
        av_frame_unref(frame_);
        if (!go_on) return;
    }
}

bool FfmpegEngine::videoFrame(AVFrame* f, uint64_t gen) {
    if (f->width > cfg_.input.max_w || f->height > cfg_.input.max_h) {
        std::lock_guard<std::mutex> lk(m_);
        failure_ = "its pictures grew to " + std::to_string(f->width) + " x " + std::to_string(f->height);
        if (gen == generation_) input_done_ = true;
        return false;
    }
    // A picture the decoder had to patch up: the medium is damaged.
    if (f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT)) ++damaged_;
    const int64_t ts = f->best_effort_timestamp;
    const double pts = ts == AV_NOPTS_VALUE ? next_video_ : double(ts) * in_->videoTimeBase();
    return pushPicture(f, pts, gen);
}

bool FfmpegEngine::pushPicture(AVFrame* f, double pts, uint64_t gen) {
    int w, h;
    uint16_t zoom;
    bool flip, now;
    double frame;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return false;
        frame = fps_ > 0 ? 1.0 / fps_ : 0.04;
        next_video_ = pts + frame;
        if (pts + frame / 2 < skip_until_) return true;  // before the place sought
        if (state_ == State::Stopped && !preview_) return false;
        now = preview_ && state_ != State::Playing;
        w = out_w_;
        h = out_h_;
        zoom = zoom_;
        flip = flip_;
    }
    if (w <= 0 || h <= 0) {
        w = f->width;
        h = f->height;
    }
    w = std::max(1, static_cast<int>(int64_t(w) * zoom / 256));
    h = std::max(1, static_cast<int>(int64_t(h) * zoom / 256));
    Picture p;
    if (!conv_.convert(f, w, h, flip, &p.px, &p.w, &p.h)) {
        ++damaged_;
        return true;
    }
    p.pts = pts;
    p.now = now;
    std::unique_lock<std::mutex> lk(m_);
    if (!now)
        while (!stop_ && gen == generation_ && queue_.size() >= kQueuedPictures &&
               (state_ == State::Playing || state_ == State::Paused))
            waitLocked(lk, 20);
    if (stop_ || gen != generation_ || (state_ == State::Stopped && !now)) return false;
    end_pts_ = std::max(end_pts_, p.pts + frame);
    queue_.push_back(std::move(p));
    if (now) {
        preview_ = false;
        if (state_ == State::Stopped) rewind_ = true;
    }
    lk.unlock();
    cv_.notify_all();
    return true;
}

void FfmpegEngine::startAudio() {
    AudioOutput out = audioOutput();
    if (out.play == nullptr || out.ignored) return;
    {
        std::lock_guard<std::mutex> lk(g_audioOwnerMtx);
        if (g_audioOwner != nullptr && g_audioOwner != this) return;  // another medium sounds
        g_audioOwner = this;
    }
    AVCodecContext* a = in_->audio();
    out_rate_ = a->sample_rate > 0 ? a->sample_rate : 48000;
    out_channels_ = a->ch_layout.nb_channels >= 2 ? 2 : 1;
    out_ = out;
    if (out.init) out.init(out_rate_, out_channels_ == 2);
    if (out.volume) out.volume(out.volume_db);
    audio_owner_ = true;
    std::lock_guard<std::mutex> lk(m_);
    // With the output's delay known the sound leads; without it the sound
    // follows the player's own clock.
    audio_master_ = out.delay != nullptr;
}

void FfmpegEngine::stopAudio() {
    if (!audio_owner_) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        // The pictures go on from what was heard, without a jump.
        const double now = steadyNow();
        const double heard = audioClockLocked(now);
        if (audio_master_ && !std::isnan(heard)) {
            own_set_ = true;
            own_base_ = heard;
            own_at_ = now;
        }
        audio_master_ = false;
        audio_set_ = false;
    }
    if (out_.deinit) out_.deinit();
    audio_owner_ = false;
    std::lock_guard<std::mutex> lk(g_audioOwnerMtx);
    if (g_audioOwner == this) g_audioOwner = nullptr;
}

bool FfmpegEngine::handFrame(AVFrame* f, uint64_t gen) {
    if (!audio_owner_) return true;  // drained and dropped: the sound is off
    if (f->sample_rate <= 0 || f->nb_samples <= 0 || f->ch_layout.nb_channels <= 0) return true;
    const double start = f->pts == AV_NOPTS_VALUE ? next_audio_ : double(f->pts) * in_->audioTimeBase();
    const double end = start + double(f->nb_samples) / f->sample_rate;
    next_audio_ = end;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return false;
        if (end <= skip_until_) return true;
    }
    // Resampled to what the output was told: its rate and channels, 16 bits.
    const uint64_t mask = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask : 0;
    if (swr_ == nullptr || swr_rate_ != f->sample_rate || swr_ch_ != f->ch_layout.nb_channels ||
        swr_fmt_ != f->format || swr_layout_ != mask) {
        swr_free(&swr_);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, out_channels_);
        AVChannelLayout inLayout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout, &f->ch_layout) < 0) {
            av_channel_layout_uninit(&inLayout);
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
        }
        const int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, out_rate_, &inLayout,
                                           static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_ == nullptr || swr_init(swr_) < 0) {
            swr_free(&swr_);
            ++damaged_;
            return true;
        }
        swr_rate_ = f->sample_rate;
        swr_ch_ = f->ch_layout.nb_channels;
        swr_fmt_ = f->format;
        swr_layout_ = mask;
    }
    const int cap = static_cast<int>(av_rescale_rnd(swr_get_delay(swr_, f->sample_rate) + f->nb_samples, out_rate_,
                                                    f->sample_rate, AV_ROUND_UP)) +
                    16;
    pcm_.resize(size_t(cap) * out_channels_ * 2);
    uint8_t* dst[1] = {pcm_.data()};
    const int n = swr_convert(swr_, dst, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n <= 0) return true;
    return handAudio(pcm_.data(), n * out_channels_ * 2, start, end, gen);
}

namespace {

// dB: 0 plays the sound as it is, -60 and below is silence; the player only
// ever turns the sound down.
void applyVolume(uint8_t* data, int bytes, int db) {
    if (db >= 0) return;
    const double gain = db <= -60 ? 0.0 : std::pow(10.0, db / 20.0);
    auto* s = reinterpret_cast<int16_t*>(data);
    for (int i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(std::lrint(s[i] * gain));
}

}  // namespace

bool FfmpegEngine::handAudio(uint8_t* data, int bytes, double start, double end, uint64_t gen) {
    AudioOutput out = audioOutput();
    if (out.play == nullptr || out.ignored) {
        // Turned off while playing: the pictures take over the clock.
        stopAudio();
        return true;
    }
    const double handover = end - start;
    {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            if (stop_ || gen != generation_) return false;
            if (state_ == State::Paused) {
                waitLocked(lk, 20);
                continue;
            }
            if (state_ != State::Playing) return false;
            if (out.delay != nullptr) break;
            // The output's delay unknown: the sound is kept no further ahead
            // of the player's own clock than one hand-over.
            const double now = steadyNow();
            if (!own_set_) {
                own_set_ = true;
                own_base_ = start;
                own_at_ = now;
            }
            const double ahead = start - handover - ownClockLocked(now);
            if (ahead <= 0) break;
            waitLocked(lk, static_cast<int>(std::min(20.0, ahead * 1000)) + 1);
        }
    }
    if (out.volume == nullptr) applyVolume(data, bytes, out.volume_db);
    out.play(data, bytes);
    const int held = out.delay ? out.delay() : -1;
    const int bps = out_rate_ * out_channels_ * 2;
    std::lock_guard<std::mutex> lk(m_);
    if (gen != generation_) return false;
    audio_end_ = std::max(audio_end_, end);
    end_pts_ = std::max(end_pts_, end);
    if (audio_master_ && held >= 0 && bps > 0) {
        audio_set_ = true;
        audio_stamp_ = end - double(held) / bps;
        audio_at_ = steadyNow();
    }
    return true;
}

void FfmpegEngine::finish() {
    std::unique_lock<std::mutex> lk(m_);
    const uint64_t gen = generation_;
    while (!stop_ && gen == generation_ && state_ != State::Stopped && failure_.empty()) {
        if (state_ == State::Playing) {
            const double now = steadyNow();
            // The sound has been heard to its end (or there was none): the
            // pictures that remain go on at their own pace.
            if (audio_master_ && (!audio_set_ || audioClockLocked(now) >= audio_end_)) {
                if (audio_set_) {
                    own_set_ = true;
                    own_base_ = audioClockLocked(now);
                    own_at_ = now;
                }
                audio_master_ = false;
            }
            const double clock = masterClockLocked(now);
            // Over when the last picture has had its time and the sound has
            // been heard.
            if (queue_.empty() && (std::isnan(clock) || clock >= end_pts_ - 0.001)) break;
        }
        waitLocked(lk, 10);
    }
    if (stop_ || gen != generation_ || state_ == State::Stopped) return;
    end_reported_ = true;
    state_ = State::Ended;
    ended_ = true;
    if (!has_video_ && end_pts_ > -1e299) shown_pts_ = end_pts_;
    if (!failure_.empty())
        warn_ = "ended early: " + failure_;
    else if (damaged_ > 0)
        warn_ = "played with " + std::to_string(damaged_) + " damaged packets or pictures";
    failure_.clear();
    damaged_ = 0;
}

void FfmpegEngine::fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> lk(m_);
        state_ = State::Ended;
        ended_ = true;
        end_reported_ = true;
        warn_ = "cannot play it: " + why;
    }
    cv_.notify_all();
}

}  // namespace zel::lv::ffmpeg
