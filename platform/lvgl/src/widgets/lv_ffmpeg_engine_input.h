// A medium's source opened and checked for decoding, what can be learnt of a
// file without playing it, and the process-wide bounds on both. Only built
// with FFmpeg. Not part of the public C API.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;

namespace zel::lv::ffmpeg {

// What a source is, from its text alone.
enum class SourceKind { File, Camera, Network };
SourceKind sourceKind(const std::string& src);

// A source opened for decoding: the demuxer and a decoder for its best
// picture stream and its best sound stream (either may be missing, not
// both). Reads go through an interrupt that ends them at a deadline or when
// asked to stop.
class MediaInput {
public:
    struct Options {
        int cam_w = 0, cam_h = 0, cam_fps = 0;
        std::string rtsp_transport;
        int timeout_ms = 3000;  // opening, and each read of a network source
        int max_w = 3840, max_h = 2160;
        const std::atomic<bool>* stop = nullptr;
    };
    // Null with the reason in *why. A file must be a regular file (checked
    // before it is opened) and is read through its own descriptor.
    static std::unique_ptr<MediaInput> open(const std::string& src, const Options& o, std::string* why);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // 0 a packet; AVERROR_EOF at the end; another negative FFmpeg error.
    int read(AVPacket* pkt);
    bool seek(double seconds);

    AVFormatContext* fmt() const { return fmt_; }
    AVCodecContext* video() const { return vdec_; }
    AVCodecContext* audio() const { return adec_; }
    int videoIndex() const { return vidx_; }
    int audioIndex() const { return aidx_; }
    double videoTimeBase() const { return vtb_; }
    double audioTimeBase() const { return atb_; }
    double startTime() const { return start_; }
    double duration() const;
    double frameRate() const { return fps_; }
    int64_t frameCount() const;
    bool live() const { return live_; }

private:
    MediaInput() = default;
    static int interrupt(void* self);
    bool openCodecs(std::string* why, int max_w, int max_h);

    AVFormatContext* fmt_ = nullptr;
    struct FileIo;
    std::unique_ptr<FileIo> file_;
    AVCodecContext* vdec_ = nullptr;
    AVCodecContext* adec_ = nullptr;
    int vidx_ = -1, aidx_ = -1;
    double vtb_ = 0, atb_ = 0, start_ = 0, fps_ = 0;
    bool live_ = false;
    int timeout_ms_ = 3000;
    const std::atomic<bool>* stop_ = nullptr;
    std::atomic<int64_t> deadline_us_{0};
};

// The frame count, size and rate of the medium at `path` (a regular file);
// 0 and zeros when it cannot be read.
int probeFile(const std::string& path, int* w, int* h, int* fps);

// The medium's own picture size bound, process-wide (3840 x 2160 by default).
void setMaxPicture(int w, int h);
void maxPicture(int* w, int* h);
// How long network sources may take to open and each read (ms).
void setOpenTimeoutMs(int ms);
int openTimeoutMs();

// FFmpeg's words for an error code.
std::string avError(int rc);

}  // namespace zel::lv::ffmpeg
