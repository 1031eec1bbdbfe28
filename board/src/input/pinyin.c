/* Pinyin lookup over the generated tables in pinyin_data.c. */
#include "pinyin_data.h"
#include "zel_pinyin.h"

static const char kNoReading[] = "?";

/* Level-1 codes that fall inside a run but are read differently from it;
 * the table keeps them without a syllable rather than guess. */
static int level1_without_reading(unsigned code) {
    return code == 1738 || code == 2053 || code == 2101 || code == 2433 || code == 2434 ||
           code == 4808;
}

const char* ZelPinyinByCode(unsigned code) {
    if (code >= ZEL_PINYIN_LEVEL2_FIRST && code <= ZEL_PINYIN_LEVEL2_LAST) {
        unsigned entry = zel_pinyin_level2[code - ZEL_PINYIN_LEVEL2_FIRST];
        if (entry != 0)
            return zel_pinyin_syllables[entry - 1];
    }
    if (code < ZEL_PINYIN_LEVEL1_FIRST || code > ZEL_PINYIN_LEVEL1_LAST || level1_without_reading(code))
        return kNoReading;

    /* The run whose first code is the greatest one not above `code`; the first
     * run starts at ZEL_PINYIN_LEVEL1_FIRST, so one always exists. */
    unsigned lo = 0, hi = ZEL_PINYIN_LEVEL1_RUNS; /* answer in [lo, hi) */
    while (hi - lo > 1) {
        unsigned mid = lo + (hi - lo) / 2;
        if (zel_pinyin_level1_first[mid] <= code)
            lo = mid;
        else
            hi = mid;
    }
    return zel_pinyin_syllables[lo];
}
