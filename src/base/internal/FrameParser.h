#pragma once
// Cutting received bytes into frames, apart from any port, so that every
// framing rule can be checked on a plain byte buffer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/FrameFormat.h"

namespace zel {
namespace base {
namespace internal {

using FrameFormat = base::FrameFormat;

struct ParseResult {
    // Bytes at the front of the buffer that are done with: frames handed
    // over and bytes that cannot start one. The rest waits for more input.
    std::size_t consumed = 0;
    std::size_t frames = 0;
};

using FrameSink = std::function<void(const uint8_t* frame, std::size_t length)>;

// Hands every complete frame found in data[0, count) to `sink`, in order.
// A format that cannot cut frames (mode 1 or 2 without a head, mode 2
// without a tail, mode 3 with a length of 0 or less, an unknown mode)
// consumes nothing.
ParseResult parseFrames(const FrameFormat& format, const uint8_t* data, std::size_t count,
                        const FrameSink& sink);

}  // namespace internal
}  // namespace base
}  // namespace zel
