#pragma once
// Turns one row of the sampling definitions (S_SAMPLES) into a task.
#include <string>
#include <vector>

#include "util/KVUtil.h"

namespace zel {
class IRuntime;
namespace op {
class DSTaskBaseHandler;
namespace internal {

// A new task for the row's column/value pairs: a DSTaskTriHandler when bit 0
// of MODE is set, else a DSTaskTimerHandler, not started. Variable names are
// resolved once through the variable manager (an unknown or empty name gives
// its placeholder). Null, with one WARN line, when SID or STBL is not a plain
// name: both name files and tables.
DSTaskBaseHandler* buildSampleTask(const std::vector<KV_Str_Str>& row, IRuntime* runtime);

}  // namespace internal
}  // namespace op
}  // namespace zel
