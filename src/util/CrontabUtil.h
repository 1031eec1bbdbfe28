#pragma once
// Six-field cron schedules, tested against the clock. The page timer in cron
// mode asks on each of its ticks whether "now" is a moment of its schedule;
// there is no schedule object and no next-run computation.
//
// An expression is six fields separated by whitespace: second (0-59),
// minute (0-59), hour (0-23), day of month (1-31), month (1-12 or
// "jan".."dec") and day of week (0-6 from Sunday, or "sun".."sat"). A field
// is a comma-separated list of items: "*", a value, or a range "a-b" (a range
// whose end lies before its start wraps round), each optionally followed by
// "/step". Names are prefixes of the text in any letter case ("mon",
// "Mon", "MON"). Day of month and day of week must both match.
#include <string>

namespace zel {
namespace util {

class CrontabUtil {
public:
    // 0 when the current local time matches `expression` (and for an empty
    // expression); 1 when it does not match, does not parse, is longer than
    // 255 characters or holds a "%" - a text that does not parse is logged
    // (WARN) the first time it is seen. Reads the clock once; any thread
    // may call it.
    static int cronExpressParse(std::string const& expression);
};

}  // namespace util
}  // namespace zel
