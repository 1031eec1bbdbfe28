// test-labels: board arm
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/TestSupport.h"
#include "zel_assets.h"

namespace {

// Level 1 of GB2312 as runs: each syllable with the first code of its run.
// Kept here independently of the generated table so the two check each other.
const char* const kLevel1Runs =
    "A 1601 AI 1603 AN 1616 ANG 1625 AO 1628 BA 1637 BAI 1655 BAN 1663 BANG 1678 BAO 1690 "
    "BEI 1713 BEN 1728 BENG 1732 BI 1739 BIAN 1762 BIAO 1774 BIE 1778 BIN 1782 BING 1788 "
    "BO 1803 BU 1822 CA 1833 CAI 1834 CAN 1845 CANG 1852 CAO 1857 CE 1862 CENG 1867 CHA 1869 "
    "CHAI 1880 CHAN 1883 CHANG 1893 CHAO 1912 CHE 1921 CHEN 1927 CHENG 1937 CHI 1952 CHONG 1968 "
    "CHOU 1973 CHU 1985 CHUAI 2007 CHUAN 2008 CHUANG 2015 CHUI 2021 CHUN 2026 CHUO 2033 CI 2035 "
    "CONG 2047 CU 2054 CUAN 2058 CUI 2061 CUN 2069 CUO 2072 DA 2078 DAI 2084 DAN 2102 DANG 2117 "
    "DAO 2122 DE 2134 DENG 2137 DI 2144 DIAN 2163 DIAO 2179 DIE 2188 DING 2201 DIU 2210 "
    "DONG 2211 DOU 2221 DU 2228 DUAN 2243 DUI 2249 DUN 2253 DUO 2262 E 2274 EN 2287 ER 2288 "
    "FA 2302 FAN 2310 FANG 2327 FEI 2338 FEN 2350 FENG 2365 FO 2380 FOU 2381 FU 2382 GAI 2435 "
    "GAN 2441 GANG 2452 GAO 2461 GE 2471 GEI 2488 GEN 2489 GENG 2491 GONG 2504 GOU 2519 GU 2528 "
    "GUA 2546 GUAI 2552 GUAN 2555 GUANG 2566 GUI 2569 GUN 2585 GUO 2588 HA 2594 HAI 2601 "
    "HAN 2608 HANG 2627 HAO 2630 HE 2639 HEI 2657 HEN 2659 HENG 2663 HONG 2668 HOU 2677 HU 2684 "
    "HUA 2708 HUAI 2717 HUAN 2722 HUANG 2736 HUI 2750 HUN 2771 HUO 2777 JI 2787 JIA 2846 "
    "JIAN 2863 JIANG 2909 JIAO 2922 JIE 2950 JIN 2977 JING 3003 JIONG 3028 JIU 3030 JU 3047 "
    "JUAN 3072 JUE 3079 JUN 3089 KA 3106 KAI 3110 KAN 3115 KANG 3121 KAO 3128 KE 3132 KEN 3147 "
    "KENG 3151 KONG 3153 KOU 3157 KU 3161 KUA 3168 KUAI 3173 KUAN 3177 KUANG 3179 KUI 3187 "
    "KUN 3204 KUO 3208 LA 3212 LAI 3219 LAN 3222 LANG 3237 LAO 3244 LE 3253 LEI 3255 LENG 3266 "
    "LI 3269 LIA 3309 LIAN 3310 LIANG 3324 LIAO 3335 LIE 3348 LIN 3353 LING 3364 LIU 3379 "
    "LONG 3390 LOU 3405 LU 3411 LUAN 3445 LUE 3451 LUN 3453 LUO 3460 MA 3472 MAI 3481 MAN 3487 "
    "MANG 3502 MAO 3508 ME 3520 MEI 3521 MEN 3537 MENG 3540 MI 3548 MIAN 3562 MIAO 3571 "
    "MIE 3579 MIN 3581 MING 3587 MIU 3593 MO 3594 MOU 3617 MU 3620 NA 3635 NAI 3642 NAN 3647 "
    "NANG 3650 NAO 3651 NE 3656 NEI 3657 NEN 3659 NENG 3660 NI 3661 NIAN 3672 NIANG 3679 "
    "NIAO 3681 NIE 3683 NIN 3690 NING 3691 NIU 3703 NONG 3707 NU 3711 NUAN 3715 NUE 3716 "
    "NUO 3718 O 3722 OU 3723 PA 3730 PAI 3736 PAN 3742 PANG 3750 PAO 3755 PEI 3762 PEN 3771 "
    "PENG 3773 PI 3787 PIAN 3810 PIAO 3814 PIE 3818 PIN 3820 PING 3825 PO 3834 POU 3842 PU 3843 "
    "QI 3858 QIA 3894 QIAN 3903 QIANG 3925 QIAO 3933 QIE 3948 QIN 3953 QING 3964 QIONG 3977 "
    "QIU 3979 QU 3987 QUAN 4006 QUE 4017 QUN 4025 RAN 4027 RANG 4031 RAO 4036 RE 4039 REN 4041 "
    "RENG 4051 RI 4053 RONG 4054 ROU 4064 RU 4067 RUAN 4077 RUI 4079 RUN 4082 RUO 4084 SA 4086 "
    "SAI 4089 SAN 4093 SANG 4103 SAO 4106 SE 4110 SEN 4113 SENG 4114 SHA 4115 SHAI 4124 "
    "SHAN 4126 SHANG 4142 SHAO 4150 SHE 4161 SHEN 4173 SHENG 4189 SHI 4206 SHOU 4253 SHU 4263 "
    "SHUA 4302 SHUAI 4304 SHUAN 4308 SHUANG 4310 SHUI 4313 SHUN 4317 SHUO 4321 SI 4325 "
    "SONG 4341 SOU 4349 SU 4353 SUAN 4365 SUI 4368 SUN 4379 SUO 4382 TA 4390 TAI 4405 TAN 4414 "
    "TANG 4432 TAO 4445 TE 4456 TENG 4457 TI 4461 TIAN 4476 TIAO 4484 TIE 4489 TING 4492 "
    "TONG 4508 TOU 4521 TU 4525 TUAN 4536 TUI 4538 TUN 4544 TUO 4547 WA 4558 WAI 4565 WAN 4567 "
    "WANG 4584 WEI 4594 WEN 4633 WENG 4643 WO 4646 WU 4655 XI 4684 XIA 4725 XIAN 4738 "
    "XIANG 4764 XIAO 4784 XIE 4809 XIN 4829 XING 4839 XIONG 4854 XIU 4861 XU 4870 XUAN 4889 "
    "XUE 4905 XUN 4911 YA 4925 YAN 4941 YANG 4974 YAO 4991 YE 5012 YI 5027 YIN 5080 YING 5102 "
    "YO 5120 YONG 5121 YOU 5136 YU 5156 YUAN 5207 YUE 5227 YUN 5237 ZA 5249 ZAI 5252 ZAN 5259 "
    "ZANG 5263 ZAO 5266 ZE 5280 ZEI 5284 ZEN 5285 ZENG 5286 ZHA 5290 ZHAI 5310 ZHAN 5316 "
    "ZHANG 5333 ZHAO 5348 ZHE 5358 ZHEN 5368 ZHENG 5384 ZHI 5405 ZHONG 5448 ZHOU 5459 ZHU 5473 "
    "ZHUA 5505 ZHUAI 5507 ZHUAN 5508 ZHUANG 5514 ZHUI 5521 ZHUN 5527 ZHUO 5529 ZI 5540 "
    "ZONG 5555 ZOU 5562 ZU 5566 ZUAN 5574 ZUI 5576 ZUN 5580 ZUO 5582";

// Readings that occur in level 2 but have no run in level 1. They complete the vocabulary the
// sweep accepts. EI is left out on purpose: its one character, at 5832, is expected to give "?".
const char* const kLevel2Only[] = {"CEN", "COU", "DIA", "GA", "M", "N", "NOU"};
// Level 1 codes that must give "?" although they lie inside the level's range. Each sits at the
// tail of a run, directly before the next run's first code or before another code listed here:
// 1738 precedes BI at 1739, and 2433 and 2434 precede GAI at 2435.
const unsigned kWithoutReading[] = {1738, 2053, 2101, 2433, 2434, 4808};

// Splits the run text into (syllable, first code) pairs, kept in the order of the text. That order
// has to stay ascending by code, because a run's end is known only from the start of the one after
// it.
std::vector<std::pair<std::string, unsigned>> level1Runs() {
    std::vector<std::pair<std::string, unsigned>> runs;
    std::istringstream in(kLevel1Runs);
    std::string syllable;
    unsigned first = 0;
    // Both reads must succeed for a pair to be stored, so the loop ends at the end of the text, or
    // early at a malformed code. The early stop is silent here; the callers' size checks reveal
    // it.
    while (in >> syllable >> first)
        runs.emplace_back(syllable, first);
    return runs;
}

bool withoutReading(unsigned code) {
    for (unsigned c : kWithoutReading)
        if (c == code) return true;
    return false;
}

// Turns a null answer into a visible text, since building a std::string from a null pointer is
// undefined. A null then shows up as an ordinary mismatch, distinct from the "?" that stands for
// no reading.
std::string py(unsigned code) {
    const char* s = ZelPinyinByCode(code);
    return s ? s : "<null>";
}

}  // namespace

// Spot checks at the places where a lookup by ranges is easiest to get wrong: both sides of a
// boundary, the ends of each level, and numbers far outside, up to the largest 32-bit value.
TEST(PinyinTable, KnownCodes) {
    const std::vector<std::pair<unsigned, const char*>> cases = {
        // level 1: run boundaries and the codes kept without a reading
        {1601, "A"}, {1602, "A"}, {1603, "AI"}, {1737, "BENG"}, {1738, "?"}, {1739, "BI"},
        {3431, "LU"}, {3714, "NU"}, {5589, "ZUO"},
        // the gap between the levels
        {5590, "?"}, {5600, "?"},
        // level 2: fixed rows, a reading outside the vocabulary (EI), a
        // position that names no character
        {5601, "CHU"}, {5602, "?"}, {5603, "WU"}, {5604, "GAI"}, {5605, "NIAN"}, {5606, "SA"},
        {5832, "?"}, {5695, "?"}, {8793, "HAN"}, {8794, "ZHA"},
        // outside both levels
        {0, "?"}, {101, "?"}, {1600, "?"}, {8795, "?"}, {9595, "?"}, {4294967295u, "?"},
    };
    for (const auto& [code, want] : cases)
        EXPECT_EQ(py(code), want) << "code " << code;
}

TEST(PinyinTable, EveryLevel1RunStartsAndEndsWhereListed) {
    auto runs = level1Runs();
    // Fatal, because a text cut short would otherwise just test fewer runs and still pass.
    ASSERT_EQ(runs.size(), 393u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& [syllable, first] = runs[i];
        EXPECT_EQ(py(first), syllable) << "run start " << first;
        // The code just before a run belongs to the previous run.
        if (i > 0 && !withoutReading(first - 1)) {
            // The subtraction is plain, with no step back over a row's unused cells. For DING,
            // 2201 - 1 gives 2200, a cell that holds no character, and DIE from the run before is
            // still expected there.
            EXPECT_EQ(py(first - 1), runs[i - 1].first) << "code " << first - 1;
        }
    }
    // The loop above skips these codes when it looks at run ends, so they are checked here on
    // their own.
    for (unsigned code : kWithoutReading)
        EXPECT_EQ(py(code), "?") << "code " << code;
}

TEST(PinyinTable, SweepGivesOnlyVocabularyShared) {
    std::set<std::string> vocabulary;
    for (const auto& run : level1Runs()) vocabulary.insert(run.first);
    for (const char* s : kLevel2Only) vocabulary.insert(s);
    // 393 level 1 syllables plus 7 from level 2. The set drops repeats, so the total also shows
    // that no syllable has two runs and that the two lists do not overlap.
    ASSERT_EQ(vocabulary.size(), 400u);

    // One static text per syllable: every code reading it gets the same pointer.
    std::map<std::string, const char*> seen;
    std::size_t level2WithReading = 0;
    for (unsigned code = 0; code <= 10000; ++code) {
        const char* s = ZelPinyinByCode(code);
        // Fatal, since the next line builds a string from the pointer.
        ASSERT_NE(s, nullptr) << "code " << code;
        std::string text(s);
        if (text != "?") {
            ASSERT_TRUE(vocabulary.count(text)) << "code " << code << " gives " << text;
        }
        // emplace leaves an existing entry alone, so the map keeps the first pointer met for each
        // text and later ones are compared with it. "?" goes through the same check.
        auto [it, fresh] = seen.emplace(text, s);
        if (!fresh) {
            EXPECT_EQ(it->second, s) << "code " << code << " gives another copy of " << text;
        }
        // The range also covers numbers between rows, such as 5695 to 5700, which name no
        // character. They must give "?", or the count would exceed the expected one.
        if (code >= 5601 && code <= 8794 && text != "?")
            ++level2WithReading;
    }
    // Level 2 holds 3008 characters; two of them have no syllable (5602 and
    // the one read EI).
    EXPECT_EQ(level2WithReading, 3006u);
}

TEST(PinyinTable, LibraryComesFromBuildTreeAndExportsOnlyItsInterface) {
    Dl_info info{};
    // dladdr returns zero on failure, unlike most calls of its kind. On success dli_fname names
    // the file that holds the function's address.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ZelPinyinByCode), &info), 0);
    std::string expected = zel_test::builtLib("libzel_assets.so");
    char resolvedWant[4096], resolvedHave[4096];
    // Both paths are resolved first, so that symbolic links or relative parts cannot make the same
    // file look like two.
    ASSERT_NE(realpath(expected.c_str(), resolvedWant), nullptr) << expected;
    ASSERT_NE(realpath(info.dli_fname, resolvedHave), nullptr) << info.dli_fname;
    EXPECT_STREQ(resolvedHave, resolvedWant);

    // RTLD_NOLOAD yields a handle only when the library is already in the process, so this cannot
    // bring in a second copy. It still adds a reference, which the dlclose at the end gives back.
    void* lib = dlopen(expected.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(dlsym(lib, "ZelPinyinByCode"), reinterpret_cast<void*>(&ZelPinyinByCode));
    // The level 2 table is internal to the library, so looking it up by name must find nothing.
    EXPECT_EQ(dlsym(lib, "zel_pinyin_level2"), nullptr);
    dlclose(lib);
}
