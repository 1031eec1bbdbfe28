#pragma once
// What the event-log files need of the alarm manager: how its views show
// times and durations, whether those changed since the views were made, and
// where restored counters go. The alarm manager implements it.
#include <cstdint>
#include <string>

namespace zel {
namespace op {
namespace internal {

class IEventLogManager {
public:
    virtual ~IEventLogManager() = default;
    // Times in the views: 1 date, 2 date and time, anything else time of day.
    virtual int dateMode() const = 0;
    // Durations in the views: 1 seconds, 2 minutes, 3 hours, else milliseconds.
    virtual int durationUnit() const = 0;
    // True once after either of the two changed: the views must be made again.
    virtual bool takeViewsStale() = 0;
    // A restored occurrence count and accumulated active time for an alarm.
    virtual void setACCE(const std::string& eid, int count) = 0;
    virtual void setACCT(const std::string& eid, int64_t ms) = 0;
};

}  // namespace internal
}  // namespace op
}  // namespace zel
