// The serial frame parser: the same frames come out whether the bytes arrive
// at once or in pieces (each piece parsed as it comes, the rest kept, as the
// ports do), and a frame is never longer than what arrived.
#include "base/internal/FrameParser.h"
#include "fuzz/FuzzSupport.h"

using namespace zel::base::internal;
using Frames = std::vector<std::vector<uint8_t>>;

namespace {

Frames inPieces(const FrameFormat& format, const std::string& bytes, const std::string& cuts, bool& sane) {
    Frames frames;
    auto sink = [&](const uint8_t* p, std::size_t n) { frames.emplace_back(p, p + n); };
    std::vector<uint8_t> buf;
    std::size_t at = 0, c = 0;
    while (at < bytes.size()) {
        std::size_t piece = c < cuts.size() ? static_cast<uint8_t>(cuts[c++]) % 17 + 1 : bytes.size();
        piece = std::min(piece, bytes.size() - at);
        buf.insert(buf.end(), bytes.begin() + at, bytes.begin() + at + piece);
        at += piece;
        const ParseResult r = parseFrames(format, buf.data(), buf.size(), sink);
        sane = sane && r.consumed <= buf.size();
        buf.erase(buf.begin(), buf.begin() + std::min(r.consumed, buf.size()));
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const auto f = zel_fuzz::fields(data + 2, size - 2, 4);
    FrameFormat format;
    format.mode = data[0] % 5;  // 4: no such mode
    format.lengthByte = data[1] & 1;
    format.head.assign(f[0].begin(), f[0].begin() + std::min<std::size_t>(f[0].size(), 4));
    format.tail.assign(f[1].begin(), f[1].begin() + std::min<std::size_t>(f[1].size(), 4));
    format.fixedLength = static_cast<int>(data[1] >> 1) - 8;
    const std::string& bytes = f[2];

    bool sane = true;
    Frames whole;
    std::vector<uint8_t> all(bytes.begin(), bytes.end());
    const ParseResult r = parseFrames(format, all.data(), all.size(),
                                      [&](const uint8_t* p, std::size_t n) { whole.emplace_back(p, p + n); });
    ZEL_FUZZ_CHECK(r.consumed <= all.size() && r.frames == whole.size());
    std::size_t total = 0;
    for (const auto& fr : whole) total += fr.size();
    ZEL_FUZZ_CHECK(total <= all.size());
    // Everything-is-one-frame mode cuts where the reads end, by design.
    if (format.mode == 0) return 0;
    const Frames pieces = inPieces(format, bytes, f[3], sane);
    ZEL_FUZZ_CHECK(sane);
    ZEL_FUZZ_CHECK(pieces == whole);
    return 0;
}
