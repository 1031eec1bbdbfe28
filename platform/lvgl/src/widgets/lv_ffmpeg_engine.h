// The media player object's decoding side, on FFmpeg: a source opened and
// checked, its pictures decoded and converted on a worker thread into a
// short queue that the user-interface thread takes from when each picture is
// due, its sound resampled and handed to the process-wide audio callbacks.
// Only built with FFmpeg. Not part of the public C API.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

namespace zel::lv::ffmpeg {

// The audio output as the player sees it when a medium starts sounding.
struct AudioOutput {
    void (*init)(int rate, bool stereo) = nullptr;
    void (*deinit)() = nullptr;
    int (*play)(unsigned char* data, int len) = nullptr;
    void (*volume)(int volume) = nullptr;
    int (*delay)() = nullptr;  // bytes the output holds; negative: unknown
    bool ignored = false;      // the volume callback was cleared: no sound
    int volume_db = 0;
};
// The current output (the layer's process-wide settings).
AudioOutput audioOutput();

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

// Pictures converted to 0xAARRGGBB words at a size, mirrored on request.
class PictureConverter {
public:
    ~PictureConverter();
    // w or h 0: the picture's own size. False when the conversion failed.
    bool convert(const AVFrame* f, int w, int h, bool flip, std::vector<uint32_t>* out, int* ow, int* oh);

private:
    SwsContext* sws_ = nullptr;
};

// The frame count, size and rate of the medium at `path` (a regular file);
// 0 and zeros when it cannot be read.
int probeFile(const std::string& path, int* w, int* h, int* fps);

struct EngineConfig {
    std::string src;
    int out_w = 0, out_h = 0;  // the set size; 0: the picture's own
    uint16_t zoom = 256;
    bool flip = false;
    MediaInput::Options input;
};

// One medium being played. Created (and commanded, and destroyed) on the
// user-interface thread; its worker never touches a graphics object.
class FfmpegEngine {
public:
    // A file is opened here (so a source that cannot play is refused at
    // once); a camera or a network source is opened by the worker, which
    // ends the medium with a warning when that fails. Null with *why.
    static std::unique_ptr<FfmpegEngine> create(const EngineConfig& cfg, std::string* why);
    ~FfmpegEngine();
    FfmpegEngine(const FfmpegEngine&) = delete;
    FfmpegEngine& operator=(const FfmpegEngine&) = delete;

    // 0 start (from the beginning), 1 stop (back to the beginning, the
    // picture shown stays), 2 pause, 3 resume (a start when stopped).
    void command(int cmd);
    // To second `seconds` of the medium; while not playing, the picture
    // there is shown.
    void seek(double seconds);
    void setOutput(int w, int h, uint16_t zoom, bool flip);
    // The picture due now, when there is a new one: moved into *px.
    bool takePicture(std::vector<uint32_t>* px, int* w, int* h);
    // True once when the medium has ended (played out, or failed: *warn
    // then says how, as the end of a sentence about the medium).
    bool takeEnded(std::string* warn);
    bool playing() const;

    double duration() const;
    double played() const;
    int frameNum() const;
    // The clock pictures are held to, in seconds of the medium (NaN before
    // any): the sound heard while it leads, else the player's own.
    double masterClock() const;

private:
    struct Picture {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        double pts = 0;
        bool now = false;  // shown at once (the picture after opening or a seek)
    };
    enum class State { Stopped, Playing, Paused, Ended };
    enum class Work { Read, Finish, Silence, Exit };

    FfmpegEngine() = default;
    void publishInput();
    void run();
    Work nextWork();
    void step();
    // Sends a packet (null: the end) and hands each frame to `take`, which
    // answers whether to go on.
    void decode(AVCodecContext* c, AVPacket* pkt, uint64_t gen, bool (FfmpegEngine::*take)(AVFrame*, uint64_t));
    bool videoFrame(AVFrame* f, uint64_t gen);
    bool pushPicture(AVFrame* f, double pts, uint64_t gen);
    bool handFrame(AVFrame* f, uint64_t gen);
    bool handAudio(uint8_t* data, int bytes, double start, double end, uint64_t gen);
    void startAudio();
    void stopAudio();
    void finish();
    void fail(const std::string& why);
    void startLocked();
    void resetLocked();
    double ownClockLocked(double now) const;
    double audioClockLocked(double now) const;
    double masterClockLocked(double now) const;
    void waitLocked(std::unique_lock<std::mutex>& lk, int ms);

    EngineConfig cfg_;
    std::unique_ptr<MediaInput> in_;  // the worker's once it runs
    std::thread worker_;
    std::atomic<bool> stop_{false};

    // Shared between the user-interface thread and the worker.
    mutable std::mutex m_;
    std::condition_variable cv_;
    State state_ = State::Stopped;
    bool opened_ = false;
    double duration_ = 0, start_ = 0, fps_ = 0;
    bool has_video_ = false, has_audio_ = false, live_ = false;
    bool preview_ = true;   // decode one picture to show while not playing
    bool rewind_ = false;   // back to the beginning before playing on
    bool seek_pending_ = false;
    double seek_to_ = 0;
    double skip_until_ = -1e300;  // pictures and sound before this are dropped
    uint64_t generation_ = 0;     // every start, stop and seek begins a new one
    bool input_done_ = false;     // read to the end (or failed)
    bool ended_ = false;          // ended, not yet taken by takeEnded
    bool end_reported_ = false;
    std::string failure_, warn_;
    std::deque<Picture> queue_;
    int out_w_ = 0, out_h_ = 0;
    uint16_t zoom_ = 256;
    bool flip_ = false;
    // Clocks in seconds of the medium. The own clock runs on the steady
    // clock from `own_base_` at `own_at_`; the audio clock is the end of
    // what was handed over minus what the output still held, at `audio_at_`.
    bool own_set_ = false;
    double own_base_ = 0, own_at_ = 0;
    bool audio_master_ = false;
    bool audio_set_ = false;
    double audio_stamp_ = 0, audio_at_ = 0, audio_end_ = 0;
    double end_pts_ = -1e300;  // the end of the last picture or sound taken in
    double paused_clock_ = 0;
    double shown_pts_ = NAN;
    bool shown_since_start_ = false;

    // The worker's own.
    PictureConverter conv_;
    SwrContext* swr_ = nullptr;
    int swr_rate_ = 0, swr_ch_ = 0, swr_fmt_ = -1;
    uint64_t swr_layout_ = 0;
    std::vector<uint8_t> pcm_;
    bool audio_owner_ = false;  // this medium sounds on the output
    AudioOutput out_;
    int out_rate_ = 0, out_channels_ = 0;
    double next_video_ = 0, next_audio_ = 0;  // for frames without a time
    int damaged_ = 0;
    AVFrame* frame_ = nullptr;
    AVPacket* pkt_ = nullptr;
};

// The medium's own picture size bound, process-wide (3840 x 2160 by default).
void setMaxPicture(int w, int h);
void maxPicture(int* w, int* h);
// How long network sources may take to open and each read (ms).
void setOpenTimeoutMs(int ms);
int openTimeoutMs();

}  // namespace zel::lv::ffmpeg
