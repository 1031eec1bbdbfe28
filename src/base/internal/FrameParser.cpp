#include "base/internal/FrameParser.h"

#include <cstring>

namespace zel {
namespace base {
namespace internal {

namespace {

bool matchesAt(const uint8_t* at, const std::vector<uint8_t>& pattern) {
    return pattern.empty() || std::memcmp(at, pattern.data(), pattern.size()) == 0;
}

// Moves `p` to the next head. True with the head at p; false when fewer
// bytes remain than a head would need to be recognised (they are kept, as
// they may be the start of a head that is still arriving).
// `keep` is the number of trailing bytes never skipped while no head is
// found: H for plain heads, H + 1 when a length byte must follow.
bool scanForHead(const uint8_t* data, std::size_t count, std::size_t& p,
                 const std::vector<uint8_t>& head, std::size_t keep) {
    const std::size_t h = head.size();
    while (count - p >= h) {
        if (matchesAt(data + p, head)) return true;
        if (count - p <= keep) return false;
        ++p;
    }
    return false;
}

// Mode 1 without a length byte: a frame runs from one head up to the next.
ParseResult headToHead(const FrameFormat& f, const uint8_t* data, std::size_t count,
                       const FrameSink& sink) {
    ParseResult r;
    const std::size_t h = f.head.size();
    if (count < h) return r;
    std::size_t p = 0;
    while (count - p >= h) {
        if (!scanForHead(data, count, p, f.head, h)) break;
        const std::size_t n = count - p;
        if (n <= h || n - h < h) break;
        // The next head, at offset i after this one.
        std::size_t i = 0;
        bool found = false;
        for (; i + 2 * h <= n; ++i) {
            if (matchesAt(data + p + h + i, f.head)) {
                found = true;
                break;
            }
        }
        if (!found) break;  // the last frame waits for the head after it
        if (i == 0) {
            // A head right after a head carries no data: drop the first
            // one and go on, rather than stalling until the buffer fills.
            p += h;
            continue;
        }
        sink(data + p, h + i);
        ++r.frames;
        p += h + i;
    }
    r.consumed = p;
    return r;
}

// Mode 1 with a length byte: head, length L, then L bytes.
ParseResult headLength(const FrameFormat& f, const uint8_t* data, std::size_t count,
                       const FrameSink& sink) {
    ParseResult r;
    const std::size_t h = f.head.size();
    if (count <= h) return r;
    std::size_t p = 0;
    while (count - p > h) {
        if (!scanForHead(data, count, p, f.head, h + 1)) break;
        const std::size_t n = count - p;
        if (n <= h + 1) break;
        const std::size_t len = data[p + h];
        if (len == 0) {
            // An empty frame: its head and length byte are done with.
            p += h + 1;
            continue;
        }
        if (n < h + 1 + len) break;  // the rest is still arriving
        sink(data + p, h + 1 + len);
        ++r.frames;
        p += h + 1 + len;
    }
    r.consumed = p;
    return r;
}

// Mode 2: head, data, tail.
ParseResult headTail(const FrameFormat& f, const uint8_t* data, std::size_t count,
                     const FrameSink& sink) {
    ParseResult r;
    const std::size_t h = f.head.size();
    const std::size_t t = f.tail.size();
    if (count < h) return r;
    std::size_t p = 0;
    while (count - p >= h) {
        if (!scanForHead(data, count, p, f.head, h)) break;
        const std::size_t n = count - p;
        if (n <= h || n - h < t) break;
        std::size_t i = 0;
        bool found = false;
        for (; i + h + t <= n; ++i) {
            if (matchesAt(data + p + h + i, f.tail)) {
                found = true;
                break;
            }
        }
        if (!found) break;
        if (i == 0) {
            // A tail right after the head: no data, drop the head and go on.
            p += h;
            continue;
        }
        sink(data + p, h + i + t);
        ++r.frames;
        p += h + i + t;
    }
    r.consumed = p;
    return r;
}

}  // namespace

ParseResult parseFrames(const FrameFormat& f, const uint8_t* data, std::size_t count,
                        const FrameSink& sink) {
    ParseResult r;
    if (!data || count == 0) return r;
    switch (f.mode) {
        case 0:
            sink(data, count);
            r.consumed = count;
            r.frames = 1;
            return r;
        case 1:
            if (f.head.empty()) return r;
            return f.lengthByte ? headLength(f, data, count, sink) : headToHead(f, data, count, sink);
        case 2:
            if (f.head.empty() || f.tail.empty()) return r;
            return headTail(f, data, count, sink);
        case 3: {
            if (f.fixedLength <= 0) return r;
            const std::size_t len = static_cast<std::size_t>(f.fixedLength);
            std::size_t p = 0;
            while (count - p >= len) {
                sink(data + p, len);
                ++r.frames;
                p += len;
            }
            r.consumed = p;
            return r;
        }
        default:
            return r;
    }
}

}  // namespace internal
}  // namespace base
}  // namespace zel
