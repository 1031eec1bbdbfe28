#pragma once
// A signed 128-bit integer for the few computations whose intermediate
// values leave 64 bits: sums and differences of two 64-bit numbers, a
// product of two of them compared or divided, a scaled division. Written
// out in two 64-bit halves so that every target, the 32-bit board
// included, computes exactly the same; results that leave 128 bits wrap,
// as a machine integer does.
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

// The operations are small and sit in hot loops (the trend's down-sampling):
// inlined even where nothing else is, so unoptimised (sanitizer) builds stay
// usable.
#define ZEL_WIDE_INLINE __attribute__((always_inline))

namespace zel {
namespace util {
namespace internal {

class WideInt {
public:
    constexpr WideInt() = default;
    // Any integer, signed ones sign-extended.
    template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    ZEL_WIDE_INLINE constexpr WideInt(T v) : hi_(negative(v) ? ~uint64_t(0) : 0), lo_(static_cast<uint64_t>(v)) {}

    static constexpr WideInt fromHalves(int64_t hi, uint64_t lo) { return WideInt(static_cast<uint64_t>(hi), lo, 0); }
    constexpr int64_t high() const { return static_cast<int64_t>(hi_); }
    constexpr uint64_t low() const { return lo_; }

    ZEL_WIDE_INLINE constexpr bool isNegative() const { return (hi_ >> 63) != 0; }
    // |x|, without a branch on the sign; the lowest value stays itself.
    ZEL_WIDE_INLINE constexpr WideInt magnitude() const {
        const uint64_t mask = static_cast<uint64_t>(static_cast<int64_t>(hi_) >> 63);
        const uint64_t lo = (lo_ ^ mask) - mask;
        return WideInt((hi_ ^ mask) - mask - ((lo_ ^ mask) < mask ? 1u : 0u), lo, 0);
    }

    // The value kept to T's range.
    template <class T>
    ZEL_WIDE_INLINE constexpr T saturated() const {
        if (*this > WideInt(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
        if (*this < WideInt(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
        return static_cast<T>(lo_);
    }
    // The low bits as T, as a cast of a machine integer gives them.
    template <class T>
    ZEL_WIDE_INLINE constexpr T truncated() const {
        return static_cast<T>(lo_);
    }
    // The nearest F (ties to even): one rounding, as the conversion of a
    // machine integer. The magnitude is cut to F's digits here and rounded
    // on the bits cut off, so that the conversion left is exact, for a
    // significand of any width up to 64 bits (long double's included).
    template <class F>
    F toFloating() const {
        constexpr int digits = std::numeric_limits<F>::digits;
        static_assert(digits <= 64, "the significand is rounded in 64 bits");
        if (fitsInt64()) return static_cast<F>(static_cast<int64_t>(lo_));
        const bool neg = isNegative();
        const WideInt m = neg ? -*this : *this;  // the lowest value stays 2^127 read unsigned
        int bits = 0;
        for (uint64_t h = m.hi_; h != 0; h >>= 1) ++bits;
        if (bits == 0)
            for (uint64_t l = m.lo_; l != 0; l >>= 1) ++bits;
        else
            bits += 64;
        const int cut = bits > digits ? bits - digits : 0;
        uint64_t kept = m.lo_;
        bool above = false, half = false;  // the bits cut off: more than half, exactly half
        if (cut > 0) {
            kept = cut >= 64 ? m.hi_ >> (cut - 64) : (m.lo_ >> cut) | (cut > 0 ? m.hi_ << (64 - cut) : 0);
            // The highest bit cut off, and whether any below it is set.
            const int top = cut - 1;
            const bool topSet = ((top >= 64 ? m.hi_ >> (top - 64) : m.lo_ >> top) & 1u) != 0;
            bool rest = false;
            if (top >= 64)
                rest = m.lo_ != 0 || (top > 64 && (m.hi_ & ((uint64_t(1) << (top - 64)) - 1)) != 0);
            else if (top > 0)
                rest = (m.lo_ & ((uint64_t(1) << top) - 1)) != 0;
            above = topSet && rest;
            half = topSet && !rest;
        }
        int scale = cut;
        if (above || (half && (kept & 1u) != 0)) {
            ++kept;
            if (kept == 0) {  // 2^64: one bit more, still exact
                kept = uint64_t(1) << 63;
                ++scale;
            }
        }
        const F r = std::ldexp(static_cast<F>(kept), scale);
        return neg ? -r : r;
    }

    ZEL_WIDE_INLINE friend constexpr WideInt operator+(WideInt a, WideInt b) {
        const uint64_t lo = a.lo_ + b.lo_;
        return WideInt(a.hi_ + b.hi_ + (lo < a.lo_ ? 1u : 0u), lo, 0);
    }
    ZEL_WIDE_INLINE friend constexpr WideInt operator-(WideInt a) { return WideInt(~a.hi_, ~a.lo_, 0) + WideInt(1); }
    ZEL_WIDE_INLINE friend constexpr WideInt operator-(WideInt a, WideInt b) {
        const uint64_t lo = a.lo_ - b.lo_;
        return WideInt(a.hi_ - b.hi_ - (a.lo_ < b.lo_ ? 1u : 0u), lo, 0);
    }
    ZEL_WIDE_INLINE friend constexpr WideInt operator*(WideInt a, WideInt b) {
        // Most products are of numbers within 32 bits: one machine multiply.
        if ((a.beyondInt32() | b.beyondInt32()) == 0)
            return WideInt(static_cast<int64_t>(a.lo_) * static_cast<int64_t>(b.lo_));
        uint64_t hi = 0, lo = 0;
        mul64(a.lo_, b.lo_, hi, lo);
        return WideInt(hi + a.hi_ * b.lo_ + a.lo_ * b.hi_, lo, 0);
    }
    // Truncated toward zero, as the machine division; b is not zero.
    friend constexpr WideInt operator/(WideInt a, WideInt b) {
        const bool neg = a.isNegative() != b.isNegative();
        const WideInt q = divideMagnitudes(a.isNegative() ? -a : a, b.isNegative() ? -b : b);
        return neg ? -q : q;
    }

    ZEL_WIDE_INLINE friend constexpr bool operator==(WideInt a, WideInt b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
    ZEL_WIDE_INLINE friend constexpr bool operator!=(WideInt a, WideInt b) { return !(a == b); }
    ZEL_WIDE_INLINE friend constexpr bool operator<(WideInt a, WideInt b) {
        return a.hi_ != b.hi_ ? static_cast<int64_t>(a.hi_) < static_cast<int64_t>(b.hi_) : a.lo_ < b.lo_;
    }
    ZEL_WIDE_INLINE friend constexpr bool operator>(WideInt a, WideInt b) { return b < a; }
    ZEL_WIDE_INLINE friend constexpr bool operator<=(WideInt a, WideInt b) { return !(b < a); }
    ZEL_WIDE_INLINE friend constexpr bool operator>=(WideInt a, WideInt b) { return !(a < b); }

private:
    ZEL_WIDE_INLINE constexpr WideInt(uint64_t hi, uint64_t lo, int) : hi_(hi), lo_(lo) {}

    template <class T>
    ZEL_WIDE_INLINE static constexpr bool negative(T v) {
        if constexpr (std::is_signed<T>::value)
            return v < 0;
        else
            return false;
    }

    constexpr bool fitsInt64() const { return hi_ == (isLowNegative() ? ~uint64_t(0) : 0); }
    constexpr bool isLowNegative() const { return (lo_ >> 63) != 0; }
    // 0 when the value lies in the 32-bit range. Without branches: the signs
    // of the numbers met are not predictable.
    ZEL_WIDE_INLINE constexpr uint64_t beyondInt32() const {
        return (hi_ ^ static_cast<uint64_t>(static_cast<int64_t>(lo_) >> 63)) | ((lo_ + 0x80000000u) >> 32);
    }

    // The full product of two 64-bit numbers, from four 32-bit ones.
    ZEL_WIDE_INLINE static constexpr void mul64(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
        const uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
        lo = (p00 & 0xffffffffu) | (mid << 32);
        hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    }

    // a / b of two numbers read unsigned, one bit at a time.
    static constexpr WideInt divideMagnitudes(WideInt a, WideInt b) {
        if (a.hi_ == 0 && b.hi_ == 0) return WideInt(uint64_t(0), b.lo_ == 0 ? 0 : a.lo_ / b.lo_, 0);
        uint64_t qh = 0, ql = 0, rh = 0, rl = 0;
        for (int i = 127; i >= 0; --i) {
            rh = (rh << 1) | (rl >> 63);
            rl = (rl << 1) | ((i >= 64 ? a.hi_ >> (i - 64) : a.lo_ >> i) & 1u);
            if (rh > b.hi_ || (rh == b.hi_ && rl >= b.lo_)) {
                const uint64_t borrow = rl < b.lo_ ? 1u : 0u;
                rl -= b.lo_;
                rh -= b.hi_ + borrow;
                if (i >= 64)
                    qh |= uint64_t(1) << (i - 64);
                else
                    ql |= uint64_t(1) << i;
            }
        }
        return WideInt(qh, ql, 0);
    }

    uint64_t hi_ = 0;
    uint64_t lo_ = 0;
};

}  // namespace internal
}  // namespace util
}  // namespace zel

#undef ZEL_WIDE_INLINE
