#pragma once
// Test seam of FileUtil::removePath: a function that runs when it is called,
// before it looks at the path, so a test can change the path exactly between
// a caller's own check and the removal. Null (the default) runs nothing; not
// for use while removals run on other threads.
#include <string>

namespace zel {
namespace util {
namespace internal {

void setRemoveProbe(void (*probe)(const std::string& path));

}  // namespace internal
}  // namespace util
}  // namespace zel
