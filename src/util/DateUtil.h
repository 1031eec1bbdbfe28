#pragma once
// Date and time helpers, all static and re-entrant: many threads (the
// user-interface thread, ticker and port threads) call them at once.
//
// Forms: monotonic milliseconds for intervals, wall milliseconds since 1970
// for records, a day as the integer yyyymmdd, and the time text
// "%Y-%m-%d %H:%M:%S" in local time (19 characters).
#include <chrono>
#include <cstdint>
#include <string>

namespace zel {
namespace util {

class DateUtil {
public:
    // --- clocks ---
    // Monotonic milliseconds: only differences mean anything. For intervals
    // and time-outs.
    static uint64_t getMsTimeStamp();
    // Wall-clock milliseconds since 1970-01-01 00:00:00 UTC. For records.
    static uint64_t getMsTimeStamp2();
    // Wall-clock seconds since 1970.
    static int64_t getTimeStamp();
    // The current local day as yyyymmdd.
    static int today();
    // One field of the current local time: "Y", "M" (1-12), "D", "hh",
    // "mm", "ss". Any other code, also another letter case, gives 0.
    static int getDate(std::string code);

    // --- conversions ---
    // A day (yyyymmdd) and time of day as local time, the C library deciding
    // on daylight saving, to milliseconds since 1970.
    static int64_t getMsTimeStamp2(int date, int hour, int minute, int second, int ms);
    // A time text (exactly 19 characters, else 0) to milliseconds: ms is 0
    // when `start` is set and 999 otherwise, so a day's range from 00:00:00
    // to 23:59:59 covers whole seconds at both ends. Digits that do not read
    // count as 0; separators are not examined.
    static int64_t getMsTimeStamp2(std::string text, bool start);
    // The fields taken as UTC to seconds since 1970; out-of-range fields are
    // carried the calendar way (month 13 is January of the next year).
    static int64_t getUnixTime(int year, int month, int day, int hour, int minute, int second);
    // `text` read with `pattern` (strptime directives) into a record that
    // starts all zero, taken as local standard time. A text that stops
    // matching leaves what was read so far. A time outside the years the
    // nanosecond time point holds (1678 to 2262) gives the epoch.
    static std::chrono::system_clock::time_point parse(std::string text, std::string pattern);
    // a - b of two time texts, both read as by parse, in whole seconds,
    // computed on the calendar for the years 1 to 9999. 0 when either is no
    // date: another year, or no day read ("0000-00-00 00:00:00").
    static int64_t diffInSeconds(std::string a, std::string b);

    // --- calendar ---
    // Adds `days` (UTC calendar, normalising: day 0 is the last day of the
    // month before, 2024-02-30 is 2024-03-01). 0 days changes nothing, also
    // for an invalid date.
    static void addDays(int& year, int& month, int& day, int days);
    // The compact date one day before / after; 0 (with a WARN line) when the
    // result does not fit the compact form (years from 214749 on).
    static int prevDay(int date);
    static int nextDay(int date);
    // 0 Sunday .. 6 Saturday.
    static int getWeekDay(unsigned year, uint8_t month, uint8_t day);
    // Days of the month; 30 for a month outside 1-12.
    static int getMonthMaxDay(uint16_t year, uint8_t month);

    // --- text ---
    // The current local time formatted with a strftime pattern; "" when the
    // result is empty or longer than 127 characters.
    static std::string getTimeString(std::string pattern);
    // A duration as [h:]m:s; `pad` writes minutes and seconds with two
    // digits, `wrapDay` reduces the hours modulo 24; hours of 0 are left out.
    static std::string convert2HMS(int seconds, bool pad, bool wrapDay);
    // Wall milliseconds as local-time text formatted by the database engine
    // of the default database (SQLite strftime directives; the milliseconds
    // are cut). An empty pattern gives "%Y-%m-%d %H:%M:%S". Without a default
    // database the C library formats the same pattern.
    static std::string toString(unsigned long long ms, std::string pattern);

    // --- zone and clock ---
    // The host's standard-time bias in whole hours, UTC minus local, truncated
    // toward zero (UTC+8 gives -8, UTC+5:30 gives -5).
    static int getTimezone();
    // Zone in hours east of UTC (-12 to 12) and the clock (local time):
    // requests to the device platform (base/IDevicePlatform.h), which the
    // desktop build only logs. Each returns 1 when done, -1 when the values
    // are no zone or time, or the platform reports failure; setDateTime 2
    // when the system clock was set and the hardware clock was not.
    static int setTimezone(int hours);
    static int setDateTime(int year, int month, int day, int hour, int minute, int second);
};

}  // namespace util
}  // namespace zel
