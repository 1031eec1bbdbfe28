#pragma once
// The operations' own console lines ("[zel sample] ..."): written whole and
// flushed at once, so they interleave cleanly with log lines of other threads.
#include <cstdio>
#include <string>

namespace zel {
namespace op {
namespace internal {

inline void consoleLine(const std::string& text) {
    const std::string line = text + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace internal
}  // namespace op
}  // namespace zel
