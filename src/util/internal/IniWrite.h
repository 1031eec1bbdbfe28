#pragma once
// Ini writes for files that hold secrets: the file is left readable by its
// owner only, whatever mode it had.
#include <string>

namespace zel {
namespace util {
namespace internal {

// As iniFileUtil::writeIniValue; with `ownerOnly` the file gets mode 0600.
int writeIniValue(const std::string& sectionKey, const std::string& value, const std::string& file,
                  bool ownerOnly);
// Whether the writer takes `value` (no control character, no double quote),
// for callers that check several values before writing any.
bool iniValueStorable(const std::string& value);

}  // namespace internal
}  // namespace util
}  // namespace zel
