// The media player object's decoding side on FFmpeg: the commands from the
// user-interface thread and the worker that demultiplexes and decodes,
// handing pictures and sound on.
#include "widgets/lv_ffmpeg_engine.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace zel::lv::ffmpeg {

namespace {

// How far past where a paused clock stands the worker may read for the
// picture there (seconds of the medium).
constexpr double kPausedReadAhead = 0.5;

// Seconds on a clock that never jumps back, so setting the system time does not disturb playback.
// Its zero point is arbitrary; only differences mean anything.
double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Opens a file right here, so the caller learns at once why it fails. A camera is only checked to
// be a character device, and it is opened in run() like the remaining kinds, as that may take
// long. On failure the result is null and no worker has been started.
std::unique_ptr<FfmpegEngine> FfmpegEngine::create(const EngineConfig& cfg, std::string* why) {
    std::unique_ptr<FfmpegEngine> e(new FfmpegEngine());
    e->cfg_ = cfg;
    // The input watches the engine's own stop flag, so a slow open or read can be broken off. The
    // pointer leads into this object, which therefore must stay where it is.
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
    e->held_ = av_frame_alloc();
    e->pkt_ = av_packet_alloc();
    if (e->frame_ == nullptr || e->held_ == nullptr || e->pkt_ == nullptr) {
        *why = "out of memory";
        return nullptr;
    }
    // Started last, because run() uses the input, the frames and the packet without further
    // checks.
    e->worker_ = std::thread(&FfmpegEngine::run, e.get());
    return e;
}

// The flag is set under the lock, so the worker cannot miss the wake-up between testing it and
// going to sleep. Frames, packet and input are freed after the join, since the worker uses them
// without a lock.
FfmpegEngine::~FfmpegEngine() {
    {
        std::lock_guard<std::mutex> lk(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    av_frame_free(&frame_);
    av_frame_free(&held_);
    av_packet_free(&pkt_);
    in_.reset();
}

// Copies what the queries need out of the input under the lock. The other thread then reads these
// copies and never touches in_, which the worker may be using.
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

// Gives up m_ while waiting, for at least 1 ms. It may return early or for an unrelated
// notification, so callers test their condition again in a loop.
void FfmpegEngine::waitLocked(std::unique_lock<std::mutex>& lk, int ms) {
    cv_.wait_for(lk, std::chrono::milliseconds(ms > 0 ? ms : 1));
}

// ------------------------------------------------------------ commands

void FfmpegEngine::resetLocked() {
    // Marks everything under way as out of date: the worker compares the number it started with
    // and drops its picture or sound if they differ.
    ++generation_;
    pictures_.clear();
    input_done_ = false;
    end_reported_ = false;
    ended_ = false;
    failure_.clear();
    clock_.reset();
    // Below any real time, so the first std::max with a picture's or sound's end replaces it.
    end_pts_ = -1e300;
    pictures_end_ = -1e300;
}

// Starts from the beginning, whatever went before. The seek is only noted for the worker, which
// alone works on the input. A live source cannot go back and continues from where it is.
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

// 0 starts, 1 stops, 2 pauses and 3 resumes; other numbers change nothing. The worker is woken
// after the lock is released, so it does not wake just to wait for it.
void FfmpegEngine::command(int cmd) {
    {
        std::lock_guard<std::mutex> lk(m_);
        const double now = steadyNow();
        switch (cmd) {
        case 0: startLocked(); break;
        case 1:
            // The way back to the start is left to the worker through rewind_, so stopping does
            // not wait for the input.
            resetLocked();
            state_ = State::Stopped;
            preview_ = false;
            rewind_ = true;
            break;
        case 2:
            // A pause in any other state is ignored.
            if (state_ == State::Playing) {
                clock_.pause(now);
                state_ = State::Paused;
            }
            break;
        case 3:
            // Continues after a pause and starts a stopped medium from its beginning. An ended one
            // needs command 0 or a seek first.
            if (state_ == State::Paused) {
                clock_.resume(now);
                state_ = State::Playing;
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
        // Without an open input the start and length are unknown, and a live source has no place
        // to go to.
        if (live_ || !opened_) return;
        // Seconds count from the medium's own first time stamp. With start_ = 1.4, seeking to 10
        // aims at 11.4; if the medium is 8 long, the target is limited to 9.4.
        double target = start_ + std::max(0.0, seconds);
        if (duration_ > 0) target = std::min(target, start_ + duration_);
        const bool playing = state_ == State::Playing;
        const bool paused = state_ == State::Paused;
        resetLocked();
        seek_pending_ = true;
        seek_to_ = target;
        rewind_ = false;
        // A seek after the end leaves Ended for Stopped, where nextWork may read the preview
        // picture.
        if (!playing && !paused) state_ = State::Stopped;
        // Has to follow resetLocked, which resets the clock.
        if (paused) clock_.pauseAt(target);
        // Not playing: the picture at the new place is shown at once.
        preview_ = !playing && has_video_;
        // Sound alone has no picture to carry the place.
        if (!has_video_) pictures_.setShownPlace(target);
    }
    cv_.notify_all();
}

// Affects pictures converted from now on; those already queued keep their size and direction.
void FfmpegEngine::setOutput(int w, int h, uint16_t zoom, bool flip) {
    std::lock_guard<std::mutex> lk(m_);
    out_w_ = w;
    out_h_ = h;
    zoom_ = zoom;
    flip_ = flip;
}

// ------------------------------------------------------------ queries

double FfmpegEngine::masterClock() const {
    std::lock_guard<std::mutex> lk(m_);
    return clock_.time(steadyNow());
}

// Gives the picture due at the current clock, or false when none is. Called from the
// user-interface thread, it also starts the player's own clock when playing begins without a
// leading sound.
bool FfmpegEngine::takePicture(Pixels* px, int* w, int* h) {
    std::unique_lock<std::mutex> lk(m_);
    if (pictures_.empty()) return false;
    double clock = NAN;
    if (state_ == State::Playing || state_ == State::Paused) {
        const double now = steadyNow();
        clock = clock_.time(now);
        // The clock starts with the first queued picture's time, so time spent opening and
        // decoding does not make that picture late.
        if (std::isnan(clock) && state_ == State::Playing) {
            if (!clock_.soundLeads())
                clock = clock_.startOwn(pictures_.frontPts(), now);
            else if (!pictures_.shownSinceClear())
                clock = pictures_.frontPts();  // the sound has not begun: the first picture waits for no one
        }
    }
    Picture pick;
    if (!pictures_.take(clock, &pick)) return false;
    *px = std::move(pick.px);
    *w = pick.w;
    *h = pick.h;
    // A place in the queue is free now, and pushPicture may be waiting for it.
    lk.unlock();
    cv_.notify_all();
    return true;
}

bool FfmpegEngine::takeEnded(std::string* warn) {
    std::lock_guard<std::mutex> lk(m_);
    // Hands an end over once: the flag and the warning are cleared together.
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
    double at = pictures_.shownPlace();
    // Sound alone: as far as it has been heard.
    if (!has_video_ && (state_ == State::Playing || state_ == State::Paused)) {
        const double clock = clock_.time(steadyNow());
        if (!std::isnan(clock)) at = clock;
    }
    // Nothing shown or heard yet counts as 0. Otherwise the medium's start is taken off: 5.9 with
    // a start of 1.4 gives 4.5 seconds.
    if (std::isnan(at)) return 0;
    return std::max(0.0, at - start_);
}

int FfmpegEngine::frameNum() const {
    std::lock_guard<std::mutex> lk(m_);
    const double shown = pictures_.shownPts();
    if (!has_video_ || std::isnan(shown) || fps_ <= 0) return 0;
    // Rounded, since products of times and rates are rarely exact: a picture at 1.96 s and 25 a
    // second is number 49 even if the product falls just below. The first picture is 0.
    return static_cast<int>(std::lround(std::max(0.0, shown - start_) * fps_));
}

// ------------------------------------------------------------ the worker

FfmpegEngine::Work FfmpegEngine::nextWork() {
    // Picks the worker's next task under the lock and sleeps when there is none. The order counts:
    // a stop comes before a seek, a seek before any reading, and waiting sound before new input so
    // that it stays in sequence.
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (stop_) return Work::Exit;
        if (seek_pending_) {
            const double to = seek_to_;
            const uint64_t gen = generation_;
            seek_pending_ = false;
            // Seeking may take long, so commands can come in meanwhile. gen shows afterwards
            // whether one did; then its own target counts and skip_until_ is left alone.
            lk.unlock();
            in_->seek(to);
            // Also the assumed times for frames that carry no time stamp.
            next_video_ = next_audio_ = to;
            lk.lock();
            if (gen == generation_) skip_until_ = to;
            continue;
        }
        // After a stop, or once a stopped medium has given its preview, the input goes back to the
        // start by way of the seek above.
        if (state_ == State::Stopped && rewind_ && !preview_ && !live_) {
            rewind_ = false;
            seek_pending_ = true;
            seek_to_ = start_;
            continue;
        }
        if (sound_.isOpen() && state_ != State::Playing && state_ != State::Paused) return Work::Silence;
        if (state_ == State::Playing && !sound_waiting_.empty()) return Work::Sound;
        if (state_ == State::Playing && input_done_ && !end_reported_) return Work::Finish;
        // Besides playing, reading goes on for a preview: the single picture shown before a start
        // or after a seek.
        if (!input_done_ && (state_ == State::Playing || (state_ != State::Ended && preview_))) return Work::Read;
        // Paused: the pictures as far as the clock will stand (the sound
        // read meanwhile waits for the resume; no further than a bound past
        // that, where the pictures may have ended before the sound).
        if (state_ == State::Paused && !input_done_ && has_video_ && !pictures_.full()) {
            const double stands = clock_.standsAt();
            const double soundRead = sound_waiting_.empty() ? -1e300 : sound_waiting_.back().end;
            // With the clock standing at 10.0, reading goes on until the pictures reach past 10.0,
            // but stops once the sound read goes beyond 10.5.
            if (!std::isnan(stands) && pictures_end_ <= stands && soundRead <= stands + kPausedReadAhead)
                return Work::Read;
        }
        // Commands wake this at once; the limit merely has the conditions looked at again.
        waitLocked(lk, 100);
    }
}

// The worker thread from start to end. An input not opened by create() is opened here first; if
// that fails, the engine stays in place so that takeEnded can still deliver the reason.
void FfmpegEngine::run() {
    pthread_setname_np(pthread_self(), "media_decode");
    if (!in_) {
        std::string why;
        in_ = MediaInput::open(cfg_.src, cfg_.input, &why);
        if (!in_) {
            // An open broken off by the destructor is no failure worth reporting.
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
        else if (w == Work::Sound) handWaitingSound();
        else if (w == Work::Finish) finish();
        else step();
    }
    stopAudio();
}

// Handles one packet. The generation is taken before reading, so whatever comes of a packet read
// before a seek or stop is recognised as old and dropped.
void FfmpegEngine::step() {
    uint64_t gen;
    bool wantSound;
    {
        std::lock_guard<std::mutex> lk(m_);
        gen = generation_;
        wantSound = state_ == State::Playing && has_audio_;
        // A medium started again after its sound ran out leads with the
        // sound again.
        if (sound_.isOpen()) clock_.setSoundLeads(sound_.knowsHeld(), steadyNow());
    }
    // Opened for playing only, so a preview does not occupy the sound output. If opening fails,
    // the next step tries again.
    if (wantSound && !sound_.isOpen()) startAudio();
    const int rc = in_->read(pkt_);
    if (rc < 0) {
        if (stop_) return;
        // The decoders give what they still hold.
        if (in_->video()) decode(in_->video(), nullptr, gen, &FfmpegEngine::videoFrame);
        if (sound_.isOpen() && in_->audio()) decode(in_->audio(), nullptr, gen, &FfmpegEngine::handFrame);
        // After the decoders are drained, since their last pictures may still reach the place
        // sought and make the held one unnecessary.
        pushHeldPicture(gen);
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return;  // a start, stop or seek came first
        input_done_ = true;
        // The plain end of the medium is no failure. Any other error is kept for finish(), which
        // turns it into the warning.
        if (rc != AVERROR_EOF) failure_ = "reading failed: " + avError(rc);
        return;
    }
    if (pkt_->flags & AV_PKT_FLAG_CORRUPT) ++damaged_;
    if (pkt_->stream_index == in_->videoIndex())
        decode(in_->video(), pkt_, gen, &FfmpegEngine::videoFrame);
    else if (pkt_->stream_index == in_->audioIndex() && sound_.isOpen())
        decode(in_->audio(), pkt_, gen, &FfmpegEngine::handFrame);
    av_packet_unref(pkt_);
}

// Sends one packet, or null to drain, and hands on each frame that comes out; a packet may yield
// none or several. take returns false when the rest is no longer wanted. Decoding errors are
// counted and do not stop the medium.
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

// ------------------------------------------------------------ pictures

bool FfmpegEngine::videoFrame(AVFrame* f, uint64_t gen) {
    // The picture size can change in the middle of a stream, so the limit is checked on each
    // frame, before anything is converted.
    if (f->width > cfg_.input.max_w || f->height > cfg_.input.max_h) {
        std::lock_guard<std::mutex> lk(m_);
        failure_ = "its pictures grew to " + std::to_string(f->width) + " x " + std::to_string(f->height);
        if (gen == generation_) input_done_ = true;
        return false;
    }
    // A picture the decoder had to patch up: the medium is damaged.
    if (f->decode_error_flags != 0 || (f->flags & AV_FRAME_FLAG_CORRUPT)) ++damaged_;
    // Without a time stamp the picture is assumed to follow the one before: at 25 a second, 1.00
    // is followed by 1.04.
    const int64_t ts = f->best_effort_timestamp;
    const double pts = ts == AV_NOPTS_VALUE ? next_video_ : double(ts) * in_->videoTimeBase();
    {
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return false;
        const double frame = fps_ > 0 ? 1.0 / fps_ : 0.04;
        next_video_ = pts + frame;
        // Decoding restarts at a key frame before the place sought, so earlier pictures are passed
        // over. Half a picture of tolerance is allowed: for 2.00 at 25 a second, 1.96 is skipped
        // (1.98 is below 2.00) and 1.99 is shown.
        if (pts + frame / 2 < skip_until_) {
            // Before the place sought; kept in case nothing comes after it.
            av_frame_unref(held_);
            // Takes a reference to the picture's buffers rather than copying the pixels.
            if (av_frame_ref(held_, f) == 0) {
                held_pts_ = pts;
                held_gen_ = gen;
            }
            return true;
        }
    }
    av_frame_unref(held_);
    return pushPicture(f, pts, NAN, gen);
}

// A place sought past the last picture (the end of the medium): that
// picture stands for it.
void FfmpegEngine::pushHeldPicture(uint64_t gen) {
    if (held_->buf[0] == nullptr) return;
    double at;
    {
        std::lock_guard<std::mutex> lk(m_);
        at = skip_until_;
    }
    // A picture held for an earlier seek is dropped. The place sought travels along as at, while
    // pts remains the picture's real time.
    if (held_gen_ == gen) pushPicture(held_, held_pts_, at, gen);
    av_frame_unref(held_);
}

// Reads the settings under the lock, converts without it, as that takes longest, and locks again
// to queue the result. Because of that gap the generation and state are checked a second time.
// False tells decode() to stop.
bool FfmpegEngine::pushPicture(AVFrame* f, double pts, double at, uint64_t gen) {
    int w, h;
    uint16_t zoom;
    bool flip, now;
    double frame;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return false;
        if (state_ == State::Stopped && !preview_) return false;
        frame = fps_ > 0 ? 1.0 / fps_ : 0.04;
        // A preview picture: it is queued without waiting for room, as nothing is taking pictures
        // at a steady pace then.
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
    // Computed in 64 bits so that large sizes cannot overflow: 640 with a zoom of 128 gives 320. A
    // tiny zoom still leaves one pixel.
    w = std::max(1, static_cast<int>(int64_t(w) * zoom / 256));
    h = std::max(1, static_cast<int>(int64_t(h) * zoom / 256));
    Picture p;
    if (!conv_.convert(f, w, h, flip, &p.px, &p.w, &p.h)) {
        ++damaged_;
        return true;
    }
    p.pts = pts;
    p.at = at;
    p.now = now;
    std::unique_lock<std::mutex> lk(m_);
    // A full queue holds the worker back, which limits the memory used. takePicture or a command
    // wakes it, and a stop or a new generation ends the wait.
    if (!now)
        while (!stop_ && gen == generation_ && pictures_.full() &&
               (state_ == State::Playing || state_ == State::Paused))
            waitLocked(lk, 20);
    if (stop_ || gen != generation_ || (state_ == State::Stopped && !now)) return false;
    // The latest end of picture or sound, which finish() waits for. pictures_end_ leaves the sound
    // out and serves reading during a pause.
    end_pts_ = std::max(end_pts_, p.pts + frame);
    pictures_end_ = std::max(pictures_end_, p.pts + frame);
    pictures_.push(std::move(p));
    if (now) {
        preview_ = false;
        if (state_ == State::Stopped) rewind_ = true;
    }
    lk.unlock();
    cv_.notify_all();
    return true;
}

// ------------------------------------------------------------ sound

void FfmpegEngine::startAudio() {
    if (!sound_.open(in_->audio())) return;
    std::lock_guard<std::mutex> lk(m_);
    // With the output's delay known the sound leads; without it the sound
    // follows the player's own clock.
    clock_.setSoundLeads(sound_.knowsHeld(), steadyNow());
}

// The clock is taken off the sound before the output closes, so the pictures never wait for a
// sound that no longer runs. Sound still waiting is discarded.
void FfmpegEngine::stopAudio() {
    if (!sound_.isOpen()) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        clock_.setSoundLeads(false, steadyNow());
    }
    sound_waiting_.clear();
    sound_.close();
}

bool FfmpegEngine::handFrame(AVFrame* f, uint64_t gen) {
    if (!sound_.isOpen()) return true;  // drained and dropped: the sound is off
    if (f->sample_rate <= 0 || f->nb_samples <= 0 || f->ch_layout.nb_channels <= 0) return true;
    const double start = f->pts == AV_NOPTS_VALUE ? next_audio_ : double(f->pts) * in_->audioTimeBase();
    // The length follows from the samples: 1024 at 48000 a second last about 21.3 ms.
    const double end = start + double(f->nb_samples) / f->sample_rate;
    next_audio_ = end;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (gen != generation_) return false;
        // Sound wholly before the place sought is dropped; a block reaching across it is played
        // whole.
        if (end <= skip_until_) return true;
    }
    uint8_t* data = nullptr;
    const int bytes = sound_.resample(f, &data, &damaged_);
    if (bytes <= 0) return true;
    return handAudio(data, bytes, start, end, gen);
}

bool FfmpegEngine::handAudio(uint8_t* data, int bytes, double start, double end, uint64_t gen) {
    if (!SoundOutput::available()) {
        // Turned off while playing: the pictures take over the clock.
        stopAudio();
        return true;
    }
    // Copied, as a block may have to wait through a pause while the caller's buffer is used again.
    sound_waiting_.push_back(WaitingSound{std::vector<uint8_t>(data, data + bytes), start, end, gen});
    handWaitingSound();
    std::lock_guard<std::mutex> lk(m_);
    return !stop_ && gen == generation_ && (state_ == State::Playing || state_ == State::Paused);
}

// Plays the waiting blocks in order. Outdated ones are thrown away, and a pause leaves the rest in
// the queue for the next Work::Sound. Only the worker touches this queue, so the reference to the
// front stays good while the lock is released in a wait.
void FfmpegEngine::handWaitingSound() {
    while (!sound_waiting_.empty()) {
        WaitingSound& w = sound_waiting_.front();
        bool stale = false;
        {
            std::unique_lock<std::mutex> lk(m_);
            for (;;) {
                stale = stop_ || w.gen != generation_ || (state_ != State::Playing && state_ != State::Paused);
                // Paused: nothing more reaches the output; it waits for the
                // resume (the clock counts with what the output holds).
                if (stale || state_ == State::Paused) break;
                if (sound_.knowsHeld()) break;
                // The output's delay unknown: the sound is kept no further
                // ahead of the player's own clock than one hand-over.
                const double now = steadyNow();
                // How long to wait before handing over. For a block from 5.00 to 5.02 and a clock
                // at 4.90, ahead is 0.08, so it waits about 21 ms and looks again.
                const double ahead = w.start - (w.end - w.start) - clock_.startOwn(w.start, now);
                if (ahead <= 0) break;
                waitLocked(lk, static_cast<int>(std::min(20.0, ahead * 1000)) + 1);
            }
            if (!stale && state_ == State::Paused) return;
        }
        if (!stale) {
            // Played without the lock, as the output may block. The generation is checked again
            // afterwards, so that sound from before a seek does not move the new clock.
            const double held = sound_.play(w.pcm.data(), static_cast<int>(w.pcm.size()));
            std::lock_guard<std::mutex> lk(m_);
            if (w.gen == generation_) {
                end_pts_ = std::max(end_pts_, w.end);
                clock_.soundHanded(w.end, held, steadyNow());
            }
        }
        sound_waiting_.pop_front();
    }
}

// ------------------------------------------------------------ the end

void FfmpegEngine::finish() {
    std::unique_lock<std::mutex> lk(m_);
    const uint64_t gen = generation_;
    // Waits for what is queued to be shown and heard. A pause keeps it waiting, a command that
    // starts, stops or seeks ends it, and a read failure cuts the wait short.
    while (!stop_ && gen == generation_ && state_ != State::Stopped && failure_.empty()) {
        if (state_ == State::Playing) {
            const double now = steadyNow();
            // The sound has been heard to its end (or there was none): the
            // pictures that remain go on at their own pace.
            if (clock_.soundLeads() && clock_.soundHeardOut(now)) clock_.setSoundLeads(false, now);
            const double clock = clock_.time(now);
            // Over when the last picture has had its time and the sound has
            // been heard.
            if (pictures_.empty() && (std::isnan(clock) || clock >= end_pts_ - 0.001)) break;
        }
        waitLocked(lk, 10);
    }
    // A command overtook the end, so no end is reported.
    if (stop_ || gen != generation_ || state_ == State::Stopped) return;
    end_reported_ = true;
    state_ = State::Ended;
    ended_ = true;
    // The comparison is false if nothing was ever queued, in which case there is no place to show.
    if (!has_video_ && end_pts_ > -1e299) pictures_.setShownPlace(end_pts_);
    if (!failure_.empty())
        warn_ = "ended early: " + failure_;
    else if (damaged_ > 0)
        warn_ = "played with " + std::to_string(damaged_) + " damaged packets or pictures";
    failure_.clear();
    // Counted afresh, so a replay reports only its own damage.
    damaged_ = 0;
}

// Reports a failed open the same way as an end, so ffmpegTick logs the reason and then asks for
// the next medium.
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
