/*
 * Passes playback requests to the board's audio functions. Play, pause and resume go through the
 * replaceable hardware hooks on either build, while state, times and volume changes call the board
 * directly and have fixed answers off it.
 */
#include "misc/WavePlayer.h"

#include <climits>

#include "misc/internal/HardwareHooks.h"
#include "zel_board_ao.h"

namespace zel {
namespace misc {

namespace {

constexpr long long kMaxVolume = 128;

// Scales a percentage to 0..128, rounding down: 75 gives 96, 33 gives 42, and 150 is limited to
// 128.
int playerVolume(int volumePercent) {
    // 64-bit: a huge percentage must not overflow before it is limited.
    long long v = static_cast<long long>(volumePercent) * kMaxVolume / 100;
    if (v < 0) v = 0;
    if (v > kMaxVolume) v = kMaxVolume;
    return static_cast<int>(v);
}

// Limits the unsigned count to INT_MAX, since a plain cast could return a negative time.
int seconds(uint32_t s) { return s > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(s); }

}  // namespace

int WavePlayer::playWave(std::string path, int mode, int volumePercent) {
    return internal::hardwareHooks().playWave(path.c_str(), mode, playerVolume(volumePercent));
}

int WavePlayer::Pause() { return internal::hardwareHooks().pauseWave(); }

int WavePlayer::Resume() { return internal::hardwareHooks().resumeWave(); }

int WavePlayer::getSta() { return internal::onBoard() ? zel_ao_getSta() : -1; }

int WavePlayer::getDuration() { return internal::onBoard() ? seconds(zel_ao_getDuration()) : 0; }

int WavePlayer::getCurTime() { return internal::onBoard() ? seconds(zel_ao_getCurTime()) : 0; }

int WavePlayer::setVolume(int volume) { return internal::onBoard() ? zel_ao_set_volume(volume) : 0; }

int WavePlayer::setVolume2(uint8_t percent) { return internal::onBoard() ? zel_ao_set_volume2(percent) : 0; }

}  // namespace misc
}  // namespace zel
