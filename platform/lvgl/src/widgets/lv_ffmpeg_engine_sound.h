// A medium's sound on the process-wide audio output: the claim on the
// output (one medium sounds at a time), its set-up, and the decoded sound
// resampled to what the output was told and handed to it. Not part of the
// public C API.
#pragma once

#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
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

// Used by one thread (a medium's worker).
class SoundOutput {
public:
    SoundOutput() = default;
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    // Whether there is an output to sound on (set, and not turned off).
    static bool available();
    // Claims the output and sets it up for the decoder's sound; false when
    // there is none or another medium sounds on it.
    bool open(const AVCodecContext* dec);
    // Releases the output (its deinit callback runs).
    void close();
    bool isOpen() const { return open_; }
    // Whether the output tells how much of the sound it holds.
    bool knowsHeld() const { return out_.delay != nullptr; }

    // The frame resampled to the output's rate and channels as 16-bit
    // samples: their bytes (0: nothing to hand over; *damaged is raised
    // when the frame could not be converted), at *data until the next call.
    int resample(const AVFrame* f, uint8_t** data, int* damaged);
    // Hands the bytes to the output; the seconds of sound the output holds
    // afterwards, negative when it cannot tell.
    double play(uint8_t* data, int bytes);

private:
    bool open_ = false;
    AudioOutput out_;
    int rate_ = 0, channels_ = 0;
    SwrContext* swr_ = nullptr;
    int swrRate_ = 0, swrChannels_ = 0, swrFormat_ = -1;
    uint64_t swrLayout_ = 0;
    std::vector<uint8_t> pcm_;
};

}  // namespace zel::lv::ffmpeg
