#pragma once
// The media widget's console lines, shared by its files: each goes to
// standard output and is flushed at once.
#include <cstdio>

namespace zel {
namespace widgets {
namespace internal {

inline void mediaPrint(const char* line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace internal
}  // namespace widgets
}  // namespace zel
