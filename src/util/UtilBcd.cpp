/*
 * Converts between binary integers and packed BCD, which keeps one decimal digit in each four
 * bits. The signed conversions clamp the value, pack its magnitude and put the sign in the top
 * bit; their inverses mask that bit off, check the digits and reapply it. The unsigned pair shares
 * the same two helpers but has neither sign nor digit check.
 */
#include <cstdint>

#include "util/Debug.h"
#include "util/Util.h"

namespace zel {
namespace util {

namespace {
// Packs `digits` decimal digits of `magnitude`, lowest digit in the lowest nibble.
uint32_t packDigits(uint32_t magnitude, int digits) {
    uint32_t out = 0;
    for (int i = 0; i < digits; ++i) {
        // For 1234 the loop places 4, 3, 2 and 1 in rising nibbles, giving 0x1234.
        out |= (magnitude % 10u) << (4 * i);
        magnitude /= 10u;
    }
    return out;
}

// Sums the digit nibbles; false when one of the checked nibbles is not decimal.
bool unpackDigits(uint32_t bits, int digits, int checked, uint32_t& value) {
    value = 0;
    uint32_t scale = 1;
    for (int i = 0; i < digits; ++i) {
        uint32_t nib = (bits >> (4 * i)) & 0xFu;
        // Only the lowest `checked` nibbles are tested; on false, `value` holds just a partial
        // sum.
        if (i < checked && nib >= 10u) return false;
        value += nib * scale;
        scale *= 10u;
    }
    return true;
}
}  // namespace

short Util::DecimalToBCD16(short value) {
    int v = value;
    if (v > 7999) {
        ZLOG(2, "bcd16 number larger than 7999.");
        v = 7999;
    } else if (v < -7999) {
        ZLOG(2, "warning: bcd16 number less than -7999.");
        v = -7999;
    }
    uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t out = packDigits(mag, 4);
    // The clamp keeps the top digit at 7 or less, so bit 15 is free: -1234 becomes 0x9234.
    if (v < 0) out |= 0x8000u;
    return static_cast<short>(static_cast<uint16_t>(out));
}

short Util::BCD16toDecimal(short bcd) {
    uint32_t bits = static_cast<uint16_t>(bcd);
    uint32_t mag = 0;
    // Three checked nibbles suffice, because masking the sign leaves the top digit at most 7.
    if (!unpackDigits(bits & 0x7FFFu, 4, 3, mag)) {
        ZLOG(2, "%d not a bcd number", static_cast<int>(bcd));
        return -7999;
    }
    int v = static_cast<int>(mag);
    return static_cast<short>((bits & 0x8000u) ? -v : v);
}

int Util::DecimalToBCD32(int value) {
    int64_t v = value;
    if (v > 79999999) {
        ZLOG(2, "bcd32 number larger than 79999999.");
        v = 79999999;
    } else if (v < -79999999) {
        ZLOG(2, "bcd32 number less than -79999999.");
        v = -79999999;
    }
    uint32_t mag = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t out = packDigits(mag, 8);
    if (v < 0) out |= 0x80000000u;
    return static_cast<int>(out);
}

int Util::BCD32toDecimal(int bcd) {
    uint32_t bits = static_cast<uint32_t>(bcd);
    uint32_t mag = 0;
    if (!unpackDigits(bits & 0x7FFFFFFFu, 8, 7, mag)) {
        ZLOG(2, "%d not a bcd number", bcd);
        return -79999999;
    }
    int v = static_cast<int>(mag);
    return (bits & 0x80000000u) ? -v : v;
}

unsigned Util::DecimalToBCD(int value) {
    if (value <= 0) return 0;
    return packDigits(static_cast<uint32_t>(value), 8);
}

unsigned Util::BCDtoDecimal(unsigned bcd) {
    uint32_t v = 0;
    // With no nibble checked this cannot fail, so the result is ignored; 0x1F gives 10 + 15 = 25.
    unpackDigits(bcd, 8, 0, v);
    return v;
}

}  // namespace util
}  // namespace zel
