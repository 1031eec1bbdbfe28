// The media player object's decoding side, on FFmpeg: one medium, commanded
// from the user-interface thread, decoded by a worker thread of its own.
// The worker reads the source (lv_ffmpeg_engine_input.h), hands its
// pictures over to the user-interface thread (lv_ffmpeg_engine_pictures.h)
// when the clock (lv_ffmpeg_engine_clock.h) says they are due, and its
// sound to the process-wide audio output (lv_ffmpeg_engine_sound.h). Only
// built with FFmpeg. Not part of the public C API.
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

#include "widgets/lv_ffmpeg_engine_clock.h"
#include "widgets/lv_ffmpeg_engine_input.h"
#include "widgets/lv_ffmpeg_engine_pictures.h"
#include "widgets/lv_ffmpeg_engine_sound.h"

struct AVFrame;
struct AVPacket;

namespace zel::lv::ffmpeg {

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
    // there is shown. To or past the end: its last picture, and the played
    // time is the medium's length.
    void seek(double seconds);
    void setOutput(int w, int h, uint16_t zoom, bool flip);
    // The picture due now, when there is a new one: moved into *px.
    bool takePicture(Pixels* px, int* w, int* h);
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
    enum class State { Stopped, Playing, Paused, Ended };
    enum class Work { Read, Sound, Finish, Silence, Exit };

    FfmpegEngine() = default;
    void publishInput();
    void run();
    Work nextWork();
    void step();
    // Sends a packet (null: the end) and hands each frame to `take`, which
    // answers whether to go on.
    void decode(AVCodecContext* c, AVPacket* pkt, uint64_t gen, bool (FfmpegEngine::*take)(AVFrame*, uint64_t));
    bool videoFrame(AVFrame* f, uint64_t gen);
    bool pushPicture(AVFrame* f, double pts, double at, uint64_t gen);
    void pushHeldPicture(uint64_t gen);
    bool handFrame(AVFrame* f, uint64_t gen);
    bool handAudio(uint8_t* data, int bytes, double start, double end, uint64_t gen);
    void handWaitingSound();
    void startAudio();
    void stopAudio();
    void finish();
    void fail(const std::string& why);
    void startLocked();
    void resetLocked();
    void waitLocked(std::unique_lock<std::mutex>& lk, int ms);

    EngineConfig cfg_;
    std::unique_ptr<MediaInput> in_;  // the worker's once it runs
    std::thread worker_;
    std::atomic<bool> stop_{false};

    // Shared between the user-interface thread and the worker, under m_.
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
    int out_w_ = 0, out_h_ = 0;
    uint16_t zoom_ = 256;
    bool flip_ = false;
    double end_pts_ = -1e300;       // the end of the last picture or sound taken in
    double pictures_end_ = -1e300;  // the end of the last picture taken in
    MediaClock clock_;
    PictureQueue pictures_;

    // The worker's own.
    PictureConverter conv_;
    SoundOutput sound_;
    // Sound decoded and not yet handed over (while paused, until the
    // resume), in order; of the generation it was decoded in.
    struct WaitingSound {
        std::vector<uint8_t> pcm;
        double start = 0, end = 0;
        uint64_t gen = 0;
    };
    std::deque<WaitingSound> sound_waiting_;
    double next_video_ = 0, next_audio_ = 0;  // for frames without a time
    int damaged_ = 0;
    AVFrame* frame_ = nullptr;
    // The last picture dropped before the place sought, of generation
    // held_gen_: shown for that place when no later picture comes.
    AVFrame* held_ = nullptr;
    double held_pts_ = 0;
    uint64_t held_gen_ = 0;
    AVPacket* pkt_ = nullptr;
};

}  // namespace zel::lv::ffmpeg
