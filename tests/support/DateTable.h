#pragma once
// The dates every layer that keeps, sets or shows a time is checked with, as
// local times of America/New_York (all in winter: UTC-5): the last second of
// 1969 there (already 1970 in UTC, as a panel west of Greenwich reads a
// clock reset to 1970), the first second a 32-bit time_t cannot hold, a leap
// day past it, and the first and the last second of the date page's last
// day (its year rows end at 2050). The same table must read back the same on
// the desktop and on the device's 32-bit ARM.
#include <cstdint>
#include <cstdio>
#include <string>

namespace zel_test {

struct TableDate {
    int year, month, day, hour, minute, second;
    int64_t utcSeconds;  // the instant, seconds since 1970
    // "YYYY-MM-DD HH:MM:SS"
    std::string text() const {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
        return buf;
    }
    // The compact date year * 10000 + month * 100 + day.
    int compact() const { return year * 10000 + month * 100 + day; }
    int64_t utcMs() const { return utcSeconds * 1000; }
};

constexpr const char* kTableZone = "America/New_York";

inline const TableDate kTableDates[] = {
    {1969, 12, 31, 23, 59, 59, 17999},
    {2038, 1, 18, 22, 14, 8, 2147483648LL},  // 2038-01-19 03:14:08 UTC: 2^31 seconds
    {2040, 2, 29, 12, 0, 0, 2214147600LL},
    {2050, 12, 31, 0, 0, 0, 2556075600LL},
    {2050, 12, 31, 23, 59, 59, 2556161999LL},
};

// An instant before 1970, a negative one: 18:00 in New York on the last day
// of 1969 (23:00 UTC). Read through the paths that take an instant as a
// signed number (the database's text takes an unsigned count).
inline const TableDate kNegativeDate = {1969, 12, 31, 18, 0, 0, -3600};

}  // namespace zel_test
