#pragma once
// Rebuilds what the panel link sent from the fake kernel's ordered trace of
// writes to the value files of GPIO 8 (chip select), 9 (clock) and 10
// (data): the data line is sampled at each rising clock edge while chip
// select is low; a frame runs from chip select low to chip select high.
#include <cstdint>
#include <vector>

#include "board/support/FakeKernel.h"

namespace zel_board_test {

struct SpiWord {
    int dc;        // 0 command, 1 data
    uint8_t byte;
    bool operator==(const SpiWord& o) const { return dc == o.dc && byte == o.byte; }
};

// The bits of each frame, in order.
std::vector<std::vector<int>> spiFrames(const std::vector<FakeKernel::Write>& writes);
// Frames of 9 bits as words; a frame of any other length fails the test.
std::vector<SpiWord> spiWords(const std::vector<FakeKernel::Write>& writes);
// Words grouped as a command followed by its data bytes.
std::vector<std::vector<uint8_t>> spiGroups(const std::vector<SpiWord>& words);

}  // namespace zel_board_test
