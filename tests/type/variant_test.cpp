// test-labels: type arm
// Variant: tags, text parsing by tag, conversions, ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "type/Variant.h"

using zel::Variant;

TEST(Variant, DefaultIsEmpty) {
    Variant v;
    EXPECT_EQ(v.getType(), Variant::EMPTY);
    EXPECT_EQ(v.size(), 0);
    EXPECT_EQ(v.toString(), "");
    // The targets start with values a zeroing read would change, so an empty variant is shown to
    // leave them untouched.
    int i = 77;
    double d = 1.5;
    bool b = true;
    v.get(i);
    v.get(d);
    v.get(b);
    EXPECT_EQ(i, 77);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(b);
}

TEST(Variant, ConstructorTagsSizesAndText) {
    struct Case { Variant v; unsigned char tag; int size; std::string text; };
    // Sizes are in bytes: "héllo" has five characters but counts 6, because é takes two bytes in
    // UTF-8. Floating values print with six decimals, as in 1.5f giving "1.500000".
    const Case cases[] = {
        {Variant(true), 1, 1, "1"},
        {Variant(static_cast<signed char>(-5)), 2, 1, "-5"},
        {Variant(static_cast<unsigned char>(250)), 3, 1, "250"},
        {Variant(static_cast<short>(-300)), 4, 2, "-300"},
        {Variant(static_cast<unsigned short>(65535)), 5, 2, "65535"},
        {Variant(-7), 6, 4, "-7"},
        {Variant(4294967295u), 7, 4, "4294967295"},
        {Variant(-9000000000LL), 8, 8, "-9000000000"},
        {Variant(18446744073709551615ULL), 9, 8, "18446744073709551615"},
        {Variant(1.5f), 10, 4, "1.500000"},
        {Variant(-2.7), 11, 8, "-2.700000"},
        {Variant(std::string("héllo")), 0, 6, "héllo"},
        {Variant("lit"), 0, 3, "lit"},
        {Variant(std::string("ab\0cd", 5)), 0, 2, "ab"},  // text ends at its first zero
        // int64_t, time_t and uint64_t: long / unsigned long on x86_64, long
        // long / unsigned long long on 32-bit ARM with 64-bit time.
        {Variant(static_cast<int64_t>(-1)), 8, 8, "-1"},
        {Variant(static_cast<time_t>(1700000000)), 8, 8, "1700000000"},
        {Variant(static_cast<uint64_t>(5)), 9, 8, "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.getType(), c.tag) << c.text;
        EXPECT_EQ(c.v.size(), c.size) << c.text;
        EXPECT_EQ(c.v.toString(), c.text);
        std::string s;
        c.v.get(s);
        EXPECT_EQ(s, c.text);
    }
}

TEST(Variant, SetTextByTag) {
    struct Case { unsigned char tag; std::string text; std::string want; };
    // Integer tags take the leading number and keep the low bits that fit: "-129" in eight signed
    // bits is 127, "300" is 300 - 256 = 44, and "70000" is 70000 - 65536 = 4464. The bool tag
    // tests that number for nonzero, so "2" gives 1 while "true", having no digits, gives 0.
    // Floating tags need the whole text to parse, so "42abc" gives 0. Tags 12 and 200 are no
    // scalars and keep the text as it is.
    const Case cases[] = {
        {0, "42abc", "42abc"},
        {1, "2", "1"},
        {1, "0", "0"},
        {1, "true", "0"},
        {2, "-129", "127"},
        {3, "300", "44"},
        {4, "70000", "4464"},
        {5, "-1", "65535"},
        {6, "42abc", "42"},
        {6, "junk", "0"},
        {7, "-1", "4294967295"},
        {8, "-9000000000", "-9000000000"},
        {9, "-1", "18446744073709551615"},
        {10, "42abc", "0.000000"},
        {10, "0.25", "0.250000"},
        {11, "1e3", "1000.000000"},
        {12, "kept", "kept"},
        {200, "odd", "odd"},
    };
    for (const auto& c : cases) {
        Variant v;
        v.setType(c.tag);
        v.set(c.text);
        EXPECT_EQ(v.getType(), c.tag) << int(c.tag) << " " << c.text;
        EXPECT_EQ(v.toString(), c.want) << int(c.tag) << " " << c.text;
    }
}

TEST(Variant, SetTypeGivesZeroedStorageOrNone) {
    for (unsigned char tag = 0; tag < 14; ++tag) {
        // Starting from text shows that setType discards the old content: tags 1 to 11 then read
        // as zero, while 0, 12 and 13 have no storage and read as "".
        Variant v(std::string("old"));
        v.setType(tag);
        EXPECT_EQ(v.getType(), tag);
        const bool scalar = tag >= 1 && tag <= 11;
        EXPECT_EQ(v.toString(), scalar ? (tag >= 10 ? "0.000000" : "0") : "") << int(tag);
        if (!scalar) {
            EXPECT_EQ(v.size(), 0);
        }
    }
}

TEST(Variant, GetConversions) {
    Variant u32(4294967295u);
    int i = 0;
    long long ll = 0;
    // The same 32 one-bits read two ways: narrowed to int they are -1, while the wider target gets
    // the unsigned value 4294967295.
    u32.get(i);
    u32.get(ll);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(ll, 4294967295LL);

    Variant d(-2.7);
    d.get(i);
    EXPECT_EQ(i, -2);
    unsigned char uc = 0;
    // The fraction is dropped first, then the low eight bits are kept: 300.9 becomes 300, and 300
    // - 256 = 44.
    Variant(300.9).get(uc);
    EXPECT_EQ(uc, 44);

    // Out-of-range and NaN floating values do not invoke undefined behaviour.
    Variant(1e300).get(ll);
    EXPECT_EQ(ll, -1);  // clamped to 2^64-1, then read as signed
    Variant(std::numeric_limits<double>::quiet_NaN()).get(i);
    EXPECT_EQ(i, 0);
    float f = 0;
    Variant(1e300).get(f);
    EXPECT_TRUE(std::isinf(f));

    double dd = 0;
    Variant(18446744073709551615ULL).get(dd);
    EXPECT_EQ(dd, 18446744073709551615.0);  // converted as unsigned

    bool b = false;
    // Tested against zero as a double; going through an integer first would turn 0.5 into 0 and so
    // into false.
    Variant(0.5).get(b);
    EXPECT_TRUE(b);
    // Text becomes a bool through its leading number, so "true" counts as 0 and "3" as nonzero.
    Variant(std::string("true")).get(b);
    EXPECT_FALSE(b);
    Variant(std::string("3")).get(b);
    EXPECT_TRUE(b);

    // Text: integer targets keep the leading number, floats need it whole.
    Variant t(std::string("99999999999x"));
    t.get(i);
    t.get(ll);
    t.get(dd);
    // The int keeps the low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191. The double gets 0
    // because of the trailing x, replacing the large value dd held from the earlier read.
    EXPECT_EQ(i, static_cast<int>(99999999999LL & 0xFFFFFFFF));
    EXPECT_EQ(ll, 99999999999LL);
    EXPECT_EQ(dd, 0.0);
    Variant(std::string("2.5")).get(f);
    EXPECT_EQ(f, 2.5f);

    // An empty tag holding text still ignores numeric reads.
    Variant e;
    e.set(std::string("5"));
    i = 9;
    e.get(i);
    EXPECT_EQ(i, 9);
    EXPECT_EQ(e.toString(), "5");
    EXPECT_EQ(e.size(), 1);
}

TEST(Variant, SetScalarOnEachKindOfVariant) {
    // Matching tag: stored as is.
    Variant v(1);
    v.set(5);
    EXPECT_EQ(v.toString(), "5");

    // Text or empty: the decimal text, tag unchanged.
    Variant t(std::string("x"));
    t.set(1.5);
    EXPECT_EQ(t.getType(), Variant::TEXT);
    EXPECT_EQ(t.toString(), "1.500000");
    Variant e;
    e.set(static_cast<short>(-3));
    EXPECT_EQ(e.getType(), Variant::EMPTY);
    EXPECT_EQ(e.toString(), "-3");

    // Another scalar type: the value converted, never a raw byte copy.
    struct Case { unsigned char tag; std::string want; };
    // The signed char -2 is widened with its sign, so tag 8 reads -2 and the unsigned tag 9 reads
    // 2^64 - 2. Copying its single byte 0xFE into zeroed storage would give 254 instead. For the
    // bool tag, any nonzero value becomes 1.
    const Case fromChar[] = {{8, "-2"}, {11, "-2.000000"}, {6, "-2"}, {9, "18446744073709551614"},
                             {1, "1"}};
    for (const auto& c : fromChar) {
        Variant w;
        w.setType(c.tag);
        w.set(static_cast<signed char>(-2));
        EXPECT_EQ(w.getType(), c.tag);
        EXPECT_EQ(w.toString(), c.want) << int(c.tag);
    }
    Variant i32;
    i32.setType(6);
    i32.set(3.9);
    EXPECT_EQ(i32.toString(), "3");
    // Only the low 32 bits fit the int32 tag: 0x100000005 loses its top bit and leaves 5.
    i32.set(static_cast<int64_t>(0x100000005LL));
    EXPECT_EQ(i32.toString(), "5");
}

TEST(Variant, AssignmentChangesType) {
    Variant v(std::string("text"));
    // Unlike set, which converts the value to the tag already there, assignment takes over the tag
    // of the new value.
    v = 12;
    EXPECT_EQ(v.getType(), Variant::INT32);
    EXPECT_EQ(v.toString(), "12");
    v = std::string("back");
    EXPECT_EQ(v.getType(), Variant::TEXT);
    EXPECT_EQ(v.toString(), "back");
    v = static_cast<uint64_t>(7);
    EXPECT_EQ(v.getType(), Variant::UINT64);
    v = "lit";
    EXPECT_EQ(v.getType(), Variant::TEXT);
    // Checked at compile time, because these aliases name different built-in types per platform; a
    // missing or ambiguous constructor overload would stop the build here.
    static_assert(std::is_constructible_v<Variant, int64_t> && std::is_constructible_v<Variant, time_t>);
}

TEST(Variant, CopyMoveAndSelfAssignment) {
    Variant a(std::string("original"));
    Variant b(a);
    // Changing the copy must leave the source alone, so the two may not share text that is written
    // in place.
    b.set(std::string("changed"));
    EXPECT_EQ(a.toString(), "original");
    EXPECT_EQ(b.toString(), "changed");

    Variant c;
    c = a;
    EXPECT_EQ(c.toString(), "original");
    const Variant& self = c;  // through a reference: compilers warn of the plain form
    c = self;
    EXPECT_EQ(c.toString(), "original");

    Variant m(std::move(c));
    EXPECT_EQ(m.toString(), "original");
    EXPECT_EQ(c.getType(), Variant::TEXT);  // NOLINT(bugprone-use-after-move): keeps its tag
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(c.toString(), "");

    Variant s(2.5);
    Variant n;
    // A move takes the storage and leaves the source its tag with size 0, the same for scalars as
    // for text. Such a source reads like an empty variant until it is set again.
    n = std::move(s);
    EXPECT_EQ(n.toString(), "2.500000");
    EXPECT_EQ(s.getType(), Variant::DOUBLE);
    EXPECT_EQ(s.size(), 0);
    int i = 4;
    s.get(i);
    EXPECT_EQ(i, 4);  // nothing to read
    s.set(1.25);      // storage comes back on the next set
    EXPECT_EQ(s.toString(), "1.250000");

    Variant& ref = n;
    // Releasing the target's storage before taking over the source's would lose the value here,
    // since both are the same object.
    n = std::move(ref);  // self-move
    EXPECT_EQ(n.toString(), "2.500000");

    Variant copyOfMoved(Variant(3));
    Variant moved(std::move(copyOfMoved));
    // The source still says INT32 but holds nothing, so the copy has to carry over the tag without
    // reading a value from storage that is gone.
    Variant copy(copyOfMoved);  // copying a variant without storage
    EXPECT_EQ(copy.getType(), Variant::INT32);
    EXPECT_EQ(copy.size(), 0);
}
