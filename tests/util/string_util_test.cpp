// String helpers: shape, tests, parsers, hex, formatting, dates, iconv, regex.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/ILanguageManager.h"
#include "support/TestSupport.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/DateLanguage.h"

using zel::util::StringUtil;
using Strings = std::vector<std::string>;

// The character to strip is an optional second argument, a space by default, and only the ends are
// touched. In "\tx " the leading tab stays because a tab is not the trim character. A text made
// only of trim characters becomes empty.
TEST(StringShape, TrimRemovesSpacesOnly) {
    EXPECT_EQ(StringUtil::trim("  a b  "), "a b");
    EXPECT_EQ(StringUtil::trim("\tx "), "\tx");
    EXPECT_EQ(StringUtil::trim("   "), "");
    EXPECT_EQ(StringUtil::trim(""), "");
    EXPECT_EQ(StringUtil::trim("xxaxx", 'x'), "a");
}

// Each delimiter found adds a piece, so the three commas in "a,,b," give four pieces, the last one
// empty. Two inputs leave that rule: an empty text gives no piece, not one empty piece, and an
// empty delimiter gives the whole text as a single piece.
TEST(StringShape, SplitKeepsEmptyPieces) {
    struct Case { std::string text, delim; Strings want; };
    const Case cases[] = {
        {"", ",", {}},
        {"a,b", "", {"a,b"}},
        {",", ",", {"", ""}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"abc", ",", {"abc"}},
    };
    for (const auto& c : cases) {
        // The list starts with an old entry, so the comparison fails if split appends to its
        // output instead of replacing it.
        Strings out{"stale"};
        StringUtil::split(c.text, c.delim, out);
        EXPECT_EQ(out, c.want) << "[" << c.text << "] by [" << c.delim << "]";
    }
}

// An empty element still gets its separators: "a", "" and "c" joined by ", " give "a, , c".
TEST(StringShape, JoinAndReplace) {
    EXPECT_EQ(StringUtil::join({}, ","), "");
    EXPECT_EQ(StringUtil::join({"a"}, ","), "a");
    EXPECT_EQ(StringUtil::join({"a", "", "c"}, ", "), "a, , c");

    EXPECT_EQ(StringUtil::replace("a,b,c,d", ",", ";"), "a;b;c;d");
    EXPECT_EQ(StringUtil::replace("abc", "x", "y"), "abc");
    EXPECT_EQ(StringUtil::replace("aaa", "aa", "a"), "aa");  // no overlap, no rescan
    EXPECT_EQ(StringUtil::replace("ab", "a", "aa"), "aab");  // replacement not searched again
    EXPECT_EQ(StringUtil::replace("abc", "", "x"), "abc");   // empty search text: unchanged
}

// In the format, "$&" and "$0" stand for the whole match, "$`" and "$'" for the text before and
// after it, and "$$" for one dollar. A group number the pattern lacks, such as "$9", expands to
// nothing, while a dollar before any other character, or at the end, stays as it is. Two digits
// are read together where that group exists, so "$11" gives "k" and not "a1".
TEST(StringShape, RegexReplaceAndInvalidPattern) {
    // The results the standard library's ECMAScript replacement gave.
    struct Case { std::string text, pattern, format, want; };
    // Empty matches are replaced too. "a*" over "baaac" matches empty before "b", then "aaa", then
    // empty before "c" and at the end, giving "-b--c-". After an empty match a non-empty one is
    // tried at the same place, so "a*?" over "aaa" gives seven dashes: two for each letter and one
    // at the end. "^" and "$" hold only at the ends of the whole text, not at inner lines.
    const Case cases[] = {
        {"a1b22", "([0-9]+)", "<$1>", "a<1>b<22>"},
        {"abc", "x*", "-", "-a-b-c-"},
        {"baaac", "a*", "-", "-b--c-"},
        {"hello world", "o", "0", "hell0 w0rld"},
        {"hello world", "(\\w+) (\\w+)", "$2 $1", "world hello"},
        {"2024-01-31", "(\\d{4})-(\\d{2})-(\\d{2})", "$3/$2/$1", "31/01/2024"},
        {"abc", "b", "[$`|$&|$']", "a[a|b|c]c"},
        {"abc", "b", "$$ $ $x $9 $0 $", "a$ $ $x  b $c"},
        {"abcdefghijkl", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "$11-$10-$1$2", "k-j-abl"},
        {"aaa", "a|b", "X", "XXX"},
        {"Line1\nLine2", ".+", "<$&>", "<Line1>\n<Line2>"},
        {"Line1\r\nLine2", "^.*$", "<$&>", "Line1\r\nLine2"},
        {"x\n", "x$", "y", "x\n"},
        {"ab\nab", "b$", "B", "ab\naB"},
        {"a.b.c", "\\.", "\\", "a\\b\\c"},
        {"tab\there", "\\s", "_", "tab_here"},
        {"caps LOCK", "[A-Z]+", "($&)", "caps (LOCK)"},
        {"aXbXc", "(?:X)", ",", "a,b,c"},
        {"foobar", "(?=bar)", "|", "foo|bar"},
        {"aaa", "a*?", "-", "-------"},
        {"123abc", "\\D", "", "123"},
        {"", "", "e", "e"},
        {"", "x", "e", ""},
        {"ab", "", "-", "-a-b-"},
        {"a-b_c", "[^a-z]", ".", "a.b.c"},
        {"\xe4\xb8\xad\xe6\x96\x87", "\xe6\x96\x87", "wen", "\xe4\xb8\xadwen"},
        {"abab", "(ab)\\1", "[$1]", "[ab]"},
        {"colour color", "colou?r", "C", "C C"},
        {"AbC", "[a-z]", "*", "A*C"},
        {"abc", "(", "x", "abc"},  // invalid pattern: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::rreplace(c.text, c.pattern, c.format), c.want)
            << "[" << c.text << "] ~ [" << c.pattern << "] -> [" << c.format << "]";
}

TEST(StringShape, RegexOverLongTextsEndsWithoutCrash) {
    // The standard library's matcher recursed once per character: these
    // ended the process with a stack overflow.
    const std::string as(200000, 'a');
    std::string abs;
    for (int i = 0; i < 100000; ++i) abs += "ab";
    // The greedy ".*" takes all 200000 characters, then matches once more, empty, at the end of
    // the text, hence two replacements. "a+" needs at least one character and so has no second
    // match.
    EXPECT_EQ(StringUtil::rreplace(as, ".*", "x"), "xx");
    EXPECT_EQ(StringUtil::rreplace(as, "a+", "x"), "x");
    EXPECT_TRUE(StringUtil::match("a+", as));
    EXPECT_TRUE(StringUtil::match("(ab|a)+", abs));
    const std::string replaced = StringUtil::rreplace(abs, "(ab|a)+", "x");
    // Both a finished replacement and the fallback to the unchanged text pass. On failure only the
    // size is printed, because the text itself can be 200000 characters long.
    EXPECT_TRUE(replaced == "x" || replaced == abs) << replaced.size();
    // Backtracking without end reaches the step bound: text unchanged, one
    // WARN line, false from match.
    const std::string hostile = std::string(40, 'a') + "!";
    // Level 2 lets the WARN lines through to standard output, where the capture collects them. It
    // has to be set before the two calls, and it goes to 0 afterwards so that later tests do not
    // run with this level.
    zel::util::DEBUG::set(2, false);
    testing::internal::CaptureStdout();
    // The 40 letters can be shared out among the repeats of "(a+)+" in 2^39 ways, and each of them
    // fails at the final "!", so the matcher runs into its bound instead of reaching an answer.
    // "(a|aa)+" below grows in the same manner, since match must cover the "!" as well.
    EXPECT_EQ(StringUtil::rreplace(hostile, "(a+)+$", "x"), hostile);
    EXPECT_FALSE(StringUtil::match("(a|aa)+", hostile));
    const std::string log = testing::internal::GetCapturedStdout();
    zel::util::DEBUG::set(0, false);
    // The 41 characters are the 40 letters and the "!". Here and in the next check the line end is
    // part of the searched text, so nothing may follow the message on its line.
    EXPECT_NE(log.find("rreplace: pattern [(a+)+$] over 41 characters: match limit exceeded; text left unchanged\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("match: pattern [(a|aa)+] over 41 characters: match limit exceeded\n"), std::string::npos)
        << log;
}

// The last piece takes what is left and is padded on the left to eight characters, whatever the
// length asked for. With length 4, ten characters give "abcd" and the remaining six as "00efghij",
// while twelve give two full pieces and "0000ijkl". With length 3, "abc" becomes "00000abc".
// Length -1 returns the text as one piece.
TEST(StringShape, SplitByLength) {
    struct Case { int length; std::string text; Strings want; };
    const Case cases[] = {
        {4, "abcdefghij", {"abcd", "00efghij"}},
        {4, "abcdefghijkl", {"abcd", "efgh", "0000ijkl"}},
        {-1, "abcdefghij", {"abcdefghij"}},
        {8, "abcdefgh", {"abcdefgh"}},
        {3, "abc", {"00000abc"}},
        {3, "", {}},
    };
    for (const auto& c : cases) {
        // splitByLength empties the text it is given, so it works on a copy; the table row is
        // const and is still needed for the failure message.
        std::string text = c.text;
        EXPECT_EQ(StringUtil::splitByLength(c.length, '0', text), c.want) << c.text;
        EXPECT_EQ(text, "");
    }
    std::string text = "abcdefghij";
    // Length 0 gives no pieces and, unlike the lengths in the table, leaves the text as it was.
    EXPECT_TRUE(StringUtil::splitByLength(0, '0', text).empty());
    EXPECT_EQ(text, "abcdefghij");
    EXPECT_EQ(StringUtil::vertInt("42"), "_I_42");
}

// An empty prefix or suffix fits any text here, and one longer than the text gives false instead
// of reading past its end. Case conversion changes ASCII letters only, which keeps the bytes of
// multi-byte UTF-8 characters intact.
TEST(StringTests, PrefixSuffixAndCase) {
    EXPECT_TRUE(StringUtil::startWith("abc", ""));
    EXPECT_TRUE(StringUtil::endWith("abc", ""));
    EXPECT_TRUE(StringUtil::startWith("abc", "ab"));
    EXPECT_FALSE(StringUtil::startWith("ab", "abc"));
    EXPECT_TRUE(StringUtil::endWith("abc", "bc"));
    EXPECT_FALSE(StringUtil::endWith("bc", "abc"));
    EXPECT_TRUE(StringUtil::startWithNoCase("HeLLo", "hEl"));
    EXPECT_TRUE(StringUtil::endWithNoCase("file.CSV", ".csv"));
    EXPECT_FALSE(StringUtil::endWithNoCase("file.txt", ".csv"));
    EXPECT_EQ(StringUtil::toLowerCase("AbC-Ä中"), "abc-Ä中");  // non-ASCII bytes untouched
    EXPECT_EQ(StringUtil::toUpperCase("abc-z1"), "ABC-Z1");
}

// Parsing skips leading white space, takes an optional sign and reads digits up to the first other
// character, so "3.7" gives 3. The sign must stand directly before a digit, which is why " - 1"
// fails. Values one beyond either end of the long long range fail instead of being clamped.
TEST(StringParsers, Integers) {
    struct Case { std::string text; bool ok; long long value; };
    const Case cases[] = {
        {"  -42xyz", true, -42},
        {"+7", true, 7},
        {"3.7", true, 3},
        {"\t\n12", true, 12},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {" - 1", false, 0},
        {"99999999999", true, 99999999999LL},
        {"9223372036854775807", true, std::numeric_limits<long long>::max()},
        {"-9223372036854775808", true, std::numeric_limits<long long>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
    };
    for (const auto& c : cases) {
        // The 555 is a marker: a failed parse must leave the output argument alone, while the form
        // without one returns 0.
        long long ll = 555;
        EXPECT_EQ(StringUtil::safeStoll(c.text, ll), c.ok) << c.text;
        EXPECT_EQ(ll, c.ok ? c.value : 555) << c.text;
        EXPECT_EQ(StringUtil::safeStoll(c.text), c.ok ? c.value : 0) << c.text;

        int i = 555;
        EXPECT_EQ(StringUtil::safeStoi(c.text, i), c.ok) << c.text;
        // safeStoi does not fail on values beyond int; it keeps the low 32 bits. 99999999999 is 23
        // * 4294967296 + 1215752191, so the result is 1215752191. Going through unsigned int makes
        // the reduction modulo 2^32 well defined.
        const int low32 = static_cast<int>(static_cast<unsigned int>(c.value));
        EXPECT_EQ(i, c.ok ? low32 : 555) << c.text;
        EXPECT_EQ(StringUtil::safeStoi(c.text), c.ok ? low32 : 0) << c.text;
    }
    EXPECT_EQ(StringUtil::safeStoi("99999999999"), static_cast<int>(99999999999LL & 0xFFFFFFFF));
}

// Unlike the integer parsers, these refuse a text with anything after the number, even one space,
// though leading spaces are accepted. Infinity and NaN words are refused. 1e39 is above the
// largest float and 1e-50 below the smallest one, so those rows fail for float and succeed for
// double.
TEST(StringParsers, Floats) {
    struct Case { std::string text; bool okFloat; bool okDouble; double value; };
    const Case cases[] = {
        {"1.5", true, true, 1.5},
        {"  -2.25e2", true, true, -225},
        {"0x10", true, true, 16},
        {"1e39", false, true, 1e39},
        {"1e-50", false, true, 1e-50},
        {"1e999", false, false, 0},
        {"1e-400", false, false, 0},
        {"12abc", false, false, 0},
        {"1.5 ", false, false, 0},
        {"", false, false, 0},
        {" ", false, false, 0},
        {"inf", false, false, 0},
        {"-Infinity", false, false, 0},
        {"nan", false, false, 0},
    };
    for (const auto& c : cases) {
        float f = 9.0f;
        double d = 9.0;
        EXPECT_EQ(StringUtil::safeStof(c.text, f), c.okFloat) << c.text;
        EXPECT_EQ(StringUtil::safeStod(c.text, d), c.okDouble) << c.text;
        // The cast to float runs only when the row expects success. That matters for 1e39, since
        // converting a double outside the float range is undefined.
        EXPECT_EQ(f, c.okFloat ? static_cast<float>(c.value) : 9.0f) << c.text;
        EXPECT_EQ(d, c.okDouble ? c.value : 9.0) << c.text;
        EXPECT_EQ(StringUtil::safeStof(c.text), c.okFloat ? static_cast<float>(c.value) : 0.0f);
        EXPECT_EQ(StringUtil::safeStod(c.text), c.okDouble ? c.value : 0.0);
    }
}

// Reading stops at the first character that is no hex digit, so "1fz9" gives 0x1f, which is 31. A
// text without digits gives 0, so callers cannot tell it from a real zero.
TEST(StringHex, HexToUInt) {
    struct Case { std::string text; unsigned int want; };
    const Case cases[] = {{"ff", 255}, {" 0x1A", 26}, {"1fz9", 31}, {"", 0}, {"xyz", 0},
                          {"FFFFFFFF", 0xFFFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(StringUtil::hexToUInt(c.text), c.want) << c.text;
}

// The return value is the number of bytes written, -1 for an odd number of digits and 0 for a bad
// digit. An empty text also gives 0, so 0 alone does not prove an error.
TEST(StringHex, StringToCharsAndBack) {
    unsigned char out[4] = {0, 0, 0, 0};
    EXPECT_EQ(StringUtil::StringToChars("0A1f", out), 2);
    EXPECT_EQ(out[0], 0x0A);
    EXPECT_EQ(out[1], 0x1F);
    EXPECT_EQ(StringUtil::StringToChars("abc", out), -1);
    EXPECT_EQ(StringUtil::StringToChars("12G4", out), 0);
    EXPECT_EQ(out[0], 0x12);  // bytes before the bad digit stay written
    EXPECT_EQ(StringUtil::StringToChars("", out), 0);

    // Long texts are converted completely and round-trip.
    std::vector<unsigned char> bytes(600);
    // 7 shares no factor with 256, so the first 256 entries already run through each byte value
    // once, and the round trip covers them all.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    const std::string hex = StringUtil::charsToString(bytes.data(), static_cast<int>(bytes.size()));
    ASSERT_EQ(hex.size(), 1200u);
    std::vector<unsigned char> back(600);
    EXPECT_EQ(StringUtil::StringToChars(hex, back.data()), 600);
    EXPECT_EQ(back, bytes);
    const unsigned char two[] = {0xAB, 0x01};
    EXPECT_EQ(StringUtil::charsToString(two, 2), "AB01");
    // A null pointer gives an empty text even with a positive length.
    EXPECT_EQ(StringUtil::charsToString(nullptr, 5), "");
}

TEST(StringHex, ByteVectorsKeepZeroBytes) {
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte and hold just "a".
    const std::string text("a\0b", 3);
    const auto bytes = StringUtil::stringToCharArray(text, "");
    EXPECT_EQ(bytes, (std::vector<unsigned char>{'a', 0, 'b'}));
    EXPECT_EQ(StringUtil::charArrayToString(bytes, ""), text);
}

// sqlEsc doubles single quotes and nothing else; double quotes and backslashes pass through
// unchanged. The 1002-character result at the end must come back whole, so snprintf may not cut
// long output.
TEST(StringFormat, SqlEscAndSnprintf) {
    EXPECT_EQ(StringUtil::sqlEsc("it's"), "it''s");
    EXPECT_EQ(StringUtil::sqlEsc("''"), "''''");
    EXPECT_EQ(StringUtil::sqlEsc("a\"b\\"), "a\"b\\");
    EXPECT_EQ(StringUtil::snprintf("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(StringUtil::snprintf("%s", ""), "");
    const std::string big(1000, 'q');
    EXPECT_EQ(StringUtil::snprintf("<%s>", big.c_str()), "<" + big + ">");
}

// With decimals -1 a whole number gets no decimals, in full digits even at 2^53, and a fraction
// shows up to six. Zero padding goes in front of the sign, hence "00-12". Padding comes before
// grouping: 42 at width 6 becomes 000042 and then "000,042", one character wider than asked.
TEST(StringFormat, FormatFloat) {
    struct Case { double v; int decimals; bool grouping; int width; bool zero; std::string want; };
    const Case cases[] = {
        {1234567.891, 2, true, 0, false, "1,234,567.89"},
        {5.0, -1, false, 0, false, "5"},
        {2.5, -1, false, 0, false, "2.5"},
        {1.0 / 3, -1, false, 0, false, "0.333333"},
        {9007199254740992.0, -1, false, 0, false, "9007199254740992"},
        {1234.5, 1, true, 0, false, "1,234.5"},
        {-1234, 0, true, 0, false, "-1,234"},
        {123, 0, true, 0, false, "123"},
        {-123, 0, true, 0, false, "-123"},
        {-12, 0, false, 5, true, "00-12"},
        {-12, 0, false, 5, false, "-12"},
        {42, 0, true, 6, true, "000,042"},
        {2.675, 2, false, 0, false, "2.67"},  // binary value below 2.675, as printf rounds
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::formatFloat(c.v, c.decimals, c.grouping, c.width, c.zero, "", ""), c.want)
            << c.v << " decimals " << c.decimals;
    EXPECT_EQ(StringUtil::formatFloat(1234567.891, 2, true, 0, false, "$", " kg"), "$1,234,567.89 kg");
    // The second argument is the number of digits after the point; with 0 the point is dropped as
    // well.
    EXPECT_EQ(StringUtil::formatScience(12345.678, 2), "1.23e+04");
    EXPECT_EQ(StringUtil::formatScience(0.5, 0), "5e-01");
}

namespace {

// Records the weekday keys formatDate asks for and answers a fixed text.
class FakeLanguage : public zel::ILanguageManager {
public:
    // The angle brackets let a test tell a translated weekday from the bare key that appears when
    // there is no manager.
    std::string getTag(const std::string& key) override {
        keys.push_back(key);
        return "<" + key + ">";
    }
    Strings keys;
};

// The hooks installed in SetUp capture nothing and read these two globals when called. A test can
// therefore change the language or remove the manager after the installation.
FakeLanguage* g_fake = nullptr;
std::string g_language = "zh_CN";

class FormatDate : public ::testing::Test {
protected:
    // The language is set again for each test, because one test switches it to "en_US" and the
    // global would carry that over.
    void SetUp() override {
        g_fake = &fake;
        g_language = "zh_CN";
        zel::util::internal::DateLanguage::install(
            {[] { return g_language; }, []() -> zel::ILanguageManager* { return g_fake; }});
        // In a POSIX zone text the sign counts hours west of Greenwich, so "-8" lies eight hours
        // to the east.
        tz = std::make_unique<zel_test::ScopedTz>("CST-8");  // UTC+8, no daylight saving
    }
    // The hooks are removed first, since they hand out a pointer to the fake, which is a member of
    // this fixture and dies with it.
    void TearDown() override {
        zel::util::internal::DateLanguage::install({});
        g_fake = nullptr;
        tz.reset();
    }
    // Each letter in the flags switches on one part of the date. Case matters: "M" is the month
    // and "m" the minute, and "w" asks for the weekday.
    static std::string fmt(const std::string& lang, const std::string& flags, bool local) {
        auto f = [&](char c) { return flags.find(c) != std::string::npos; };
        return StringUtil::formatDate(kTime, lang, "", f('Y'), f('M'), f('D'), f('h'), f('m'),
                                      f('s'), f('w'), local);
    }
    // 2023-11-14 22:13:20 UTC, a Tuesday; 2023-11-15 06:13:20 Wednesday at UTC+8.
    static constexpr unsigned long long kTime = 1700000000ULL;
    FakeLanguage fake;
    std::unique_ptr<zel_test::ScopedTz> tz;
};

}  // namespace

// A part left out takes its separator or unit with it, so year and day alone give "2023-14". The
// expected texts also fix where a space appears: "Ms" gives "11 20", but "Dh" gives "1422".
TEST_F(FormatDate, FlagCombinations) {
    struct Case { std::string lang, flags; bool local; std::string want; };
    const Case cases[] = {
        {"", "YMDhms", false, "2023-11-14 22:13:20"},
        {"", "YMDhms", true, "2023-11-15 06:13:20"},
        {"", "YMD", false, "2023-11-14"},
        {"", "hm", false, "22:13"},
        {"", "YD", false, "2023-14"},
        {"", "Ms", false, "11 20"},
        {"", "Dh", false, "1422"},
        {"中文", "YMDhms", false, "2023年11月14日 22时13分20秒"},
        {"中文", "YMD", true, "2023年11月15日"},
        {"中文", "ms", false, "13分20秒"},
        {"", "", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(fmt(c.lang, c.flags, c.local), c.want) << c.flags;
    // No row asks for the weekday, so the language manager must not have been consulted.
    EXPECT_TRUE(fake.keys.empty());
}

// The units appear only if both the argument and the runtime language are Chinese; otherwise the
// format with dashes and colons is used.
TEST_F(FormatDate, ChineseUnitsNeedChineseRuntimeLanguage) {
    g_language = "en_US";
    EXPECT_EQ(fmt("中文", "YMDhms", false), "2023-11-14 22:13:20");
}

TEST_F(FormatDate, WeekdayComesFromLanguageManager) {
    EXPECT_EQ(fmt("", "YMDw", false), "2023-11-14 <星期二>");
    EXPECT_EQ(fmt("中文", "Dw", true), "15日<星期三>");
    EXPECT_EQ(fmt("", "w", false), "<星期二>");
    // Each call looks up its key once, in call order. The second call uses local time, where it is
    // already Wednesday at UTC+8.
    EXPECT_EQ(fake.keys, (Strings{"星期二", "星期三", "星期二"}));

    // Without a manager the key itself is shown.
    g_fake = nullptr;
    EXPECT_EQ(fmt("", "hmw", false), "22:13 星期二");
}

// The largest value would become -1 in a signed 64-bit time, which is a valid moment just before
// 1970, so it must be refused and not wrapped. 2^62 seconds does fit, but its year is too large
// for the int in struct tm.
TEST_F(FormatDate, UnconvertibleValueGivesEmptyText) {
    for (unsigned long long v : {std::numeric_limits<unsigned long long>::max(), 1ULL << 62})
        EXPECT_EQ(StringUtil::formatDate(v, "", "", true, true, true, true, true, true, true, false), "")
            << v;
}

// GBK stores each of these two characters in two bytes, while ASCII is the same in both encodings.
TEST(StringIconv, Utf8ToGbk) {
    EXPECT_EQ(StringUtil::trancoding("UTF-8", "GBK", "中文"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(StringUtil::trancoding("GBK", "UTF-8", "\xD6\xD0\xCE\xC4"), "中文");
    EXPECT_EQ(StringUtil::trancoding("UTF-8", "GBK", "abc"), "abc");
    EXPECT_EQ(StringUtil::trancoding("UTF-8", "GBK", ""), "");
}

// A conversion that fails part way returns nothing at all: the "a" before the emoji is
// convertible, yet the result is empty.
TEST(StringIconv, FailuresGiveEmptyTextAndStderrLine) {
    const std::string cases[][3] = {
        {"UTF-8", "GBK", "a\xF0\x9F\x98\x80"},  // emoji: not in GBK
        {"UTF-8", "GBK", "\xE4\xB8"},           // truncated UTF-8
        {"UTF-8", "NO-SUCH-CHARSET", "abc"},
    };
    for (const auto& c : cases) {
        // The capture is started anew for each case, so each failure has to write its own line.
        testing::internal::CaptureStderr();
        EXPECT_EQ(StringUtil::trancoding(c[0], c[1], c[2]), "");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(err.empty()) << c[1];
        EXPECT_EQ(err.back(), '\n');
    }
}

// The pattern must cover the whole text even without anchors. For "a|ab" over "ab" the first
// alternative stops after "a", so the matcher has to go back and try the second. "." accepts a
// line feed here, while in rreplace ".+" stops at it.
TEST(StringRegex, MatchesWholeText) {
    struct Case { std::string pattern, text; bool want; };
    const Case cases[] = {
        {"[0-9]+", "12", true},
        {"[0-9]+", "12a", false},
        {"[0-9]+", "a12", false},
        {"a|ab", "ab", true},  // alternation still covers the whole text
        {"(a+)(b*)", "aab", true},
        {"", "", true},
        {"", "x", false},
        {"[0-9", "1", false},  // invalid pattern: false, no abort
        {"(", "(", false},
        // the core's own patterns (removable disks)
        {"^udisk_[A-Za-z0-9]+$", "udisk_ab1", true},
        {"^udisk_[A-Za-z0-9]+$", "udisk_", false},
        {"^sd[a-z]?[0-9]?$", "sda1", true},
        {"^sd[a-z]?[0-9]?$", "sdab", false},
        {"[[:digit:]]{2,3}", "123", true},
        {"a.b", "a\nb", true},  // "." takes any byte, line ends too
        {"x$", "x\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringUtil::match(c.pattern, c.text), c.want) << c.pattern << " ~ " << c.text;
}
