// test-labels: base arm
// Process-wide helpers: numeric setters by type code, value slots, key/value
// row builders, and the shared constants (languages, icons).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Constants.h"
#include "base/GlobalStatic.h"
#include "support/FakeDevice.h"
#include "type/DFloat.h"
#include "type/DInt.h"
#include "type/DLong.h"
#include "type/TFloat.h"
#include "type/TInt.h"
#include "type/TLong.h"
#include "type/TVchar.h"

using namespace zel;
using zel::constant::ICON;
using zel::constant::Language;

namespace {

// Plain variables are checked through their text, device variables through the writes that reach
// the sink. The sink is connected and the variables are registered before the first set, so each
// write can be seen.
TEST(GlobalStatic, SetValueWritesNumericKindsOnly) {
    zel_test::FakeDevice device(1);
    zel_test::WriteSink sink;
    device.writeSignal.connect(&sink, &zel_test::WriteSink::onWrite, CONNECT_DIRECT);
    data::TInt ti("ti");
    data::TFloat tf("tf");
    data::TLong tl("tl");
    data::TVchar tv("tv", "");
    data::DInt di(10, "di", "");
    data::DLong dl(15, "dl", "");
    data::DFloat df("df", "");
    data::DInt d18(18, "d18", "");
    IVariable untyped("u");
    for (IDvcVariable* d : std::vector<IDvcVariable*>{&di, &dl, &df, &d18}) device.regVar(d);

    GlobalStatic::setValue(&ti, 5);
    GlobalStatic::setValue(&tf, 5);
    // 2^40 does not fit in 32 bits, so a value narrowed to int on the way would show in the text.
    GlobalStatic::setValue(&tl, 1LL << 40);
    GlobalStatic::setValue(&tv, 5);
    GlobalStatic::setValue(&untyped, 5);
    // The cast gives the null a pointer type for choosing the overload; the call has to return
    // without using it.
    GlobalStatic::setValue(static_cast<IVariable*>(nullptr), 5);
    EXPECT_EQ(ti.toStr(0), "5");
    EXPECT_EQ(tf.toStr(0), "5");
    EXPECT_EQ(tl.toStr(0), std::to_string(1LL << 40));
    EXPECT_EQ(tv.toStr(0), "");

    // A number is checked and rounded as setFloat does it: one that does
    // not fit is refused and writes nothing, a fraction rounds to the
    // nearest.
    GlobalStatic::setValue(&ti, 1e20f);
    // 1e20 is far beyond the int range, so the 5 set earlier must still be there.
    EXPECT_EQ(ti.toStr(0), "5");
    GlobalStatic::setValue(&ti, 2.5f);
    // A half goes away from zero here: 2.5 becomes 3, not the even 2.
    EXPECT_EQ(ti.toStr(0), "3");

    // Device integers send a write; a device float and texts stay untouched.
    GlobalStatic::setValue(&di, 7);
    GlobalStatic::setValue(&dl, 8LL);
    GlobalStatic::setValue(&df, 9);
    GlobalStatic::setValue(&d18, 12);
    const auto arrivals = sink.arrivals();
    // Four device sets give three writes, because the one to df sends none. The assertion stops
    // the test before the indexing below could run past the list, which is expected in the order
    // of the calls.
    ASSERT_EQ(arrivals.size(), 3u);
    EXPECT_EQ(arrivals[0].copy->getName(), "di");
    EXPECT_EQ(arrivals[0].copy->toStr(0), "7");
    EXPECT_EQ(arrivals[1].copy->getName(), "dl");
    EXPECT_EQ(arrivals[1].copy->toStr(0), "8");
    EXPECT_EQ(arrivals[2].copy->getName(), "d18");
}

// Each type code decides how the text is parsed and how many bytes of the slot are written. The
// value is read back through the getDWordsValue overload that matches the width.
TEST(GlobalStatic, SetDWordsValueByTypeCode) {
    struct Case {
        uint8_t type;
        const char* text;
        int width;  // bytes written: 0 none, 2, 4, 8
        long long asInt;
        double asDouble;
    };
    // For the two-byte codes the value is cut to 16 bits: 65537 is 65536 + 1, so 1 remains. The
    // long value is -2^40, which needs more than four bytes. Codes with width 0 must leave the
    // whole slot alone.
    const std::vector<Case> cases = {
        {0, "-7", 4, -7, 0},      {10, "123456", 4, 123456, 0}, {11, "8", 4, 8, 0},   {19, "9", 4, 9, 0},
        {1, "2.5", 8, 0, 2.5},    {12, "2.5", 8, 0, 2.5},       {3, "-1099511627776", 8, -1099511627776LL, 0},
        {15, "42", 8, 42, 0},     {16, "-2", 2, -2, 0},         {17, "65537", 2, 1, 0},
        {18, "300", 2, 300, 0},   {2, "5", 0, 0, 0},            {13, "5", 0, 0, 0},   {60, "5", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        char slot[8];
        // A known filler in all eight bytes makes a write beyond the expected width visible; a
        // zeroed slot would hide stray zero bytes.
        std::memset(slot, 0x5A, sizeof slot);
        GlobalStatic::setDWordsValue(slot, c.type, c.text);
        // Bytes after the value's width stay as they were.
        for (int i = c.width; i < 8; ++i) EXPECT_EQ(slot[i], 0x5A) << i;
        if (c.width == 2) {
            short s = 0;
            GlobalStatic::getDWordsValue(slot, s);
            EXPECT_EQ(s, static_cast<short>(c.asInt));
        } else if (c.width == 4) {
            int v = 0;
            GlobalStatic::getDWordsValue(slot, v);
            EXPECT_EQ(v, c.asInt);
        } else if (c.width == 8 && (c.type == 1 || c.type == 12)) {
            // Only codes 1 and 12 hold a double; the other eight-byte codes fall through to the
            // integer branch below.
            double d = 0;
            GlobalStatic::getDWordsValue(slot, d);
            EXPECT_EQ(d, c.asDouble);
        } else if (c.width == 8) {
            long long l = 0;
            GlobalStatic::getDWordsValue(slot, l);
            EXPECT_EQ(l, c.asInt);
        }
    }
    GlobalStatic::setDWordsValue(nullptr, 0, "1");  // ignored

    char slot[8] = {};
    // With all 64 bits set, a copy that loses any byte cannot compare equal, as the slot starts
    // zeroed.
    unsigned long long u = 0xFFFFFFFFFFFFFFFFULL, back = 0;
    GlobalStatic::setDWordsValue(slot, u);
    GlobalStatic::getDWordsValue(slot, back);
    EXPECT_EQ(back, u);
}

TEST(GlobalStatic, KvPushbackRows) {
    std::vector<KV_Str_Str> list;
    GlobalStatic::KV_Pushback(list, "k", "v");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].key, "k");
    EXPECT_EQ(list[0].value, "v");

    struct Case {
        int from, to;
        bool pad;
        std::vector<std::string> texts;
    };
    // Both ends of the range are included, so 0 to 2 gives three rows, and a start above the end
    // gives none. Padding fills to two digits and leaves -1 as it is. The last case ends at the
    // largest int, where a loop that steps an int counter past the end would overflow.
    const std::vector<Case> cases = {
        {0, 2, true, {"00", "01", "02"}},
        {0, 2, false, {"0", "1", "2"}},
        {10, 12, true, {"10", "11", "12"}},
        {-1, 0, true, {"-1", "00"}},
        {3, 2, true, {}},
        {2147483647, 2147483647, false, {"2147483647"}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<KV_Str_Str>> rows;
        GlobalStatic::KV_Pushback(rows, c.from, c.to, c.pad);
        // Must hold before the loop, which uses the row number to index the expected texts too.
        ASSERT_EQ(rows.size(), c.texts.size()) << c.from;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Each row is an "id" and a "name" entry, in that order, both carrying the same text.
            ASSERT_EQ(rows[i].size(), 2u);
            EXPECT_EQ(rows[i][0].key, "id");
            EXPECT_EQ(rows[i][0].value, c.texts[i]);
            EXPECT_EQ(rows[i][1].key, "name");
            EXPECT_EQ(rows[i][1].value, c.texts[i]);
        }
    }
}

// These are process-wide values, so the checks hold only while nothing run earlier in the same
// process has changed them.
TEST(GlobalStatic, ClockFlagsStartCleared) {
    EXPECT_EQ(GlobalStatic::rtc_sync_state.load(), 0);
    EXPECT_EQ(GlobalStatic::rtc_sync_flag.load(), 0);
    EXPECT_TRUE(GlobalStatic::cachedPages.empty());
    EXPECT_TRUE(GlobalStatic::residentPageIds.empty());
}

TEST(Constants, LanguagesInOrder) {
    const std::vector<std::string> expected = {"zh_CN", "zh_TW", "en_US", "ar_AR", "fr_FR", "de_DE",
                                               "ko_KR", "es_ES", "ja_JP", "vi_VN", "ru_RU"};
    // Compares whole vectors, so a changed order fails just as a missing language does.
    EXPECT_EQ(Language::all(), expected);
    EXPECT_EQ(Language::zh_CN, "zh_CN");
    EXPECT_EQ(Language::ru_RU, "ru_RU");
}

// The position in this list is the icon's index, so inserting or moving an entry shifts the
// indexes after it.
TEST(Constants, IconGlyphs) {
    const std::vector<uint32_t> codePoints = {
        0x2022, 0xF001, 0xF008, 0xF00B, 0xF00C, 0xF00D, 0xF011, 0xF013, 0xF015, 0xF019, 0xF01C,
        0xF021, 0xF026, 0xF027, 0xF028, 0xF03E, 0xF043, 0xF048, 0xF04B, 0xF04C, 0xF04D, 0xF051,
        0xF052, 0xF053, 0xF054, 0xF067, 0xF068, 0xF06E, 0xF070, 0xF071, 0xF074, 0xF077, 0xF078,
        0xF079, 0xF07B, 0xF093, 0xF095, 0xF0C4, 0xF0C5, 0xF0C7, 0xF0C9, 0xF0E0, 0xF0E7, 0xF0EA,
        0xF0F3, 0xF11C, 0xF124, 0xF15B, 0xF1EB, 0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF287,
        0xF293, 0xF2ED, 0xF304, 0xF55A, 0xF7C2, 0xF8A2, 0xF8FF,
    };
    ASSERT_EQ(codePoints.size(), 62u);
    // Decodes a three-byte UTF-8 text.
    auto decode = [](const char* s) -> uint32_t {
        // Unsigned bytes keep the shifts below free of sign extension, as UTF-8 bytes here are
        // above 0x7F.
        const auto* u = reinterpret_cast<const unsigned char*>(s);
        // A text of another length or with wrong marker bits yields 0, which is not in the list,
        // so the comparison fails.
        if (std::strlen(s) != 3 || (u[0] & 0xF0) != 0xE0 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80)
            return 0;
        // For the bytes E2 80 A2: 2 << 12 is 0x2000, the middle byte adds 0, and the last adds
        // 0x22, giving 0x2022.
        return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
    };
    for (size_t n = 0; n < codePoints.size(); ++n) {
        const char* glyph = ICON::get(static_cast<uint8_t>(n));
        // Stops the test on null, since decode calls strlen on the pointer.
        ASSERT_NE(glyph, nullptr) << n;
        EXPECT_EQ(decode(glyph), codePoints[n]) << n;
    }
    // The first and last glyphs are also compared as literals, independently of decode.
    EXPECT_STREQ(ICON::get(0), "\u2022");
    EXPECT_STREQ(ICON::get(61), "\uF8FF");
    // 62 is the first index past the end and 255 the largest a uint8_t can hold; both must give
    // null.
    EXPECT_EQ(ICON::get(62), nullptr);
    EXPECT_EQ(ICON::get(255), nullptr);
}

}  // namespace
