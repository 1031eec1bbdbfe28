#pragma once
// The echo request the ping worker sends.
#include <cstddef>
#include <cstdint>

namespace zel {
namespace misc {
namespace internal {

constexpr size_t kEchoRequestSize = 27;

// The Internet checksum (RFC 1071) of `len` bytes: 16-bit words high byte
// first, an odd last byte as the high byte of a final word, carries folded
// after every addition, the sum complemented.
uint16_t internetChecksum(const uint8_t* data, size_t len);

// Fills `packet` (kEchoRequestSize bytes): type 8, code 0, checksum,
// identifier and sequence (low 16 bits, network order), the send time
// (seconds and microseconds, 32-bit host order), "12345678", 12345 (16-bit
// host order), 0.
void buildEchoRequest(uint8_t* packet, int id, int seq, uint32_t sec, uint32_t usec);

}  // namespace internal
}  // namespace misc
}  // namespace zel
