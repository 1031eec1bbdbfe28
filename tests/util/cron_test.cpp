// Cron expressions against given local times, and the clock path.
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "util/CrontabUtil.h"
#include "util/Debug.h"
#include "util/internal/ClockSource.h"
#include "util/internal/CronExpr.h"

using zel::util::CrontabUtil;
using zel::util::internal::ClockSource;
namespace cron = zel::util::internal;

namespace {

// A calendar time with its day of the week filled in (no time zone involved).
struct tm at(int year, int month, int day, int hour, int minute, int second) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    const time_t secs = timegm(&t);
    struct tm out;
    gmtime_r(&secs, &out);
    return out;
}

// 2023-01-01 is a Sunday.
const struct tm kSunMidnight = at(2023, 1, 1, 0, 0, 0);
const struct tm kMonMidnight = at(2023, 1, 2, 0, 0, 0);
const struct tm kTueMidnight = at(2023, 1, 3, 0, 0, 0);

}  // namespace

TEST(Cron, ExpressionsAgainstTimes) {
    struct Case {
        std::string expr;
        struct tm time;
        int want;
    };
    const std::string noon = "0 0 12 * * * ";
    const std::vector<Case> cases = {
        {"", at(2023, 5, 6, 7, 8, 9), 0},
        // A fixed moment, with and without the blank after the sixth field.
        {"0 30 8 * * * ", at(2023, 3, 15, 8, 30, 0), 0},
        {"0 30 8 * * * ", at(2023, 3, 15, 8, 30, 1), 1},
        {"0 30 8 * * * ", at(2023, 3, 15, 9, 30, 0), 1},
        {"0 30 8 * * *", at(2023, 3, 15, 8, 30, 0), 0},
        {"0 30 8 * * *\tignored", at(2023, 3, 15, 8, 30, 0), 0},
        // Steps.
        {"*/15 * * * * * ", at(2023, 3, 15, 1, 2, 45), 0},
        {"*/15 * * * * * ", at(2023, 3, 15, 1, 2, 14), 1},
        {"*/0 * * * * * ", at(2023, 3, 15, 1, 2, 0), 0},  // a step of 0: the first position only
        {"*/0 * * * * * ", at(2023, 3, 15, 1, 2, 1), 1},
        {"5/10 * * * * * ", at(2023, 3, 15, 1, 2, 5), 0},  // no effect after a single value
        {"5/10 * * * * * ", at(2023, 3, 15, 1, 2, 15), 1},
        // Names and numbers, lists and ranges; day of month AND day of week.
        {"0 0 12 * jan,jul mon-fri ", at(2023, 1, 2, 12, 0, 0), 0},
        {"0 0 12 * jan,jul mon-fri ", at(2023, 7, 5, 12, 0, 0), 0},
        {"0 0 12 * jan,jul mon-fri ", at(2023, 1, 7, 12, 0, 0), 1},  // Saturday
        {"0 0 12 * jan,jul mon-fri ", at(2023, 2, 6, 12, 0, 0), 1},  // February
        {"0 0 12 * 1,7 1-5 ", at(2023, 1, 2, 12, 0, 0), 0},
        {"0 0 12 * 1,7 1-5 ", at(2023, 7, 8, 12, 0, 0), 1},
        {"0 0 12 15 * mon ", at(2023, 5, 15, 12, 0, 0), 0},  // the 15th and a Monday
        {"0 0 12 15 * mon ", at(2023, 5, 22, 12, 0, 0), 1},  // a Monday only
        // Day-of-month steps count from position 0.
        {"0 0 0 */2 * * ", at(2023, 3, 2, 0, 0, 0), 0},
        {"0 0 0 */2 * * ", at(2023, 3, 3, 0, 0, 0), 1},
        {"0 0 0 1-31/2 * * ", at(2023, 3, 31, 0, 0, 0), 0},
        {"0 0 0 1-31/2 * * ", at(2023, 3, 2, 0, 0, 0), 1},
        // Ranges that wrap, and a start beyond the field.
        {"0 0 22-2 * * * ", at(2023, 3, 3, 23, 0, 0), 0},
        {"0 0 22-2 * * * ", at(2023, 3, 3, 1, 0, 0), 0},
        {"0 0 22-2 * * * ", at(2023, 3, 3, 3, 0, 0), 1},
        {"0 0 25-2 * * * ", at(2023, 3, 3, 1, 0, 0), 0},
        {"0 0 25-2 * * * ", at(2023, 3, 3, 0, 0, 0), 1},
        {"0 0 0 * * Sun-mon ", kSunMidnight, 0},
        {"0 0 0 * * Sun-mon ", kMonMidnight, 0},
        {"0 0 0 * * Sun-mon ", kTueMidnight, 1},
        // Names in any letter case.
        {"0 0 0 * * Sun ", kSunMidnight, 0},
        {"0 0 0 * * SUN ", kSunMidnight, 0},
        {"0 0 0 * * mon,MON,Mon,mOn ", kMonMidnight, 0},
        {"0 0 0 * * MON-FRI ", kSunMidnight, 1},
        {"0 0 0 * * MON-FRI ", kTueMidnight, 0},
        {"0 0 0 * Jan * ", kSunMidnight, 0},
        {"0 0 0 * JAN-mar * ", kSunMidnight, 0},
        {"0 0 0 * DEC * ", kSunMidnight, 1},
        // Values outside their field, month 0, names that do not end the item.
        {"0 0 0 * * 7 ", kSunMidnight, 1},
        {"0 0 0 * * sunday ", kSunMidnight, 1},
        {"0 0 0 * * SUNDAY ", kSunMidnight, 1},
        {"0 60 * * * * ", kSunMidnight, 1},
        {"0 0 24 * * * ", kSunMidnight, 1},
        {"0 0 0 * 0 * ", kSunMidnight, 1},
        {"0 0 0 * 0-3 * ", kSunMidnight, 1},
        // Malformed texts.
        {"0 0 0 * * ", kSunMidnight, 1},  // five fields
        {"0 0 0 * *", kSunMidnight, 1},
        {" 0 0 0 * * * ", kSunMidnight, 1},
        {"0 0 0-1-2 * * * ", kSunMidnight, 1},
        {"0, 0 0 * * * ", kSunMidnight, 1},
        {"0 0 0 * * *x", kSunMidnight, 1},
        {"*/ * * * * * ", kSunMidnight, 1},
        {"0 0 0 * * * %", kSunMidnight, 1},
        {"99999999999 0 0 * * * ", kSunMidnight, 1},
        // Every month, December included.
        {noon, at(2023, 12, 31, 12, 0, 0), 0},
        {noon, at(2023, 1, 31, 12, 0, 0), 0},
        // 255 characters at most: the same schedule one character over the limit.
        {noon + std::string(255 - noon.size(), 'x'), at(2023, 12, 31, 12, 0, 0), 0},
        {noon + std::string(256 - noon.size(), 'x'), at(2023, 12, 31, 12, 0, 0), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(cron::cronExpressParse(c.expr, c.time), c.want) << '"' << c.expr << '"';

    // A leap second lies outside the second table.
    struct tm leap = at(2016, 12, 31, 23, 59, 59);
    leap.tm_sec = 60;
    EXPECT_EQ(cron::cronExpressParse("* * * * * *", leap), 1);
}

// The clock path reads the local time of the configured time zone.
TEST(Cron, MatchesTheLocalTimeOfTheClock) {
    // 2023-03-15 00:30:00 UTC, a Wednesday.
    const int64_t wallNs = 1678840200LL * 1000000000LL;
    struct Case {
        const char* tz;
        int want;
    };
    for (const Case c : {Case{"UTC0", 1}, Case{"CST-8", 0}}) {
        zel_test::ScopedTz tz(c.tz);
        ClockSource::pin(wallNs, 0);
        EXPECT_EQ(CrontabUtil::cronExpressParse("0 30 8 15 mar wed"), c.want) << c.tz;
        EXPECT_EQ(CrontabUtil::cronExpressParse("0 0 0 * 0 *"), 1) << c.tz;
        EXPECT_EQ(CrontabUtil::cronExpressParse(""), 0) << c.tz;
        ClockSource::unpin();
    }
}

// A schedule that does not parse is reported once, however often a timer
// asks; one that parses and does not match is not reported.
TEST(Cron, UnparsableScheduleWarnsOnce) {
    zel::util::DEBUG::set(2, false);
    std::string out;
    {
        zel_test::StdoutCapture cap;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cron::cronExpressParse("0 61 * * * * ", kSunMidnight), 1);
            EXPECT_EQ(cron::cronExpressParse("0 0 12 * * * ", kSunMidnight), 1);
        }
        EXPECT_EQ(cron::cronExpressParse("0 0 0 * * funday ", kSunMidnight), 1);
        out = cap.take();
    }
    zel::util::DEBUG::set(0, false);
    auto count = [&out](const std::string& what) { return zel_test::occurrences(out, what); };
    EXPECT_EQ(count("schedule \"0 61 * * * * \" does not parse"), 1) << out;
    EXPECT_EQ(count("schedule \"0 0 0 * * funday \" does not parse"), 1) << out;
    EXPECT_EQ(count("does not parse"), 2) << out;
}
