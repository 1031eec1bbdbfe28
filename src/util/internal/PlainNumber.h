#pragma once
// The number rule of device, driver, port and printer settings:
// "^(0|[1-9][0-9]*)$" - "0" or decimal digits without a leading zero - within
// the range of the setting's type.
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

// A plain number also fits an int: "4294976396" is no port 9100.
inline bool isPlainNumber(const std::string& text) {
    long long v = 0;
    return allDigits(text) && (text.size() == 1 || text[0] != '0') && StringUtil::safeStoll(text, v) &&
           v <= 2147483647LL;
}

// A plain number no larger than `max`, into `out`; false (out unchanged)
// for anything else, a number beyond `max` included.
inline bool plainNumberUpTo(const std::string& text, long long max, int& out) {
    if (!isPlainNumber(text)) return false;
    const int v = StringUtil::safeStoi(text);
    if (v > max) return false;
    out = v;
    return true;
}

// The value of a plain number, or `otherwise` for any other text.
inline int plainNumberOr(const std::string& text, int otherwise) {
    return isPlainNumber(text) ? StringUtil::safeStoi(text) : otherwise;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
