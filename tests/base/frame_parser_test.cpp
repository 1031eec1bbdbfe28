/*
 * Runs byte streams written as hex text through parseFrames and checks three results: the frames
 * given to the callback, their count, and how many input bytes the parser is done with. A table
 * covers each framing mode with one call per case. A second test delivers streams in small pieces
 * and drops the consumed bytes between calls, as a caller with a receive buffer must. The last one
 * feeds a large buffer that holds no head at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/internal/FrameParser.h"
#include "util/StringUtil.h"

using zel::base::internal::FrameFormat;
using zel::base::internal::parseFrames;
using zel::util::StringUtil;

namespace {

// Spaces are dropped first, so "AA 55" and "AA55" give the same bytes. The converter's return
// value must equal half the digit count; a mismatch is reported with the text, but the test goes
// on.
std::vector<uint8_t> hex(const std::string& text) {
    std::string compact;
    for (char ch : text)
        if (ch != ' ') compact += ch;
    std::vector<uint8_t> out(compact.size() / 2);
    EXPECT_EQ(StringUtil::StringToChars(compact, out.data()), static_cast<int>(out.size())) << text;
    return out;
}

// Converts one byte per call so that a space can go between bytes; the result then compares
// directly with the spaced upper-case texts in the tables.
std::string hexText(const uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += StringUtil::charsToString(p + i, 1);
    }
    return s;
}

// The defaults leave head and tail empty, the length 0 and the length byte off, so a case names
// only what its mode needs.
FrameFormat format(int mode, const std::string& head = "", const std::string& tail = "", int len = 0,
                   bool lengthByte = false) {
    FrameFormat f;
    f.mode = static_cast<uint8_t>(mode);
    f.head = hex(head);
    f.tail = hex(tail);
    f.fixedLength = len;
    f.lengthByte = lengthByte;
    return f;
}

struct Case {
    const char* name;
    FrameFormat format;
    std::string input;
    std::vector<std::string> frames;
    // Counts skipped garbage as well as frames. In "00 AA 55 01 02 AA 55 03" it is 5: one stray
    // byte plus a four-byte frame. The second head closes that frame and stays in the buffer with
    // the bytes after it.
    std::size_t consumed;
};

TEST(FrameParser, Table) {
    // The length byte counts only the payload: AA 55 03 01 02 03 takes 2 + 1 + 3 = 6 bytes, and
    // the next frame's 4 make 10. With garbage only, five bytes minus the two-byte head length
    // gives 3, since the kept bytes may begin a head. In the multi-byte case, EE and the first
    // frame take 6 bytes; the empty frame's head adds 2, and its tail stays as the last
    // head-length bytes, giving 8.
    const std::vector<Case> cases = {
        {"mode 0: everything is one frame", format(0), "01 02 03", {"01 02 03"}, 3},
        {"mode 1 length byte: two frames", format(1, "AA55", "", 0, true),
         "AA 55 03 01 02 03 AA 55 01 09", {"AA 55 03 01 02 03", "AA 55 01 09"}, 10},
        {"mode 1: garbage before the head is consumed, the last frame waits", format(1, "AA55"),
         "00 AA 55 01 02 AA 55 03", {"AA 55 01 02"}, 5},
        {"mode 2: one frame, the start of the next waits", format(2, "02", "03"),
         "02 41 42 03 02 43", {"02 41 42 03"}, 4},
        {"mode 3: two frames, two bytes wait", format(3, "", "", 4), "00 01 02 03 04 05 06 07 08 09",
         {"00 01 02 03", "04 05 06 07"}, 8},
        {"mode 3: fewer bytes than a frame", format(3, "", "", 4), "00 01 02", {}, 0},
        {"mode 1: only garbage, the last head length kept", format(1, "AA55"), "01 02 03 04 AA", {}, 3},
        {"mode 1: head right after head is an empty frame", format(1, "AA55"),
         "AA 55 AA 55 01 AA 55", {"AA 55 01"}, 5},
        {"mode 2: tail right after the head is an empty frame", format(2, "02", "03"),
         "02 03 02 41 03", {"02 41 03"}, 5},
        {"mode 1 length byte: zero length skipped, scan goes on", format(1, "AA55", "", 0, true),
         "AA 55 00 AA 55 01 07", {"AA 55 01 07"}, 7},
        {"mode 1 length byte: incomplete frame waits", format(1, "AA55", "", 0, true),
         "FF AA 55 05 01 02", {}, 1},
        {"mode 1 length byte: a lone head waits", format(1, "AA55", "", 0, true), "AA 55", {}, 0},
        {"mode 2: no tail yet", format(2, "02", "03"), "02 41 42", {}, 0},
        {"mode 2: multi-byte head and tail", format(2, "1002", "1003"),
         "EE 10 02 41 10 03 10 02 10 03", {"10 02 41 10 03"}, 8},
        {"mode 1 without a head cuts nothing", format(1), "01 02", {}, 0},
        {"mode 3 with length 0 cuts nothing", format(3), "01 02", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> in = hex(c.input);
        std::vector<std::string> got;
        // The frame is turned into text inside the callback, so no pointer into the input outlives
        // the call.
        const auto r = parseFrames(c.format, in.data(), in.size(),
                                   [&](const uint8_t* p, std::size_t n) { got.push_back(hexText(p, n)); });
        EXPECT_EQ(got, c.frames);
        // The parser's own count must agree with the callbacks, so empty frames may not be counted
        // either.
        EXPECT_EQ(r.frames, c.frames.size());
        EXPECT_EQ(r.consumed, c.consumed);
    }
}

// Bytes arriving in pieces give the same frames as all at once, the way the
// port keeps the unconsumed rest at the front of its buffer.
TEST(FrameParser, FramesSplitAcrossCalls) {
    struct Split {
        FrameFormat format;
        std::string stream;
        std::vector<std::string> frames;
    };
    const std::vector<Split> splits = {
        {format(1, "AA55", "", 0, true), "00 AA 55 03 01 02 03 AA 55 01 09 AA 55 02 07 08",
         {"AA 55 03 01 02 03", "AA 55 01 09", "AA 55 02 07 08"}},
        {format(2, "02", "03"), "02 41 42 03 FF 02 43 03 02 44 45 46 03", {"02 41 42 03", "02 43 03", "02 44 45 46 03"}},
        {format(3, "", "", 3), "01 02 03 04 05 06 07 08 09", {"01 02 03", "04 05 06", "07 08 09"}},
    };
    for (const Split& s : splits) {
        const std::vector<uint8_t> stream = hex(s.stream);
        // With one-byte pieces a call ends after every byte, thus inside heads, length bytes,
        // payloads and tails; larger pieces move the cuts.
        for (std::size_t piece = 1; piece <= 4; ++piece) {
            SCOPED_TRACE(s.stream + " in pieces of " + std::to_string(piece));
            std::vector<uint8_t> buf;
            std::vector<std::string> got;
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                // The minimum shortens the last piece: nine bytes in pieces of four arrive as 4, 4
                // and 1.
                buf.insert(buf.end(), stream.begin() + at,
                           stream.begin() + std::min(stream.size(), at + piece));
                const auto r = parseFrames(s.format, buf.data(), buf.size(), [&](const uint8_t* p, std::size_t n) {
                    got.push_back(hexText(p, n));
                });
                // Only the consumed front goes; the rest must stay ahead of the next piece.
                // Without the erase, finished frames would be reported again on the next call.
                buf.erase(buf.begin(), buf.begin() + r.consumed);
            }
            EXPECT_EQ(got, s.frames);
        }
    }
}

// A long run without any head: the parser never reads past the bytes it was
// given (checked under AddressSanitizer with an exact-size heap buffer) and
// keeps only the last head-length bytes.
TEST(FrameParser, NoHeadInAFullBuffer) {
    const std::size_t size = 16384;
    std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    // Values run from 0x00 to 0x4F, so neither AA nor 55 ever occurs and no format finds a head.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 0x50);
    for (const FrameFormat& f : {format(1, "AA55"), format(1, "AA55", "", 0, true), format(2, "AA55", "0D0A")}) {
        std::size_t frames = 0;
        const auto r = parseFrames(f, data.get(), size, [&](const uint8_t*, std::size_t) { ++frames; });
        EXPECT_EQ(frames, 0u);
        // Keeping exactly the two head bytes gives 16382; the bound allows one more byte to stay.
        EXPECT_GE(r.consumed, size - 3);
        EXPECT_LE(r.consumed, size);
    }
}

}  // namespace
