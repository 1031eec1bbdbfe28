#pragma once
// Where exports for a USB disk go. FileUtil::getExportDir answers the
// built-in "./data/" until a directory is set here; an empty directory means
// that no USB disk is present. Tests point it at their own folder. Any thread.
#include <string>

namespace zel {
namespace util {
namespace internal {

// Every group's export directory from now on ("" for no USB disk).
void setExportDir(const std::string& dir);
// Back to the built-in directory.
void clearExportDir();
// True with the directory set above in `dir`; false (dir untouched) when
// none is set.
bool exportDirSet(std::string& dir);

// A name that stays in the folder it is joined to: not empty, no "/", no
// "..", no NUL byte.
bool isPlainFileName(const std::string& name);

}  // namespace internal
}  // namespace util
}  // namespace zel
