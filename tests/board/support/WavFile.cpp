/*
 * Builds a whole WAV file in memory from little-endian fields, then writes it at once. The spec's
 * bits and formatTag change only the header; the samples stay 16-bit.
 */
#include "board/support/WavFile.h"

#include "support/TestSupport.h"

namespace zel_board_test {

namespace {
void le(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

std::string wavData(const WavSpec& spec) {
    std::string data;
    const uint32_t samples = spec.frames * spec.channels;
    // The pattern restarts at 0 after sample 65535.
    for (uint32_t k = 0; k < samples; k++) le(data, k & 0xFFFF, 2);
    return data;
}

std::string writeWav(const std::string& path, const WavSpec& spec) {
    const std::string data = wavData(spec);
    std::string extra;
    if (spec.extraChunk) {
        extra = "LIST";
        // The size is the unpadded 5, though 6 bytes follow.
        le(extra, 5, 4);
        extra += std::string("INFOx", 5) + '\0';  // padded to an even size
    }
    std::string f = "RIFF";
    // 36 is "WAVE" (4), the fmt chunk (24) and the data chunk's header (8); the default spec gives
    // 36 + 16000 = 16036.
    le(f, static_cast<uint32_t>(36 + extra.size() + data.size() + spec.riffSizeDelta), 4);
    f += "WAVEfmt ";
    le(f, 16, 4);
    le(f, spec.formatTag, 2);
    le(f, spec.channels, 2);
    le(f, spec.rate, 4);
    le(f, spec.rate * spec.channels * spec.bits / 8, 4);
    le(f, static_cast<uint32_t>(spec.channels * spec.bits / 8), 2);
    le(f, spec.bits, 2);
    f += extra;
    f += "data";
    le(f, static_cast<uint32_t>(data.size()), 4);
    f += data;
    zel_test::writeFile(path, f);
    return path;
}

}  // namespace zel_board_test
