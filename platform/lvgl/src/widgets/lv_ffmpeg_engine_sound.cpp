// A medium's sound on the process-wide audio output.
#include "widgets/lv_ffmpeg_engine_sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <mutex>

namespace zel::lv::ffmpeg {

namespace {

// The one medium sounding on the process-wide output at a time.
std::mutex g_ownerMtx;
// Guarded by g_ownerMtx; null while the output is free. The pointer is only compared, never
// followed.
const SoundOutput* g_owner = nullptr;

// dB: 0 plays the sound as it is, -60 and below is silence; the player only
// ever turns the sound down.
void applyVolume(uint8_t* data, int bytes, int db) {
    if (db >= 0) return;
    // At -20 dB the gain is 10^(-20/20) = 0.1, so a sample of 10000 becomes 1000. The gain stays
    // below 1 here, so the result fits 16 bits.
    const double gain = db <= -60 ? 0.0 : std::pow(10.0, db / 20.0);
    auto* s = reinterpret_cast<int16_t*>(data);
    for (int i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(std::lrint(s[i] * gain));
}

}  // namespace

SoundOutput::~SoundOutput() {
    close();
    swr_free(&swr_);
}

bool SoundOutput::available() {
    const AudioOutput out = audioOutput();
    return out.play != nullptr && !out.ignored;
}

bool SoundOutput::open(const AVCodecContext* dec) {
    // A second call keeps the rate and channels of the first; `dec` is not looked at.
    if (open_) return true;
    const AudioOutput out = audioOutput();
    if (out.play == nullptr || out.ignored) return false;
    {
        std::lock_guard<std::mutex> lk(g_ownerMtx);
        if (g_owner != nullptr && g_owner != this) return false;
        g_owner = this;
    }
    // resample() converts to this rate and channel count, and play() counts seconds by them. A 5.1
    // decoder gives 2 channels, mono gives 1.
    rate_ = dec->sample_rate > 0 ? dec->sample_rate : 48000;
    channels_ = dec->ch_layout.nb_channels >= 2 ? 2 : 1;
    // Kept so that close() runs the deinit callback that belongs to this set-up, even if the
    // settings change in between.
    out_ = out;
    if (out.init) out.init(rate_, channels_ == 2);
    if (out.volume) out.volume(out.volume_db);
    open_ = true;
    return true;
}

void SoundOutput::close() {
    if (!open_) return;
    // Runs before the claim is given up, so no other medium can set the output up while it is
    // still being shut down.
    if (out_.deinit) out_.deinit();
    open_ = false;
    std::lock_guard<std::mutex> lk(g_ownerMtx);
    if (g_owner == this) g_owner = nullptr;
}

int SoundOutput::resample(const AVFrame* f, uint8_t** data, int* damaged) {
    // Only a native-order layout keeps a mask in the union; 0 stands for the other orders.
    const uint64_t mask = f->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? f->ch_layout.u.mask : 0;
    if (swr_ == nullptr || swrRate_ != f->sample_rate || swrChannels_ != f->ch_layout.nb_channels ||
        swrFormat_ != f->format || swrLayout_ != mask) {
        swr_free(&swr_);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels_);
        AVChannelLayout inLayout{};
        // An unspecified order tells only the number of channels, so the default layout for that
        // number is used instead.
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_copy(&inLayout, &f->ch_layout) < 0) {
            av_channel_layout_uninit(&inLayout);
            av_channel_layout_default(&inLayout, f->ch_layout.nb_channels);
        }
        const int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, rate_, &inLayout,
                                           static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (rc < 0 || swr_ == nullptr || swr_init(swr_) < 0) {
            // Leaves swr_ null, so the next frame tries to build the resampler again.
            swr_free(&swr_);
            ++*damaged;
            return 0;
        }
        swrRate_ = f->sample_rate;
        swrChannels_ = f->ch_layout.nb_channels;
        swrFormat_ = f->format;
        swrLayout_ = mask;
    }
    // Room for the samples still held in the resampler plus this frame's, at the output rate. With
    // nothing held, 1024 samples from 44100 to 48000 Hz round up to 1115, and 16 spare make 1131.
    const int cap =
        static_cast<int>(av_rescale_rnd(swr_get_delay(swr_, f->sample_rate) + f->nb_samples, rate_, f->sample_rate,
                                        AV_ROUND_UP)) +
        16;
    pcm_.resize(size_t(cap) * channels_ * 2);
    uint8_t* dst[1] = {pcm_.data()};
    const int n = swr_convert(swr_, dst, cap, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    if (n <= 0) return 0;
    *data = pcm_.data();
    return n * channels_ * 2;
}

double SoundOutput::play(uint8_t* data, int bytes) {
    // The callbacks as they are now: one cleared meanwhile is not called.
    const AudioOutput out = audioOutput();
    if (out.play == nullptr || out.ignored) return -1;
    // Without a volume callback the samples are scaled here, in the caller's buffer.
    if (out.volume == nullptr) applyVolume(data, bytes, out.volume_db);
    out.play(data, bytes);
    const int held = out.delay ? out.delay() : -1;
    const int bytesPerSecond = rate_ * channels_ * 2;
    // At 48000 Hz stereo a second is 192000 bytes, so 19200 held bytes are 0.1 s.
    return held >= 0 && bytesPerSecond > 0 ? double(held) / bytesPerSecond : -1;
}

}  // namespace zel::lv::ffmpeg
