#pragma once
// The number rule of device, driver, port and printer settings:
// "^(0|[1-9][0-9]*)$" - "0" or decimal digits without a leading zero.
#include <string>

#include "util/StringUtil.h"

namespace zel {
namespace util {
namespace internal {

inline bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

inline bool isPlainNumber(const std::string& text) {
    return allDigits(text) && (text.size() == 1 || text[0] != '0');
}

// The value of a plain number (low 32 bits, as safeStoi keeps them), or
// `otherwise` for any other text.
inline int plainNumberOr(const std::string& text, int otherwise) {
    return isPlainNumber(text) ? StringUtil::safeStoi(text) : otherwise;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
