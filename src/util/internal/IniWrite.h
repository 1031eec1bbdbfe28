#pragma once
// Ini writes for the setting pages: several keys in one replacement of the
// file (all stored or none), files that hold secrets left readable by their
// owner only, and the check a page makes before it writes.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace zel {
namespace util {
namespace internal {

// As iniFileUtil::writeIniValue; with `ownerOnly` the file gets mode 0600.
int writeIniValue(const std::string& sectionKey, const std::string& value, const std::string& file,
                  bool ownerOnly);
// Every "section:key" and value in one replacement of the file: 1 when all
// are stored, 0 when none is (the file as it was). As writeIniValue
// otherwise.
int writeIniValues(const std::vector<std::pair<std::string, std::string>>& settings, const std::string& file,
                   bool ownerOnly);
// Whether the writer takes `value` under `sectionKey`, for callers that
// check their fields before writing any; `why` (may be null) says why not.
bool iniValueStorable(const std::string& sectionKey, const std::string& value, std::string* why = nullptr);

// How long a writer waits for another writer of the same folder, in this
// process or another, before it gives up (one WARN, nothing written). For
// tests; returns the previous bound.
std::chrono::milliseconds setIniLockWait(std::chrono::milliseconds bound);

}  // namespace internal
}  // namespace util
}  // namespace zel
