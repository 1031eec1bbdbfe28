#pragma once
// Sound files: the alarm sound and the media widget's intercut.
#include <cstdint>
#include <string>

namespace zel {
namespace misc {

class WavePlayer {
public:
    // Plays `path`; `mode` is the player's and passed on unchanged. The
    // player's volume is volumePercent x 128 / 100 (integer), limited to
    // 0..128. Returns the player's result.
    static int playWave(std::string path, int mode, int volumePercent);
    static int Pause();
    static int Resume();
    // The player's state, -1 on this build.
    static int getSta();
    // Length and elapsed time of the sound in seconds, 0 on this build.
    static int getDuration();
    static int getCurTime();
    // Player units, or a 0..100 scale; nothing on this build.
    static int setVolume(int volume);
    static int setVolume2(uint8_t percent);
};

}  // namespace misc
}  // namespace zel
