#pragma once
// Round-trip texts of floating values, with "." as the decimal point
// whatever the process locale: "%.9g" for 32-bit and "%.17g" for 64-bit
// values. For values that are stored or copied; display formats are the
// variables' own.
#include <cstdio>
#include <string>

#include "util/internal/CLocale.h"

namespace zel {
namespace util {
namespace internal {

inline std::string formatInCLocale(const char* format, double value) {
    const locale_t old = uselocale(cLocale());
    char buf[48];
    std::snprintf(buf, sizeof buf, format, value);
    uselocale(old);
    return buf;
}

inline std::string floatText(float value) { return formatInCLocale("%.9g", static_cast<double>(value)); }

inline std::string doubleText(double value) { return formatInCLocale("%.17g", value); }

}  // namespace internal
}  // namespace util
}  // namespace zel
