#include "misc/WavePlayer.h"

#include "misc/internal/HardwareHooks.h"

namespace zel {
namespace misc {

namespace {

constexpr long long kMaxVolume = 128;

int playerVolume(int volumePercent) {
    // 64-bit: a huge percentage must not overflow before it is limited.
    long long v = static_cast<long long>(volumePercent) * kMaxVolume / 100;
    if (v < 0) v = 0;
    if (v > kMaxVolume) v = kMaxVolume;
    return static_cast<int>(v);
}

}  // namespace

int WavePlayer::playWave(std::string path, int mode, int volumePercent) {
    return internal::hardwareHooks().playWave(path.c_str(), mode, playerVolume(volumePercent));
}

int WavePlayer::Pause() { return internal::hardwareHooks().pauseWave(); }

int WavePlayer::Resume() { return internal::hardwareHooks().resumeWave(); }

int WavePlayer::getSta() { return -1; }

int WavePlayer::getDuration() { return 0; }

int WavePlayer::getCurTime() { return 0; }

int WavePlayer::setVolume(int) { return 0; }

int WavePlayer::setVolume2(uint8_t) { return 0; }

}  // namespace misc
}  // namespace zel
