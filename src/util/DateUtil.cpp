/*
 * Reads the clock, calculates with calendar days and turns dates into text and back. Day steps,
 * differences and getUnixTime go through utcSeconds and the day-number helpers, in 64-bit integers
 * without a time zone. Local time comes from ClockSource, except in toString, which asks the
 * default database first. Several methods pass a day as one compact int, year * 10000 + month *
 * 100 + day, so 20240305 is 5 March 2024. Changes of the clock or the zone are checked here and
 * handed to devicePlatform().
 */
#include "util/DateUtil.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "base/IDevicePlatform.h"
#include "db/DBMgr.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/internal/ClockSource.h"

namespace zel {
namespace util {

namespace {

using internal::ClockSource;

constexpr const char* kTimeText = "%Y-%m-%d %H:%M:%S";

// Division rounding down, where C++ rounds towards zero: floorDiv(-1, 12) is -1, not 0. Days
// before 1970 and months below 1 depend on it.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// UTC calendar arithmetic on plain integers (proleptic Gregorian calendar):
// no C library time-zone state, so it is re-entrant and needs no lock.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to start in March, which puts the leap day at its very end; January and
    // February belong to the year before.
    y -= m <= 2;
    const int64_t era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. The term (153 * k + 2) / 5 gives the days before month
    // k: 0 for March, 31 for April, 61 for May.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01. That date gives year 1969,
    // era 4 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March-based year and 400-year eras.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. The last term matters on the final day of an
    // era: 146096 - 100 + 4 - 1 is 145999, year 399; without it the result would be year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // `mp` counts from March, so 0 to 9 are March to December and 10 and 11 are January and
    // February, which the next line moves into the following year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Seconds since 1970 of the fields taken as UTC, every field normalised.
int64_t utcSeconds(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                   int64_t second) {
    const int64_t m0 = month - 1;
    // Carries months outside 1 to 12 into the year: month 13 is January of the next year, month 0
    // December of the one before.
    year += floorDiv(m0, 12);
    const unsigned m = static_cast<unsigned>(m0 - floorDiv(m0, 12) * 12) + 1;
    // Counting on from the 1st lets the day run over either end of the month: day 0 is the last
    // day of the month before.
    const int64_t days = daysFromCivil(year, m, 1) + (day - 1);
    return days * 86400 + hour * 3600 + minute * 60 + second;
}

bool localNow(struct tm& out) {
    out = tm{};
    return ClockSource::localTime(ClockSource::wallNowSeconds(), &out);
}

std::string formatLocal(int64_t secs, const std::string& pattern) {
    struct tm local {};
    if (!ClockSource::localTime(secs, &local)) return "";
    char buf[128];
    // strftime gives 0 when the text and its terminator do not fit in the buffer, and the result
    // is then empty.
    size_t n = strftime(buf, sizeof buf, pattern.c_str(), &local);
    return std::string(buf, n);
}

}  // namespace

// Taken from monoNowNs, while getMsTimeStamp2 uses wallNowMs; do not subtract one from the other.
uint64_t DateUtil::getMsTimeStamp() {
    return static_cast<uint64_t>(ClockSource::monoNowNs() / 1000000);
}

uint64_t DateUtil::getMsTimeStamp2() {
    return static_cast<uint64_t>(ClockSource::wallNowMs());
}

int64_t DateUtil::getTimeStamp() { return ClockSource::wallNowSeconds(); }

int DateUtil::today() {
    struct tm t;
    if (!localNow(t)) return 0;
    return (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
}

// Letter case matters: "M" is the month, "mm" the minute. An unknown code and an unreadable clock
// both give 0, which is also a valid hour, minute or second.
int DateUtil::getDate(std::string code) {
    struct tm t;
    if (!localNow(t)) return 0;
    if (code == "Y") return t.tm_year + 1900;
    if (code == "M") return t.tm_mon + 1;
    if (code == "D") return t.tm_mday;
    if (code == "hh") return t.tm_hour;
    if (code == "mm") return t.tm_min;
    if (code == "ss") return t.tm_sec;
    return 0;
}

int64_t DateUtil::getMsTimeStamp2(int date, int hour, int minute, int second, int ms) {
    struct tm t {};
    t.tm_year = date / 10000 - 1900;
    t.tm_mon = (date / 100) % 100 - 1;
    t.tm_mday = date % 100;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Leaves it to the conversion to find out whether daylight saving time applies on that day.
    t.tm_isdst = -1;
    return ClockSource::makeTime(&t) * 1000 + ms;
}

int64_t DateUtil::getMsTimeStamp2(std::string text, bool start) {
    // Fields are cut out by position, as in "2024-03-05 14:30:00"; the separators are not looked
    // at, only the length is.
    if (text.size() != 19) return 0;
    auto field = [&text](size_t pos, size_t len) { return StringUtil::safeStoi(text.substr(pos, len)); };
    const int date = field(0, 4) * 10000 + field(5, 2) * 100 + field(8, 2);
    // `start` picks the first or the last millisecond of the second, so a from/to pair takes in
    // its whole final second.
    return getMsTimeStamp2(date, field(11, 2), field(14, 2), field(17, 2), start ? 0 : 999);
}

int64_t DateUtil::getUnixTime(int year, int month, int day, int hour, int minute, int second) {
    return utcSeconds(year, month, day, hour, minute, second);
}

namespace {

// Seconds of the fields as a calendar reading (no zone), for years 1 to
// 9999: 64-bit days, so no year in that range overflows. False when the
// fields name no day: a year outside that range, or no day read (the
// placeholder "0000-00-00 00:00:00", a text that stops before the day).
bool calendarSeconds(const struct tm& t, int64_t& out) {
    const int64_t year = int64_t(t.tm_year) + 1900;
    if (year < 1 || year > 9999 || t.tm_mday == 0) return false;
    out = utcSeconds(year, int64_t(t.tm_mon) + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return true;
}

struct tm readFields(const std::string& text, const std::string& pattern) {
    struct tm t {};
    // Fields that strptime does not reach stay zero, and calendarSeconds recognises a missing day
    // by that.
    strptime(text.c_str(), pattern.c_str(), &t);
    t.tm_isdst = 0;
    return t;
}

// A compact date from split fields; false when it does not fit an int.
bool compactDate(int64_t y, int64_t m, int64_t d, int& out) {
    const int64_t v = y * 10000 + m * 100 + d;
    // 31 December 214748 gives 2147481231 and still fits; the next day gives 2147490101 and does
    // not.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// Splits the compact date, moves it with addDays and packs it again: 20240301 with -1 gives
// 20240229. 0 means that the result does not fit.
int stepDay(int date, int days, const char* who) {
    int y = date / 10000, m = (date / 100) % 100, d = date % 100;
    DateUtil::addDays(y, m, d, days);
    int out = 0;
    if (!compactDate(y, m, d, out)) {
        ZLOG(2, "%s(%d): the day is beyond the compact date range", who, date);
        return 0;
    }
    return out;
}

}  // namespace

std::chrono::system_clock::time_point DateUtil::parse(std::string text, std::string pattern) {
    struct tm t = readFields(text, pattern);
    const int64_t secs = ClockSource::makeTime(&t);
    // The time point counts nanoseconds: it holds the years 1678 to 2262.
    using std::chrono::system_clock;
    // Rounded down to whole seconds, so any value within the limit converts back without overflow.
    // Values beyond it give the default time point, the epoch.
    constexpr int64_t kLimit = std::chrono::duration_cast<std::chrono::seconds>(system_clock::duration::max()).count();
    if (secs > kLimit || secs < -kLimit) return system_clock::time_point();
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(std::chrono::seconds(secs)));
}

int64_t DateUtil::diffInSeconds(std::string a, std::string b) {
    // Both texts are read as standard time in the same zone, so their
    // distance is the calendar's.
    int64_t sa = 0, sb = 0;
    // Positive when `a` is the later one. 0 stands for equal times and also for a text without a
    // usable date.
    if (!calendarSeconds(readFields(a, kTimeText), sa) || !calendarSeconds(readFields(b, kTimeText), sb)) return 0;
    return sa - sb;
}

void DateUtil::addDays(int& year, int& month, int& day, int days) {
    // With 0 days the fields stay exactly as given. Any other step normalises them first: 30
    // February 2024 plus 1 day is 2 March.
    if (days == 0) return;
    const int64_t secs = utcSeconds(year, month, day, 0, 0, 0) + int64_t(days) * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(floorDiv(secs, 86400), y, m, d);
    // Checked before the references are written, so a refused step leaves all three as they were.
    if (y < INT32_MIN || y > INT32_MAX) {
        ZLOG(2, "addDays: %d days from year %d leave the year range; date unchanged", days, year);
        return;
    }
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

int DateUtil::prevDay(int date) { return stepDay(date, -1, "prevDay"); }

int DateUtil::nextDay(int date) { return stepDay(date, 1, "nextDay"); }

int DateUtil::getWeekDay(unsigned year, uint8_t month, uint8_t day) {
    unsigned m = month;
    // January and February count as months 13 and 14 of the year before, so the leap day comes
    // after every other day of the counted year.
    if (m == 1 || m == 2) {
        m += 12;
        year -= 1;
    }
    // 0 is Sunday. For 5 March 2024 the sum is 5 + 6 + 2 + 2024 + 506 - 20 + 5 + 1 = 2529, and
    // 2529 % 7 is 2, a Tuesday.
    unsigned w = (day + 2 * m + 3 * (m + 1) / 5 + year + year / 4 - year / 100 + year / 400 + 1) % 7;
    return static_cast<int>(w);
}

int DateUtil::getMonthMaxDay(uint16_t year, uint8_t month) {
    switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12:
            return 31;
        case 2: {
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            return leap ? 29 : 28;
        }
        default:
            // Numbers outside 1 to 12 end up here as well, so a caller has to check the month
            // itself.
            return 30;
    }
}

std::string DateUtil::getTimeString(std::string pattern) {
    return formatLocal(getTimeStamp(), pattern);
}

std::string DateUtil::convert2HMS(int seconds, bool pad, bool wrapDay) {
    int hours = seconds / 3600;
    if (wrapDay) hours %= 24;
    const int minutes = seconds / 60 % 60;
    const int secs = seconds % 60;
    const char* fmt = pad ? "%02d:%02d" : "%d:%d";
    std::string text = StringUtil::snprintf(fmt, minutes, secs);
    // Hours appear only above zero and are never padded: 3725 with `pad` gives "1:02:05", 65 gives
    // "01:05". With `wrapDay`, 86400 gives "00:00".
    if (hours > 0) text = std::to_string(hours) + ":" + text;
    return text;
}

std::string DateUtil::toString(unsigned long long ms, std::string pattern) {
    char number[24];
    std::snprintf(number, sizeof number, "%llu", ms);
    std::string sql;
    if (pattern.empty()) {
        sql = std::string("SELECT datetime(") + number +
              " / 1000, 'unixepoch', 'localtime') AS formatted_date;";
    } else {
        // The pattern sits inside a quoted SQL text, so its quotes must be escaped. It follows the
        // database's strftime here and the C library's in the fallback below.
        sql = "SELECT strftime('" + StringUtil::sqlEsc(pattern) + "', " + number +
              " / 1000, 'unixepoch', 'localtime') AS formatted_date;";
    }
    db::IDatabase* db = db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        // No default database (client library or file unavailable): the C
        // library formats the same instant rather than leaving the caller
        // without a text.
        return formatLocal(static_cast<int64_t>(ms / 1000), pattern.empty() ? kTimeText : pattern);
    }
    data::TTable result("", "", "");
    db->query(sql, &result);
    return result.getValue(0, 0);
}

// The sign is the reverse of the usual notation: UTC+8 gives -8. Part hours are cut off, so
// UTC+5:30 gives -5. The lock is held because tzset() rewrites the zone state of the whole
// process.
int DateUtil::getTimezone() {
    std::lock_guard<std::mutex> lk(ClockSource::tzMutex());
    tzset();
    // `timezone`: seconds west of UTC of standard time, i.e. UTC minus local.
    return static_cast<int>(::timezone / 3600);
}

int DateUtil::setTimezone(int hours) {
    if (hours < -12 || hours > 12) {
        ZLOG(2, "setTimezone: no time zone UTC%+d; nothing changed", hours);
        return -1;
    }
    return devicePlatform().setTimezone(hours) == 0 ? 1 : -1;
}

// The order of the tests matters: the month is known to be 1 to 12 before it is narrowed to
// uint8_t, where 258 would turn into 2, and the conversion to milliseconds sees only fields
// already in range.
int DateUtil::setDateTime(int year, int month, int day, int hour, int minute, int second) {
    // A day past the month's end would roll into the next month. No clock
    // holds a time before 1970, which west of Greenwich takes in the last
    // hours of 1969.
    const bool valid = year >= 1969 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                       day <= getMonthMaxDay(static_cast<uint16_t>(year), static_cast<uint8_t>(month)) &&
                       hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
                       getMsTimeStamp2(year * 10000 + month * 100 + day, hour, minute, second, 0) >= 0;
    if (!valid) {
        ZLOG(2, "setDateTime: %d-%d-%d %d:%d:%d is no time; the clock is unchanged", year, month, day, hour, minute,
             second);
        return -1;
    }
    const int answer = devicePlatform().setDateTime(year, month, day, hour, minute, second);
    // Has to be told apart before the last line, which knows only success and failure.
    if (answer == IDevicePlatform::kSystemClockOnly) return 2;
    return answer == 0 ? 1 : -1;
}

}  // namespace util
}  // namespace zel
