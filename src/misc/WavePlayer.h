#pragma once
// Sound files: the alarm sound and the media widget's intercut. The device
// build plays them through the board library's audio out; the desktop build
// hands them to the desktop board library, which plays nothing.
#include <cstdint>
#include <string>

namespace zel {
namespace misc {

class WavePlayer {
public:
    // Plays `path`; `mode` is the player's and passed on unchanged (on the
    // device: the run time in seconds, 0 plays the file once). The player's
    // volume is volumePercent x 128 / 100 (integer), limited to 0..128.
    // Returns the player's result: on the device 0 playing, -1 the file or
    // its volume refused, 1 the audio output could not be set up.
    static int playWave(std::string path, int mode, int volumePercent);
    // 0 when the player paused (resumed), -1 when its state did not change.
    static int Pause();
    static int Resume();
    // The player's state: 0 stopped, 1 playing, 2 paused; -1 on the desktop.
    static int getSta();
    // Length and elapsed time of the sound in seconds, 0 when stopped (and
    // on the desktop).
    static int getDuration();
    static int getCurTime();
    // The volume in the player's units (dB, -60 to 30) while a sound plays
    // or is paused, or on a 0..100 scale while the output is up: 0 applied,
    // -1 not. The desktop changes nothing and answers 0.
    static int setVolume(int volume);
    static int setVolume2(uint8_t percent);
};

}  // namespace misc
}  // namespace zel
