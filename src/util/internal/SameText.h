#pragma once
// Equal texts, in a time that depends on the lengths only, so that the time
// a wrong guess takes tells nothing about how much of it was right. For
// passwords and other secrets.
#include <algorithm>
#include <cstddef>
#include <string>

namespace zel {
namespace util {
namespace internal {

inline bool sameText(const std::string& a, const std::string& b) {
    const std::size_t n = std::max(a.size(), b.size());
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
