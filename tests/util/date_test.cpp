// test-labels: util arm
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/RefusingPlatform.h"
#include "support/TestSupport.h"
#include "util/DateUtil.h"
#include "util/StringUtil.h"
#include "util/internal/ClockSource.h"
#include "base/IDevicePlatform.h"

using namespace zel::util;
using zel::util::internal::ClockSource;
using zel_test::ScopedTz;

namespace {

// The tests run DateUtil through tables of cases: the clock read as local fields, texts turned
// into instants, calendar steps, duration texts and requests to the platform. Where a result
// depends on the current time, the fixture pins ClockSource to a fixed instant and releases it
// after the test. Where it depends on the zone, a ScopedTz is set for the case before DateUtil is
// called. Platform tests install a recording platform and put the previous one back. Formatting
// through the default database has a suite of its own, because its connection and folder outlive a
// single test.
constexpr int64_t kNsPerMs = 1000000;
// 2024-07-15 20:30:45.250 UTC: already 16 July in Shanghai, summer time in Berlin.
constexpr int64_t kSummerMs = 1721075445250LL;

class DateUtilTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so a pinned time cannot leak into the next test, which
    // may need the running clock.
    void TearDown() override { ClockSource::unpin(); }
    // The pin takes nanoseconds: 1721075445250 ms becomes 1721075445250000000, which still fits 64
    // bits.
    void pinWallMs(int64_t ms) { ClockSource::pin(ms * kNsPerMs, 0); }
};

// One instant is read in three zones: 20:30 UTC is 04:30 on the 16th in Shanghai (+8) and 22:30 in
// Berlin (+2 in summer). The offsets are whole hours, so minute and second stay the same.
TEST_F(DateUtilTest, CurrentFieldsFollowTheZone) {
    pinWallMs(kSummerMs);
    struct Case {
        const char* tz;
        int today, hour;
    } cases[] = {{"UTC", 20240715, 20}, {"Asia/Shanghai", 20240716, 4}, {"Europe/Berlin", 20240715, 22}};
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        SCOPED_TRACE(c.tz);
        EXPECT_EQ(DateUtil::today(), c.today);
        // The expected fields are cut from the compact date: 20240716 / 10000 is 2024, and
        // 20240716 % 100 is 16.
        EXPECT_EQ(DateUtil::getDate("Y"), c.today / 10000);
        EXPECT_EQ(DateUtil::getDate("M"), 7);
        EXPECT_EQ(DateUtil::getDate("D"), c.today % 100);
        EXPECT_EQ(DateUtil::getDate("hh"), c.hour);
        EXPECT_EQ(DateUtil::getDate("mm"), 30);
        EXPECT_EQ(DateUtil::getDate("ss"), 45);
    }
    // The timestamp needs no zone; the division drops the 250 ms, as whole seconds are expected.
    EXPECT_EQ(DateUtil::getTimeStamp(), kSummerMs / 1000);
}

// Codes match exactly, with case and length. The pinned instant has no field that is 0 (2024, 7,
// 15, 20, 30, 45), so a 0 can only mean that the code was not recognised.
TEST_F(DateUtilTest, UnknownDateCodesGiveZero) {
    pinWallMs(kSummerMs);
    ScopedTz tz("UTC");
    for (const char* code : {"", "y", "m", "d", "HH", "MM", "SS", "YY", "Y ", "hhh", "s"})
        EXPECT_EQ(DateUtil::getDate(code), 0) << "[" << code << "]";
}

// The flag picks the first or last millisecond of the second, 000 or 999, so two calls can bound a
// range that includes its last second. A text that is not exactly 19 characters long gives 0, the
// same value as the epoch itself.
TEST_F(DateUtilTest, TimeTextToWallMilliseconds) {
    struct Case {
        const char* tz;
        const char* text;
        bool start;
        int64_t ms;
    } cases[] = {
        {"UTC", "2024-03-01 12:00:00", true, 1709294400000LL},
        {"UTC", "2024-03-01 12:00:00", false, 1709294400999LL},
        {"Asia/Shanghai", "2024-03-01 12:00:00", true, 1709294400000LL - 8 * 3600000LL},
        // The C library decides on summer time: +2 in July, +1 in January.
        {"Europe/Berlin", "2024-07-15 12:00:00", true, 1721037600000LL},
        {"Europe/Berlin", "2024-01-15 12:00:00", true, 1705316400000LL},
        {"UTC", "2024/03/01T12-00-00", true, 1709294400000LL},  // separators not examined
        {"UTC", "2024-03-01 12:00:0", true, 0},                 // 18 characters
        {"UTC", "2024-03-01 12:00:000", true, 0},               // 20 characters
        {"UTC", "", false, 0},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(DateUtil::getMsTimeStamp2(c.text, c.start), c.ms) << c.tz << " " << c.text;
    }
    ScopedTz tz("Asia/Shanghai");
    // The overload with a compact date takes the milliseconds directly: noon in Shanghai is 04:00
    // UTC, so 1709294400 - 28800 = 1709265600 seconds, then 123 ms.
    EXPECT_EQ(DateUtil::getMsTimeStamp2(20240301, 12, 0, 0, 123), 1709265600123LL);
}

// The zone is deliberately not UTC: read as local time, the first case would give -28800 instead
// of 0.
TEST_F(DateUtilTest, UnixTimeIsUtcWhateverTheZone) {
    ScopedTz tz("Asia/Shanghai");
    EXPECT_EQ(DateUtil::getUnixTime(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(DateUtil::getUnixTime(2024, 3, 1, 12, 0, 0), 1709294400LL);
    // Out-of-range fields are carried.
    EXPECT_EQ(DateUtil::getUnixTime(2024, 13, 1, 0, 0, 0), DateUtil::getUnixTime(2025, 1, 1, 0, 0, 0));
    // February 2024 has 29 days, so its 30th is 1 March.
    EXPECT_EQ(DateUtil::getUnixTime(2024, 2, 30, 0, 0, 0), DateUtil::getUnixTime(2024, 3, 1, 0, 0, 0));
    EXPECT_EQ(DateUtil::getUnixTime(2024, 1, 1, 24, 0, 0), DateUtil::getUnixTime(2024, 1, 2, 0, 0, 0));
    // -1 is a real result here, the second before the epoch, so a caller cannot take it as a sign
    // of failure.
    EXPECT_EQ(DateUtil::getUnixTime(1969, 12, 31, 23, 59, 59), -1);
}

// In the Berlin case 182 calendar days are expected, although the time that really elapsed is one
// hour shorter, because the clocks went forward in March.
TEST_F(DateUtilTest, DiffInSecondsTakesBothAsStandardTime) {
    struct Case {
        const char* tz;
        const char* a;
        const char* b;
        int64_t diff;
    } cases[] = {
        {"UTC", "2024-01-01 00:01:00", "2024-01-01 00:00:00", 60},
        {"UTC", "2024-01-01 00:00:00", "2024-01-01 00:01:00", -60},
        {"Asia/Shanghai", "2024-03-01 00:00:00", "2024-02-28 00:00:00", 2 * 86400},
        // Both read with the daylight flag 0: the calendar distance, summer time or not.
        {"Europe/Berlin", "2024-07-01 00:00:00", "2024-01-01 00:00:00", 182LL * 86400},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(DateUtil::diffInSeconds(c.a, c.b), c.diff) << c.tz << " " << c.a << " - " << c.b;
    }
    ScopedTz tz("UTC");
    // The zone is UTC here, so the parsed local time and the instant have the same count of
    // seconds.
    EXPECT_EQ(DateUtil::parse("2024-03-01 12:00:00", "%Y-%m-%d %H:%M:%S").time_since_epoch(),
              std::chrono::seconds(1709294400));
}

// Dates are compact year-month-day numbers, so a step is not plain arithmetic. The step back from
// 1 March shows the century rule: it reaches 29 February in 2000 but 28 February in 1900.
TEST_F(DateUtilTest, DayStepsAcrossMonthAndYearEnds) {
    struct Case {
        int date, prev, next;
    } cases[] = {
        {20240228, 20240227, 20240229}, {20240229, 20240228, 20240301}, {20230228, 20230227, 20230301},
        {20240101, 20231231, 20240102}, {20231231, 20231230, 20240101}, {20000301, 20000229, 20000302},
        {19000301, 19000228, 19000302},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateUtil::prevDay(c.date), c.prev) << c.date;
        EXPECT_EQ(DateUtil::nextDay(c.date), c.next) << c.date;
    }
}

// Seconds since 0001-01-01 counted the plain way, year by year and month
// by month, as the reference for the calendar arithmetic.
int64_t plainSeconds(int y, int m, int d, int hh, int mm, int ss) {
    auto leap = [](int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; };
    static const int kLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int64_t days = 0;
    for (int year = 1; year < y; ++year) days += leap(year) ? 366 : 365;
    // The leap day is added only once February lies behind: for March 2024 the sum is 31 + 28 + 1
    // = 60, for February just 31.
    for (int month = 1; month < m; ++month) days += kLength[month - 1] + (month == 2 && leap(y) ? 1 : 0);
    // Day 1 is the start of the count, so 0001-01-01 00:00:00 gives 0.
    days += d - 1;
    // The day count is 64 bits wide, which makes the product so too; year 9999 gives about 315
    // billion seconds, far past 32 bits.
    return days * 86400 + hh * 3600 + mm * 60 + ss;
}

// Reads fields at fixed positions with a four-digit year. std::stoi and substr throw on texts such
// as "yesterday", so only well-formed dates may be passed in.
int64_t plainSeconds(const std::string& t) {
    auto f = [&t](size_t at, size_t n) { return std::stoi(t.substr(at, n)); };
    return plainSeconds(f(0, 4), f(5, 2), f(8, 2), f(11, 2), f(14, 2), f(17, 2));
}

// The expected value is the difference of two plain counts, so their common origin cancels out. It
// is the same in every zone: early years had local mean time, and a difference taken through real
// offsets would be shifted by it.
TEST_F(DateUtilTest, DiffInSecondsCoversYearsOneTo9999) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-01-01 00:00:00", "1600-01-01 00:00:00"},  // 13,380,163,200 s; once +5,066,580,873
        {"1600-03-01 00:00:00", "1600-02-28 12:00:00"},  // 1600 is a leap year
        {"1900-03-01 00:00:00", "1900-02-28 00:00:00"},  // 1900 is not
        {"2038-01-19 03:14:08", "2038-01-19 03:14:07"},  // past 32-bit seconds
        {"2300-01-01 00:00:00", "1970-01-01 00:00:00"},  // past 64-bit nanoseconds
        {"9999-12-31 23:59:59", "0001-01-01 00:00:00"},
        {"0001-01-01 00:00:00", "9999-12-31 23:59:59"},
    };
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        ScopedTz tz(zone);
        for (const auto& c : cases)
            EXPECT_EQ(DateUtil::diffInSeconds(c.first, c.second), plainSeconds(c.first) - plainSeconds(c.second))
                << zone << ": " << c.first << " - " << c.second;
    }
    // No date on either side: 0, never garbage.
    const char* const notDates[] = {"0000-00-00 00:00:00", "2024-13-01 00:00:00", "2024-00-10 00:00:00",
                                    "10000-01-01 00:00:00", "", "yesterday"};
    // Each bad text is tried on both sides of a good date. A bad text read as the epoch would give
    // a large number, not 0. Callers cannot tell this 0 from the difference of two equal dates.
    for (const char* text : notDates) {
        EXPECT_EQ(DateUtil::diffInSeconds(text, "2024-01-01 00:00:00"), 0) << text;
        EXPECT_EQ(DateUtil::diffInSeconds("2024-01-01 00:00:00", text), 0) << text;
    }
    // The time point counts nanoseconds: outside 1678-2262 it is the epoch.
    ScopedTz tz("UTC");
    for (const char* text : {"1600-01-01 00:00:00", "2300-01-01 00:00:00", "0000-00-00 00:00:00"})
        EXPECT_EQ(DateUtil::parse(text, "%Y-%m-%d %H:%M:%S").time_since_epoch().count(), 0) << text;
    // 1700 lies inside the range, so it must come back as a true negative count and not as the
    // epoch.
    EXPECT_EQ(DateUtil::parse("1700-01-01 00:00:00", "%Y-%m-%d %H:%M:%S").time_since_epoch(),
              std::chrono::seconds(plainSeconds("1700-01-01 00:00:00") - plainSeconds("1970-01-01 00:00:00")));
}

// A step returns 0, which is no compact date, when its result does not fit. The day after
// 214748-12-31 would be 2147490101, above the int limit of 2147483647. Five-digit years are
// allowed, so 99991231 steps to 100000101.
TEST_F(DateUtilTest, DayStepsBeyondTheCompactRangeAreRefused) {
    struct Case {
        int date, prev, next;
    } cases[] = {
        {2147481231, 2147481230, 0},  // 214748-12-31: the next day does not fit an int
        {2147480101, 2147471231, 2147480102},
        {2147483647, 0, 0},           // month 36, day 47: normalised beyond the range
        {INT32_MIN, 0, 0},
        {99991231, 99991230, 100000101},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateUtil::prevDay(c.date), c.prev) << c.date;
        EXPECT_EQ(DateUtil::nextDay(c.date), c.next) << c.date;
    }
}

// A step other than 0 first resolves the given date: 31 February 2024 is 2 March, so one day more
// is 3 March. With 0 days the same invalid date comes back as it was.
TEST_F(DateUtilTest, AddDaysNormalisesAndZeroChangesNothing) {
    struct Case {
        int y, m, d, days;
        int ey, em, ed;
    } cases[] = {
        {2024, 2, 31, 0, 2024, 2, 31},  // invalid date left alone
        {2024, 2, 31, 1, 2024, 3, 3},
        {2024, 3, 0, 1, 2024, 3, 1},    // day 0 is 29 February
        {2024, 2, 30, -1, 2024, 2, 29},
        {2024, 1, 1, 366, 2025, 1, 1},
        {2024, 1, 1, -1, 2023, 12, 31},
        {1970, 1, 1, -1, 1969, 12, 31},
        {2024, 12, 31, 31 + 29, 2025, 3, 1},
    };
    for (const auto& c : cases) {
        // addDays writes its result into its arguments, so it works on copies and the failure
        // message can still show the input.
        int y = c.y, m = c.m, d = c.d;
        DateUtil::addDays(y, m, d, c.days);
        EXPECT_EQ(std::vector<int>({y, m, d}), std::vector<int>({c.ey, c.em, c.ed}))
            << c.y << "-" << c.m << "-" << c.d << " + " << c.days;
    }
}

// Weekdays run from Sunday as 0 to Saturday as 6. A month outside 1 to 12 is no error but counts
// 30 days.
TEST_F(DateUtilTest, WeekDayAndMonthLength) {
    EXPECT_EQ(DateUtil::getWeekDay(2024, 1, 1), 1);
    EXPECT_EQ(DateUtil::getWeekDay(2023, 12, 31), 0);
    EXPECT_EQ(DateUtil::getWeekDay(2000, 3, 1), 3);
    EXPECT_EQ(DateUtil::getWeekDay(2024, 2, 29), 4);
    EXPECT_EQ(DateUtil::getWeekDay(2024, 7, 13), 6);

    struct Case {
        uint16_t y;
        uint8_t m;
        int days;
    } cases[] = {{2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2024, 1, 31},
                 {2024, 4, 30}, {2024, 12, 31}, {2024, 13, 30}, {2024, 0, 30}, {2024, 255, 30}};
    // The month is a uint8_t, which a stream would print as a character; int() makes it a number.
    for (const auto& c : cases) EXPECT_EQ(DateUtil::getMonthMaxDay(c.y, c.m), c.days) << c.y << "-" << int(c.m);
}

// Hours appear only when there are some, and they stay unpadded: 3725 s is 1 h 2 min 5 s, so
// 1:02:05 or 1:2:5. Wrapping drops whole days: 90000 - 86400 = 3600 gives 1:00:00, and exactly one
// day becomes 00:00.
TEST_F(DateUtilTest, DurationTexts) {
    struct Case {
        int secs;
        bool pad, wrap;
        const char* text;
    } cases[] = {
        {59, false, false, "0:59"}, {59, true, false, "00:59"},   {5, false, false, "0:5"},
        {5, true, false, "00:05"},  {3725, true, false, "1:02:05"}, {3725, false, false, "1:2:5"},
        {90000, true, true, "1:00:00"}, {86400, true, true, "00:00"}, {86400, true, false, "24:00:00"},
        {0, true, false, "00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateUtil::convert2HMS(c.secs, c.pad, c.wrap), c.text) << c.secs;
}

TEST_F(DateUtilTest, TimeStringOfNow) {
    pinWallMs(kSummerMs);
    {
        ScopedTz tz("Asia/Shanghai");
        EXPECT_EQ(DateUtil::getTimeString("%Y-%m-%d %H:%M:%S"), "2024-07-16 04:30:45");
    }
    ScopedTz tz("UTC");
    EXPECT_EQ(DateUtil::getTimeString("%H:%M"), "20:30");
    // 127 characters and the terminating zero just fill the 128 bytes. One more gives an empty
    // text, as an empty pattern does.
    EXPECT_EQ(DateUtil::getTimeString(std::string(127, 'x')), std::string(127, 'x'));
    EXPECT_EQ(DateUtil::getTimeString(std::string(128, 'x')), "") << "does not fit in 128 bytes";
    EXPECT_EQ(DateUtil::getTimeString(""), "");
}

// The bias is what must be added to local standard time to get UTC, so zones east of it are
// negative. Half hours are cut towards zero: Kolkata at +5:30 gives -5, not -6. New York gives 5
// whatever the season.
TEST_F(DateUtilTest, StandardBiasInWholeHours) {
    struct Case {
        const char* tz;
        int hours;
    } cases[] = {{"UTC", 0},           {"Asia/Shanghai", -8},  {"Asia/Kolkata", -5},
                 {"EST5", 5},          {"America/New_York", 5}, {"Europe/Berlin", -1},
                 {"<-0930>9:30", 9}};
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(DateUtil::getTimezone(), c.hours) << c.tz;
    }
}

// Notes each clock or zone request as text and returns the preset answer, so a test can check both
// what reached the platform and how DateUtil translated the reply.
struct RecordingPlatform : zel_test::RefusingPlatform {
    std::vector<std::string> seen;
    int answer = 0;
    int setDateTime(int year, int month, int day, int hour, int minute, int second) override {
        seen.push_back(StringUtil::snprintf("datetime %04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                                            second));
        return answer;
    }
    int setTimezone(int hoursEast) override {
        seen.push_back("timezone " + std::to_string(hoursEast));
        return answer;
    }
};

// DateUtil turns the platform's 0 into 1 and passes on -1. kSystemClockOnly becomes 2 for the
// clock, but counts as a failure for the zone.
TEST_F(DateUtilTest, ClockAndZoneAreAskedOfThePlatformAndItsAnswerReturned) {
    struct Case {
        int answer;
        int clock;
        int zone;
    } const cases[] = {{0, 1, 1}, {-1, -1, -1}, {zel::IDevicePlatform::kSystemClockOnly, 2, -1}};
    for (const Case& c : cases) {
        RecordingPlatform platform;
        platform.answer = c.answer;
        zel::IDevicePlatform* before = zel::installDevicePlatform(&platform);
        EXPECT_EQ(DateUtil::setDateTime(2024, 7, 5, 8, 9, 10), c.clock);
        EXPECT_EQ(DateUtil::setTimezone(-5), c.zone);
        // The platform is a local object, so the previous one must be back before it goes out of
        // scope, or the installed pointer would dangle. The checks above are EXPECT, not ASSERT,
        // so that this line is reached.
        zel::installDevicePlatform(before);
        EXPECT_EQ(platform.seen, (std::vector<std::string>{"datetime 2024-07-05 08:09:10", "timezone -5"}));
    }
}

// Impossible dates, times before 1970 and zones of 13 hours or more either way are refused before
// the platform is asked. Its answer would be 0, so a request that got through would return 1 and
// also leave an entry in the list.
TEST_F(DateUtilTest, NoTimeAndNoZoneReachThePlatform) {
    RecordingPlatform platform;
    zel::IDevicePlatform* before = zel::installDevicePlatform(&platform);
    const int times[][6] = {
        {2023, 4, 31, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
        {2024, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60},
        {1969, 12, 31, 23, 59, 59}, {2024, 1, 1, -1, 0, 0},
    };
    for (const auto& t : times)
        EXPECT_EQ(DateUtil::setDateTime(t[0], t[1], t[2], t[3], t[4], t[5]), -1) << t[0] << "-" << t[1] << "-" << t[2];
    for (int zone : {-13, 13, 100, -100}) EXPECT_EQ(DateUtil::setTimezone(zone), -1) << zone;
    zel::installDevicePlatform(before);
    EXPECT_TRUE(platform.seen.empty());
}

TEST_F(DateUtilTest, TheDesktopBuildSimulatesTheClockAndTheZone) {
    // This must come first: on a device the calls below would really move the clock to 2001.
    if (zel::isDeviceBuild()) GTEST_SKIP() << "the device build carries them out";
    // CST-8 is the C library's notation for eight hours east of UTC, hence the bias of -8 expected
    // below.
    ScopedTz tz("CST-8");
    const int64_t before = ClockSource::wallNowNs();
    EXPECT_EQ(DateUtil::setDateTime(2001, 2, 3, 4, 5, 6), 1);
    EXPECT_EQ(DateUtil::setTimezone(-5), 1);
    EXPECT_EQ(DateUtil::getTimezone(), -8) << "the zone is unchanged";
    EXPECT_LT(ClockSource::wallNowNs() - before, 3600LL * 1000000000LL) << "the clock is unchanged";
}

// The default database lives in ./data of the working directory; one folder
// for the whole suite because the connection stays cached for the process.
class DateToString : public ::testing::Test {
protected:
    // The order matters: the working directory is changed first, so that the data folder is made
    // inside the temporary one.
    static void SetUpTestSuite() {
        cwd_ = new zel_test::TempCwd();
        mkdir("data", 0755);
    }
    static void TearDownTestSuite() {
        delete cwd_;
        cwd_ = nullptr;
    }
    static zel_test::TempCwd* cwd_;
};
zel_test::TempCwd* DateToString::cwd_ = nullptr;

// The zone changes between cases while the connection stays cached, so it has to be applied at
// each call: instant 0 reads 00:00 in UTC and 08:00 in Shanghai. 3661000 ms is 1 h 1 min 1 s, so
// the hour and minute are 01:01.
TEST_F(DateToString, FormatsThroughTheDefaultDatabase) {
    struct Case {
        const char* tz;
        unsigned long long ms;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"UTC", 0, "", "1970-01-01 00:00:00"},
        {"UTC", 999, "", "1970-01-01 00:00:00"},  // milliseconds are cut
        {"UTC", 1709294400999ULL, "", "2024-03-01 12:00:00"},
        {"Asia/Shanghai", 0, "", "1970-01-01 08:00:00"},
        {"UTC", 3661000, "%H:%M", "01:01"},
        {"UTC", 0, "%Y'%m", "1970'01"},            // a quote is text, not the end of the literal
        {"UTC", 0, "'); DROP TABLE x; --", "'); DROP TABLE x; --"},
    };
    for (const auto& c : cases) {
        ScopedTz tz(c.tz);
        EXPECT_EQ(DateUtil::toString(c.ms, c.pattern), c.text) << c.tz << " " << c.ms << " [" << c.pattern << "]";
    }
    // The texts alone cannot show which path was taken, because the C library gives the same ones
    // when the database cannot be opened. The file's existence shows that the database was
    // reached.
    struct stat st {};
    EXPECT_EQ(stat("data/default.db", &st), 0) << "the default database served the statement";
}

}  // namespace
