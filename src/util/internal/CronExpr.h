#pragma once
// The parsed form of a cron expression and its match against a broken-down
// local time; CrontabUtil parses again on every call and uses these.
#include <time.h>

#include <string>

namespace zel {
namespace util {
namespace internal {

struct CronFields {
    bool second[60] = {};
    bool minute[60] = {};
    bool hour[24] = {};
    bool dayOfMonth[32] = {};  // position 0 is never a date
    bool month[12] = {};       // January at position 0
    bool dayOfWeek[7] = {};    // Sunday at position 0
};

// Fills `out` from `expression`; false when it does not parse (including
// text over 255 characters or holding "%"). `out` is undefined then.
bool parseCron(const std::string& expression, CronFields& out);
// True when every field is marked at the time's position; a leap second
// (tm_sec 60) matches nothing.
bool cronMatches(const CronFields& fields, const struct tm& local);
// CrontabUtil::cronExpressParse against a given local time instead of the
// clock.
int cronExpressParse(const std::string& expression, const struct tm& local);

}  // namespace internal
}  // namespace util
}  // namespace zel
