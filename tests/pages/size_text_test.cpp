// Sizes as the pages show them: whole bytes under 1 KB, then one decimal in
// the largest unit the number reaches 1 in, the unit taken after rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pages/internal/SizeText.h"

using zel::pages::internal::sizeText;

TEST(SizeText, OneDecimalInAUnitThatKeepsTheNumberShort) {
    const double KB = 1024, MB = KB * 1024, GB = MB * 1024, TB = GB * 1024;
    struct Case {
        double bytes;
        const char* shown;
    } const cases[] = {
        {0, "0B"},
        {1023, "1023B"},
        {1023.7, "1023B"},  // bytes are whole
        {1024, "1.0KB"},
        {1536, "1.5KB"},
        {MB - 52, "1023.9KB"},
        {MB - 51, "1.0MB"},  // 1023.95 KB rounds to 1024.0: one of the next unit
        {MB - 1, "1.0MB"},
        // The space of a 252 GB medium as the page got it, in MiB.
        {258019.609375 * MB, "252.0GB"},
        {28302.914062 * MB, "27.6GB"},
        {5368709120.0, "5.0GB"},
        {3 * TB, "3.0TB"},
        {5000 * TB, "5000.0TB"},  // no larger unit
        {-1, "-"},
        {std::nan(""), "-"},
        {std::numeric_limits<double>::infinity(), "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(sizeText(c.bytes), c.shown) << c.bytes;
}
