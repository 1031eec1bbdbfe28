/*
 * Turns a trace of GPIO value writes into bit frames, then 9-bit words, then command groups.
 * spiWords runs spiFrames itself, while spiGroups takes the words it returns. Line levels start
 * unknown on each call, so a clock edge counts only after the trace has shown the clock low.
 */
#include "board/support/SpiDecoder.h"

#include <gtest/gtest.h>

namespace zel_board_test {

std::vector<std::vector<int>> spiFrames(const std::vector<FakeKernel::Write>& writes) {
    int cs = -1, clk = -1, data = -1;
    std::vector<std::vector<int>> frames;
    std::vector<int> bits;
    bool open = false;
    for (const FakeKernel::Write& w : writes) {
        const int level = w.data == "1" ? 1 : w.data == "0" ? 0 : -1;
        if (w.path == "/sys/class/gpio/gpio8/value") {
            if (level == 0 && cs != 0) {
                open = true;
                bits.clear();
            } else if (level == 1 && cs == 0 && open) {
                frames.push_back(bits);
                open = false;
            }
            cs = level;
        } else if (w.path == "/sys/class/gpio/gpio9/value") {
            // Needs a recorded 0 before the 1, so writing 1 twice samples once.
            if (level == 1 && clk == 0 && cs == 0 && open) bits.push_back(data);
            clk = level;
        } else if (w.path == "/sys/class/gpio/gpio10/value") {
            data = level;
        }
    }
    return frames;
}

std::vector<SpiWord> spiWords(const std::vector<FakeKernel::Write>& writes) {
    std::vector<SpiWord> words;
    for (const std::vector<int>& f : spiFrames(writes)) {
        if (f.size() != 9) {
            ADD_FAILURE() << "a frame of " << f.size() << " bits";
            continue;
        }
        uint8_t b = 0;
        // The first bit is dc and the rest come highest first: 1,0,0,1,0,1,0,1,0 gives dc 1 and
        // byte 0x2A.
        for (size_t i = 1; i < 9; i++) b = static_cast<uint8_t>(b << 1 | (f[i] & 1));
        words.push_back({f[0], b});
    }
    return words;
}

std::vector<std::vector<uint8_t>> spiGroups(const std::vector<SpiWord>& words) {
    std::vector<std::vector<uint8_t>> groups;
    for (const SpiWord& w : words) {
        // Data ahead of any command starts its own group, since back() needs one.
        if (w.dc == 0 || groups.empty())
            groups.push_back({w.byte});
        else
            groups.back().push_back(w.byte);
    }
    return groups;
}

}  // namespace zel_board_test
