#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/TransPY.h"
#include "zel_assets.h"

using zel::util::TransPY;

TEST(TransPY, ByCodeIsTheBoardTable) {
    for (unsigned code : {0u, 1601u, 3431u, 5448u, 5602u, 8794u, 9595u})
        EXPECT_EQ(TransPY::getPinyinByCode(code), ZelPinyinByCode(code)) << code;
    EXPECT_STREQ(TransPY::getPinyinByCode(5448), "ZHONG");
}

TEST(TransPY, AsciiIsCopiedInEveryCase) {
    const std::string ascii = "Tank_01, level=3.5% (ok)!\t~";
    for (int letterCase : {-1, 0, 1, 2, 3, 4, 5})
        EXPECT_EQ(TransPY::getPinyin(ascii, letterCase), ascii) << letterCase;
    EXPECT_EQ(TransPY::getPinyin("", 1), "");
}

TEST(TransPY, LetterCases) {
    struct Case { const char* text; int letterCase; const char* want; };
    const Case cases[] = {
        {"a中b", 1, "aZHONGb"},
        {"a中b", 2, "azhongb"},
        {"a中b", 3, "aZhongb"},
        {"a中b", 4, "azb"},
        {"a中b", 0, "ab"},
        {"a中b", 7, "ab"},
        {"中文", 3, "ZhongWen"},
        {"驴女", 2, "lunu"},       // u-umlaut is written u
        {"温度1号", 1, "WENDU1HAO"},
        // full-width GB2312 punctuation has no reading
        {"，", 1, "?"},
        {"，", 2, "?"},
        {"。", 3, "?"},
        {"、", 4, "?"},
        {"x，y", 0, "xy"},
        // GBK beyond GB2312 (丂 is 0x81 0x40): only the lead byte is dropped
        {"丂", 1, "@"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransPY::getPinyin(c.text, c.letterCase), c.want) << c.text << " case " << c.letterCase;
}

TEST(TransPY, TextGbkCannotHoldGivesNothing) {
    const std::vector<std::string> texts = {
        "ab\xF0\x9F\x98\x80" "cd",  // an emoji
        "中\xF0\x9F\x98\x80",
        "ab\xFF" "cd",              // not UTF-8
        "\xE4\xB8",                 // UTF-8 cut inside a character
    };
    for (const auto& text : texts)
        for (int letterCase : {1, 3})
            EXPECT_EQ(TransPY::getPinyin(text, letterCase), "") << "text size " << text.size();
}
