#pragma once
// A number checked against a limit in its register's own type: an integer
// exactly (a double holds no integer beyond 2^53 exactly, and an integer
// converted to one may become the limit itself), a float register's value
// as the float it holds against the limit as the float the register would
// hold for it (99.9 typed is the float 99.9000015, which lies above the
// double 99.9 but is the very float an upper limit of 99.9 stands for).
// Each answers -1 (below), 0 (the limit itself) or 1 (above); a limit that
// is not a number answers 0.
#include <cmath>

namespace zel {
namespace data {
namespace internal {

inline int compareInteger(long long n, double limit) {
    if (std::isnan(limit)) return 0;
    if (limit >= 9223372036854775808.0) return -1;
    if (limit < -9223372036854775808.0) return 1;
    // Within the 64-bit range the whole part of a double is an integer a
    // long long holds exactly.
    const double whole = std::floor(limit);
    const long long w = static_cast<long long>(whole);
    if (n != w) return n < w ? -1 : 1;
    return whole == limit ? 0 : -1;
}

inline int compareFloat(float value, double limit) {
    if (std::isnan(limit) || std::isnan(value)) return 0;
    const float held = static_cast<float>(limit);
    return value < held ? -1 : value > held ? 1 : 0;
}

}  // namespace internal
}  // namespace data
}  // namespace zel
