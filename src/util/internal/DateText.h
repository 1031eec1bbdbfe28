#pragma once
// The date text of StringUtil::formatDate for any time the C library can
// break down, before 1970 too (formatDate itself takes an unsigned count).
#include <cstdint>
#include <string>

namespace zel {
namespace util {
namespace internal {

// The text in `out`; false, `out` untouched, when the time cannot be broken
// down (a year past the C library's range).
bool formatDateAt(int64_t seconds, const std::string& language, bool year, bool month, bool day, bool hour,
                  bool minute, bool second, bool weekday, bool local, std::string& out);

}  // namespace internal
}  // namespace util
}  // namespace zel
