#pragma once
// WAV files for the audio tests: 16-bit PCM with a counting sample pattern
// (sample k of the data, across channels, holds k), optionally with an
// extra chunk before "data".
#include <cstdint>
#include <string>

namespace zel_board_test {

struct WavSpec {
    uint32_t rate = 8000;
    uint16_t channels = 1;
    uint32_t frames = 8000;  // sample frames
    bool extraChunk = false;  // an odd-sized "LIST" chunk before "data"
    uint16_t bits = 16;
    uint16_t formatTag = 1;
    int32_t riffSizeDelta = 0;  // added to the correct RIFF size
};

// The data bytes of such a file.
std::string wavData(const WavSpec& spec);
// Writes the file; returns its path.
std::string writeWav(const std::string& path, const WavSpec& spec);

}  // namespace zel_board_test
