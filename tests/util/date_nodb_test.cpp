// test-labels: util arm
// Without a default database (its folder cannot be created here), the date
// text still comes out: formatted by the C library instead of the database.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "util/DateUtil.h"

using zel::util::DateUtil;

TEST(DateToStringWithoutDatabase, FallsBackToTheCLibrary) {
    zel_test::TempCwd cwd;
    zel_test::writeFile("data", "not a folder");  // ./data/default.db cannot exist
    zel_test::ScopedTz tz("UTC");
    EXPECT_EQ(DateUtil::toString(0, ""), "1970-01-01 00:00:00");
    EXPECT_EQ(DateUtil::toString(1709294400999ULL, ""), "2024-03-01 12:00:00");
    EXPECT_EQ(DateUtil::toString(3661000, "%H:%M"), "01:01");
    EXPECT_EQ(DateUtil::toString(0, "%Y'%m"), "1970'01");
}
