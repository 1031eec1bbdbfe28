/*
 * Checks the packed decimal conversions of Util, where each hex nibble holds one decimal digit.
 * The signed 16 and 32 bit forms use the top bit as the sign, which limits the leading digit to 7;
 * values outside that range are clamped with a warning. The plain form has no sign and no digit
 * check. The debug level is shared state, so the fixture raises it before each test to get the
 * warnings on standard output and lowers it afterwards.
 */
#include <gtest/gtest.h>

#include <climits>

#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/Util.h"

using zel::util::Util;
namespace DEBUG = zel::util::DEBUG;

namespace {
class BcdTest : public ::testing::Test {
protected:
    void SetUp() override { DEBUG::set(2, false, false); }
    void TearDown() override { DEBUG::set(0, false, false); }
};
}  // namespace

TEST_F(BcdTest, Bcd16EncodeDecode) {
    struct Case {
        short value;
        uint16_t bits;
        const char* warn;
    } cases[] = {
        {0, 0x0000, ""},
        {1234, 0x1234, ""},
        {-1234, 0x9234, ""},
        {7999, 0x7999, ""},
        {8000, 0x7999, "bcd16 number larger than 7999.\n"},
        {-9000, 0xF999, "warning: bcd16 number less than -7999.\n"},
        {SHRT_MIN, 0xF999, "warning: bcd16 number less than -7999.\n"},
    };
    for (const auto& c : cases) {
        // A new capture per case, so the text compared below comes from this encoding alone.
        zel_test::StdoutCapture cap;
        short enc = Util::DecimalToBCD16(c.value);
        EXPECT_EQ(static_cast<uint16_t>(enc), c.bits) << c.value;
        EXPECT_EQ(cap.take(), c.warn) << c.value;
        // Clamped values do not survive the round trip: 8000 comes back as 7999.
        int back = c.value > 7999 ? 7999 : c.value < -7999 ? -7999 : c.value;
        EXPECT_EQ(Util::BCD16toDecimal(enc), back) << c.value;
    }
}

TEST_F(BcdTest, Bcd32EncodeDecode) {
    struct Case {
        int value;
        uint32_t bits;
        const char* warn;
    } cases[] = {
        {12345678, 0x12345678u, ""},
        {-12345678, 0x92345678u, ""},
        {80000000, 0x79999999u, "bcd32 number larger than 79999999.\n"},
        {INT_MIN, 0xF9999999u, "bcd32 number less than -79999999.\n"},
        {INT_MAX, 0x79999999u, "bcd32 number larger than 79999999.\n"},
    };
    for (const auto& c : cases) {
        zel_test::StdoutCapture cap;
        int enc = Util::DecimalToBCD32(c.value);
        EXPECT_EQ(static_cast<uint32_t>(enc), c.bits) << c.value;
        EXPECT_EQ(cap.take(), c.warn) << c.value;
    }
    EXPECT_EQ(Util::BCD32toDecimal(static_cast<int>(0x92345678u)), -12345678);
}

TEST_F(BcdTest, InvalidDigitsDecodeToNegativeMaximum) {
    zel_test::StdoutCapture cap;
    EXPECT_EQ(Util::BCD16toDecimal(0x01A4), -7999);  // second nibble is 10
    EXPECT_EQ(Util::BCD32toDecimal(0x0000000F), -79999999);
    std::string out = cap.take();
    // The message prints the rejected bits as a decimal number: 0x01A4 is 256 + 160 + 4 = 420.
    EXPECT_EQ(out, "420 not a bcd number\n15 not a bcd number\n");
}

TEST_F(BcdTest, PlainBcd) {
    EXPECT_EQ(Util::DecimalToBCD(0), 0u);
    EXPECT_EQ(Util::DecimalToBCD(-5), 0u);
    // Without a sign bit all eight nibbles can reach 9, so the limit is 99999999 rather than
    // 79999999.
    EXPECT_EQ(Util::DecimalToBCD(99999999), 0x99999999u);
    EXPECT_EQ(Util::DecimalToBCD(4711), 0x4711u);
    EXPECT_EQ(Util::BCDtoDecimal(0x1A), 20u);  // 10 + 1 * 10, no digit check
    EXPECT_EQ(Util::BCDtoDecimal(0x4711), 4711u);
}
