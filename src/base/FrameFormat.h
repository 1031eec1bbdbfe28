#pragma once
// How a byte port cuts what it receives into frames (part of its settings).
#include <cstdint>
#include <vector>

namespace zel {
namespace base {

struct FrameFormat {
    // 0: everything received is one frame; 1: frames start with the head
    // (and, with `lengthByte`, carry one length byte after it); 2: head,
    // data, tail; 3: fixed length.
    uint8_t mode = 0;
    bool lengthByte = false;
    std::vector<uint8_t> head;
    std::vector<uint8_t> tail;
    int fixedLength = 0;
};

}  // namespace base
}  // namespace zel
