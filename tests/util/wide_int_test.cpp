// test-labels: util arm
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>

#include "util/internal/WideInt.h"

using zel::util::internal::WideInt;

namespace {

constexpr int64_t kMax = INT64_MAX;
constexpr int64_t kMin = INT64_MIN;
constexpr uint64_t kU64 = UINT64_MAX;

WideInt halves(int64_t hi, uint64_t lo) { return WideInt::fromHalves(hi, lo); }

::testing::AssertionResult sameWide(const WideInt& got, const WideInt& want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.high() << ", " << got.low() << "), want (" << want.high()
                                         << ", " << want.low() << ")";
}

}  // namespace

// The results are written as their two 64-bit halves, worked out by hand, so
// the table means the same on a target without a 128-bit machine type.
TEST(WideInt, ArithmeticAtTheEdgesOf64Bits) {
    struct Case {
        const char* what;
        WideInt got;
        WideInt want;
    } cases[] = {
        {"max + max", WideInt(kMax) + kMax, halves(0, 0xfffffffffffffffeu)},
        {"min + min", WideInt(kMin) + kMin, halves(-1, 0)},
        {"u64 max + 1 carries", WideInt(kU64) + 1, halves(1, 0)},
        {"-1 + 1", WideInt(-1) + 1, WideInt(0)},
        {"min - max", WideInt(kMin) - kMax, halves(-1, 1)},
        {"max - min", WideInt(kMax) - kMin, halves(0, kU64)},
        {"0 - 1 borrows", WideInt(0) - 1, halves(-1, kU64)},
        {"-min", -WideInt(kMin), halves(0, 0x8000000000000000u)},
        {"|-2^64|", halves(-1, 0).magnitude(), halves(1, 0)},
        {"|-2^64 - 1|", halves(-2, kU64).magnitude(), halves(1, 1)},
        {"|min|", WideInt(kMin).magnitude(), halves(0, 0x8000000000000000u)},
        {"|5|", WideInt(5).magnitude(), WideInt(5)},
        {"max x max", WideInt(kMax) * kMax, halves(0x3fffffffffffffff, 1)},
        {"min x min", WideInt(kMin) * kMin, halves(0x4000000000000000, 0)},
        {"min x max", WideInt(kMin) * kMax, halves(-0x4000000000000000, 0x8000000000000000u)},
        {"-1 x min", WideInt(-1) * kMin, halves(0, 0x8000000000000000u)},
        {"u64 max x u64 max wraps", WideInt(kU64) * kU64, halves(-2, 1)},
        {"(2^64 + 3) x -5", halves(1, 3) * -5, halves(-6, 0xfffffffffffffff1u)},
        {"max x max / max", WideInt(kMax) * kMax / kMax, WideInt(kMax)},
        {"min x min / min", WideInt(kMin) * kMin / kMin, WideInt(kMin)},
        {"max x max / min", WideInt(kMax) * kMax / kMin, WideInt(-9223372036854775806)},
        {"2^64 / 3", halves(1, 0) / 3, WideInt(6148914691236517205)},
        {"(3 x 2^64 + 12345) / 1000", halves(3, 12345) / 1000, WideInt(55340232221128667)},
        {"-7 / 2 toward zero", WideInt(-7) / 2, WideInt(-3)},
        {"7 / -2 toward zero", WideInt(7) / -2, WideInt(-3)},
        {"-7 / -2", WideInt(-7) / -2, WideInt(3)},
        {"(max - min + 1) / 1", (WideInt(kMax) - kMin + 1) / 1, halves(1, 0)},
    };
    for (const Case& c : cases) EXPECT_TRUE(sameWide(c.got, c.want)) << c.what;
}

TEST(WideInt, OrderAndConversions) {
    // The high half orders signed, the low half unsigned.
    EXPECT_LT(halves(-1, kU64), halves(0, 0));
    EXPECT_LT(halves(0, 0x7fffffffffffffffu), halves(0, 0x8000000000000000u));
    EXPECT_LT(halves(kMin, 0), halves(kMax, kU64));
    EXPECT_GT(WideInt(kU64), WideInt(kMax));
    EXPECT_EQ(WideInt(-1).high(), -1);
    EXPECT_EQ(WideInt(uint32_t(0xffffffffu)).high(), 0);

    EXPECT_EQ(halves(0, 0x80000000u).saturated<int>(), INT_MAX);
    EXPECT_EQ((WideInt(INT_MIN) - 1).saturated<int>(), INT_MIN);
    EXPECT_EQ(WideInt(-5).saturated<int>(), -5);
    EXPECT_EQ(halves(1, 0).saturated<int64_t>(), kMax);
    EXPECT_EQ(halves(-2, 0).saturated<int64_t>(), kMin);
    EXPECT_EQ(WideInt(-1).saturated<uint32_t>(), 0u);
    EXPECT_EQ(WideInt(kU64).saturated<uint64_t>(), kU64);
    EXPECT_EQ(halves(1, 0).saturated<uint64_t>(), kU64);
    // The low bits, as a machine cast keeps them: 2^64 is 0.
    EXPECT_EQ(halves(1, 0).truncated<uint64_t>(), 0u);
    EXPECT_EQ(halves(-1, 0xfffffffffffffffbu).truncated<int64_t>(), -5);

    // One rounding to nearest: 2^64 + 2^40 + 1 lies just above the middle
    // of two floats and goes up; 2^64 + 2^40 is the middle and goes to even.
    EXPECT_EQ(halves(1, (uint64_t(1) << 40) + 1).toFloating<float>(), std::ldexp(1.0f, 64) + std::ldexp(1.0f, 41));
    EXPECT_EQ((-halves(1, (uint64_t(1) << 40) + 1)).toFloating<float>(),
              -(std::ldexp(1.0f, 64) + std::ldexp(1.0f, 41)));
    EXPECT_EQ(halves(1, uint64_t(1) << 40).toFloating<float>(), std::ldexp(1.0f, 64));
    EXPECT_EQ(halves(uint64_t(1) << 36, (uint64_t(1) << 47) + 1).toFloating<double>(),
              std::ldexp(1.0, 100) + std::ldexp(1.0, 48));
    EXPECT_EQ(halves(kMin, 0).toFloating<double>(), -std::ldexp(1.0, 127));
    EXPECT_EQ(WideInt(-3).toFloating<float>(), -3.0f);
    EXPECT_EQ(WideInt(kMin).toFloating<double>(), -std::ldexp(1.0, 63));
    // A significand as wide as 64 bits (x86's long double): 2^63 + 1 is
    // itself, as the machine converts it; beyond 64 bits the halves go to
    // even: 2^64 + 1 to 2^64, 2^64 + 3 to 2^64 + 4.
    EXPECT_EQ(halves(0, (uint64_t(1) << 63) + 1).toFloating<long double>(),
              static_cast<long double>((uint64_t(1) << 63) + 1));
    EXPECT_EQ((-halves(0, (uint64_t(1) << 63) + 1)).toFloating<long double>(),
              -static_cast<long double>((uint64_t(1) << 63) + 1));
    if (std::numeric_limits<long double>::digits == 64) {
        EXPECT_EQ(halves(1, 1).toFloating<long double>(), std::ldexp(1.0L, 64));
        EXPECT_EQ(halves(1, 3).toFloating<long double>(), std::ldexp(1.0L, 64) + 4);
        EXPECT_EQ(halves(1, 5).toFloating<long double>(), std::ldexp(1.0L, 64) + 4);
        EXPECT_EQ(halves(-1, 0).toFloating<long double>(), -std::ldexp(1.0L, 64));
    }
}

#ifdef __SIZEOF_INT128__
// Where the machine has a 128-bit type, random operands agree with it.
TEST(WideInt, AgreesWithTheMachineType) {
    uint64_t seed = 0x9e3779b97f4a7c15u;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    auto same = [](const WideInt& w, __int128 m) {
        return w.high() == static_cast<int64_t>(static_cast<unsigned __int128>(m) >> 64) &&
               w.low() == static_cast<uint64_t>(m);
    };
    for (int i = 0; i < 20000; ++i) {
        const int64_t a = static_cast<int64_t>(next()) >> (next() % 64);
        const int64_t b = static_cast<int64_t>(next()) >> (next() % 64);
        const int64_t c = static_cast<int64_t>(next()) >> (next() % 64);
        const __int128 p = static_cast<__int128>(a) * b;
        ASSERT_TRUE(same(WideInt(a) * b, p)) << a << " x " << b;
        ASSERT_TRUE(same(WideInt(a) + b, static_cast<__int128>(a) + b)) << a << " + " << b;
        ASSERT_TRUE(same(WideInt(a) - b, static_cast<__int128>(a) - b)) << a << " - " << b;
        ASSERT_TRUE(same((WideInt(a) * b - WideInt(c) * a).magnitude(),
                         p - static_cast<__int128>(c) * a < 0 ? static_cast<__int128>(c) * a - p
                                                              : p - static_cast<__int128>(c) * a));
        ASSERT_EQ(WideInt(a) * b < WideInt(c) * a, p < static_cast<__int128>(c) * a);
        if (c != 0) {
            ASSERT_TRUE(same(WideInt(a) * b / c, p / c)) << a << " x " << b << " / " << c;
        }
        ASSERT_EQ((WideInt(a) * b).toFloating<float>(), static_cast<float>(p)) << a << " x " << b;
        ASSERT_EQ((WideInt(a) * b).toFloating<double>(), static_cast<double>(p)) << a << " x " << b;
        ASSERT_EQ((WideInt(a) * b).toFloating<long double>(), static_cast<long double>(p)) << a << " x " << b;
    }
}
#endif
