// Opening and checking a medium's source for decoding, and what can be
// learnt of a file without playing it.
#include "widgets/lv_ffmpeg_engine_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/time.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

namespace zel::lv::ffmpeg {

namespace {

std::atomic<int> g_maxW{3840}, g_maxH{2160};
std::atomic<int> g_openTimeoutMs{3000};

// A source shorter than the prefix is no match: compare cuts the count to the length there is.
bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

}  // namespace

std::string avError(int rc) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(rc, buf, sizeof buf);
    return buf;
}

// Zero or less becomes 1 and does not lift the limit: after setMaxPicture(0, 0) openCodecs refuses
// a picture stream larger than 1 x 1 when the limits come from maxPicture.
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
    // avio_context_free leaves the buffer alone, so it is freed first, and through avio->buffer,
    // since FFmpeg may have replaced the one handed to it in open().
    ~FileIo() {
        if (avio != nullptr) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        if (fd >= 0) ::close(fd);
    }
    // FFmpeg wants the end of the file as AVERROR_EOF, not as 0 bytes. A read broken off by a
    // signal is tried again, so it does not end the medium.
    static int read(void* opaque, uint8_t* buf, int size) {
        auto* f = static_cast<FileIo*>(opaque);
        for (;;) {
            const ssize_t n = ::read(f->fd, buf, static_cast<size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }
    // With AVSEEK_SIZE FFmpeg asks for the size and the place must not move. AVSEEK_FORCE is only
    // a hint and is masked out, since lseek does not know it.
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

// Polled by FFmpeg while it blocks; 1 makes the call under way give up with an error. A deadline
// of 0 means none, so a file is broken off only by the stop flag.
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
            // Until avformat_open_input has succeeded the context is freed by hand and set to
            // null, so that the destructor does not close an input that was never opened.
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
        // The path may name something else by now than what stat saw: O_NONBLOCK keeps the open of
        // a FIFO from waiting for a writer, and fstat checks the descriptor that is really read.
        // The flag is taken off again afterwards.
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
        // Must come from av_malloc, as FFmpeg may free or replace this buffer itself.
        auto* buf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        in->file_->avio = buf ? avio_alloc_context(buf, kIoBuffer, 0, in->file_.get(), &FileIo::read, nullptr,
                                                   &FileIo::seek)
                              : nullptr;
        if (in->file_->avio == nullptr) {
            // Without an AVIOContext nobody else owns the buffer; av_free accepts null, for when
            // the buffer itself could not be had.
            av_free(buf);
            *why = "out of memory";
            avformat_free_context(in->fmt_);
            in->fmt_ = nullptr;
            return nullptr;
        }
        in->fmt_->pb = in->file_->avio;
        // The I/O context stays ours: avformat_close_input leaves it alone, and FileIo frees it.
        // With pb set, the name passed to avformat_open_input only helps to guess the format.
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
        // Asked for only when both are given, as "640x480" for 640 and 480; otherwise the device's
        // own choice stands.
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
    // FFmpeg takes out the options it used and leaves the rest in the dictionary, which is ours to
    // free whether the open succeeded or not.
    av_dict_free(&opts);
    // A stop and a missed deadline both reach us as a broken-off call, so the flag and the clock
    // are asked again to tell them apart, the stop first.
    if (rc < 0) {
        *why = in->stop_ && in->stop_->load() ? "stopped while opening"
               : kind != SourceKind::File && in->deadline_us_ > 0 && av_gettime_relative() > in->deadline_us_
                   ? "no answer within " + std::to_string(in->timeout_ms_) + " ms"
                   : "cannot open it: " + avError(rc);
        in->fmt_ = nullptr;  // freed by FFmpeg
        return nullptr;
    }
    // Finding the streams gets a full timeout of its own: with 3000 ms, opening and finding
    // together may take about 6 s.
    if (kind != SourceKind::File) in->deadline_us_ = av_gettime_relative() + int64_t(in->timeout_ms_) * 1000;
    rc = avformat_find_stream_info(in->fmt_, nullptr);
    in->deadline_us_ = 0;
    // From here on fmt_ is an opened input, and the destructor closes it on the failing returns.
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
    // Given the video stream, FFmpeg prefers sound of the same program.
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
    // Null for a missing stream or a decoder that does not open (avcodec_free_context sets c to
    // null). That alone refuses nothing: the medium then plays with the other stream only.
    auto openOne = [this](int index, const AVCodec* codec) -> AVCodecContext* {
        if (index < 0 || codec == nullptr) return nullptr;
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (c == nullptr) return nullptr;
        if (avcodec_parameters_to_context(c, fmt_->streams[index]->codecpar) < 0) {
            avcodec_free_context(&c);
            return nullptr;
        }
        c->pkt_timebase = fmt_->streams[index]->time_base;
        // One thread: frame threading would hold pictures back inside the decoder.
        c->thread_count = 1;
        if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
        return c;
    };
    vdec_ = openOne(v, vcodec);
    adec_ = openOne(a, acodec);
    if (vdec_ != nullptr) {
        vidx_ = v;
        // Seconds per tick: with a time base of 1/90000, a time of 180000 is second 2.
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
    // av_read_frame then passes over the packets of these streams, including one whose decoder did
    // not open.
    for (unsigned i = 0; i < fmt_->nb_streams; ++i)
        if (static_cast<int>(i) != vidx_ && static_cast<int>(i) != aidx_) fmt_->streams[i]->discard = AVDISCARD_ALL;
    start_ = fmt_->start_time != AV_NOPTS_VALUE ? double(fmt_->start_time) / AV_TIME_BASE : 0;
    return true;
}

// file_ goes last, because fmt_ reads through its AVIOContext until it is closed.
MediaInput::~MediaInput() {
    avcodec_free_context(&vdec_);
    avcodec_free_context(&adec_);
    if (fmt_ != nullptr) avformat_close_input(&fmt_);
    file_.reset();
}

double MediaInput::duration() const {
    return fmt_ && fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0 ? double(fmt_->duration) / AV_TIME_BASE : 0;
}

// Many containers store no count; it is then estimated, 10 s at 29.97 giving 300. The result is 0
// when the length or the rate is unknown.
int64_t MediaInput::frameCount() const {
    if (vidx_ < 0) return 0;
    const int64_t n = fmt_->streams[vidx_]->nb_frames;
    if (n > 0) return n;
    return static_cast<int64_t>(std::llround(duration() * fps_));
}

int MediaInput::read(AVPacket* pkt) {
    // Set afresh for each read, so the timeout limits one wait and not the whole playing time.
    // Widened to 64 bits before multiplying, as an int of microseconds would overflow after some
    // 35 minutes.
    deadline_us_ = file_ ? 0 : av_gettime_relative() + int64_t(timeout_ms_) * 1000;
    const int rc = av_read_frame(fmt_, pkt);
    deadline_us_ = 0;
    return rc;
}

bool MediaInput::seek(double seconds) {
    if (live_) return false;
    const int64_t ts = static_cast<int64_t>(seconds * AV_TIME_BASE);
    // With ts as both target and upper bound, the place reached is not meant to lie after the one
    // asked for: 12.5 s is 12500000, and decoding may begin at a key frame at 10 s. The caller has
    // to drop what comes before.
    const int rc = avformat_seek_file(fmt_, -1, INT64_MIN, ts, ts, 0);
    // Flushed even when the seek failed. This drops frames from before the seek and lets a decoder
    // already drained to its end take packets again.
    if (vdec_) avcodec_flush_buffers(vdec_);
    if (adec_) avcodec_flush_buffers(adec_);
    return rc >= 0;
}

// Returns the number of frames, 0 when the file cannot be opened, has no pictures or exceeds the
// size limit. The count can also be 0 with a size filled in, when neither a count nor a length is
// known.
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
    // Limited before narrowing, so that a huge count does not turn negative.
    return static_cast<int>(std::min<int64_t>(in->frameCount(), INT_MAX));
}

}  // namespace zel::lv::ffmpeg
